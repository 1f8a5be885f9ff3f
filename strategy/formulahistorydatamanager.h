#pragma once

#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <condition_variable>
#include <mutex>
#include <string>

#include "common/bsondefs.h"
#include "common/qvexport.h"
#include "common/singleton.h"
#include "formula/formuladetail.h"
#include "formula/formulaparam.h"
#include "recbase/idata.h"

class QThread;
class QTimer;

namespace KQ {

/** The key prefix of the strategy history records in the store "QvPersistData". */
extern const char* const STRATEGY_HISTORY_KEY_PREFIX;

/**
 * The store of strategy history records: a pending list of named records
 * (the history cache) that a worker thread of its own hands to the
 * persistence service every 3 seconds once started, each written under
 * "g_tradestrategy_historydatas_tag" + `mwservice::KEY_SPLITTER` + its name
 * (an entry without a record removes that key).
 *
 * Reached through `utils::CSingletonT<KQ::CFormulaHistoryDataManager>::instance()`
 * on the GUI thread. Nothing is flushed before the host's first
 * `loadTradeStrategyHistoryData`. Releasing the store stops its timer and
 * flushes what is pending on its thread, joins the thread and waits for the
 * running-data tasks it started.
 *
 * The running-data, history, removal, rename and back-test operations accept
 * their arguments and store nothing (the host's interface of the store).
 */
class QV_EXPORT CFormulaHistoryDataManager : public QObject, public utils::CSingletonT<CFormulaHistoryDataManager>
{
    Q_OBJECT

public:
    CFormulaHistoryDataManager();
    ~CFormulaHistoryDataManager() override;

    /**
     * When `name` is a user model of the formula catalog (the catalog is
     * created when it does not exist), starts one task on a new thread with
     * copies of the parameter, the name and the formula; returns at once.
     */
    void addStrategyRunningData(const CFormulaParam& param, const QString& name);
    /**
     * The single form for each parameter that carries an attached object
     * (`m_sharedParam`), under its formula's name: for script type 1 the
     * script path's base name (up to its first dot), for 0 the catalog's
     * formula of that real name, else the formula name as it is.
     */
    void addStrategyRunningData(const QVector<CFormulaParam>& params);
    void addStrategyHistoryDatas(const QVector<QString>& names);
    void removeStrategyData(QString name);
    void removeStrategyHistoryData(QString name, std::string key);
    void renameStrategyData(QString oldName, QString newName);
    void updateStrategyBacktestData(const QVector<QString>& names, const QMap<QString, double>& values);

    /**
     * Appends (name, record) to the history cache for the next flush; an
     * empty record removes the name's key then. Any thread.
     */
    void addStrategyHistoryDataCache(const std::string& name, boost::shared_ptr<mwservice::IData>& record);

    /** Reads every stored history record (none is kept) and starts the flush cycle. */
    void loadTradeStrategyHistoryData();

    /** A formula from its engine-tree BSON form; replaces `out`. */
    void bsonValueFromObj(const bson::BSONObj& obj, boost::shared_ptr<CFormulaDetail>& out);

signals:
    void sigStrategyHistoryDataChange(const QString& name, const QString& key);
    void sigStartTimer();

protected slots:
    /** The worker thread: flushes, then starts the timer again. */
    void slotTimeOut();
    void slotStartTimer();

private:
    void doAddStrategyRunningData(const CFormulaParam& param, const QString& name,
                                  const boost::shared_ptr<CFormulaDetail>& formula);
    void appendElements(bson::BSONObjBuilder& builder, const boost::shared_ptr<CFormulaDetail>& formula);
    void updatePersistData();

    QTimer* m_pTimer = nullptr;
    boost::recursive_mutex m_cacheMutex;
    boost::recursive_mutex m_runningMutex;
    QVector<QPair<std::string, boost::shared_ptr<mwservice::IData>>> m_vecHistoryCache;

    QThread* m_pThread = nullptr;
    // Running-data tasks still going; the destructor waits for them.
    std::mutex m_taskMutex;
    std::condition_variable m_taskCond;
    int m_nTasks = 0;
};

} // namespace KQ
