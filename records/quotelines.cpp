/*
 * Turns quote records into bar-joined lines and back, converts ticks and depth records into other
 * record kinds, and cuts K-line series down to requested columns. One template pair serves both
 * line forms: recordToLine pushes fields through LineWriter, and parseRecordLine pulls them
 * through LineReader in the same order. The position of a field is its only label, so the writer,
 * the reader and lineFields must change together. kLinesToFieldTable relies on
 * selectKLinesInRange, which needs its input sorted by time.
 */
#include "records/quotelines.h"

#include "basekit/sha1.h"
#include "common/log.h"
#include "records/textrules_p.h"

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <map>

namespace KQ {
namespace {

using quoter::INVALID_DOUBLE;
using quoter::INVALID_INT64;

constexpr size_t kAllDataFields = 35;
constexpr size_t kDepthDataFields = 55;
constexpr int64_t kEofInteger = 2147483647; // what "EOF" reads as in integer fields

// Collects one line in a memory buffer. The constructor writes the first three fields, and each
// later call puts the bar in front of its own field, so the line never ends in one.
class LineWriter
{
public:
    LineWriter(const std::string& market, const std::string& code, int64_t time)
    {
        m_buffer.append(market.data(), market.data() + market.size());
        m_buffer.push_back('|');
        m_buffer.append(code.data(), code.data() + code.size());
        // Bypasses number(), so a missing time is printed as digits and not as "EOF", which
        // LineReader::time could not convert.
        fmt::format_to(std::back_inserter(m_buffer), "|{}", time);
    }
    void number(double v)
    {
        // Only the exact sentinel counts as missing. Other values are rounded to three decimals,
        // so 12.3456 is stored as "12.346" and does not come back in full.
        if (v == INVALID_DOUBLE)
            eof();
        else
            fmt::format_to(std::back_inserter(m_buffer), "|{:.3f}", v);
    }
    void number(int64_t v)
    {
        if (v == INVALID_INT64)
            eof();
        else
            fmt::format_to(std::back_inserter(m_buffer), "|{}", v);
    }
    // N is deduced from the array, so a count above the array's size stops at its end.
    template <size_t N, class T>
    void numbers(const T (&values)[N], size_t count)
    {
        for (size_t i = 0; i < count && i < N; ++i)
            number(values[i]);
    }
    std::string text() const { return fmt::to_string(m_buffer); }

private:
    void eof() { m_buffer.append(std::string_view("|EOF")); }

    fmt::memory_buffer m_buffer;
};

// A cursor over the split fields: each call consumes one, so the order of calls is the layout of
// the line. It does not check for the end, so splitLine must have accepted the line first. The
// vector is held by reference and must outlive the reader.
class LineReader
{
public:
    explicit LineReader(const std::vector<std::string>& fields) : m_fields(fields) {}

