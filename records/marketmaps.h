#pragma once

#include <string>

#include "common/qvexport.h"

namespace KQ {

/**
 * The two market-code maps between exchange notation (host, exchanges,
 * files) and the engine's short market codes. Both compare the whole text
 * exactly (bytes, case-sensitive): a text that matches no row, or differs
 * from one only in letter case or by a blank, comes back unchanged. Pure
 * functions; callable on any thread.
 */

/**
 * Exchange code to the engine's short code: "SHFE" "SF", "CZCE" "ZF",
 * "DCE" "DF", "CFFEX" "IF", "GFEX" "GF"; every foreign futures exchange
 * ("HKIF", "CBOT", "CME", "NYMEX", "SGX", "IPE", "LME", "TOCOM", "NYBOT",
 * "MYX", "COMEX") "WP"; "HKEX" "HKIF".
 */
QV_EXPORT std::string getMarketInKwpl(const std::string& market);

/**
 * Short code back to the exchange code: "SF" "SHFE", "ZF" "CZCE", "DF" "DCE",
 * "IF" "CFFEX", "GF" "GFEX"; the quote vendors' abbreviations "SQ", "ZQ",
 * "DQ", "ZJ" and "GQ" to the same five exchanges; "HKEX" "HKIF". "WP" and
 * "HKIF" stay as they are, so a foreign exchange comes back as "WP".
 */
QV_EXPORT std::string getMarketInExchange(const std::string& market);

} // namespace KQ
