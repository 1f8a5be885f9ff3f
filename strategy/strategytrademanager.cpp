/*
 * Keeps the table of strategies by id, runs and stops them, and announces changes through
 * `sigStrategyChange` with 0 for added, 1 for removed and 2 for updated. `m_strategyMutex` guards
 * the table and the auto-balance count; it is recursive, so code called under it can enter the
 * manager again on the same thread. The first counted auto-balance run starts a one-second timer
 * chain on a strand, which signals strategies whose balance time has come. Timer and trade-record
 * callbacks pass through `m_pGuard`, process runners through `m_pRunners`, and the destructor
 * closes both before the members go.
 */
#include "strategy/strategytrademanager.h"

#include <boost/asio/post.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/make_shared.hpp>

#include <cmath>
#include <utility>

#include "basekit/crc64.h"
#include "basekit/datetime.h"
#include "basekit/markets.h"
#include "basekit/timehelpers.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/callbackguard.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"
#include "market/stockmanager.h"
#include "strategy/processrunners_p.h"
#include "strategy/strategycatalog_p.h"
#include "wirecall/rpcengine.h"

namespace KQ {

CStrategyTradeManager::CStrategyTradeManager()
    : m_pGuard(std::make_shared<detail::CallbackGuard>())
    , m_pRunners(std::make_shared<detail::ProcessRunners>())
{
    // The trade-record batches are queued to GUI-thread receivers by name.
    registerIcMetaTypes();
    // Without a strand no timer is made; `armBalanceTimer` then returns at once and no balance
    // time is checked.
    m_pBalanceStrand = utils::CSingletonT<net::RPCEngine>::instance()->getStrand("pyautobalance");
    if (m_pBalanceStrand)
        m_pBalanceTimer = boost::make_shared<boost::asio::deadline_timer>(m_pBalanceStrand->context());
}

CStrategyTradeManager::~CStrategyTradeManager()
{
    // The records go first, while every member still lives. `release` has
    // cleared the instance already, so their stop roads find no manager.
    QMap<int, StrategyPtr> records;
    {
        boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
        records.swap(m_mapStrategy);
    }
    // Dropped after the lock is released, so no record's destructor runs under it from here; a
    // record that someone else still holds lives on.
    records.clear();

    // No tick, trade-record callback or runner call reaches this object from
    // here on (a call in progress is waited for).
    m_pGuard->close();
    m_pRunners->close();
    // The order matters. After `close` no further pid can enter the table, so this call meets
    // every process that was recorded, and the runners blocked on those processes can then finish.
    // Waiting first would last until the scripts ended by themselves.
    stopAllProcess();
    m_pRunners->waitForAll();

    // The timer is touched only on its strand; the handlers own it.
    if (m_pBalanceStrand && m_pBalanceTimer) {
        // The handler captures the timer and not `this`, because it may run after the destructor
        // has returned.
        boost::shared_ptr<boost::asio::deadline_timer> timer = m_pBalanceTimer;
        boost::asio::post(*m_pBalanceStrand, [timer] {
            boost::system::error_code ignored;
            timer->cancel(ignored);
        });
    }
}

// --- Registry ----------------------------------------------------------------------

void CStrategyTradeManager::addStrategy(StrategyPtr& strategy)
{
    // A null flag makes `addStrategyWith` emit the change signal without a third argument, whereas
    // a flag of false is still passed on as false.
    addStrategyWith(strategy, nullptr);
}

void CStrategyTradeManager::addStrategy(StrategyPtr& strategy, bool isTacticsOrFormer)
{
    addStrategyWith(strategy, &isTacticsOrFormer);
}

void CStrategyTradeManager::addStrategyWith(StrategyPtr& strategy, const bool* flag)
{
    if (!strategy)
        return;
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    // `removeStrategy` does not take the counter back, so the next strategy gets a fresh id rather
    // than that of a removed one.
    const int id = ++m_nLastID;
    int type = 0;
    // A name without a catalog node leaves the record with the type it came with.
    if (strategycatalog::modelType(strategy->m_qsName, type))
        strategy->m_eStrategyType = type;
    strategy->m_nID = id;
    m_mapStrategy.insert(id, strategy);
    // Keyed by name and not by id: strategies of the same formula share this mark, and adding one
    // of them clears it.
    m_mapFormulaChange[strategy->m_qsName] = false;
    if (flag)
        emit sigStrategyChange(0, id, *flag);
    else
        emit sigStrategyChange(0, id);
}

void CStrategyTradeManager::updateStrategy(StrategyPtr& strategy)
{
    if (!strategy)
        return;
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    // QMap's insert replaces the value under an existing key and adds a missing one, so a record
    // with an id not in the table enters it here, announced as an update.
    m_mapStrategy.insert(strategy->m_nID, strategy);
    emit sigStrategyChange(2, strategy->m_nID);
}

void CStrategyTradeManager::updateStrategy(int id)
{
    // The id is not looked up; the signal goes out even when no such strategy is registered.
    emit sigStrategyChange(2, id);
}

void CStrategyTradeManager::updateStrategy(int id, bool isTacticsOrFormer)
{
    emit sigStrategyChange(2, id, isTacticsOrFormer);
}

void CStrategyTradeManager::removeStrategy(int id)
{
    StrategyPtr removed;
    {
        boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
        auto it = m_mapStrategy.find(id);
        if (it == m_mapStrategy.end())
            return;
        removed = it.value();
        QV_INFO(g_MWStdLogger, utils::logPrefix(this, "KQ::CStrategyTradeManager::removeStrategy") +
                                   utils::bfmt("remove strategy: %1%, requestID:%2%", toUtf8(removed->m_qsName),
                                               toUtf8(removed->m_qsRequestID)));
        m_mapFormulaChange.remove(removed->m_qsName);
        m_mapStrategy.erase(it);
        // Emitted after the erase, so a directly connected slot that asks for this id no longer
        // finds it. The lock is still held while such a slot runs.
        emit sigStrategyChange(1, id);
    }
    // A record held nowhere else goes here, outside the lock.
}

QMap<int, CStrategyTradeManager::StrategyPtr> CStrategyTradeManager::getStrategyMap()
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    // The copy is a snapshot of the table only: later additions and removals do not show in it,
    // but its pointers lead to the same live records.
    return m_mapStrategy;
}

