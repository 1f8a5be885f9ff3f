#include "strategy/tradestrategydata.h"

namespace KQ {

void CTradeStrategyData::doRunByProcess()
{
}

void CTradeStrategyData::doRun(const QString&, const QString&, int)
{
}

void CTradeStrategyData::doStopByProcess()
{
}

} // namespace KQ
