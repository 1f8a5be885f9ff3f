/*
 * Lets several subscribers follow one engine key, each under an id of its own. A request stores
 * the id's key and callbacks, answers the caller, then subscribes at the engine. Results enter on
 * engine threads through guarded functions that only emit signals; the slots then look the id up
 * and call its callbacks on the GUI thread. The maps therefore need no lock, and removing an id
 * from them is enough to drop results still under way.
 */
#include "formula/mergerequestmanager.h"

#include "calcor/formuladispatch.h"
#include "common/log.h"
#include "common/selfconnect.h"
#include "common/callbackguard.h"

namespace KQ {

CMergeRequestManager::CMergeRequestManager() : QObject(nullptr), m_pGuard(std::make_shared<detail::CallbackGuard>())
{
    // The leading "2" and "1" are the codes that Qt's SIGNAL and SLOT macros put before a
    // signature. The text must match the declarations in the header, because such a connection is
    // resolved by name at run time.
    connectSelf(this, "2sigHistoryCallBack(string, const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&, "
            "const QString)",
                "1slotHistoryCallBack(string, const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&, "
            "const QString)", "KQ::CMergeRequestManager");
    connectSelf(this, "2sigRealtimeCallBack(string, int, const se::RPCFormulaInstantResultPtr&, const QString)",
                "1slotRealtimeCallBack(string, int, const se::RPCFormulaInstantResultPtr&, const QString)", "KQ::CMergeRequestManager");
}

CMergeRequestManager::~CMergeRequestManager()
{
    // Closing comes first, while the members still exist. The engine's functions share ownership
    // of the guard, so they can still ask it after this object is gone.
    m_pGuard->close();
}

void CMergeRequestManager::setFormulaDispatch(se::FormulaDispatch* dispatch)
{
    m_pDispatch = dispatch;
}

QString CMergeRequestManager::fakeRequestID(const QString& key)
{
    // One above the highest live number of the key. Counting the live ids
    // instead would hand out "K_2" again after "K_1" of "K_1, K_2" left.
    const QString prefix = key + QLatin1Char('_');
    int highest = 0;
    for (auto it = m_mapRequestKey.constBegin(); it != m_mapRequestKey.constEnd(); ++it) {
        // The key must match as well as the prefix: "a_1_1", an id of key "a_1", also starts with
        // "a_" but does not count for key "a".
        if (it.value() != key || !it.key().startsWith(prefix))
            continue;
        bool ok = false;
        const int number = it.key().mid(prefix.size()).toInt(&ok);
        if (ok && number > highest)
            highest = number;
    }
    // One pass over the pattern: a key holding "%1" or "%2" stays as it is.
    return QString("%1_%2").arg(key, QString::number(highest + 1));
}

void CMergeRequestManager::requestFormulas(const QString& key, QVector<CFormulaParam>& params,
                                           FormulasResponseCallback response, FormulaHistoryCallback history,
                                           FormulaRealtimeCallback realtime)
{
    FormulaCallBackFunc callbacks;
    callbacks.m_historyCallBack = history;
    callbacks.m_realtimeCallBack = realtime;

    const QString id = fakeRequestID(key);
    // Both entries are made before the engine is asked, so an early result already finds its
    // callbacks and the id counts as live.
    m_mapRequestKey.insert(id, key);
    m_mapCallBack.insert(id, callbacks);

    if (response)
        response(true, QVector<QString>{id}, bson::BSONObj(), params);

    // The id stays in the maps without a handle, so a later `unrequestFormula` forgets it without
    // calling the engine.
    if (!m_pDispatch) {
        QV_ERROR(g_MWStdLogger, "[KQ::CMergeRequestManager::requestFormulas] no engine: " + id.toStdString()
                                    + " is not subscribed");
        return;
    }
    const detail::CallbackGuardPtr guard = m_pGuard;
    // The guard and the id are captured by value, while `this` is used only inside `run`, which
    // does nothing once the guard is closed.
    se::FormulaDispatch::HistoryCallback onHistory = [this, guard, id](std::string key,
                                                                       se::RPCFormulaMetaResultPtr meta,
                                                                       se::RPCFormulaResultPtr result) {
        guard->run([&] { historyCallback(std::move(key), meta, result, id); });
    };
    se::FormulaDispatch::RealtimeCallback onRealtime = [this, guard, id](std::string key, int index,
                                                                         se::RPCFormulaInstantResultPtr row) {
        guard->run([&] { realtimeCallback(std::move(key), index, row, id); });
    };
    const int handle = m_pDispatch->subscribeModelResult(key.toStdString(), onHistory, onRealtime);
    m_mapHandle.insert(id, handle);
}

void CMergeRequestManager::unrequestFormula(const QString& id)
{
    doUnrequestFormula(id);
}

void CMergeRequestManager::unrequestFormula(const QVector<QString>& ids)
{
    for (const QString& id : ids)
        doUnrequestFormula(id);
}

void CMergeRequestManager::doUnrequestFormula(const QString& id)
{
    // The key has to be read before its entry is removed below, as the engine is released by key.
    const QString key = m_mapRequestKey.value(id);
    m_mapCallBack.remove(id);
    m_mapRequestKey.remove(id);
    const auto handle = m_mapHandle.constFind(id);
    // This id has already left `m_mapRequestKey`, so the search sees only other subscribers. With
    // K_1 and K_2 live, removing K_1 finds K still in use and skips the engine; removing K_2 then
    // releases K with K_2's handle. An unknown id has no handle and stops here.
    if (handle != m_mapHandle.constEnd() && !m_mapRequestKey.values().contains(key) && m_pDispatch)
        m_pDispatch->unsubscribeModelResult(key.toStdString(), handle.value());
    // Removed last, because `handle` points into this map.
    m_mapHandle.remove(id);
}

void CMergeRequestManager::historyCallback(std::string key, const se::RPCFormulaMetaResultPtr& meta,
                                           const se::RPCFormulaResultPtr& result, const QString& id)
{
    emit sigHistoryCallBack(key, meta, result, id);
}

void CMergeRequestManager::realtimeCallback(std::string key, int index, const se::RPCFormulaInstantResultPtr& row,
                                            const QString& id)
{
    emit sigRealtimeCallBack(key, index, row, id);
}

void CMergeRequestManager::slotHistoryCallBack(string, const se::RPCFormulaMetaResultPtr& meta,
                                               const se::RPCFormulaResultPtr& result, const QString id)
{
    const auto it = m_mapCallBack.constFind(id);
    if (it == m_mapCallBack.constEnd())
        return;
    // A copy is taken because the callback may unrequest its own id, which erases the map entry
    // while the call is running.
    const FormulaHistoryCallback history = it.value().m_historyCallBack;
    if (history)
        history(meta, result, id, 0, QVector<QString>(), false);
}

// Works like the history slot: the id alone selects the subscriber, the key is ignored, and an id
// no longer in the map drops the row.
void CMergeRequestManager::slotRealtimeCallBack(string, int index, const se::RPCFormulaInstantResultPtr& row,
                                                const QString id)
{
    const auto it = m_mapCallBack.constFind(id);
    if (it == m_mapCallBack.constEnd())
        return;
    const FormulaRealtimeCallback realtime = it.value().m_realtimeCallBack;
    if (realtime)
        realtime(index, id, row);
}

} // namespace KQ