    int64_t time() { return boost::lexical_cast<int64_t>(m_fields[m_next++]); }
    int64_t volume()
    {
        // Unlike integer(), this keeps the full 64 bits and throws on text that is not a whole
        // number.
        const std::string& f = m_fields[m_next++];
        return f == "EOF" ? kEofInteger : boost::lexical_cast<int64_t>(f);
    }
    double real()
    {
        const std::string& f = m_fields[m_next++];
        return f == "EOF" ? INVALID_DOUBLE : textrules::atofRule(f);
    }
    int32_t integer()
    {
        const std::string& f = m_fields[m_next++];
        return f == "EOF" ? static_cast<int32_t>(kEofInteger) : textrules::atoiRule(f);
    }
    template <size_t N>
    void reals(double (&values)[N], size_t count)
    {
        for (size_t i = 0; i < count && i < N; ++i)
            values[i] = real();
    }
    template <size_t N>
    void integers(int64_t (&values)[N], size_t count)
    {
        // Each value passes through 32 bits before it is widened into the 64-bit element.
        for (size_t i = 0; i < count && i < N; ++i)
            values[i] = integer();
    }

private:
    const std::vector<std::string>& m_fields;
    size_t m_next = 2; // market and code are taken by the caller
};

// Splits a line into `fields` when it has the form of a quote line; false
// (and a log line for a short one) when the default record is the answer.
bool splitLine(const char* function, const std::string& line, size_t expected, std::vector<std::string>& fields)
{
    // A line without a bar, or with an empty market, is turned down without a log entry; only a
    // line with too few fields is logged.
    const size_t bar = line.find('|');
    if (bar == std::string::npos || bar == 0)
        return false;
    textrules::splitKeepEmpty(line, "|", fields);
    if (fields.size() >= expected)
        return true;
    QV_WARN(g_MWStdLogger, utils::bfmt("[KQ::%1%] line of %2% fields, %3% expected; default record returned",
                                       function, fields.size(), expected));
    return false;
}

// The line of a full quote with `Levels` price levels a side (5 for the
// all-data record, 10 for the depth record): market|code|time|last|amount|
// P1..P6|pre-close|asks|bids|I1|I2|ask volumes|bid volumes|volume.
template <class Record, size_t Levels>
constexpr size_t lineFields()
{
    // The 15 fields outside the book are market, code, time, last price, amount, six P values,
    // pre-close, I1, I2 and volume. Each level adds an ask and a bid price and an ask and a bid
    // volume: 15 + 4 * 5 = 35 and 15 + 4 * 10 = 55.
    return 15 + 4 * Levels;
}
static_assert(lineFields<quoter::QuoterAllData, 5>() == kAllDataFields, "all-data line");
static_assert(lineFields<quoter::QuoterDepthData, 10>() == kDepthDataFields, "depth-data line");

template <class Record, size_t Levels>
std::string recordToLine(const Record& d, const std::string& market, const std::string& code)
{
    LineWriter w(market, code, d.m_time);
    w.number(d.m_dLastPrice);
    w.number(d.m_dAmount);
    for (double v : {d.m_dP1, d.m_dP2, d.m_dP3, d.m_dP4, d.m_dP5, d.m_dP6, d.m_dPreClose})
        w.number(v);
    w.numbers(d.m_dAskPrice, Levels);
    w.numbers(d.m_dBidPrice, Levels);
    // The cast picks the int64_t overload; a plain 32-bit integer would be ambiguous between it
    // and the double one.
    w.number(static_cast<int64_t>(d.m_nI1));
    w.number(static_cast<int64_t>(d.m_nI2));
    w.numbers(d.m_nAskVolume, Levels);
    w.numbers(d.m_nBidVolume, Levels);
    w.number(d.m_nVolume);
    return w.text();
}

template <class Record, size_t Levels>
boost::shared_ptr<Record> parseRecordLine(const char* function, const std::string& line, std::string& market,
                                          std::string& code)
{
    // Made before the line is checked, so a rejected line still yields a non-null default record.
    auto record = boost::make_shared<Record>();
    std::vector<std::string> fields;
    if (!splitLine(function, line, lineFields<Record, Levels>(), fields))
        return record;
    LineReader r(fields);
    // Filled apart from the result. Members the line does not carry, such as N1, keep their
    // defaults.
    Record d;
    d.m_time = r.time();
    d.m_dLastPrice = r.real();
    d.m_dAmount = r.real();
    // Pointers let the loop assign to the members themselves; the order matches the value list in
    // recordToLine.
    for (double* p : {&d.m_dP1, &d.m_dP2, &d.m_dP3, &d.m_dP4, &d.m_dP5, &d.m_dP6, &d.m_dPreClose})
        *p = r.real();
    r.reals(d.m_dAskPrice, Levels);
    r.reals(d.m_dBidPrice, Levels);
    d.m_nI1 = r.integer();
    d.m_nI2 = r.integer();
    r.integers(d.m_nAskVolume, Levels);
    r.integers(d.m_nBidVolume, Levels);
    d.m_nVolume = r.volume();
    *record = d;
    // Set after the last conversion that can throw, so a bad time or volume leaves the caller's
    // strings as they were.
    market = fields[0];
    code = fields[1];
    return record;
}

} // namespace

std::string quoterAllDataToLine(const quoter::QuoterAllDataPtr& data, std::string market, std::string code)
{
    return data ? recordToLine<quoter::QuoterAllData, 5>(*data, market, code) : std::string();
}

quoter::QuoterAllDataPtr parseQuoterAllDataLine(const std::string& line, std::string& market, std::string& code)
{
    return parseRecordLine<quoter::QuoterAllData, 5>("parseQuoterAllDataLine", line, market, code);
}

std::string quoterDepthDataToLine(const quoter::QuoterDepthDataPtr& data, std::string market, std::string code)
{
    return data ? recordToLine<quoter::QuoterDepthData, 10>(*data, market, code) : std::string();
}

quoter::QuoterDepthDataPtr parseQuoterDepthDataLine(const std::string& line, std::string& market,
                                                    std::string& code)
{
    return parseRecordLine<quoter::QuoterDepthData, 10>("parseQuoterDepthDataLine", line, market, code);
}

quoter::QuoterAllDataPtr depthDataToQuoterAllData(const quoter::QuoterDepthDataPtr& data)
{
    if (!data)
        return quoter::QuoterAllDataPtr();
    const quoter::QuoterDepthData& d = *data;
    auto out = boost::make_shared<quoter::QuoterAllData>();
    // Copied member by member because the two records are separate types; a member added to both
    // has to be added here too.
    out->m_time = d.m_time;
    out->m_dLastPrice = d.m_dLastPrice;
    out->m_dAmount = d.m_dAmount;
    out->m_nVolume = d.m_nVolume;
    out->m_nI1 = d.m_nI1;
    out->m_nN1 = d.m_nN1;
    out->m_dP1 = d.m_dP1;
    out->m_nI2 = d.m_nI2;
    out->m_dP2 = d.m_dP2;
    out->m_dP3 = d.m_dP3;
    out->m_dP4 = d.m_dP4;
    out->m_dP5 = d.m_dP5;
    out->m_dP6 = d.m_dP6;
    out->m_dPreClose = d.m_dPreClose;
    // Unlike LineWriter::numbers, these copies do not look at the array sizes: source and target
    // each need at least five elements.
    std::copy(d.m_dAskPrice, d.m_dAskPrice + 5, out->m_dAskPrice);
    std::copy(d.m_dBidPrice, d.m_dBidPrice + 5, out->m_dBidPrice);
    std::copy(d.m_nAskVolume, d.m_nAskVolume + 5, out->m_nAskVolume);
    std::copy(d.m_nBidVolume, d.m_nBidVolume + 5, out->m_nBidVolume);
    return out;
}

quoter::QuoterAllDataPtr tickToQuoterAllData(const quoter::TransactionDataPtr& tick)
{
    if (!tick)
        return quoter::QuoterAllDataPtr();
    auto out = boost::make_shared<quoter::QuoterAllData>();
    out->m_time = tick->m_time;
    out->m_dLastPrice = tick->m_dPrice;
    out->m_nVolume = tick->m_nVolume;
    out->m_dP3 = tick->m_dPrice;
    out->m_dP4 = tick->m_dPrice;
    out->m_dP5 = tick->m_dPrice;
    return out;
}

quoter::KLineDataPtr tickToKLineData(const quoter::TransactionDataPtr& tick)
{
    if (!tick)
        return quoter::KLineDataPtr();
    auto out = boost::make_shared<quoter::KLineData>();
    out->m_time = tick->m_time;
    // X1, X2, X3 and N2 are not set here and keep what a new K-line holds.
    out->m_dOpen = out->m_dHigh = out->m_dLow = out->m_dClose = tick->m_dPrice;
    out->m_nVolume = tick->m_nVolume;
    out->m_nN1 = 0;
    return out;
}

std::vector<quoter::KLineDataPtr> selectKLinesInRange(const std::vector<quoter::KLineDataPtr>& kLines,
                                                      const quoter::TSMRequest& request)
{
    // Both ends are inclusive: lower_bound finds the first time not below the start, upper_bound
    // the first time above the end. With times 10, 20, 30, 40 and the range 20 to 30, `first` is
    // at 20 and `last` at 40, which selects two K-lines.
    auto first = std::lower_bound(kLines.begin(), kLines.end(), request.m_nStartTime,
                                  [](const quoter::KLineDataPtr& k, int64_t t) { return k->m_time < t; });
    auto last = std::upper_bound(kLines.begin(), kLines.end(), request.m_nEndTime,
                                 [](int64_t t, const quoter::KLineDataPtr& k) { return t < k->m_time; });
    // A start after the end can put `last` before `first`. Leaving here keeps the negative
    // distance from becoming a huge unsigned one below.
    if (last <= first)
        return {};
    // A count of -1 becomes 4294967295, which is why a negative count sets no limit in practice.
    const uint64_t limit = static_cast<uint32_t>(request.m_nCount);
    // Trims from the old end: with five K-lines in range and a limit of 2, `first` moves to two
    // before `last`. A limit of 0 makes both equal and the result empty.
    if (static_cast<uint64_t>(last - first) > limit)
        first = last - static_cast<std::ptrdiff_t>(limit);
    return std::vector<quoter::KLineDataPtr>(first, last);
}

quoter::FieldTable kLinesToFieldTable(const std::vector<quoter::KLineDataPtr>& kLines,
                                      const quoter::TSMRequest& request)
{
    const std::vector<quoter::KLineDataPtr> selected = selectKLinesInRange(kLines, request);
    quoter::FieldTable table;
    table.first.reserve(selected.size());
    for (const quoter::KLineDataPtr& k : selected)
        table.first.push_back(k->m_time);
    table.second.reserve(request.m_vecFields.size());
    for (const quoter::TSMRequest::Field& field : request.m_vecFields) {
        // Starts with default cells, so an unknown code still yields a full-length column and the
        // columns stay aligned with the request.
        std::vector<quoter::QuoterField> column(selected.size());
        const std::string& c = field.m_strCode;
        // Only one-character codes can match; without this test "10" would be taken for "1" by the
        // switch.
        if (c.size() == 1) {
            for (size_t i = 0; i < selected.size(); ++i) {
                const quoter::KLineData& k = *selected[i];
                switch (c[0]) {
                case '0': column[i] = k.m_dOpen; break;
                case '1': column[i] = k.m_dHigh; break;
                case '2': column[i] = k.m_dLow; break;
                case '3': column[i] = k.m_dClose; break;
                // A double holds integers exactly up to 2^53; larger volumes are rounded.
                case '5': column[i] = static_cast<double>(k.m_nVolume); break;
                case '6': column[i] = k.m_dX1; break;
                case '7': column[i] = static_cast<double>(k.m_nN2); break;
                case 'a': column[i] = k.m_dX2; break;
                case 'b': column[i] = k.m_dX3; break;
                default: break;
                }
            }
        }
        table.second.push_back(std::move(column));
    }
    return table;
}

std::string translateFieldCode(const std::string& code)
{
    static const std::map<std::string, std::string> table = {{"0", "8"}, {"1", "9"}, {"2", "a"}, {"3", "0"},
                                                             {"4", "c"}, {"5", "1"}, {"6", "2"}};
    // Looks up once and must be applied once: "3" gives "0", but translating that result again
    // would give "8".
    const auto it = table.find(code);
    return it == table.end() ? code : it->second;
}

int formatDouble3(double value, size_t capacity, char* out)
{
    // Also keeps capacity - 1 below from wrapping to a huge value.
    if (capacity == 0 || !out)
        return 0;
    const auto result = fmt::format_to_n(out, capacity - 1, "{:.3f}", value);
    // format_to_n reports the untruncated length. For 12.5 and a capacity of 5 that is 6, while
    // only "12.5" is stored, so the smaller number, 4, places the terminator and is returned.
    const size_t written = std::min(result.size, capacity - 1);
    out[written] = '\0';
    return static_cast<int>(written);
}

std::string sha1HexDigest(const std::string& text)
{
    // Length alone decides; the characters are not examined. This makes the function repeatable:
    // passing a digest in again returns it as is.
    if (text.empty() || text.size() == 40)
        return text;
    unsigned char digest[SHA1_DIGEST_LENGTH];
    sha1_checksum(digest, text.data(), text.size());
    return hexlify(digest, sizeof digest);
}

bool isInTwoToFive(int code)
{
    return code >= 2 && code <= 5;
}

bool isOneFourOrFive(int code)
{
    return code == 1 || code == 4 || code == 5;
}

} // namespace KQ
