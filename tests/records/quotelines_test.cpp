/*
 * Exercises the text lines that carry snapshots and order books, then the conversions between
 * record kinds, the selection of bars and some small helpers. The line tests build a record, write
 * it, compare the text or its split fields, and parse it back; altered lines are made by splitting
 * a good one, replacing fields and joining again. A wrong number of fields gives a default record
 * and a log line, while a malformed time or volume throws. Missing values travel as "EOF", and
 * only the floating-point fields recover their missing mark from it.
 */
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "records/quotelines.h"
#include "support/logcapture.h"

namespace {

using quoter::INVALID_DOUBLE;
using quoter::INVALID_INT64;

// Splits without the parser under test, so that field positions are checked independently. Empty
// fields are kept: "a||b" gives three entries, and an empty line gives one empty entry.
std::vector<std::string> fieldsOf(const std::string& line)
{
    // Starting with one empty entry means that back() is valid before the first separator.
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == '|')
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

// Returns a new record on each call, so a test may change its copy. The values differ from one
// another, which makes two swapped fields visible in the line.
quoter::QuoterAllDataPtr sampleSnapshot()
{
    auto d = boost::make_shared<quoter::QuoterAllData>();
    d->m_time = 1357090200000LL;
    d->m_dLastPrice = 10.5;
    d->m_dAmount = 123456.789;
    d->m_dP1 = 1.001;
    d->m_dP2 = 2.002;
    d->m_dP3 = 3.003;
    d->m_dP4 = 4.004;
    d->m_dP5 = 5.005;
    d->m_dP6 = 6.5;
    d->m_dPreClose = 7.25;
    const double ask[5] = {11.01, 11.02, 11.03, 11.04, 11.05};
    const double bid[5] = {10.99, 10.98, 10.97, 10.96, 10.95};
    for (int i = 0; i < 5; ++i) {
        d->m_dAskPrice[i] = ask[i];
        d->m_dBidPrice[i] = bid[i];
        // Ask volumes become 100 to 500 and bid volumes 600 to 1000, so the two runs of five
        // cannot be mistaken for each other.
        d->m_nAskVolume[i] = 100 * (i + 1);
        d->m_nBidVolume[i] = 100 * (i + 6);
    }
    d->m_nI1 = 3000000;
    d->m_nI2 = -42;
    d->m_nVolume = 5000000000LL; // beyond 32 bits: the volume keeps all 64
    return d;
}

// Compares the members that the snapshot line carries; m_nN1 is not among them and is left out
// here.
void expectSameSnapshot(const quoter::QuoterAllData& a, const quoter::QuoterAllData& b)
{
    EXPECT_EQ(a.m_time, b.m_time);
    // Exact equality of doubles holds because the sample values have at most three decimals, which
    // is what the line keeps. A sample such as 1.0005 would lose its last digit on the way.
    EXPECT_EQ(a.m_dLastPrice, b.m_dLastPrice);
    EXPECT_EQ(a.m_dAmount, b.m_dAmount);
    EXPECT_EQ(a.m_nVolume, b.m_nVolume);
    EXPECT_EQ(a.m_nI1, b.m_nI1);
    EXPECT_EQ(a.m_dP1, b.m_dP1);
    EXPECT_EQ(a.m_nI2, b.m_nI2);
    EXPECT_EQ(a.m_dP2, b.m_dP2);
    EXPECT_EQ(a.m_dP3, b.m_dP3);
    EXPECT_EQ(a.m_dP4, b.m_dP4);
    EXPECT_EQ(a.m_dP5, b.m_dP5);
    EXPECT_EQ(a.m_dP6, b.m_dP6);
    EXPECT_EQ(a.m_dPreClose, b.m_dPreClose);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.m_dAskPrice[i], b.m_dAskPrice[i]);
        EXPECT_EQ(a.m_dBidPrice[i], b.m_dBidPrice[i]);
        EXPECT_EQ(a.m_nAskVolume[i], b.m_nAskVolume[i]);
        EXPECT_EQ(a.m_nBidVolume[i], b.m_nBidVolume[i]);
    }
}

