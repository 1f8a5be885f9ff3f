/*
 * Checks the market and code classifiers of KQ against one table whose rows hold a pair and the
 * expected answer of five predicates. A single loop runs the predicates on each row, so covering a
 * new pair takes one more row and no new code. A second test pins the sector index market to one
 * exact spelling.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/markets.h"
#include "records/marketcodes.h"

namespace {

// The combined answer is stored rather than derived from the four flags before it: the pair SH and
// 000001 expects true there although all four are false.
struct CodeCase
{
    const char* market;
    const char* code;
    // At most one of these is true in a row, because each special test answers for one exact
    // market text: "NYSE " with its trailing space is already a different market.
    bool nyse, yswp, sehk, nasdaq;
    bool index; // isIndexCode
};

// One row per pair; the four special tests and the combined test side by side.
const CodeCase kCases[] = {
    {"NYSE", "T", true, false, false, false, true},
    {"NYSE", "", false, false, false, false, false},
    {"NYSE", "TT", false, false, false, false, false},
    {"NYSE", "TSLA", false, false, false, false, false},
    {"NYSE", "t", false, false, false, false, false},
    {"NYSE", "SPX", false, false, false, false, false},
    {"NYSE ", "T", false, false, false, false, false},
    {"YSWP", "CNINDEX", false, true, false, false, true},
    {"YSWP", "CNINDEX1", false, false, false, false, false},
    {"YSWP", "CNINDE", false, false, false, false, false},
    {"YSWP", "cnindex", false, false, false, false, false},
    {"SEHK", "HSI", false, false, true, false, true},
    {"SEHK", "hsce", false, false, true, false, true},
    {"SEHK", "Z", false, false, true, false, true},
    {"SEHK", "00700", false, false, false, false, false},
    {"SEHK", "", false, false, false, false, false},
    {"SEHK", "-HSI", false, false, false, false, false},
    {"SEHK", "\xe6\x81\x92", false, false, false, false, false}, // a non-ASCII first byte
    {"sehk", "HSI", false, false, false, false, false},
    {"HK", "HSI", false, false, false, false, false},
    {"NASDAQ", "NDX", false, false, false, true, true},
    {"NASDAQ", "SPX", false, false, false, true, true},
    {"NASDAQ", "DJI", false, false, false, true, true},
    {"NASDAQ", "ndx", false, false, false, false, false},
    {"NASDAQ", "NDXX", false, false, false, false, false},
    {"NASDAQ", "AAPL", false, false, false, false, false},
    {"NASDAQ ", "NDX", false, false, false, false, false},
    // isIndex of basekit decides alone where the special tests say no.
    {"SH", "000001", false, false, false, false, true},
    {"SZ", "399001", false, false, false, false, true},
    {"BJ", "899050", false, false, false, false, true},
    {"BKZS", "880001", false, false, false, false, true},
    {"SH", "600000", false, false, false, false, false},
    {"SZ", "000001", false, false, false, false, false},
};

TEST(MarketCodes, IndexTestsByMarketAndCode)
{
    for (const CodeCase& c : kCases) {
        // An expectation that fails inside the loop reports the same source position for every
        // row, so the trace names the pair. The std::string on the left makes + join text instead
        // of adding pointers.
        SCOPED_TRACE(std::string(c.market) + " / " + c.code);
        EXPECT_EQ(KQ::isNyseIndexCode(c.market, c.code), c.nyse);
        EXPECT_EQ(KQ::isYswpIndexCode(c.market, c.code), c.yswp);
        EXPECT_EQ(KQ::isSehkIndexCode(c.market, c.code), c.sehk);
        EXPECT_EQ(KQ::isNasdaqIndexCode(c.market, c.code), c.nasdaq);
        EXPECT_EQ(KQ::isIndexCode(c.market, c.code), c.index);
        // Whatever isIndex accepts is an index here too.
        if (isIndex(c.market, c.code)) {
            // Checked in this direction only, since isIndexCode may also say yes through one of
            // the special tests.
            EXPECT_TRUE(KQ::isIndexCode(c.market, c.code));
        }
    }
}

TEST(MarketCodes, SectorIndexMarketIsExactlyBKZS)
{
    EXPECT_TRUE(KQ::isSectorIndexMarket("BKZS"));
    // One character short, one too many, lower case and a space on either side: a prefix match, a
    // trimmed match or a case-blind match would each fail here.
    for (const char* market : {"BKZ", "BKZSX", "bkzs", "BKZS ", " BKZS", "", "SH"}) {
        SCOPED_TRACE(market);
        EXPECT_FALSE(KQ::isSectorIndexMarket(market));
    }
}

} // namespace
