#pragma once

// Private to the external-data store: the catalog lock's scope and the
// fixed folder names.

#include <QString>

#include <utility>
#include <vector>

#include "userdata/externaldatamanager.h"

namespace KQ {

/**
 * Holds the catalog lock for one operation. Operations nest (the lock is
 * recursive); the actions collected with `later` while it is held (signals,
 * engine cache drops) run in order on the calling thread when the outermost
 * scope has released the lock.
 */
class CExternalDataManager::CatalogScope
{
public:
    explicit CatalogScope(const CExternalDataManager* manager) : m_pManager(manager)
    {
        m_pManager->m_catalogMutex.lock();
        ++m_pManager->m_nScopeDepth;
    }

    ~CatalogScope()
    {
        std::vector<Action> actions;
        if (--m_pManager->m_nScopeDepth == 0)
            actions.swap(m_pManager->m_vecPending);
        m_pManager->m_catalogMutex.unlock();
        for (Action& action : actions)
            action();
    }

    CatalogScope(const CatalogScope&) = delete;
    CatalogScope& operator=(const CatalogScope&) = delete;

private:
    const CExternalDataManager* m_pManager;
};

namespace externaldata {

inline QString defaultFolderName() { return QString::fromUtf8("外部数据"); }
inline QString investingFolderName() { return QString::fromUtf8("投中产品分析"); }
inline QString preInvestFolderName() { return QString::fromUtf8("投前产品分析"); }

/** Market and data kind of external data at the engine. */
constexpr const char* kMarket = "ED";
constexpr int kDataKind = 3001;

} // namespace externaldata

} // namespace KQ
