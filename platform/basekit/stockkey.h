#pragma once

#include <string>

namespace utils {

/**
 * Instrument keys: the market code followed by the instrument code, with no
 * separator ("SH" and "600000" give "SH600000").
 */
std::string qvStockKey(const std::string& market, const std::string& code);

/**
 * Splits an instrument key into market and code.
 *
 * The market is the longest market code of the library's market table (see
 * "basekit/markets.h") that the key begins with, compared exactly:
 * "SHO10004567" gives "SHO", "SH600000" gives "SH", "SHFErb2405" gives
 * "SHFE", "SFrb2405" gives "SF". A key that is exactly a market code gives
 * that market and an empty code.
 *
 * Without a known market the key's leading run of upper-case ASCII letters is
 * taken as the market when something follows it ("XSHG600000" gives "XSHG"
 * and "600000"); a key that does not begin with such letters, or that has
 * nothing else ("600000", "abc", "XYZ"), gives an empty market and the whole
 * key as code. So every key made by `qvStockKey` from a known market, or from
 * an unknown market of upper-case letters and a code that does not begin with
 * one, splits back into its parts.
 *
 * Returns whether the market was found in the table. Thread-safe.
 */
bool splitQvStockKey(const std::string& key, std::string& market, std::string& code);

} // namespace utils
