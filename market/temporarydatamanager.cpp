/*
 * Gathers net-buying values and total buy/sell pairs per instrument key and publishes them in
 * batches. Pushed results and quote answers are queued to one strand, which writes them to
 * temporary maps; a timer on the same strand moves them to the published maps that the getters
 * read, and signals a change when something was moved. Each map has its own lock, since getters
 * and queries run on the caller's thread. checkTimerStatus starts and stops the timer from
 * m_nStatus and belongs on the strand. Queued work and callbacks pass through m_guard, which the
 * destructor closes before anything else.
 */
#include "market/temporarydatamanager.h"

#include <boost/thread/locks.hpp>

#include "basekit/markets.h"
#include "codehelp/instrumentkeys.h"
#include "common/textutil.h"
#include "formula/formulamanager.h"
#include "market/resulttable.h"
#include "market/sectorservices.h"
#include "market/stockmanager.h"
#include "market/strandwork_p.h"
#include "tickbase/quoteaux.h"
#include "tickbase/tregioninfo.h"
#include "tickbase/tsmetainfo.h"

namespace KQ {

namespace {

// Milliseconds, so the destructor waits at most five seconds for the strand.
const int kDrainTimeoutMs = 5000;

/** The formula manager when it exists; never creates it (strands must not). */
CFormulaManager* existingFormulaManager()
{
    return utils::CSingletonT<CFormulaManager>::exists() ? utils::CSingletonT<CFormulaManager>::instance() : nullptr;
}

/** Moves every taken entry into `published` under its lock; whether anything was taken. */
template <typename Map>
bool mergeTaken(boost::shared_mutex& tempLock, Map& temp, boost::shared_mutex& publishedLock, Map& published)
{
    // The entries are swapped out first so that the two locks are never held together, and writers
    // to temp wait just for the swap.
    Map taken;
    {
        boost::unique_lock<boost::shared_mutex> lock(tempLock);
        taken.swap(temp);
    }
    if (taken.isEmpty())
        return false;
    boost::unique_lock<boost::shared_mutex> lock(publishedLock);
    // New values replace old ones and other keys stay: published {A: 5, C: 2} with taken {A: 7}
    // becomes {A: 7, C: 2}.
    for (auto it = taken.constBegin(); it != taken.constEnd(); ++it)
        published.insert(it.key(), it.value());
    return true;
}

/** Empties `map` under its lock; whether it held anything. */
template <typename Map>
bool clearPublished(boost::shared_mutex& lock, Map& map)
{
    boost::unique_lock<boost::shared_mutex> guard(lock);
    const bool had = !map.isEmpty();
    map.clear();
    return had;
}

} // namespace

// Tasks may capture a bare this because the guard refuses to run them once the destructor has
// closed it.
template <typename Fn>
void CTemporaryDataManager::post(Fn fn)
{
    detail::postGuarded(*m_strand, m_guard, std::move(fn));
}

CTemporaryDataManager::CTemporaryDataManager()
    : QObject(nullptr)
    , m_strand(utils::CSingletonT<net::RPCEngine>::instance()->getStrand("tempdata_manager"))
    , m_guard(std::make_shared<detail::CallbackGuard>())
{
    // The timer uses the strand's context, but that alone does not put its handler on the strand;
    // guardedWaitHandler does so in armTimer.
    m_timer.reset(new boost::asio::deadline_timer(m_strand->context()));
}

CTemporaryDataManager::~CTemporaryDataManager()
{
    // From here on nothing handed out reaches this object; a handler that
    // is running now is waited for.
    m_guard->close();
    boost::system::error_code ignored;
    m_timer->cancel(ignored);
    QMap<QString, int64_t> open;
    {
        // The ids are swapped out so that the unsubscribing below runs without the lock. What is
        // left here are requests that have not been answered with a usable record.
        boost::unique_lock<boost::shared_mutex> lock(m_lockQuoteAuxReq);
        open.swap(m_mapQuoteAuxReq);
    }
    if (CFormulaManager* formula = existingFormulaManager()) {
        for (auto it = open.constBegin(); it != open.constEnd(); ++it)
            formula->unsubQuoter(it.value(), quoter::TSMetaInfo());
    }
    // Tasks still queued find the guard closed and do nothing. On the strand itself this returns
    // at once instead of waiting for itself.
    detail::drainStrand(*m_strand, kDrainTimeoutMs);
}

void CTemporaryDataManager::init() {}

// Net buying owns bit 0 of m_nStatus and leaves the other bits alone: switching it off turns 3
// into 2, so the timer keeps running, while 1 becomes 0 and stops it.
void CTemporaryDataManager::startOrStopNetBuying(bool on)
{
    post([this, on] {
        if (on)
            m_nStatus.fetch_or(1);
        else
            m_nStatus.fetch_and(~1);
        checkTimerStatus();
    });
}

void CTemporaryDataManager::startOrStopTotalBuySell(bool)
{
    post([this] { checkTimerStatus(); });
}

// Acts just on a change between the wanted and the actual state, so a repeated start does not
// restart the current wait.
void CTemporaryDataManager::checkTimerStatus()
{
    const bool on = m_nStatus.load() != 0;
    if (on && !m_bTimerRunning) {
        m_bTimerRunning = 1;
        armTimer();
    } else if (!on && m_bTimerRunning) {
        // Cleared before the cancel because a wait that has already expired can no longer be
        // cancelled; its handler arrives without an error and onTimer stops on this flag.
        m_bTimerRunning = 0;
        boost::system::error_code ignored;
        m_timer->cancel(ignored);
    }
}

void CTemporaryDataManager::armTimer()
{
    // Setting the expiry cancels a wait still pending, so one chain is armed.
    m_timer->expires_from_now(boost::posix_time::milliseconds(m_nInterval));
    m_timer->async_wait(detail::guardedWaitHandler(*m_strand, m_guard,
                                                   [this](const boost::system::error_code& ec) { onTimer(ec); }));
}

void CTemporaryDataManager::onTimer(const boost::system::error_code& ec)
{
    if (ec || !m_bTimerRunning)
        return; // cancelled, or stopped after the wait had completed
    updateData();
    // Re-armed after the update, so the interval counts from the end of the work and updates never
    // overlap.
    armTimer();
}

// Net-buying values are published whatever the status, while buy/sell pairs stay in their
// temporary map as long as it is 0. Both signals go out after mergeTaken has released its locks,
// so a directly connected slot can call the getters.
void CTemporaryDataManager::updateData()
{
    if (mergeTaken(m_lockNetBuyingTemp, m_mapNetBuyingTemp, m_lockNetBuying, m_mapNetBuying))
        emit sigSendNetBuyingChange();
    if (m_nStatus.load() == 0)
        return;
    if (mergeTaken(m_lockTransactionValueTemp, m_mapTransactionValueTemp, m_lockTransactionValue,
                   m_mapTransactionValue))
        emit sigSendTotalBuySellChange();
}

void CTemporaryDataManager::onPushData(const std::string& key, const se::RPCFormulaMetaResultPtr& meta,
                                       const se::RPCFormulaResultPtr& result)
{
    // The arguments are captured by value because the caller's references may be gone when the
    // strand gets to the task.
    post([this, key, meta, result] { doPushData(key, meta, result); });
}

void CTemporaryDataManager::doPushData(const std::string&, const se::RPCFormulaMetaResultPtr& meta,
                                       const se::RPCFormulaResultPtr& result)
{
    // Tested on the strand, so results still queued when the status drops to 0 are discarded.
    if (m_nStatus.load() == 0 || !meta || !result)
        return;
    const QVector<QPair<QString, double>> writes = readNetBuyingTable(*meta, *result);
    if (writes.isEmpty())
        return;
    boost::unique_lock<boost::shared_mutex> lock(m_lockNetBuyingTemp);
    for (const auto& w : writes)
        m_mapNetBuyingTemp.insert(w.first, w.second);
}

// An unknown key reads as 0.0, the same as a real value of zero.
double CTemporaryDataManager::getCodeNetBuyingValue(const QString& key)
{
    boost::shared_lock<boost::shared_mutex> lock(m_lockNetBuying);
    return m_mapNetBuying.value(key, 0.0);
}

// Without a list service the member list stays empty and the total is 0.
double CTemporaryDataManager::getSectorNetBuyingTotal(const QString& sector)
{
    DetailList members;
    if (ISectorLists* lists = CSectorServices::sectorLists())
        lists->getSectorStockList(sector, members);
    return getStockListNetBuyingTotal(members);
}

// Instruments without a value are skipped, and one listed twice counts twice: A = 3, B = -1 and no
// value for C add up to 2. A single lock covers the loop, so no publication can fall in the middle
// of the sum.
double CTemporaryDataManager::getStockListNetBuyingTotal(const DetailList& list)
{
    double total = 0.0;
    boost::shared_lock<boost::shared_mutex> lock(m_lockNetBuying);
    for (const mwservice::CInstrumentDetailPtr& detail : list) {
        auto it = m_mapNetBuying.constFind(getDetailQsKey(detail));
        if (it != m_mapNetBuying.constEnd())
            total += it.value();
    }
    return total;
}

void CTemporaryDataManager::queryStockListTotalBuySell(const DetailList& list)
{
    const int64_t day = utils::CSingletonT<CStockManager>::instance()->getLastTradingDay(QStringLiteral("SH"));
    // The region runs from the day's start to 86399 seconds later, its last full second, in
    // milliseconds. The int64_t day keeps the multiplication from overflowing.
    const quoter::TRegionInfo region(quoter::TimeSeq(day * 1000, 0), quoter::TimeSeq(day * 1000 + 86399000, 0), 1);
    quoter::TSMetaInfo meta;
    meta.m_nMetaId = 1011;
    meta.m_nPeriod = 0;
    CFormulaManager* formula = utils::CSingletonT<CFormulaManager>::instance();
    const std::shared_ptr<detail::CallbackGuard> guard = m_guard;

    // The lock stays held over the subscriptions, so an answer (queued to
    // the strand from an engine thread) finds its id stored.
    boost::unique_lock<boost::shared_mutex> lock(m_lockQuoteAuxReq);
    for (const mwservice::CInstrumentDetailPtr& detail : list) {
        if (!detail)
            continue;
        const QString key = getDetailQsKey(detail);
        // A key with an open request is not subscribed again, which also covers duplicates within
        // the list.
        if (m_mapQuoteAuxReq.contains(key))
            continue;
        meta.m_strMarket = detail->ExchangeID;
        meta.m_strCode = detail->InstrumentID;
        // The callback holds its own reference to the guard, so it can still be called after this
        // object is destroyed and then does nothing.
        CFormulaManager::QuoteDataCallback callback = [this, guard, key](int a, int b,
                                                                         std::vector<quoter::QuoterBasePtr> records) {
            guard->run([&] { onQuotesAuxCallBack(a, b, records, key); });
        };
        const int64_t id = formula->subscribeQuoter(se::EProxyType_Quote, meta, region, quoter::DataDemand_Once, false,
                                                    false, callback);
        m_mapQuoteAuxReq.insert(key, id);
    }
}

// Just queues the answer and takes no lock, so it cannot block on m_lockQuoteAuxReq even if it is
// called while queryStockListTotalBuySell is still subscribing.
void CTemporaryDataManager::onQuotesAuxCallBack(int a, int b, const std::vector<quoter::QuoterBasePtr>& records,
                                                const QString& key)
{
    post([this, a, b, records, key] { doQuotesAuxCallBack(a, b, records, key); });
}

void CTemporaryDataManager::doQuotesAuxCallBack(int, int, const std::vector<quoter::QuoterBasePtr>& records,
                                                const QString& key)
{
    if (records.empty())
        return;
    // The last record of the answer is the one used.
    const boost::shared_ptr<quoter::QuoteAux> aux = boost::dynamic_pointer_cast<quoter::QuoteAux>(records.back());
    if (!aux)
        return; // the subscription stays open
    {
        boost::unique_lock<boost::shared_mutex> lock(m_lockTransactionValueTemp);
        m_mapTransactionValueTemp.insert(
            key, qMakePair(static_cast<double>(aux->m_nTotalBuy), static_cast<double>(aux->m_nTotalSell)));
    }
    // Dropping the id after a usable answer lets the next query subscribe to this key again. The
    // pair is stored beforehand under its own lock, which is already released here.
    boost::unique_lock<boost::shared_mutex> lock(m_lockQuoteAuxReq);
    auto it = m_mapQuoteAuxReq.find(key);
    if (it == m_mapQuoteAuxReq.end())
        return;
    if (CFormulaManager* formula = existingFormulaManager())
        formula->unsubQuoter(it.value(), quoter::TSMetaInfo());
    m_mapQuoteAuxReq.erase(it);
}

QPair<double, double> CTemporaryDataManager::getCodeTransactionValue(const QString& key)
{
    boost::shared_lock<boost::shared_mutex> lock(m_lockTransactionValue);
    return m_mapTransactionValue.value(key, qMakePair(0.0, 0.0));
}

void CTemporaryDataManager::slotTradeDateChange(QString qsMarket)
{
    if (!isStockMarket(toUtf8(qsMarket)))
        return;
    // clearPublished reports whether the map held anything, so clearing an empty map sends no
    // signal, and its lock is released before the signal goes out.
    if (clearPublished(m_lockNetBuying, m_mapNetBuying))
        emit sigSendNetBuyingChange();
    if (m_nStatus.load() != 0 && clearPublished(m_lockTransactionValue, m_mapTransactionValue))
        emit sigSendTotalBuySellChange();
}

} // namespace KQ
