#include "strategy/strategytrademanager.h"

namespace KQ {

void CStrategyTradeManager::genStrategyUiData(QMap<QString, QString>&, const StrategyPtr&)
{
}

void CStrategyTradeManager::loadSettings(QDomElement&)
{
}

void CStrategyTradeManager::saveSettings(QDomElement&, QDomDocument&)
{
}

} // namespace KQ
