#pragma once

#include <string>

namespace KQ {

/**
 * Index tests of the foreign and special markets, on top of `isIndex` of
 * basekit. Every comparison is exact: byte for byte, case-sensitive, over the
 * whole text ("NDX" matches, "ndx", "NDX1" and "ND" do not; "NYSE " is not
 * the NYSE market). Pure functions, callable from any thread.
 */

constexpr const char MARKET_NYSE[] = "NYSE";
constexpr const char MARKET_YSWP[] = "YSWP";
constexpr const char MARKET_SEHK[] = "SEHK";
constexpr const char MARKET_NASDAQ[] = "NASDAQ";
/** The pseudo-market of the sector indices. */
constexpr const char MARKET_SECTOR_INDEX[] = "BKZS";

/** ("NYSE", "T"): the one NYSE code taken as an index. */
bool isNyseIndexCode(const std::string& market, const std::string& code);

/** ("YSWP", "CNINDEX"). */
bool isYswpIndexCode(const std::string& market, const std::string& code);

/**
 * On "SEHK", a code whose first byte is an ASCII letter (A-Z, a-z). An empty
 * code is never an index, whatever the market.
 */
bool isSehkIndexCode(const std::string& market, const std::string& code);

/** On "NASDAQ", the codes "SPX", "DJI" and "NDX". */
bool isNasdaqIndexCode(const std::string& market, const std::string& code);

/**
 * Whether the instrument is an index: `isIndex` (market, code) of basekit,
 * or one of the four tests above.
 */
bool isIndexCode(const std::string& market, const std::string& code);

/** Whether the market code is "BKZS", the sector-index market. */
bool isSectorIndexMarket(const std::string& market);

} // namespace KQ
