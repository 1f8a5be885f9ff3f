#include "strategy/tradestrategydata.h"

namespace KQ {

QMap<QString, QString> CTradeStrategyData::expandDataTomapData(boost::shared_ptr<CFromulaExpandData>,
                                                               QMap<QString, QString> map, QString)
{
    return map;
}

} // namespace KQ
