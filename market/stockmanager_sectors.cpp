// Sector constituents, portfolio and custom-index tests of the instrument list.
#include "market/stockmanager.h"

#include "calcor/formuladispatch.h"
#include "formula/formulamanager.h"
#include "strkit/strconv.h"

namespace KQ {

// Copies the list while the shared lock is held, so the caller's copy is unaffected by a later
// setSectorStock. For an unknown sector out is left unchanged.
bool CStockManager::getSectorStock(const std::string& sector, std::vector<se::RPCSectorStock>& out)
{
    std::shared_lock<std::shared_mutex> lock(m_sectorMutex);
    auto it = m_mapSectorStock.find(sector);
    if (it == m_mapSectorStock.end())
        return false;
    out = it->second;
    return true;
}

// Replaces the list of a sector that is already in the map; an unknown sector is not added and
// gives false.
bool CStockManager::setSectorStock(const std::string& sector, const std::vector<se::RPCSectorStock>& stocks)
{
    // Filled before it is stored, so readers never see the engine's names.
    std::vector<se::RPCSectorStock> filled = stocks;
    fillConstituents(filled);
    // Taken after the filling, so readers are blocked just for the lookup and the swap.
    std::unique_lock<std::shared_mutex> lock(m_sectorMutex);
    auto it = m_mapSectorStock.find(sector);
    if (it == m_mapSectorStock.end())
        return false;
    // The old list ends up in filled, which is declared before the lock and so is destroyed after
    // the lock is released.
    it->second.swap(filled);
    return true;
}

CStockManager::SectorStockMap CStockManager::getSectorStockList()
{
    // The returned copy is complete before the lock is released, so callers can walk it without
    // locking.
    std::shared_lock<std::shared_mutex> lock(m_sectorMutex);
    return m_mapSectorStock;
}

QList<QString> CStockManager::getWeightSectorList()
{
    QList<QString> codes;
    std::shared_lock<std::shared_mutex> lock(m_sectorMutex);
    for (const auto& sector : m_mapSectorStock)
        codes.append(ZB::sToQs(sector.first));
    return codes;
}

void CStockManager::getIndustrySectorStock(std::map<std::string, std::vector<std::string>>& out)
{
    utils::CSingletonT<CFormulaManager>::instance()->getFormulaDispatch()->getIndustrySectorStock(out);
}

QString CStockManager::getSectorCodeByName(const QString&)
{
    return QString();
}

bool CStockManager::isPortfolio(const QString& code) const
{
    return m_listPortfolio.contains(code);
}

bool CStockManager::isPortfolio(const QString&)
{
    return false;
}

QList<QString> CStockManager::getPortfolioList()
{
    return m_listPortfolio;
}

bool CStockManager::isCustomIndex(const QString& code)
{
    return m_vecCustomIndex.contains(code);
}

} // namespace KQ
