#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <string>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "formula/formulacallbackfunc.h"
#include "formula/formulaparam.h"
#include "formula/icmetatypes.h"

namespace se {
class FormulaDispatch;
}

namespace KQ {

namespace detail {
class CallbackGuard;
}

/**
 * Several windows following one model that the engine runs under a key.
 *
 * Each request under a key gets its own subscriber id "<key>_<n>", its own
 * stored callbacks and its own model-result subscription at the engine;
 * results come back per id on engine threads and reach that id's callbacks
 * on the GUI thread. When a key's last id is unrequested, the key is
 * released at the engine.
 *
 * Reached through `utils::CSingletonT<KQ::CMergeRequestManager>::instance()`;
 * the formula manager creates it and hands it the engine pointer at start-up.
 * Every member is called on the GUI thread; the maps are used there only.
 * Destruction sends nothing to the engine, but the functions it handed the
 * engine do nothing from then on.
 */
class QV_EXPORT CMergeRequestManager : public QObject, public utils::CSingletonT<CMergeRequestManager>
{
    Q_OBJECT

public:
    typedef std::string string;

public:
    CMergeRequestManager();
    ~CMergeRequestManager() override;

    /** The engine to subscribe at; the formula manager sets it. Not owned. */
    void setFormulaDispatch(se::FormulaDispatch* dispatch);

    /**
     * Adds a subscriber to the key's model. Its id is "<key>_<n>" with n one
     * above the highest number among the key's live ids (1 when it has
     * none), so a live id is never handed out twice. `response` is called at
     * once, before the engine is asked, with (true, the id alone, an empty
     * BSON object, `params` as given); the parameters go nowhere else. Then
     * the key's model results are subscribed at the engine for this id;
     * history results reach `history` with (meta, result, id, 0, an empty id
     * list, false) and realtime rows reach `realtime`, on the GUI thread.
     */
    void requestFormulas(const QString& key, QVector<CFormulaParam>& params, FormulasResponseCallback response,
                         FormulaHistoryCallback history, FormulaRealtimeCallback realtime);
    /**
     * Removes a subscriber: its callbacks are forgotten (results still on
     * their way are dropped). Only when it was its key's last subscriber is
     * the key released at the engine, with this id's handle. An unknown id
     * changes nothing.
     */
    void unrequestFormula(const QString& id);
    /** `unrequestFormula` for each id, in list order. */
    void unrequestFormula(const QVector<QString>& ids);

signals:
    // Emitted on engine threads; queued to the GUI thread.
    void sigHistoryCallBack(string, const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&,
                            const QString);
    void sigRealtimeCallBack(string, int, const se::RPCFormulaInstantResultPtr&, const QString);

protected:
    QString fakeRequestID(const QString& key);
    void doUnrequestFormula(const QString& id);
    // Engine threads: re-emit, nothing else.
    void historyCallback(std::string key, const se::RPCFormulaMetaResultPtr& meta,
                         const se::RPCFormulaResultPtr& result, const QString& id);
    void realtimeCallback(std::string key, int index, const se::RPCFormulaInstantResultPtr& row, const QString& id);

protected slots:
    void slotHistoryCallBack(string key, const se::RPCFormulaMetaResultPtr& meta,
                             const se::RPCFormulaResultPtr& result, const QString id);
    void slotRealtimeCallBack(string key, int index, const se::RPCFormulaInstantResultPtr& row, const QString id);

private:
    QMap<QString, FormulaCallBackFunc> m_mapCallBack; // subscriber id -> callbacks
    QMap<QString, QString> m_mapRequestKey;           // subscriber id -> key
    se::FormulaDispatch* m_pDispatch = nullptr;      // not owned
    QMap<QString, int> m_mapHandle;                   // subscriber id -> engine handle
    std::shared_ptr<detail::CallbackGuard> m_pGuard;  // shared with the engine functions
};

} // namespace KQ
