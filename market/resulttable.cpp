/*
 * Turns engine result tables into net-buying pairs and big-order rows. Both readers hand a lambda
 * to one column walker, which matches each column's title with the position of its output; the
 * lambda picks its handling by that title and checks the position against the text or number list
 * it reads. What the lambda gathers lives in the reader's locals, so calls share nothing but
 * constant titles. Column order matters for net buying, where keys must be gathered before values
 * can be paired.
 */
#include "market/resulttable.h"

#include <QStringList>

#include <cstdint>
#include <unordered_map>

#include "market/numbercast.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

/**
 * Calls fn(name, position) for every usable column, in column order: the
 * columns up to the column count and the last name, each with an
 * identifier the result holds; `position` indexes the result's output
 * lists (the caller checks the list it reads).
 */
template <typename Fn>
void forEachColumn(const se::RPCFormulaMetaResult& meta, const se::RPCFormulaResult& result, Fn fn)
{
    // The sign is tested before the cast, because a negative count would turn into a huge `size_t`
    // and every name would be taken.
    const size_t count = meta.m_nMetaFlag > 0
        ? std::min(static_cast<size_t>(meta.m_nMetaFlag), meta.m_vecNames.size())
        : 0;
    if (count == 0)
        return;
    // Indexed once per table, so each column costs one lookup instead of a scan of `m_vecInts2`.
    std::unordered_map<int, size_t> positions;
    positions.reserve(result.m_vecInts2.size());
    for (size_t p = 0; p < result.m_vecInts2.size(); ++p)
        positions.emplace(result.m_vecInts2[p], p); // keeps the first occurrence
    for (size_t i = 0; i < count; ++i) {
        // There may be fewer identifier lists than names; such columns are passed over without
        // shifting the others.
        if (i >= meta.m_vecColumnInts.size() || meta.m_vecColumnInts[i].empty())
            continue;
        auto found = positions.find(meta.m_vecColumnInts[i][0]);
        if (found == positions.end())
            continue;
        fn(ZB::sToQs(meta.m_vecNames[i]), found->second);
    }
}

} // namespace

QVector<QPair<QString, double>> readNetBuyingTable(const se::RPCFormulaMetaResult& meta,
                                                   const se::RPCFormulaResult& result)
{
    static const QString kCode = QString::fromUtf8("代码");
    static const QString kNetBuying = QString::fromUtf8("净买入");
    QVector<QPair<QString, double>> writes;
    QVector<QString> keys;
    forEachColumn(meta, result, [&](const QString& name, size_t position) {
        if (name == kCode) {
            if (position >= result.m_vecTexts.size())
                return;
            for (const std::string& text : result.m_vecTexts[position]) {
                // Splitting keeps empty parts, so even an empty text yields one part and `first()`
                // and `last()` are valid.
                const QStringList parts = ZB::sToQs(text).split(QLatin1Char('.'));
                keys.append((parts.last() + parts.first()).toUpper());
            }
        } else if (name == kNetBuying) {
            if (position >= result.m_vecValues.size())
                return;
            const std::vector<double>& values = result.m_vecValues[position];
            // With 3 keys and 5 values, 3 pairs are written. Row 0 starts afresh for each such
            // column, so a second one writes the same keys again, later in the list.
            const size_t n = std::min(values.size(), static_cast<size_t>(keys.size()));
            for (size_t k = 0; k < n; ++k)
                writes.append(qMakePair(keys[static_cast<int>(k)], values[k]));
        }
    });
    return writes;
}

std::vector<bigOrderData> readBigOrderTable(const se::RPCFormulaMetaResult& meta, const se::RPCFormulaResult& result)
{
    enum Field { Name, Code, Lots, Amount, Time, Change, Direction };
    static const QVector<QPair<QString, Field>> kColumns = {
        {QString::fromUtf8("名称"), Name},     {QString::fromUtf8("代码"), Code},
        {QString::fromUtf8("大单手数"), Lots}, {QString::fromUtf8("大单金额"), Amount},
        {QString::fromUtf8("时间"), Time},     {QString::fromUtf8("涨幅"), Change},
        {QString::fromUtf8("买卖"), Direction}};

    std::vector<bigOrderData> rows;
    forEachColumn(meta, result, [&](const QString& name, size_t position) {
        // -1 stands for an unknown title, since 0 is a valid field (`Name`).
        int field = -1;
        for (const auto& column : kColumns) {
            if (column.first == name)
                field = column.second;
        }
        if (field < 0)
            return;
        if (field == Name || field == Code) {
            if (position >= result.m_vecTexts.size())
                return;
            const std::vector<std::string>& texts = result.m_vecTexts[position];
            // Rows only grow: 3 names followed by 5 lot values give 5 rows, the last two with the
            // default name.
            if (rows.size() < texts.size())
                rows.resize(texts.size());
            for (size_t j = 0; j < texts.size(); ++j)
                (field == Name ? rows[j].name : rows[j].code) = ZB::sToQs(texts[j]);
            return;
        }
        if (position >= result.m_vecValues.size())
            return;
        const std::vector<double>& values = result.m_vecValues[position];
        if (rows.size() < values.size())
            rows.resize(values.size());
        for (size_t j = 0; j < values.size(); ++j) {
            bigOrderData& row = rows[j];
            const double v = values[j];
            switch (field) {
            case Lots:
                truncToInt64(v, row.lots);
                break;
            case Amount:
                // Divided as a double and then truncated, so 129999.0 becomes 12.
                truncToInt64(v / 10000.0, row.amount);
                break;
            case Time:
                truncToInt64(v, row.time);
                break;
            case Change:
                row.change = v;
                break;
            case Direction:
                truncToInt32(v, row.direction);
                break;
            default:
                break;
            }
        }
    });
    return rows;
}

} // namespace KQ
