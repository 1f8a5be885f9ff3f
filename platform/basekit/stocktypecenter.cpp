/*
 * Answers a market code's kind from the shared market table, or MT_UNKNOWN without a matching row.
 */
#include "basekit/stocktypecenter.h"

#include "basekit/markettable_p.h"

namespace mwservice {

int StockTypeCenter::getMarketEnumFromString(const std::string& market) const
{
    const utils::detail::MarketInfo* info = utils::detail::findMarket(market);
    return info ? info->kind : MT_UNKNOWN;
}

} // namespace mwservice