TEST(SnapshotLine, WritesTheFieldsInOrderAndReadsThemBack)
{
    const std::string line = KQ::quoterAllDataToLine(sampleSnapshot(), "SH", "600000");
    // Prices have three decimals and integers none. The time is third, the five ask prices precede
    // the five bid prices, and the volume closes the line.
    EXPECT_EQ(line, "SH|600000|1357090200000|10.500|123456.789|1.001|2.002|3.003|4.004|5.005|6.500|7.250|"
                    "11.010|11.020|11.030|11.040|11.050|10.990|10.980|10.970|10.960|10.950|3000000|-42|"
                    "100|200|300|400|500|600|700|800|900|1000|5000000000");
    // Text already in the output arguments must be replaced, not extended.
    std::string market = "old", code = "old";
    const quoter::QuoterAllDataPtr back = KQ::parseQuoterAllDataLine(line, market, code);
    ASSERT_TRUE(back);
    EXPECT_EQ(market, "SH");
    EXPECT_EQ(code, "600000");
    expectSameSnapshot(*back, *sampleSnapshot());
}

TEST(SnapshotLine, MissingValuesAreEOFAndReadBackByKind)
{
    // Apart from the time, the members keep their defaults, which the writer recognises as
    // missing.
    const auto missing = boost::make_shared<quoter::QuoterAllData>();
    missing->m_time = 1;
    const std::string line = KQ::quoterAllDataToLine(missing, "SH", "600000");
    std::string expected = "SH|600000|1";
    // Market, code and time are the first three fields; the other 32 bring the line to 35.
    for (int i = 0; i < 32; ++i)
        expected += "|EOF";
    EXPECT_EQ(line, expected);

    std::string market, code;
    const quoter::QuoterAllDataPtr back = KQ::parseQuoterAllDataLine(line, market, code);
    EXPECT_EQ(back->m_dLastPrice, INVALID_DOUBLE);
    EXPECT_EQ(back->m_dAskPrice[4], INVALID_DOUBLE);
    // Integers read "EOF" as 2147483647, and so write it again.
    EXPECT_EQ(back->m_nI1, 2147483647);
    EXPECT_EQ(back->m_nBidVolume[0], 2147483647);
    EXPECT_EQ(back->m_nVolume, 2147483647);
    // Writing the parsed record again shows that the trip is lossy: the price is still "EOF", but
    // the integers now hold an ordinary number and are written as digits.
    const std::vector<std::string> again = fieldsOf(KQ::quoterAllDataToLine(back, market, code));
    ASSERT_EQ(again.size(), 35u);
    EXPECT_EQ(again[3], "EOF");
    EXPECT_EQ(again[22], "2147483647");
    EXPECT_EQ(again[34], "2147483647");
}

TEST(SnapshotLine, IntegerFieldsKeep32BitsWhileTimeAndVolumeKeep64)
{
    // Indexes are positions in the line: 2 is the time, 3 the last price, 4 the amount, 22 is I1,
    // 24 the first ask volume and 34 the volume.
    std::vector<std::string> f = fieldsOf(KQ::quoterAllDataToLine(sampleSnapshot(), "SH", "600000"));
    f[2] = "3000000000000";
    f[22] = "3000000000"; // I1
    f[24] = " -7abc";     // ask volume 1: the atoi rule
    f[3] = "  12.5e1x";   // last price: the atof rule
    f[4] = "abc";         // amount: no number
    f[34] = "3000000000";
    std::string line = f[0];
    for (size_t i = 1; i < f.size(); ++i)
        line += "|" + f[i];
    std::string market, code;
    const quoter::QuoterAllDataPtr back = KQ::parseQuoterAllDataLine(line, market, code);
    EXPECT_EQ(back->m_time, 3000000000000LL);
    // Only the low 32 bits survive and are read as signed: 3000000000 - 4294967296 = -1294967296.
    // The same digits in the volume field stay whole.
    EXPECT_EQ(back->m_nI1, -1294967296LL);
    EXPECT_EQ(back->m_nAskVolume[0], -7);
    // Leading blanks are skipped, the exponent counts and the trailing x ends the number: 12.5e1
    // is 125.
    EXPECT_EQ(back->m_dLastPrice, 125.0);
    EXPECT_EQ(back->m_dAmount, 0.0);
    EXPECT_EQ(back->m_nVolume, 3000000000LL);
}

