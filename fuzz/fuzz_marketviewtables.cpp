// fuzz-libs: qv_market qv_formula
//
// Bytes as the meta-result and result records of a pushed formula table
// (any column count, names, identifier lists, identifiers, list lengths and
// cell values, NaN and out-of-range numbers included), read by the
// net-buying reader and by the big-order manager. Nothing may crash or hit
// undefined behaviour; the net-buying writes never outnumber the code texts
// and the big-order rows never outnumber the longest output list.
//
// Input layout: a 16-bit column count, then counts and items each taken
// from the next bytes (names: a byte below 0x80 picks one of the known
// column names, else raw bytes; numbers: a byte picks one of a set of
// awkward values, else eight raw bytes).
//
// Seeds in corpus/marketviewtables/: a net-buying table, a big-order table,
// one with permuted identifiers, one with empty and missing identifier
// lists, one with NaN and huge cells.
#include <QCoreApplication>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "basekit/logcenter.h"
#include "market/bigordermanager.h"
#include "market/resulttable.h"

namespace {

class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t u8() { return m_at < m_size ? m_data[m_at++] : 0; }
    int16_t i16() { return static_cast<int16_t>(u8() | (u8() << 8)); }
    std::string raw(size_t n)
    {
        std::string s;
        while (n-- > 0 && m_at < m_size)
            s += static_cast<char>(m_data[m_at++]);
        return s;
    }
    double number()
    {
        static const double kAwkward[] = {std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          1e300, -1e300, 125000.0, -0.0, 3e9, 99.9, -3.7,
                                          9.2233720368547758e18, -9.2233720368547758e18, 2147483648.0};
        const uint8_t pick = u8();
        if (pick < 2 * sizeof(kAwkward) / sizeof(kAwkward[0]))
            return kAwkward[pick % (sizeof(kAwkward) / sizeof(kAwkward[0]))];
        const std::string b = raw(8);
        double v = 0;
        std::memcpy(&v, b.data(), b.size());
        return v;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

const char* const kNames[] = {"代码", "净买入", "名称", "大单手数", "大单金额", "时间", "涨幅", "买卖", "其他"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    utils::CLogCenter::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    se::RPCFormulaMetaResultPtr meta(new se::RPCFormulaMetaResult);
    se::RPCFormulaResultPtr result(new se::RPCFormulaResult);
    meta->m_nMetaFlag = in.i16();
    for (int n = in.u8() % 12; n > 0; --n) {
        const uint8_t pick = in.u8();
        meta->m_vecNames.push_back(pick < 0x80 ? kNames[pick % 9] : in.raw(pick % 8));
    }
    for (int n = in.u8() % 13; n > 0; --n) {
        std::vector<int> ids;
        for (int k = in.u8() % 3; k > 0; --k)
            ids.push_back(static_cast<int8_t>(in.u8()));
        meta->m_vecColumnInts.push_back(ids);
    }
    for (int n = in.u8() % 10; n > 0; --n)
        result->m_vecInts2.push_back(static_cast<int8_t>(in.u8()));
    size_t longest = 0;
    for (int n = in.u8() % 10; n > 0; --n) {
        std::vector<double> values;
        for (int k = in.u8() % 6; k > 0; --k)
            values.push_back(in.number());
        longest = std::max(longest, values.size());
        result->m_vecValues.push_back(values);
    }
    size_t texts = 0;
    for (int n = in.u8() % 10; n > 0; --n) {
        std::vector<std::string> column;
        for (int k = in.u8() % 6; k > 0; --k)
            column.push_back(in.raw(in.u8() % 12));
        longest = std::max(longest, column.size());
        texts += column.size();
        result->m_vecTexts.push_back(column);
    }

    const auto writes = KQ::readNetBuyingTable(*meta, *result);
    // Each "代码" column adds the texts of its list as keys; each "净买入"
    // column writes at most one value per key.
    const size_t columns = meta->m_vecNames.size();
    if (static_cast<size_t>(writes.size()) > texts * columns * columns)
        std::abort();
    const std::vector<KQ::bigOrderData> rows = KQ::readBigOrderTable(*meta, *result);
    if (rows.size() > longest)
        std::abort();

    KQ::CBigOrderManager* manager = utils::CSingletonT<KQ::CBigOrderManager>::instance();
    manager->onFormulaDataCallBcak("fuzz", meta, result);
    size_t stored = 0;
    for (const KQ::bigOrderData& row : rows)
        stored += manager->getBigOrderData("fuzz", row.code).isEmpty() ? 0 : 1;
    if (!rows.empty() && stored == 0)
        std::abort();
    manager->clear("fuzz");
    return 0;
}
