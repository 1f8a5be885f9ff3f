/*
 * Collects named records from callers in a list and hands them to the persistence service from a
 * worker thread. Loading signals that thread to arm a single-shot timer; each timeout swaps the
 * list out, issues its writes and removals, and arms the timer again. The list is shared under the
 * cache mutex, while a task counter with its own mutex tracks detached threads that the destructor
 * must outlast. Records queued before the timer is armed wait in the list until it is, or until
 * destruction.
 */
#include "strategy/formulahistorydatamanager.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <map>
#include <thread>

#include "catalog/formulaoperatemanager.h"
#include "common/log.h"
#include "common/textutil.h"
#include "recbase/keysplitter.h"
#include "rpcdefs/rpcindextree.h"
#include "storesvc/persistservice.h"

namespace KQ {

const char* const STRATEGY_HISTORY_KEY_PREFIX = "g_tradestrategy_historydatas_tag";

namespace {

const char* const kStore = "QvPersistData";

persist::CPersistService* store()
{
    return utils::CManualSingletonT<persist::CPersistService>::instance();
}

std::string historyKey(const std::string& name)
{
    return std::string(STRATEGY_HISTORY_KEY_PREFIX) + mwservice::KEY_SPLITTER + name;
}

} // namespace

CFormulaHistoryDataManager::CFormulaHistoryDataManager()
{
    m_pThread = new QThread;
    m_pThread->start(QThread::InheritPriority);
    // From here on queued slots run on the worker thread, but direct calls still run on the
    // caller's, so the cache needs its mutex. The timer has no parent and is therefore moved
    // separately below.
    moveToThread(m_pThread);
    m_pTimer = new QTimer;
    m_pTimer->setSingleShot(true);
    m_pTimer->setInterval(3000);
    connect(m_pTimer, &QTimer::timeout, this, &CFormulaHistoryDataManager::slotTimeOut, Qt::DirectConnection);
    m_pTimer->moveToThread(m_pThread);
    // A QTimer may only be started from its own thread. The default connection type is resolved at
    // each emit, so a signal from another thread is queued to the worker.
    connect(this, &CFormulaHistoryDataManager::sigStartTimer, this, &CFormulaHistoryDataManager::slotStartTimer);
}

// Must run on a thread other than the worker: the blocking call below would wait for itself there.
CFormulaHistoryDataManager::~CFormulaHistoryDataManager()
{
    // The timer belongs to the worker thread: stop it there, write what is
    // pending, and only then end the thread.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pTimer->stop();
            updatePersistData();
            delete m_pTimer;
            m_pTimer = nullptr;
        },
        Qt::BlockingQueuedConnection);
    m_pThread->quit();
    m_pThread->wait();
    delete m_pThread;
    m_pThread = nullptr;

    std::unique_lock<std::mutex> lock(m_taskMutex);
    // Detached threads cannot be joined, so the counter stands in for a join; the tasks use this
    // object's mutexes until they finish.
    m_taskCond.wait(lock, [this] { return m_nTasks == 0; });
}

void CFormulaHistoryDataManager::addStrategyRunningData(const CFormulaParam& param, const QString& name)
{
    CFormulaOperateManager* catalog = utils::CSingletonT<CFormulaOperateManager>::instance();
    if (!catalog->isUserModelExist(name))
        return;
    const boost::shared_ptr<CFormulaDetail> formula = catalog->getFormula(name);
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        // Counted before the thread exists, so the destructor cannot see zero while a task is
        // about to start.
        ++m_nTasks;
    }
    try {
        std::thread([this, param, name, formula] {
            doAddStrategyRunningData(param, name, formula);
            std::lock_guard<std::mutex> lock(m_taskMutex);
            --m_nTasks;
            // Notifying with the lock held keeps the destructor from destroying the condition
            // variable before this call has returned.
            m_taskCond.notify_all();
        }).detach();
    } catch (...) {
        // Starting a thread can throw; without taking the count back the destructor would wait
        // forever.
        std::lock_guard<std::mutex> lock(m_taskMutex);
        --m_nTasks;
        throw;
    }
}