bool CStrategyTradeManager::getStrategy(int id, StrategyPtr& out)
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    auto it = m_mapStrategy.constFind(id);
    if (it == m_mapStrategy.constEnd())
        return false;
    out = it.value();
    return true;
}

bool CStrategyTradeManager::getStrategy(const QString& requestId, StrategyPtr& out)
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    // QMap iterates in ascending key order, so among records with the same request id the one with
    // the lowest id is returned.
    for (const StrategyPtr& strategy : m_mapStrategy) {
        if (strategy->m_qsRequestID == requestId) {
            out = strategy;
            return true;
        }
    }
    return false;
}

bool CStrategyTradeManager::getStrategyByName(const QString& name, StrategyPtr& out)
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    for (const StrategyPtr& strategy : m_mapStrategy) {
        if (strategy->m_qsName == name) {
            out = strategy;
            return true;
        }
    }
    return false;
}

bool CStrategyTradeManager::getSelectStrategy(StrategyPtr& out)
{
    return getStrategy(m_nModelID, out);
}

void CStrategyTradeManager::setModelID(int id)
{
    m_nModelID = id;
}

bool CStrategyTradeManager::getRequestID(int id, QString& out)
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    auto it = m_mapStrategy.constFind(id);
    if (it == m_mapStrategy.constEnd())
        return false;
    out = it.value()->m_qsRequestID;
    // False also for a known strategy whose request id is empty; `out` has then been overwritten
    // with the empty text, while an unknown id leaves it untouched.
    return !out.isEmpty();
}

int CStrategyTradeManager::getStrategySize()
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    return m_mapStrategy.size();
}

int CStrategyTradeManager::getRunStrategySize()
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    int running = 0;
    // A run status of 1 is what this class counts as running throughout.
    for (const StrategyPtr& strategy : m_mapStrategy)
        running += strategy->m_nRunStatus == 1 ? 1 : 0;
    return running;
}

bool CStrategyTradeManager::isStrategyRun(const QString& requestId)
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    for (const StrategyPtr& strategy : m_mapStrategy) {
        // The presence of a record is enough here; its run status is not consulted, unlike in
        // `isFomrulaRun`.
        if (strategy->m_qsRequestID == requestId)
            return true;
    }
    return false;
}

bool CStrategyTradeManager::isFomrulaRun(const QString& name)
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    for (const StrategyPtr& strategy : m_mapStrategy) {
        if (strategy->m_qsName == name && strategy->m_nRunStatus == 1)
            return true;
    }
    return false;
}

bool CStrategyTradeManager::isFormulaChange(const QString& name)
{
    // A name without an entry reads as unchanged, and the lookup does not add one.
    return m_mapFormulaChange.value(name, false);
}

void CStrategyTradeManager::setFormulaChange(const QString& name, bool changed)
{
    m_mapFormulaChange[name] = changed;
}

// --- Running and stopping ------------------------------------------------------------

