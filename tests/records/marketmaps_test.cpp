/*
 * Pins two market translations as literal tables, one from exchange names to engine codes and one
 * back. Text that a table does not know comes back unchanged, and the last test chains both
 * directions.
 */
#include <gtest/gtest.h>

#include "records/marketmaps.h"

namespace {

TEST(MarketMaps, TowardTheEngine)
{
    // Several names share "WP", so this direction loses information. A lookup is a single step:
    // HKEX gives HKIF and is not carried on to WP.
    const std::pair<const char*, const char*> cases[] = {
        {"SHFE", "SF"},   {"CZCE", "ZF"},   {"DCE", "DF"},     {"CFFEX", "IF"},  {"GFEX", "GF"},
        {"HKIF", "WP"},   {"CBOT", "WP"},   {"CME", "WP"},     {"NYMEX", "WP"},  {"SGX", "WP"},
        {"IPE", "WP"},    {"LME", "WP"},    {"TOCOM", "WP"},   {"NYBOT", "WP"},  {"MYX", "WP"},
        {"COMEX", "WP"},  {"HKEX", "HKIF"},
        // Exact whole texts only.
        {"shfe", "shfe"}, {"SHFE ", "SHFE "}, {" SHFE", " SHFE"}, {"SH", "SH"}, {"", ""}, {"WP", "WP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(KQ::getMarketInKwpl(c.first), c.second);
    }
}

TEST(MarketMaps, BackToTheExchange)
{
    // Two codes lead to each of the five exchanges, such as SF and SQ to SHFE.
    const std::pair<const char*, const char*> cases[] = {
        {"SF", "SHFE"}, {"ZF", "CZCE"}, {"DF", "DCE"},  {"IF", "CFFEX"}, {"GF", "GFEX"},
        {"SQ", "SHFE"}, {"ZQ", "CZCE"}, {"DQ", "DCE"},  {"ZJ", "CFFEX"}, {"GQ", "GFEX"},
        {"HKEX", "HKIF"}, {"WP", "WP"}, {"HKIF", "HKIF"}, {"sf", "sf"},  {"SF ", "SF "}, {"SH", "SH"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(KQ::getMarketInExchange(c.first), c.second);
    }
}

TEST(MarketMaps, RoundTrips)
{
    for (const char* exchange : {"SHFE", "CZCE", "DCE", "CFFEX", "GFEX"}) {
        SCOPED_TRACE(exchange);
        EXPECT_EQ(KQ::getMarketInExchange(KQ::getMarketInKwpl(exchange)), exchange);
    }
    // CME becomes WP, and WP maps to itself, so the foreign name cannot be recovered.
    for (const char* foreign : {"CME", "LME", "HKIF"})
        EXPECT_EQ(KQ::getMarketInExchange(KQ::getMarketInKwpl(foreign)), "WP");
}

} // namespace