// A line with the wrong number of fields still yields a usable record, never a null pointer, so
// callers cannot detect the failure from the pointer. The outputs for market and code are left as
// they were.
TEST(QuoteLines, LinesThatAreNotQuoteLinesGiveTheDefaultRecord)
{
    const std::string snapshot = KQ::quoterAllDataToLine(sampleSnapshot(), "SH", "600000");
    const std::string book = KQ::quoterDepthDataToLine(boost::make_shared<quoter::QuoterDepthData>(), "SZ", "000001");
    // The expected values come from default-constructed records, so this test does not depend on
    // what the defaults are.
    const quoter::QuoterAllData defaultSnapshot;
    const quoter::QuoterDepthData defaultBook;

    qvtest::LogCapture log;
    // Each line one field short of its format, and lines without "|" after the first character.
    const std::string shortSnapshot = snapshot.substr(0, snapshot.rfind('|'));
    // Cutting at the last separator removes that separator together with the final field, leaving
    // 54 fields. Cutting only the text after it would leave an empty field and an unchanged count.
    const std::string shortBook = book.substr(0, book.rfind('|'));
    for (const std::string& line : {shortSnapshot, std::string("SH"), std::string("|SH"), std::string()}) {
        SCOPED_TRACE(line);
        // Set again for each line, so that an overwritten output cannot hide behind the result of
        // an earlier pass.
        std::string market = "kept", code = "kept";
        const quoter::QuoterAllDataPtr a = KQ::parseQuoterAllDataLine(line, market, code);
        ASSERT_TRUE(a);
        EXPECT_EQ(market, "kept");
        EXPECT_EQ(code, "kept");
        EXPECT_EQ(a->m_time, defaultSnapshot.m_time);
        EXPECT_EQ(a->m_dLastPrice, defaultSnapshot.m_dLastPrice);
        EXPECT_EQ(a->m_nVolume, defaultSnapshot.m_nVolume);
    }
    // A complete snapshot line belongs here too: its 35 fields are not the 55 of a book.
    for (const std::string& line : {shortBook, snapshot, std::string("SZ"), std::string("|SZ"), std::string()}) {
        SCOPED_TRACE(line);
        std::string market = "kept", code = "kept";
        const quoter::QuoterDepthDataPtr b = KQ::parseQuoterDepthDataLine(line, market, code);
        ASSERT_TRUE(b);
        EXPECT_EQ(market, "kept");
        EXPECT_EQ(code, "kept");
        EXPECT_EQ(b->m_time, defaultBook.m_time);
        EXPECT_EQ(b->m_dBidPrice[9], defaultBook.m_dBidPrice[9]);
        EXPECT_EQ(b->m_nVolume, defaultBook.m_nVolume);
    }
    // The message gives both the found and the expected count, and the capture has to exist before
    // the parsing loops for their lines to be seen.
    EXPECT_TRUE(log.contains("[KQ::parseQuoterAllDataLine] line of 34 fields, 35 expected; default record returned",
                             30000));
    EXPECT_TRUE(log.contains("[KQ::parseQuoterDepthDataLine] line of 54 fields, 55 expected; default record returned",
                             30000));
}

TEST(QuoteLines, TimeAndVolumeMustBeWholeIntegers)
{
    const std::vector<std::string> good = fieldsOf(KQ::quoterAllDataToLine(sampleSnapshot(), "SH", "600000"));
    // Fields 2 and 34 are the time and the volume. They are stricter than the other integer
    // fields, where " -7abc" reads as -7.
    for (size_t index : {size_t(2), size_t(34)}) {
        // Covers empty text, a fraction, a leading blank, trailing text and a number beyond 64
        // bits. "EOFX" shows that the missing mark counts only as the whole field.
        for (const char* bad : {"", "12.5", " 12", "12x", "EOFX", "99999999999999999999"}) {
            SCOPED_TRACE(std::to_string(index) + ": " + bad);
            std::vector<std::string> f = good;
            f[index] = bad;
            std::string line = f[0];
            for (size_t i = 1; i < f.size(); ++i)
                line += "|" + f[i];
            std::string market, code;
            // The field count is right here, so the parser gets as far as converting the field,
            // and the conversion error reaches the caller instead of a default record.
            EXPECT_THROW(KQ::parseQuoterAllDataLine(line, market, code), boost::bad_lexical_cast);
        }
    }
}

