#include "sector/sectormanager.h"

#include <boost/thread/locks.hpp>

namespace KQ {

CSectorManager::CSectorManager()
{
    CSectorServices::setSectorLists(this);
}

CSectorManager::~CSectorManager()
{
    if (CSectorServices::sectorLists() == this)
        CSectorServices::setSectorLists(nullptr);
}

bool CSectorManager::getSectorStockList(const QString& name, StockList& out)
{
    boost::shared_lock<boost::shared_mutex> lock(m_lockSystemStock);
    auto it = m_mapSystemStock.constFind(name.toUpper());
    if (it == m_mapSystemStock.constEnd())
        return false;
    out = it.value();
    return true;
}

} // namespace KQ
