/*
 * Checks how a stock key is split into market and code and joined again. Known markets are matched
 * by the longest prefix; for unknown ones the result is false, though both parts are still filled.
 * A second test uses one string as input and output at once.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/stockkey.h"

namespace {

TEST(StockKey, SplitTakesTheLongestKnownMarket)
{
    struct Case { const char* key; const char* market; const char* code; bool known; };
    const Case cases[] = {
        {"SH600000", "SH", "600000", true},
        {"SZ000001", "SZ", "000001", true},
        {"SHO10004567", "SHO", "10004567", true},   // not "SH" + "O..."
        {"SZO90000123", "SZO", "90000123", true},
        {"SFrb2405", "SF", "rb2405", true},
        {"SHFErb2405", "SHFE", "rb2405", true},     // exchange notation
        {"IFIF2406", "IF", "IF2406", true},
        {"HKIFHSI2406", "HKIF", "HSI2406", true},   // not "HK" + "IF..."
        {"HK00700", "HK", "00700", true},
        {"GFEXsi2408", "GFEX", "si2408", true},
        {"GFsi2408", "GF", "si2408", true},
        {"NASDAQNDX", "NASDAQ", "NDX", true},
        {"YSWPCNINDEX", "YSWP", "CNINDEX", true},
        {"WPCL.NYMEX", "WP", "CL.NYMEX", true},
        {"ED\xe6\x95\xb0\xe6\x8d\xae", "ED", "\xe6\x95\xb0\xe6\x8d\xae", true},
        {"ZDY0001", "ZDY", "0001", true},
        {"SH", "SH", "", true},
        // Unknown markets: the leading upper-case letters, when a code follows.
        {"XSHG600000", "XSHG", "600000", false},
        {"600000", "", "600000", false},
        {"abc123", "", "abc123", false},
        {"XYZ", "", "XYZ", false},
        {"", "", "", false},
        {"sh600000", "", "sh600000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Start with stale text, so a case that expects an empty part proves that the split clears
        // it.
        std::string market = "old", code = "old";
        EXPECT_EQ(utils::splitQvStockKey(c.key, market, code), c.known);
        EXPECT_EQ(market, c.market);
        EXPECT_EQ(code, c.code);
        // Only keys that yield a market are joined back, for example "SH" and "600000" to
        // "SH600000".
        if (*c.market) {
            EXPECT_EQ(utils::qvStockKey(market, code), c.key);
        }
    }
}

TEST(StockKey, KeyMayAlsoBeAnOutput)
{
    // The market overwrites the key here. If "SH" were stored before the code was cut out,
    // "600000" would be lost.
    std::string key = "SH600000", code;
    utils::splitQvStockKey(key, key, code);
    EXPECT_EQ(key, "SH");
    EXPECT_EQ(code, "600000");
    std::string market, key2 = "SZ000001";
    utils::splitQvStockKey(key2, market, key2);
    EXPECT_EQ(market, "SZ");
    EXPECT_EQ(key2, "000001");
}

} // namespace