// The book has ten levels a side where the snapshot has five, which gives 15 + 4 * 10 = 55 fields.
// The first twelve positions are the same in both formats.
TEST(OrderBookLine, WritesTheFieldsInOrderAndReadsThemBack)
{
    auto d = boost::make_shared<quoter::QuoterDepthData>();
    d->m_time = 1357090200123LL;
    d->m_dLastPrice = 3.5;
    d->m_dAmount = 9e9;
    d->m_nVolume = 123456789012LL;
    d->m_nI1 = -5;
    d->m_nI2 = 2147483647;
    d->m_dP1 = 0.125;
    d->m_dP2 = 1.5;
    d->m_dP3 = 2.5;
    d->m_dP4 = 3.75;
    d->m_dP5 = 1.25;
    d->m_dP6 = -0.5;
    d->m_dPreClose = 3.25;
    for (int i = 0; i < 10; ++i) {
        d->m_dAskPrice[i] = 3.6 + 0.1 * i;
        d->m_dBidPrice[i] = 3.4 - 0.1 * i;
        d->m_nAskVolume[i] = 1000 + i;
        d->m_nBidVolume[i] = 2000 + i;
    }
    // Placed after the loop, which would otherwise overwrite it. The last level of one price run
    // and one volume run is now missing, so "EOF" is tested in the middle of a line.
    d->m_nBidVolume[9] = INVALID_INT64;
    d->m_dAskPrice[9] = INVALID_DOUBLE;

    const std::string line = KQ::quoterDepthDataToLine(d, "SZ", "000001");
    const std::vector<std::string> f = fieldsOf(line);
    ASSERT_EQ(f.size(), 55u);
    EXPECT_EQ(f[0], "SZ");
    EXPECT_EQ(f[2], "1357090200123");
    EXPECT_EQ(f[5], "0.125");   // P1
    EXPECT_EQ(f[10], "-0.500"); // P6
    EXPECT_EQ(f[11], "3.250");  // previous close
    EXPECT_EQ(f[12], "3.600");  // ask price 1
    // Ask prices fill fields 12 to 21, so the missing tenth price must not shift the first bid
    // price away from field 22.
    EXPECT_EQ(f[21], "EOF");    // ask price 10
    EXPECT_EQ(f[22], "3.400");  // bid price 1
    EXPECT_EQ(f[32], "-5");     // I1
    EXPECT_EQ(f[33], "2147483647");
    EXPECT_EQ(f[34], "1000");   // ask volume 1
    EXPECT_EQ(f[44], "2000");   // bid volume 1
    EXPECT_EQ(f[53], "EOF");    // bid volume 10
    EXPECT_EQ(f[54], "123456789012");

    std::string market, code;
    const quoter::QuoterDepthDataPtr back = KQ::parseQuoterDepthDataLine(line, market, code);
    EXPECT_EQ(market, "SZ");
    EXPECT_EQ(code, "000001");
    EXPECT_EQ(back->m_time, d->m_time);
    EXPECT_EQ(back->m_dLastPrice, d->m_dLastPrice);
    EXPECT_EQ(back->m_dAmount, d->m_dAmount);
    EXPECT_EQ(back->m_nVolume, d->m_nVolume);
    EXPECT_EQ(back->m_nI1, d->m_nI1);
    EXPECT_EQ(back->m_nI2, d->m_nI2);
    EXPECT_EQ(back->m_dP1, d->m_dP1);
    EXPECT_EQ(back->m_dP2, d->m_dP2);
    EXPECT_EQ(back->m_dP3, d->m_dP3);
    EXPECT_EQ(back->m_dP4, d->m_dP4);
    EXPECT_EQ(back->m_dP5, d->m_dP5);
    EXPECT_EQ(back->m_dP6, d->m_dP6);
    EXPECT_EQ(back->m_dPreClose, d->m_dPreClose);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // The sum 3.6 + 0.1 * i can differ in its last bits from the double parsed from the
        // three-decimal text, so a few units of rounding are allowed.
        EXPECT_DOUBLE_EQ(back->m_dAskPrice[i], d->m_dAskPrice[i]); // three decimals of 3.6 + 0.1 i
        EXPECT_DOUBLE_EQ(back->m_dBidPrice[i], d->m_dBidPrice[i]);
        EXPECT_EQ(back->m_nAskVolume[i], d->m_nAskVolume[i]);
    }
    // Bid volumes are checked outside the loop because the tenth does not come back as it was set.
    EXPECT_EQ(back->m_nBidVolume[8], 2008);
    EXPECT_EQ(back->m_nBidVolume[9], 2147483647); // "EOF" in an integer field
}

