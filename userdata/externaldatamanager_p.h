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
 * recursive). When the outermost scope ends, the signals collected with
 * `later` join the manager's queue of signals due, still under the lock, so
 * that the queue keeps the order of the changes; then the lock is released,
 * the engine calls collected with `afterLock` run on the calling thread, and
 * the signals due are emitted on the manager's thread (`deliverSignals`).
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
        std::vector<Action> calls;
        const bool outermost = --m_pManager->m_nScopeDepth == 0;
        if (outermost) {
            calls.swap(m_pManager->m_vecPendingCalls);
            std::lock_guard<std::mutex> lock(m_pManager->m_signalMutex);
            for (Action& action : m_pManager->m_vecPending)
                m_pManager->m_signalsDue.push_back(std::move(action));
            m_pManager->m_vecPending.clear();
        }
        m_pManager->m_catalogMutex.unlock();
        for (Action& action : calls)
            action();
        if (outermost)
            m_pManager->deliverSignals();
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
