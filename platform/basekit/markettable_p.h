#pragma once

// The one table of market codes behind the market tests, the market kinds
// and the instrument-key split. Not part of the public interface.

#include <cstddef>
#include <string_view>

namespace utils {
namespace detail {

enum MarketFlag : unsigned
{
    StockExchangeMarket = 1u << 0,   // SH, SZ, BJ
    FuturesMarket = 1u << 1,         // domestic or foreign futures, either notation
    DomesticFuturesMarket = 1u << 2, // the six Chinese futures exchanges
    StockOptionMarket = 1u << 3,     // SHO, SZO
    AllIndexMarket = 1u << 4,        // every instrument of the market is an index
};

struct MarketInfo
{
    const char* code;
    int kind;         // mwservice::EMarketType
    unsigned flags;   // MarketFlag bits
    double priceTick; // price step when nothing finer is known
};

/** The row of a market code (exact, whole text), or null. */
const MarketInfo* findMarket(std::string_view code);

/** The row of the longest market code that `key` begins with, or null. */
const MarketInfo* longestMarketPrefix(std::string_view key);

} // namespace detail
} // namespace utils
