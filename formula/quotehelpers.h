#pragma once

#include "codehelp/stockdetail.h"
#include "common/qvexport.h"
#include "rpcdefs/enginetypes.h"
#include "tickbase/quoteralldata.h"
#include "tickbase/quoterdepthdata.h"
#include "tickbase/quoterpersist.h"

#include <boost/shared_ptr.hpp>

#include <string>

// Everyday questions about one instrument, answered from the quote data
// centre (`utils::CSingletonT<se::DataCenter>::instance()`). The functions
// keep no state and take no lock: every call asks the data centre afresh, so
// they may be called on any thread once the data centre exists (create it on
// the GUI thread first; its first `instance` call is not guarded).
//
// A `KQ::CStockDetail`'s market and code reach the data centre as their UTF-8
// bytes; the `std::string` overloads pass their texts unchanged.
//
// Missing values: a price counts only when it is not the largest double and
// its absolute value is above 0.00001; a volume only when it is not the
// largest 64-bit integer and its absolute value is above 0.00001
// (`quoter::isValidValue`).

namespace KQ {

/**
 * A new local quote store on "../datadir" (relative to the working folder at
 * the time of each store call). Every call makes a new store; nothing is
 * cached. Never null.
 */
QV_EXPORT boost::shared_ptr<quoter::QuoterPersist> getQuoterPersistPtr();

/**
 * The quote's last price when valid, else its first bid price when valid,
 * else 0.0 (also for a null quote).
 */
QV_EXPORT double getLastPrice(boost::shared_ptr<quoter::QuoterAllData> quote);

/**
 * The price of the instrument's latest quote as the overload above gives it
 * when that is a valid price; otherwise (no quote, or neither last nor bid
 * price) the detail's reference price.
 */
QV_EXPORT double getLastPrice(const CStockDetail& detail);

/** The data centre's latest full quote of the instrument; null when there is none. */
QV_EXPORT boost::shared_ptr<quoter::QuoterAllData> getLastQuoterAllDataPtr(const CStockDetail& detail);
QV_EXPORT boost::shared_ptr<quoter::QuoterAllData> getLastQuoterAllDataPtr(const std::string& market,
                                                                           const std::string& code);

/**
 * A full quote built from an order-book snapshot: last price, turnover,
 * volume, the integer and 8-byte fields (the snapshot's 32-bit integers
 * widened with their sign), the four prices, previous close and the first
 * five of the ten levels of each side. Every other field, the time included,
 * keeps the value of a newly constructed `quoter::QuoterAllData`. Never null;
 * a null snapshot gives an unfilled default quote.
 */
QV_EXPORT boost::shared_ptr<quoter::QuoterAllData>
getQuoterDatafromDepthData(const boost::shared_ptr<quoter::QuoterDepthData>& depth);

/**
 * Whether the instrument is suspended. False (trading) only when the data
 * centre has a quote for it, the quote has a valid volume, first ask price
 * or first bid price, and the market's latest trading date is not later than
 * the quote's time. A missing quote reads as suspended.
 */
QV_EXPORT bool isSuspend(const CStockDetail& detail);
QV_EXPORT bool isSuspend(const std::string& market, const std::string& code);

/**
 * The trading status of the instrument:
 *   0  no trading: no quote; no valid volume, first ask or first bid; or a
 *      quote older than the market's latest trading date outside the futures
 *      markets (a stale futures quote still goes through the price tests);
 *   1  the price is within a tenth of the price step of the detail's upper
 *      limit price;
 *   2  the price is within a tenth of the price step of the lower limit:
 *      the quote's previous close less 5% (names under risk warning,
 *      `isSTStock`) or 10%, rounded half up to the detail's price step;
 *   3  trading normally.
 * The price is `getLastPrice` of the quote, or the detail's reference price
 * when that is not valid. A missing upper limit (not a valid price) or a
 * missing previous close never matches.
 */
QV_EXPORT int getStockStatus(const CStockDetail& detail);

/** The quote connection kind of a market: `se::EProxyType_Quote` (0) for every market. */
QV_EXPORT se::EProxyType proxyType(const std::string& market);

/**
 * The trading connection kind of a market, tests tried in this order:
 * futures 12, stock options 14, Shenzhen connect ("SGT") 18, Shanghai
 * connect ("HGT") 17, anything else 11.
 */
QV_EXPORT se::EProxyType tradeProxyType(const std::string& market);

} // namespace KQ
