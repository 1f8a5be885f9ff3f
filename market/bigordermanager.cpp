/*
 * Collects formula result rows in two maps, keyed by request key and then by code: callbacks
 * append to the pending map, and readers copy from the published one. Each callback ends by
 * calling updateData, which moves whatever is pending across. Each map has its own mutex and no
 * method holds both at once, so the two cannot deadlock against each other.
 */
#include "market/bigordermanager.h"

#include <boost/thread/locks.hpp>

#include "market/resulttable.h"
#include "strkit/strconv.h"

namespace KQ {

CBigOrderManager::CBigOrderManager() : QObject(nullptr) {}

CBigOrderManager::~CBigOrderManager()
{
    m_connection.disconnect();
}

void CBigOrderManager::init() {}

QVector<bigOrderDataPtr> CBigOrderManager::getBigOrderData(const QString& key, const QString& code)
{
    boost::shared_lock<boost::shared_mutex> lock(m_mutexBigOrder);
    auto byKey = m_mapBigOrder.constFind(key);
    if (byKey == m_mapBigOrder.constEnd())
        return QVector<bigOrderDataPtr>();
    // An unknown code gives an empty list without inserting it, so the shared lock is enough; the
    // copy is made before the lock is released.
    return byKey->value(code);
}

void CBigOrderManager::clear(const QString& key)
{
    {
        boost::unique_lock<boost::shared_mutex> lock(m_mutexBigOrder);
        auto byKey = m_mapBigOrder.find(key);
        if (byKey != m_mapBigOrder.end())
            byKey->clear();
    }
    boost::unique_lock<boost::shared_mutex> lock(m_mutexPending);
    auto byKey = m_mapPendingBigOrder.find(key);
    if (byKey != m_mapPendingBigOrder.end())
        byKey->clear();
}

void CBigOrderManager::onFormulaDataCallBcak(const std::string& key, const se::RPCFormulaMetaResultPtr& meta,
                                             const se::RPCFormulaResultPtr& result)
{
    if (!meta || !result)
        return;
    const std::vector<bigOrderData> rows = readBigOrderTable(*meta, *result);
    if (rows.empty())
        return;
    const QString qsKey = ZB::sToQs(key);
    for (const bigOrderData& row : rows) {
        bigOrderDataPtr shared(new bigOrderData(row));
        // Locked per row, so concurrent callbacks can interleave, and another thread's updateData
        // may take part of this batch early.
        boost::unique_lock<boost::shared_mutex> lock(m_mutexPending);
        m_mapPendingBigOrder[qsKey][row.code].append(shared);
    }
    updateData();
}

void CBigOrderManager::updateData()
{
    BigOrderMap taken;
    {
        boost::unique_lock<boost::shared_mutex> lock(m_mutexPending);
        // The swap empties the pending map in constant time, so staging threads are not held up by
        // the merge.
        taken.swap(m_mapPendingBigOrder);
    }
    // Another callback may already have taken these rows, leaving nothing to merge.
    if (taken.isEmpty())
        return;
    boost::unique_lock<boost::shared_mutex> lock(m_mutexBigOrder);
    for (auto byKey = taken.constBegin(); byKey != taken.constEnd(); ++byKey) {
        QMap<QString, QVector<bigOrderDataPtr>>& published = m_mapBigOrder[byKey.key()];
        for (auto byCode = byKey->constBegin(); byCode != byKey->constEnd(); ++byCode) {
            // Readers hold copies that share the published list's data, so
            // the list is rebuilt and swapped in, never grown in place.
            QVector<bigOrderDataPtr>& list = published[byCode.key()];
            QVector<bigOrderDataPtr> merged;
            // Three published rows and two taken ones reserve five, old rows first.
            merged.reserve(list.size() + byCode->size());
            for (const bigOrderDataPtr& row : qAsConst(list))
                merged.append(row);
            for (const bigOrderDataPtr& row : byCode.value())
                merged.append(row);
            // The old data leaves with merged and lives on only while a reader's copy shares it.
            list.swap(merged);
        }
    }
}

} // namespace KQ