void CStrategyTradeManager::runStrategy(int id)
{
    // Only noted under the lock; the timer is armed after the lock is released and the update has
    // been announced.
    bool arm = false;
    {
        boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
        auto it = m_mapStrategy.find(id);
        if (it == m_mapStrategy.end())
            return;
        const StrategyPtr strategy = it.value();
        if (strategy->run() && strategy->m_bAutoBalance) {
            // A new run may be balanced again even if the record's previous run already was.
            strategy->m_bBalanceDone = false;
            // One count per record: a record whose earlier count was never
            // taken back (stopped by id, say) is not counted twice.
            if (!strategy->m_bBalanceCounted) {
                strategy->m_bBalanceCounted = true;
                // Only the step from 0 to 1 arms the timer. A second counted record takes the
                // count from 1 to 2 and relies on the chain already ticking.
                arm = ++m_nAutoBalanceCount == 1;
            }
        }
    }
    // Announced whether or not `run` succeeded, and outside the lock, so a slot can read the
    // resulting status.
    updateStrategy(id);
    if (arm)
        armBalanceTimer();
}

bool CStrategyTradeManager::stopStrategy(int id)
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    auto it = m_mapStrategy.find(id);
    if (it == m_mapStrategy.end() || it.value()->m_nRunStatus != 1)
        return false;
    // A copy of the pointer keeps the record alive even if it is removed from the table during
    // `stop`.
    const StrategyPtr strategy = it.value();
    strategy->stop();
    return true;
}

bool CStrategyTradeManager::stopStrategy(const QString& name, const QString& account)
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    // The loop only notes the first running match, and the stop follows after it, so a stop that
    // edits the table cannot disturb the iteration.
    StrategyPtr found;
    for (const StrategyPtr& strategy : m_mapStrategy) {
        if (strategy->m_nRunStatus == 1 && strategy->m_qsName == name && strategy->m_qsAccount == account) {
            found = strategy;
            break;
        }
    }
    if (!found)
        return false;
    found->stop();
    // Only a run that `runStrategy` counted is taken back.
    if (found->m_bBalanceCounted) {
        found->m_bBalanceCounted = false;
        if (m_nAutoBalanceCount > 0)
            --m_nAutoBalanceCount;
    }
    return true;
}

bool CStrategyTradeManager::stopAllStrategy()
{
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    const QList<StrategyPtr> records = m_mapStrategy.values();
    bool anyRunning = false;
    for (const StrategyPtr& strategy : records) {
        // Read before `stop`, which may change the status. Records that are not running are
        // stopped as well but do not affect the result.
        anyRunning = anyRunning || strategy->m_nRunStatus == 1;
        strategy->stop();
    }
    return anyRunning;
}

// --- Auto-balance ----------------------------------------------------------------------

int CStrategyTradeManager::timeOfDay(int64_t seconds)
{
    const utils::DateTime dt = utils::secondsToDateTime(seconds);
    // Hour and minute become one number that compares in clock order within a day: 09:05 gives
    // 905, 14:30 gives 1430 and midnight gives 0.
    return dt.hour * 100 + dt.minute;
}

void CStrategyTradeManager::armBalanceTimer()
{
    if (!m_pBalanceStrand || !m_pBalanceTimer)
        return;
    const std::shared_ptr<detail::CallbackGuard> guard = m_pGuard;
    // The caller may be on another thread, so the timer work is posted to the strand. The captured
    // share of the guard lets the handler find out that the manager has closed it without touching
    // `this`.
    boost::asio::post(*m_pBalanceStrand, [this, guard] {
        guard->run([this] {
            // Setting the expiry cancels a wait still pending, whose handler
            // then ends without a tick: one wait at a time.
            const boost::shared_ptr<boost::asio::deadline_timer> timer = m_pBalanceTimer;
            const net::RPCEngine::StrandPtr strand = m_pBalanceStrand;
            const std::shared_ptr<detail::CallbackGuard> guard = m_pGuard;
            timer->expires_from_now(boost::posix_time::seconds(1));
            // Wrapped in the strand, so the tick also runs there and never at the same time as
            // another handler that uses the timer.
            timer->async_wait(strand->wrap([this, timer, guard](const boost::system::error_code& ec) {
                if (ec == boost::asio::error::operation_aborted)
                    return;
                guard->run([this] { onCheckBalance(); });
            }));
        });
    });
}

