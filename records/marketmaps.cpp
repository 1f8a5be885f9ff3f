/*
 * Translates market codes through two constant tables, each built on the first call, with one
 * lookup that falls back to its input.
 */
#include "records/marketmaps.h"

#include <unordered_map>

namespace KQ {

namespace {

typedef std::unordered_map<std::string, std::string> MarketTable;

// The reference points into the table or at the caller's own text; both callers copy it into their
// result at once.
const std::string& mapped(const MarketTable& table, const std::string& market)
{
    const auto it = table.find(market);
    return it == table.end() ? market : it->second;
}

} // namespace

std::string getMarketInKwpl(const std::string& market)
{
    static const MarketTable table = {
        {"SHFE", "SF"},  {"CZCE", "ZF"},  {"DCE", "DF"},   {"CFFEX", "IF"}, {"GFEX", "GF"},
        {"HKIF", "WP"},  {"CBOT", "WP"},  {"CME", "WP"},   {"NYMEX", "WP"}, {"SGX", "WP"},
        {"IPE", "WP"},   {"LME", "WP"},   {"TOCOM", "WP"}, {"NYBOT", "WP"}, {"MYX", "WP"},
        {"COMEX", "WP"}, {"HKEX", "HKIF"},
    };
    // One lookup, not a chain: "HKEX" gives "HKIF", and a second call would turn that into "WP".
    return mapped(table, market);
}

std::string getMarketInExchange(const std::string& market)
{
    static const MarketTable table = {
        {"SF", "SHFE"}, {"ZF", "CZCE"}, {"DF", "DCE"}, {"IF", "CFFEX"}, {"GF", "GFEX"},
        {"SQ", "SHFE"}, {"ZQ", "CZCE"}, {"DQ", "DCE"}, {"ZJ", "CFFEX"}, {"GQ", "GFEX"},
        {"HKEX", "HKIF"},
    };
    return mapped(table, market);
}

} // namespace KQ
