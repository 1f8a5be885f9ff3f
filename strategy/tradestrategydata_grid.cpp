/*
 * Writes the grid fields as texts into its own copy of the caller's map, with the price precision
 * looked up by stock key.
 */
#include "strategy/tradestrategydata.h"

#include "strategy/gridfields_p.h"

namespace KQ {

QMap<QString, QString> CTradeStrategyData::expandDataTomapData(boost::shared_ptr<CFromulaExpandData> data,
                                                               QMap<QString, QString> map, QString stock)
{
    if (!data)
        return QMap<QString, QString>();
    gridfields::putTexts(*data, gridfields::pricePrecision(stock), false, map);
    return map;
}

} // namespace KQ