void CStrategyTradeManager::onCheckBalance()
{
    // Collected under the lock and signalled after it, so the slots of `m_sigAutoBalance` do not
    // run while the table is locked.
    std::vector<StrategyPtr> due;
    {
        boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
        // Returning without a new wait ends the chain; the next run that lifts the count from 0 to
        // 1 starts it again.
        if (m_nAutoBalanceCount == 0)
            return;
        const int now = timeOfDay(static_cast<int64_t>(std::floor(utils::clock())));
        for (const StrategyPtr& strategy : m_mapStrategy) {
            if (strategy->m_nRunStatus != 1 || !strategy->m_bAutoBalance || strategy->m_bBalanceDone)
                continue;
            const int started = timeOfDay(strategy->m_nStartTime);
            // With a balance time of 1455, a run started at 1430 becomes due at the first tick
            // that reads 1455 or later. A run started at 1455 or 1500 is not due, because its
            // start is not before the balance time.
            if (started < strategy->m_nBalanceTime && now >= strategy->m_nBalanceTime) {
                // Set before the signal is sent, so later ticks skip this run instead of
                // announcing it every second.
                strategy->m_bBalanceDone = true;
                due.push_back(strategy);
            }
        }
    }
    for (const StrategyPtr& strategy : due)
        m_sigAutoBalance(strategy);

    const boost::shared_ptr<boost::asio::deadline_timer> timer = m_pBalanceTimer;
    const std::shared_ptr<detail::CallbackGuard> guard = m_pGuard;
    // Set only after the slots have returned, so ticks do not overlap and lie at least a second
    // apart, plus the time the slots take.
    timer->expires_from_now(boost::posix_time::seconds(1));
    timer->async_wait(m_pBalanceStrand->wrap([this, timer, guard](const boost::system::error_code& ec) {
        if (ec == boost::asio::error::operation_aborted)
            return;
        guard->run([this] { onCheckBalance(); });
    }));
}

// --- Trade records -------------------------------------------------------------------------

void CStrategyTradeManager::subTradeDetail(const std::string& requestId)
{
    const uint64_t key = utils::hash(requestId);
    // One subscription per request id: a repeated call changes nothing until `unsubTradeDetail`
    // has removed the entry.
    if (m_mapTradeDetailSub.count(key))
        return;
    QV_INFO(g_MWFormulaFileLogger, "CStrategyTradeManager::subTradeDetail, req id = " + requestId);
    // The callback holds its own share of the guard, so a batch that arrives after the destructor
    // has closed it is dropped.
    const std::shared_ptr<detail::CallbackGuard> guard = m_pGuard;
    const int handle = utils::CSingletonT<CFormulaManager>::instance()->subscribeFormulaTradingRecoder(
        requestId, [this, guard](const std::string& id, const std::vector<se::PassorderArgumentsPtr>& records) {
            guard->run([&] { onTradeDetailCallBack(id, records); });
        });
    // The handle is kept because unsubscribing needs it together with the request id.
    m_mapTradeDetailSub[key] = handle;
}

void CStrategyTradeManager::unsubTradeDetail(const std::string& requestId)
{
    auto it = m_mapTradeDetailSub.find(utils::hash(requestId));
    if (it == m_mapTradeDetailSub.end())
        return;
    // Read before the erase, which invalidates the iterator.
    const int handle = it->second;
    // Forgotten, so that a run under the same request id subscribes again.
    m_mapTradeDetailSub.erase(it);
    // Checked first, so that unsubscribing during shutdown does not create the formula service
    // anew.
    if (utils::CSingletonT<CFormulaManager>::exists())
        utils::CSingletonT<CFormulaManager>::instance()->unsubscribeFormulaTradingRecoder(requestId, handle);
}

void CStrategyTradeManager::onTradeDetailCallBack(const std::string& requestId,
                                                  const std::vector<se::PassorderArgumentsPtr>& records)
{
    // Emitted on whichever thread delivers the batch, which is why the argument types are
    // registered in the constructor for queued receivers.
    emit sigSendTradeDetail(requestId, records);
    QV_INFO(g_MWFormulaFileLogger, "CStrategyTradeManager::onTradeDetailCallBack, req id = " + requestId);
}

// --- Proxy status ----------------------------------------------------------------------------

void CStrategyTradeManager::slotStatusCallBack(int proxyTag, int status, string)
{
    if (proxyTag != 0 && proxyTag != 1 && proxyTag != 3)
        return;
    if (status != 0 && status != 3)
        return;
    boost::recursive_mutex::scoped_lock lock(m_strategyMutex);
    // A copy: the change signals of the restarts reach slots that may edit the registry.
    const QList<StrategyPtr> records = m_mapStrategy.values();
    CStockManager* stocks = utils::CSingletonT<CStockManager>::instance();
    for (const StrategyPtr& strategy : records) {
        if (strategy->m_nRunStatus != 1)
            continue;
        // A strategy whose instrument cannot be found is left running, since its market is
        // unknown.
        const mwservice::CInstrumentDetailPtr instrument = stocks->getInstrumentDetail(strategy->m_qsStock);
        if (!instrument)
            continue;
        const bool onStockMarket = isStockMarket(instrument->ExchangeID);
        // Tag 0 concerns strategies on a stock market and tag 1 those on other markets, so a
        // report with tag 1 leaves a stock-market strategy undisturbed.
        if ((proxyTag == 0 && onStockMarket) || (proxyTag == 1 && !onStockMarket)) {
            // The record is restarted directly and not through `runStrategy`, so this code changes
            // neither the auto-balance count nor the mark that the run has already been balanced.
            strategy->stop();
            strategy->run();
        }
    }
}

} // namespace KQ
