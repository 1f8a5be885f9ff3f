// The "wholemarket" step: a window subscribes to the whole-market table of
// SHFE; the engine (its driver) delivers a table in its own notation ("SF")
// and the window prints the first rows in exchange notation.
#include <QVector>

#include <memory>

#include "calcor/enginedriver.h"
#include "demo/demostep.h"
#include "demo/samples.h"
#include "formula/formulamanager.h"

namespace {

// Holds the latest delivery, copied out of the callback's arguments because those are references
// that need not outlive the call. A later delivery replaces every field.
struct Table
{
    QString market;
    QVector<QString> codes;
    std::vector<std::string> columns;
    QVector<se::RPCFormulaInstantResult> rows;
};

bool runWholeMarket(demo::DemoContext& ctx)
{
    KQ::CFormulaManager* m = utils::CSingletonT<KQ::CFormulaManager>::instance();
    // Shared with the callback, which captures the pointer by value: the table lives as long as
    // any copy of the callback does, even past this function's return.
    auto table = std::make_shared<Table>();
    const int id = m->requestWholeMarketQuoter(
        QStringLiteral("SHFE"), [table](QString market, const QVector<QString>& codes,
                                        const se::RPCFormulaMetaResult& meta,
                                        const QVector<se::RPCFormulaInstantResult>& rows) {
            table->market = market;
            table->codes = codes;
            table->columns = meta.m_vecNames;
            // The wait below takes non-empty rows as the sign of arrival, so they are assigned
            // after the other fields.
            table->rows = rows;
        });

    se::RPCFormulaMetaResult meta;
    meta.m_nMetaFlag = 3;
    meta.m_vecNames = {"LAST", "VOLUME", "CHANGE%"};
    const std::vector<std::string> codes = {"rb2410", "cu2409", "au2412", "ag2412"};
    std::vector<se::RPCFormulaInstantResult> rows;
    for (size_t i = 0; i < codes.size(); ++i) {
        se::RPCFormulaInstantResult row;
        // The values follow the order of m_vecNames. For i = 1 the row is 3750, 2000 and -0.05;
        // for i = 3 it is 4250, 4000 and 0.45.
        row.m_vecValues = {3500.0 + 250.0 * static_cast<double>(i), 1000.0 * static_cast<double>(i + 1),
                           0.25 * static_cast<double>(i) - 0.3};
        rows.push_back(row);
    }
    se::EngineDriver::getInstance()->deliverWholeMarket("SF", codes, meta, rows, 2);
    if (!ctx.waitFor([table] { return !table->rows.isEmpty(); }, 5000))
        return demo::fail(ctx, QStringLiteral("the whole-market table never arrived"));
    ctx.line(QStringLiteral("whole-market table of %1: %2 rows").arg(table->market).arg(table->rows.size()));
    // Stops after three rows or at the end of the shorter list, so indexing codes stays in range.
    // A row with too few values prints 0 for the missing ones instead of reading past its end.
    for (int i = 0; i < table->rows.size() && i < table->codes.size() && i < 3; ++i) {
        const std::vector<double>& v = table->rows[i].m_vecValues;
        ctx.line(QStringLiteral("  %1.%2  last %3  volume %4  change %5%")
                     .arg(table->market, table->codes[i])
                     .arg(v.size() > 0 ? v[0] : 0.0, 0, 'f', 1)
                     .arg(v.size() > 1 ? v[1] : 0.0, 0, 'f', 0)
                     .arg(v.size() > 2 ? v[2] : 0.0, 0, 'f', 2));
    }
    // Takes the id the request returned, with the same market text as there.
    m->unrequestWholeMarketQuoter(id, QStringLiteral("SHFE"));
    // A table still named "SF" fails the step here: the market must have been translated back
    // before the callback saw it.
    return table->market == QLatin1String("SHFE")
        || demo::fail(ctx, QStringLiteral("the table came back as %1, not in exchange notation").arg(table->market));
}

} // namespace

QV_DEMO_STEP("wholemarket", 40, "subscribes to the SHFE whole-market table and prints its first rows",
             runWholeMarket);