void CFormulaHistoryDataManager::addStrategyRunningData(const QVector<CFormulaParam>& params)
{
    for (const CFormulaParam& param : params) {
        if (!param.m_sharedParam)
            continue;
        QString name = param.m_strFormulaName;
        if (param.m_nLanguage == 1) {
            // A path ending in "grid.v2.py" gives "grid".
            name = QFileInfo(name).baseName();
        } else if (param.m_nLanguage == 0) {
            const boost::shared_ptr<CFormulaDetail> formula =
                utils::CSingletonT<CFormulaOperateManager>::instance()->getFormulaByRealName(name);
            if (formula)
                name = formula->showName;
        }
        addStrategyRunningData(param, name);
    }
}

void CFormulaHistoryDataManager::doAddStrategyRunningData(const CFormulaParam&, const QString&,
                                                          const boost::shared_ptr<CFormulaDetail>&)
{
    boost::recursive_mutex::scoped_lock lock(m_runningMutex);
}

void CFormulaHistoryDataManager::addStrategyHistoryDatas(const QVector<QString>&)
{
}

void CFormulaHistoryDataManager::removeStrategyData(QString)
{
    boost::recursive_mutex::scoped_lock lock(m_runningMutex);
}

void CFormulaHistoryDataManager::removeStrategyHistoryData(QString, std::string)
{
}

void CFormulaHistoryDataManager::renameStrategyData(QString, QString)
{
}

void CFormulaHistoryDataManager::updateStrategyBacktestData(const QVector<QString>&, const QMap<QString, double>&)
{
    boost::recursive_mutex::scoped_lock lock(m_runningMutex);
}

void CFormulaHistoryDataManager::addStrategyHistoryDataCache(const std::string& name,
                                                             boost::shared_ptr<mwservice::IData>& record)
{
    boost::recursive_mutex::scoped_lock lock(m_cacheMutex);
    // The list shares the record instead of copying it, and it is turned into BSON only at the
    // flush, so changes made until then are what gets written. Repeated names are all kept and
    // issued in the order they were added.
    m_vecHistoryCache.append(qMakePair(name, record));
}

void CFormulaHistoryDataManager::loadTradeStrategyHistoryData()
{
    std::map<std::string, bson::BSONObj> records;
    store()->readAllData(kStore, historyKey(".*"), records);
    emit sigStartTimer();
}

void CFormulaHistoryDataManager::bsonValueFromObj(const bson::BSONObj& obj, boost::shared_ptr<CFormulaDetail>& out)
{
    boost::shared_ptr<se::RPCIndexTree> tree(new se::RPCIndexTree);
    tree->bsonValueFromObj(obj);
    out.reset(new CFormulaDetail(tree));
}

void CFormulaHistoryDataManager::appendElements(bson::BSONObjBuilder& builder,
                                                const boost::shared_ptr<CFormulaDetail>& formula)
{
    if (!formula)
        return;
    const boost::shared_ptr<se::RPCIndexTree> tree = formula->toRPCIndexTree();
    if (tree)
        tree->appendElements(builder);
}

void CFormulaHistoryDataManager::slotTimeOut()
{
    updatePersistData();
    // Rearming after the flush counts the 3 seconds from its end, so a slow flush never piles up
    // timeouts.
    m_pTimer->start();
}

void CFormulaHistoryDataManager::slotStartTimer()
{
    // The pointer is null once the destructor has deleted the timer, and a start request delivered
    // after that is ignored. Starting a running timer restarts its interval.
    if (m_pTimer)
        m_pTimer->start();
}

void CFormulaHistoryDataManager::updatePersistData()
{
    QVector<QPair<std::string, boost::shared_ptr<mwservice::IData>>> pending;
    {
        boost::recursive_mutex::scoped_lock lock(m_cacheMutex);
        // Swapping keeps the lock short: callers can append to the fresh list while the old one is
        // written.
        pending.swap(m_vecHistoryCache);
    }
    persist::CPersistService* service = pending.isEmpty() ? nullptr : store();
    for (const auto& entry : pending) {
        const std::string key = historyKey(entry.first);
        if (entry.second)
            service->asyncWriteData(kStore, key, entry.second->toBsonWithBson(), false);
        else
            service->asyncRemoveData(kStore, key);
    }
}

} // namespace KQ