// Conversions copy members directly, without the text format, so 64-bit volumes and missing marks
// must arrive untouched.
TEST(RecordConversions, MoveMembersAcrossKinds)
{
    auto book = boost::make_shared<quoter::QuoterDepthData>();
    book->m_time = 10;
    book->m_dLastPrice = 1.5;
    book->m_dAmount = 2.5;
    book->m_nVolume = 1LL << 40;
    book->m_nI1 = -3;
    book->m_nN1 = 4;
    // Written as a subtraction because 2147483648 does not fit an int; the result is the smallest
    // 32-bit value.
    book->m_nI2 = -2147483647 - 1;
    book->m_dP1 = 0.1;
    book->m_dP6 = 0.6;
    book->m_dPreClose = 1.4;
    for (int i = 0; i < 10; ++i) {
        book->m_dAskPrice[i] = 2 + i;
        book->m_dBidPrice[i] = 1 - i;
        book->m_nAskVolume[i] = 100 + i;
        book->m_nBidVolume[i] = 200 + i;
    }
    // The snapshot takes the best five of the ten levels. Levels six to ten have no place in it
    // and are dropped.
    const quoter::QuoterAllDataPtr s = KQ::depthDataToQuoterAllData(book);
    EXPECT_EQ(s->m_time, 10);
    EXPECT_EQ(s->m_nVolume, 1LL << 40);
    EXPECT_EQ(s->m_nI1, -3);
    EXPECT_EQ(s->m_nN1, 4);
    EXPECT_EQ(s->m_nI2, -2147483648LL);
    EXPECT_EQ(s->m_dP1, 0.1);
    EXPECT_EQ(s->m_dP6, 0.6);
    EXPECT_EQ(s->m_dPreClose, 1.4);
    // P2 was never set in the book, and the conversion keeps it missing rather than turning it
    // into zero.
    EXPECT_EQ(s->m_dP2, INVALID_DOUBLE);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(s->m_dAskPrice[i], 2 + i);
        EXPECT_EQ(s->m_dBidPrice[i], 1 - i);
        EXPECT_EQ(s->m_nAskVolume[i], 100 + i);
        EXPECT_EQ(s->m_nBidVolume[i], 200 + i);
    }

    auto tick = boost::make_shared<quoter::TransactionData>();
    tick->m_time = 99;
    tick->m_dPrice = 8.25;
    tick->m_nVolume = 300;
    const quoter::QuoterAllDataPtr fromTick = KQ::tickToQuoterAllData(tick);
    EXPECT_EQ(fromTick->m_time, 99);
    EXPECT_EQ(fromTick->m_dLastPrice, 8.25);
    EXPECT_EQ(fromTick->m_nVolume, 300);
    // One trade price serves as the last price and also as P3, P4 and P5, while P2 and the amount
    // stay missing.
    EXPECT_EQ(fromTick->m_dP3, 8.25);
    EXPECT_EQ(fromTick->m_dP4, 8.25);
    EXPECT_EQ(fromTick->m_dP5, 8.25);
    EXPECT_EQ(fromTick->m_dP2, INVALID_DOUBLE);
    EXPECT_EQ(fromTick->m_dAmount, INVALID_DOUBLE);
    const quoter::KLineDataPtr bar = KQ::tickToKLineData(tick);
    EXPECT_EQ(bar->m_time, 99);
    // A bar made of a single trade opens, peaks, bottoms and closes at the same price.
    for (double p : {bar->m_dOpen, bar->m_dHigh, bar->m_dLow, bar->m_dClose})
        EXPECT_EQ(p, 8.25);
    EXPECT_EQ(bar->m_nVolume, 300);
    EXPECT_EQ(bar->m_nN1, 0);

    // A null record gives a null result in these two conversions, unlike the parsers, which return
    // a default record.
    EXPECT_FALSE(KQ::depthDataToQuoterAllData(quoter::QuoterDepthDataPtr()));
    EXPECT_FALSE(KQ::tickToKLineData(quoter::TransactionDataPtr()));
}

