/*
 * Pins down how market names and instrument codes are classified, and the default price step that
 * follows from them. The larger tables list, for each input, the short names of the tests that
 * must hold; words() splits that list, and each registered test is then compared with it, so an
 * unexpected match fails just like a missing one. Market names are also checked against the
 * numbers that the StockTypeCenter singleton gives them. The remaining tables cover risk-warning
 * names, futures option codes and price steps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "basekit/markets.h"
#include "basekit/stocktypecenter.h"

namespace {

using Pred = std::function<bool(const std::string&, const std::string&)>;

// Ties a test to the word that stands for it in the tables. The common market-and-code signature
// lets one loop run them all.
struct Named
{
    const char* name;
    Pred test;
};

// Every instrument test, by a short name used in the tables below.
const std::vector<Named>& instrumentTests()
{
    // Built once, on the first call. The repurchase tests take no market, so their wrappers drop
    // it. isLoan appears twice: with 0 it holds for loans of either sort, with 1 only for
    // convertible ones, which is why SH 127000 below is loan but not conv. A new test added here
    // must also be named in each row where it holds.
    static const std::vector<Named> tests = {
        {"shA", isShanghaiStockA},
        {"shB", isShanghaiStockB},
        {"shTech", isShanghaiTechBoard},
        {"shTechCDR", isShanghaiTechBoardCDR},
        {"shCDR", isShanghaiCDR},
        {"shIndex", isShanghaiIndex},
        {"shFund", isShanghaiFund},
        {"shETF", isShanghaiETF},
        {"shLoan", isShanghaiLoan},
        {"shConv", isShanghaiConvertibleBond},
        {"shRepo", [](const std::string&, const std::string& c) { return isShanghaiGovernmentLoanRepurchase(c); }},
        {"szA", isShenzhenStockA},
        {"szB", isShenzhenStockB},
        {"szMain", isShenzhenMainBoard},
        {"szSme", isShenzhenSmeBoard},
        {"szStartup", isShenzhenStartup},
        {"szIndex", isShenzhenIndex},
        {"szFund", isShenzhenFund},
        {"szETF", isShenzhenETF},
        {"szLoan", isShenzhenLoan},
        {"szConv", isShenzhenConvertibleBond},
        {"szRepo", [](const std::string&, const std::string& c) { return isShenzhenGovernmentLoanRepurchase(c); }},
        {"stock", isStock},
        {"loan", [](const std::string& m, const std::string& c) { return isLoan(m, c, 0); }},
        {"conv", [](const std::string& m, const std::string& c) { return isLoan(m, c, 1); }},
        {"index", isIndex},
    };
    return tests;
}

// Splits at white space, so an empty text gives an empty set, and such a row demands that all
// tests fail. The words must be spelled as in the test lists, as they are compared exactly.
std::set<std::string> words(const char* text)
{
    std::istringstream in(text);
    std::set<std::string> out;
    for (std::string w; in >> w;)
        out.insert(w);
    return out;
}

TEST(Markets, InstrumentTestsByCode)
{
    // Each row names exactly the tests that hold; all others must fail.
    struct Case { const char* market; const char* code; const char* holds; };
    // The market decides what a code means: 000001 is an index in SH but a main board share in SZ.
    // Narrower tests hold together with the wider ones, so 689009 is at once A share, tech board,
    // both CDR tests and stock. In GI the code needs no digits, but it must not be empty.
    const Case cases[] = {
        // Shanghai
        {"SH", "600000", "shA stock"},
        {"SH", "601318", "shA stock"},
        {"SH", "605599", "shA stock"},
        {"SH", "688981", "shA shTech stock"},
        {"SH", "689009", "shA shTech shTechCDR shCDR stock"},
        {"SH", "609001", "shA shCDR stock"},
        {"SH", "900901", "shB stock"},
        {"SH", "000001", "shIndex index"},
        {"SH", "000300", "shIndex index"},
        {"SH", "510300", "shFund shETF"},
        {"SH", "588000", "shFund shETF"},
        {"SH", "501018", "shFund"},
        {"SH", "508000", "shFund"},
        {"SH", "019666", "shLoan loan"},
        {"SH", "113050", "shLoan shConv loan conv"},
        {"SH", "118000", "shLoan shConv loan conv"},
        {"SH", "127000", "shLoan loan"},
        {"SH", "204001", "shRepo"},
        // Shenzhen
        {"SZ", "000001", "szA szMain stock"},
        {"SZ", "001979", "szA szMain stock"},
        {"SZ", "002594", "szA szMain szSme stock"},
        {"SZ", "300750", "szA szStartup stock"},
        {"SZ", "301000", "szA szStartup stock"},
        {"SZ", "200002", "szB stock"},
        {"SZ", "399001", "szIndex index"},
        {"SZ", "159915", "szFund szETF"},
        {"SZ", "161725", "szFund"},
        {"SZ", "180101", "szFund"},
        {"SZ", "101901", "szLoan loan"},
        {"SZ", "123001", "szLoan szConv loan conv"},
        {"SZ", "128001", "szLoan szConv loan conv"},
        {"SZ", "131810", "szRepo"},
        // Beijing
        {"BJ", "430047", "stock"},
        {"BJ", "830799", "stock"},
        {"BJ", "920002", "stock"},
        {"BJ", "899050", "index"},
        // The code ranges belong to their market.
        {"SZ", "600000", ""},
        {"SH", "300750", ""},
        {"SH", "399001", ""},
        {"sh", "600000", ""},
        {"SH ", "600000", ""},
        {"HK", "600000", ""},
        // Codes of another form are nothing on the stock exchanges; the
        // repurchase tests look at the code alone.
        {"SH", "60000", ""},
        {"SH", "6000001", ""},
        {"SH", "60000A", ""},
        {"SH", "", ""},
        {"SZ", "204001", "szB stock shRepo"},
        {"SH", "131810", "shLoan loan szRepo"},
        // Index markets
        {"BKZS", "880001", "index"},
        {"GI", "HSI", "index"},
        {"GI", "", ""},
        {"SF", "rb2405", ""},
        {"ED", "MYDATA", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.market << "' '" << c.code << "'");
        const std::set<std::string> holds = words(c.holds);
        // Both sides are bool: whether the test holds, and whether the row names it. The name is
        // printed on a mismatch, since one row runs through all the tests.
        for (const Named& t : instrumentTests())
            EXPECT_EQ(t.test(c.market, c.code), holds.count(t.name) == 1) << t.name;
    }
}

TEST(Markets, MarketTestsAndKinds)
{
    using Test = bool (*)(const std::string&);
    // These tests see the market name alone, so plain function pointers are enough here.
    const std::pair<const char*, Test> tests[] = {
        {"stockMarket", isStockMarket}, {"future", isFutureMarket},       {"cffex", isZhongjinFuture},
        {"shfe", isShanghaiFuture},     {"dce", isDalianFuture},          {"czce", isZhengzhouFuture},
        {"option", isStockOptionMarket}, {"hgt", isHGTMarket},            {"sgt", isSGTMarket},
        {"of", isOpenFund},             {"neeq", isNew3BoardMarket},
    };
    struct Case { const char* market; int kind; const char* holds; };
    // Two names of one exchange can have different numbers and still pass the same tests, as CFFEX
    // with 2 and IF with 26 do. Others share a number, as SEHK and HK do with 20. Unknown names
    // give -1, and the match is exact: lower case, a trailing blank or a mere beginning such as
    // SHF does not count.
    const Case cases[] = {
        {"SH", 0, "stockMarket"},
        {"SZ", 1, "stockMarket"},
        {"BJ", 11, "stockMarket"},
        {"CFFEX", 2, "future cffex"},
        {"IF", 26, "future cffex"},
        {"SHFE", 3, "future shfe"},
        {"SF", 27, "future shfe"},
        {"DCE", 4, "future dce"},
        {"DF", 28, "future dce"},
        {"CZCE", 5, "future czce"},
        {"ZF", 29, "future czce"},
        {"GFEX", 6, "future"},
        {"GF", 31, "future"},
        {"INE", 7, "future"},
        {"WP", 40, "future"},
        {"HKIF", 41, "future"},
        {"HKEX", 41, "future"},
        {"CME", 42, "future"},
        {"YSWP", 45, "future"},
        {"SHO", 8, "option"},
        {"SZO", 71, "option"},
        {"HGT", 9, "hgt"},
        {"SGT", 12, "sgt"},
        {"NEEQ", 10, "neeq"},
        {"SEHK", 20, ""},
        {"HK", 20, ""},
        {"OF", 23, "of"},
        {"NYSE", 68, ""},
        {"NASDAQ", 69, ""},
        {"ED", 75, ""},
        {"BKZS", 76, ""},
        {"ZDY", 77, ""},
        {"GI", 78, ""},
        {"", -1, ""},
        {"sf", -1, ""},
        {"SF ", -1, ""},
        {"SHF", -1, ""},
        {"XSHG", -1, ""},
    };
    const auto* center = utils::CSingletonT<mwservice::StockTypeCenter>::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.market << "'");
        EXPECT_EQ(center->getMarketEnumFromString(c.market), c.kind);
        const std::set<std::string> holds = words(c.holds);
        for (const auto& t : tests)
            EXPECT_EQ(t.second(c.market), holds.count(t.first) == 1) << t.first;
    }
    // A code followed by NUL bytes is another text, and names no market.
    for (const std::string& padded : {std::string("SF\0", 3), std::string("SH\0\0", 4), std::string("\0SH", 3)}) {
        // The lookup has to compare the full length of the string. Stopping at the first NUL would
        // turn the three bytes of the first text into SF and report a futures market.
        EXPECT_EQ(center->getMarketEnumFromString(padded), -1);
        EXPECT_FALSE(isFutureMarket(padded));
        EXPECT_FALSE(isStockMarket(padded));
    }
    // After the release, instance() must hand out a center that answers lookups again. It is
    // fetched anew here, and the pointer taken earlier is not used past this point.
    utils::CSingletonT<mwservice::StockTypeCenter>::release();
    EXPECT_EQ(utils::CSingletonT<mwservice::StockTypeCenter>::instance()->getMarketEnumFromString("SZ"), 1);
}

TEST(Markets, RiskWarningNames)
{
    struct Case { const char* name; bool st; };
    // The mark has to stand at the start, after optional blanks, and may have an S, an asterisk or
    // both before it. STAR50ETF shows that beginning with the letters ST is not enough, and the
    // lower-case row that case matters. A bare ST with no name after it still counts.
    const Case cases[] = {
        {"ST\xe5\x8d\x8e\xe4\xbb\xaa", true},            // ST华仪
        {"*ST\xe5\xa4\xa7\xe9\x9b\x86", true},            // *ST大集
        {"\xef\xbc\x8aST\xe5\xa4\xa7\xe9\x9b\x86", true}, // full-width asterisk
        {"SST\xe5\x8d\x8e\xe4\xbb\xaa", true},
        {"S*ST\xe5\x8d\x8e\xe4\xbb\xaa", true},
        {"  *ST 1", true},
        {"ST", true},
        {"\xe6\xb5\xa6\xe5\x8f\x91\xe9\x93\xb6\xe8\xa1\x8c", false}, // 浦发银行
        {"STAR50ETF", false},
        {"st\xe5\x8d\x8e\xe4\xbb\xaa", false},
        {"\xe5\x8d\x8eST", false},
        {"S", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isSTStock(c.name), c.st);
    }
}

TEST(Markets, FuturesOptionCodes)
{
    struct Case { const char* code; bool option; };
    // An option code is a short product name, three or four digits, C or P, and a strike price,
    // with or without dashes: au2412C560.5 splits into au, 2412, C and 560.5. The strike may have
    // decimals but cannot be missing. The whole text must match, so a trailing blank or a spread
    // of two contracts is refused.
    const Case cases[] = {
        {"m2409-C-3000", true},  {"m2409-P-3000", true}, {"SR409C5000", true},  {"cu2406C70000", true},
        {"IO2406-C-3500", true}, {"si2408-P-12000", true}, {"au2412C560.5", true},
        {"rb2405", false},       {"IF2406", false},      {"IF00", false},       {"m2409-C-", false},
        {"m2409&m2501", false},  {"SP m2409&m2501", false}, {"2409C3000", false}, {"m24C3000", false},
        {"m2409X3000", false},   {"m2409-C-3000 ", false}, {"abcd2409C3000", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(isFutureOptionInstrument(c.code), c.option);
    }
}

TEST(Markets, DefaultPriceSteps)
{
    struct Case { const char* market; const char* code; double tick; };
    // In SH and SZ the step depends on the kind of instrument: 0.01 for an A share, 0.001 for a
    // fund. The repurchase codes differ by exchange, 0.005 in SH and 0.001 in SZ. The unknown
    // market XX gets 0.01, so a caller receives a usable step and no error.
    const Case cases[] = {
        {"SH", "600000", 0.01}, {"SH", "900901", 0.001}, {"SH", "510300", 0.001}, {"SH", "113050", 0.001},
        {"SH", "204001", 0.005}, {"SZ", "000001", 0.01}, {"SZ", "159915", 0.001}, {"SZ", "131810", 0.001},
        {"SHO", "10004567", 0.0001}, {"HK", "00700", 0.001}, {"SF", "rb2405", 1.0}, {"ED", "MYDATA", 0.01},
        {"XX", "1", 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.market << c.code);
        // Allows for a few units of rounding in the last place, as steps like 0.001 have no exact
        // binary form.
        EXPECT_DOUBLE_EQ(getPricePrecision(c.market, c.code), c.tick);
    }
    // The third argument selects the sort of loan. 113050 passes with 0 and with 1 in the table
    // above, but not with 2.
    EXPECT_FALSE(isLoan("SH", "113050", 2));
}

} // namespace
