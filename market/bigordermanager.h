#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <boost/signals2/connection.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <string>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "market/bigorderdata.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformularesult.h"

namespace KQ {

/**
 * Big-order lists per request key and instrument code, filled from the
 * output tables of a big-order formula.
 *
 * A feed hands each formula result to `onFormulaDataCallBcak` (it has the
 * form of the engine's formula history handler, so it can be bound as the
 * history callback of a formula request); the rows are appended, in row
 * order, to the list of (request key, the row's code). Nothing is ever
 * replaced or de-duplicated: a result that repeats earlier rows lists them
 * again. The host reads a list with `getBigOrderData` and empties a key
 * with `clear`. The library itself subscribes no formula for it.
 *
 * Reached through `utils::CSingletonT<KQ::CBigOrderManager>::instance()`;
 * the host creates and releases it on the GUI thread, after the feed that
 * calls it has stopped.
 *
 * Threads: `onFormulaDataCallBcak` may run on any thread (an engine thread
 * when bound as a history handler), concurrently with the GUI thread's
 * `getBigOrderData` and `clear`. A result is read without a lock; rows are
 * staged, then merged, so a reader waits at most for one merge.
 */
class QV_EXPORT CBigOrderManager : public QObject, public utils::CSingletonT<CBigOrderManager>
{
    Q_OBJECT

public:
    typedef QMap<QString, QMap<QString, QVector<bigOrderDataPtr>>> BigOrderMap;

    CBigOrderManager();
    ~CBigOrderManager() override;

    /** Does nothing: no feed is subscribed by the library. */
    void init();

    /** Any thread. A copy of the list of that key and code; empty when either is absent. */
    QVector<bigOrderDataPtr> getBigOrderData(const QString& key, const QString& code);

    /**
     * Empties the lists of a key (the key stays, without codes), also of rows
     * staged and not yet merged. A key never filled changes nothing.
     */
    void clear(const QString& key);

    /**
     * Any thread. Turns a result table into rows (see `readBigOrderTable`
     * for the columns and the checks) and adds them under the request key
     * (as UTF-8) and each row's code (a row without a code goes under "").
     * A null meta-result or result does nothing.
     */
    void onFormulaDataCallBcak(const std::string& key, const se::RPCFormulaMetaResultPtr& meta,
                               const se::RPCFormulaResultPtr& result);

protected:
    /** Merges the staged rows into the published lists, in order. */
    void updateData();

private:
    BigOrderMap m_mapBigOrder;
    BigOrderMap m_mapPendingBigOrder;
    boost::signals2::connection m_connection;
    boost::shared_mutex m_mutexBigOrder;
    boost::shared_mutex m_mutexPending;
};

} // namespace KQ