// Bars in ascending time, 100 to 500, so the newest is at the back. The whole part of a price
// names the bar and the fraction names the member: 3.2 is the high of the third bar.
std::vector<quoter::KLineDataPtr> fiveBars()
{
    std::vector<quoter::KLineDataPtr> bars;
    for (int i = 1; i <= 5; ++i) {
        auto k = boost::make_shared<quoter::KLineData>();
        k->m_time = i * 100;
        k->m_dOpen = i + 0.1;
        // These numbers are labels and not a plausible market: the low lies above the high.
        k->m_dHigh = i + 0.2;
        k->m_dLow = i + 0.3;
        k->m_dClose = i + 0.4;
        k->m_nVolume = i * 1000;
        k->m_dX1 = i + 0.6;
        k->m_nN2 = i * 7;
        k->m_dX2 = i + 0.8;
        k->m_dX3 = i + 0.9;
        bars.push_back(k);
    }
    return bars;
}

TEST(KLineSelection, InclusiveWindowNewestCountKept)
{
    struct Case
    {
        int64_t start, end;
        // A negative count means no limit, zero selects nothing, and a positive count keeps that
        // many bars from the new end of the window.
        int32_t count;
        std::vector<int64_t> times;
    };
    // The window is applied before the count. The last row uses the smallest 32-bit count, whose
    // negation would overflow, and still expects the one bar in range.
    const Case cases[] = {
        {100, 500, -1, {100, 200, 300, 400, 500}},
        {200, 400, -1, {200, 300, 400}}, // both ends on a bar: included
        {150, 450, -1, {200, 300, 400}},
        {0, 1000, 2, {400, 500}},        // the newest two
        {0, 1000, 5, {100, 200, 300, 400, 500}},
        {0, 1000, 0, {}},
        {600, 1000, -1, {}},
        {400, 200, -1, {}},              // end before start
        {300, 300, -2147483647 - 1, {300}},
    };
    const std::vector<quoter::KLineDataPtr> bars = fiveBars();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " x " + std::to_string(c.count));
        quoter::TSMRequest request;
        request.m_nStartTime = c.start;
        request.m_nEndTime = c.end;
        request.m_nCount = c.count;
        std::vector<int64_t> times;
        // Times are collected in the order returned, so the comparison also requires that the
        // newest bars come out oldest first.
        for (const quoter::KLineDataPtr& k : KQ::selectKLinesInRange(bars, request))
            times.push_back(k->m_time);
        EXPECT_EQ(times, c.times);
    }
}

TEST(KLineSelection, FieldTableColumnsInRequestOrder)
{
    quoter::TSMRequest request;
    request.m_nStartTime = 200;
    request.m_nEndTime = 400;
    request.m_nCount = 2;
    // The order is deliberately not that of the members: "3", the close, comes first. The last
    // five codes match no member, and "00" shows that a code is compared as a whole.
    for (const char* code : {"3", "0", "1", "2", "5", "6", "7", "a", "b", "4", "8", "c", "", "00"})
        request.m_vecFields.push_back({code});
    const quoter::FieldTable table = KQ::kLinesToFieldTable(fiveBars(), request);
    // The window 200 to 400 holds three bars, and the count of 2 drops the oldest.
    EXPECT_EQ(table.first, (std::vector<int64_t>{300, 400}));
    ASSERT_EQ(table.second.size(), request.m_vecFields.size());
    // One row for each of the nine known codes, in the order requested; each row has one value per
    // selected bar.
    const std::vector<std::vector<double>> expected = {
        {3.4, 4.4}, {3.1, 4.1}, {3.2, 4.2}, {3.3, 4.3}, {3000, 4000}, {3.6, 4.6}, {21, 28}, {3.8, 4.8}, {3.9, 4.9}};
    for (size_t f = 0; f < table.second.size(); ++f) {
        SCOPED_TRACE(request.m_vecFields[f].m_strCode);
        // An unknown code still gets a column as long as the time list, so columns and times can
        // be walked with one index.
        ASSERT_EQ(table.second[f].size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            if (f < expected.size())
                EXPECT_EQ(table.second[f][i].value(), expected[f][i]);
            else
                EXPECT_FALSE(table.second[f][i].isValid()); // no member of that code
        }
    }
}

TEST(QuoteHelpers, FieldCodesDigestsAndNumbers)
{
    // Translation is a single step: "3" gives "0" and is not translated on to "8". Codes without
    // an entry, the empty one included, come back as they are.
    const std::pair<const char*, const char*> codes[] = {{"0", "8"}, {"1", "9"}, {"2", "a"}, {"3", "0"}, {"4", "c"},
                                                         {"5", "1"}, {"6", "2"}, {"7", "7"}, {"a", "a"}, {"", ""},
                                                         {"00", "00"}};
    for (const auto& c : codes)
        EXPECT_EQ(KQ::translateFieldCode(c.first), c.second) << c.first;

    EXPECT_EQ(KQ::sha1HexDigest("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Empty input gives empty text and not the digest of zero bytes.
    EXPECT_EQ(KQ::sha1HexDigest(""), "");
    const std::string forty(40, 'z');
    // Any text of 40 characters is taken as a digest already and returned unchanged, even though z
    // is no hexadecimal digit. One character more and it is hashed.
    EXPECT_EQ(KQ::sha1HexDigest(forty), forty);
    EXPECT_EQ(KQ::sha1HexDigest(std::string(41, 'z')).size(), 40u);

    char buffer[64];
    // The return value counts the characters without the closing zero.
    EXPECT_EQ(KQ::formatDouble3(-0.5, sizeof buffer, buffer), 6);
    EXPECT_STREQ(buffer, "-0.500");
    EXPECT_EQ(KQ::formatDouble3(3, sizeof buffer, buffer), 5);
    EXPECT_STREQ(buffer, "3.000");
    EXPECT_EQ(KQ::formatDouble3(0.0625, sizeof buffer, buffer), 5);
    EXPECT_STREQ(buffer, "0.062"); // halfway cases as printf rounds them
    // A small buffer is never overrun: the text is cut and still ends in a zero.
    char small[5];
    // The filler makes a write past the stated size visible in small[4].
    std::memset(small, 'x', sizeof small);
    // Size 4 leaves room for three characters and the zero. The result is the length stored, not
    // the length the full text would need, which is where it differs from snprintf.
    EXPECT_EQ(KQ::formatDouble3(123456.0, 4, small), 3);
    EXPECT_STREQ(small, "123");
    EXPECT_EQ(small[4], 'x');
    // With size 0 there is no room even for the closing zero.
    EXPECT_EQ(KQ::formatDouble3(1.0, 0, small), 0);
    EXPECT_EQ(small[4], 'x');
    // The largest double has 309 digits before the point.
    std::string big(400, 'x');
    // 309 digits, the point and three decimals make 313.
    EXPECT_EQ(KQ::formatDouble3(INVALID_DOUBLE, big.size(), &big[0]), 313);

    // The range reaches beyond both sets, so the neighbours on either side are tested as well.
    for (int code = -1; code <= 7; ++code) {
        EXPECT_EQ(KQ::isInTwoToFive(code), code >= 2 && code <= 5) << code;
        EXPECT_EQ(KQ::isOneFourOrFive(code), code == 1 || code == 4 || code == 5) << code;
    }
}

} // namespace
