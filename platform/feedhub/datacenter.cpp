/*
 * Answers quote queries from in-memory tables, on two paths. Synchronous queries look up their
 * table under m_mutex and return what they find; the asynchronous ones copy the series at request
 * time, wrap it with the callback in a task and hand that to post, and run delivers it on the
 * worker thread. m_mutex covers the tables, the instrument lookup and the call log, while
 * m_queueMutex covers the queue, the busy count and the stop flag. Neither is held while the other
 * is taken, nor while a callback runs.
 */
#include "feedhub/datacenter.h"

#include <chrono>
#include <exception>

#include "common/log.h"

namespace se {

// The thread starts inside this initializer, so m_worker has to stay the last member of the class:
// run uses the queue, its mutex and the condition at once, and they must already exist.
DataCenter::DataCenter() : m_worker([this] { run(); }) {}

DataCenter::~DataCenter()
{
    {
        // The flag is set under the queue mutex so that the worker cannot test its wait condition,
        // miss the change and then sleep through the notification.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_bStop = true;
    }
    m_queueCond.notify_all();
    // run returns only once the queue is empty, so the join also waits for the answers still
    // queued; their callbacks must still be callable at this point.
    m_worker.join();
}

// Takes m_mutex itself, and that mutex is not recursive: callers must log before they lock, or
// they would deadlock.
void DataCenter::log(const std::string& call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(call);
}

void DataCenter::setInstrumentImp(const quoter::IInstrumentImpPtr& imp)
{
    log("setInstrumentImp(" + std::string(imp ? "<imp>" : "<null>") + ")");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_instrumentImp = imp;
}

quoter::IInstrumentImpPtr DataCenter::getInstrumentImp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_instrumentImp;
}

quoter::QuoterAllDataPtr DataCenter::getQuoter(const std::string& market, const std::string& code)
{
    log("getQuoter(" + market + ", " + code + ")");
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_quotes.find({market, code});
    return it == m_quotes.end() ? quoter::QuoterAllDataPtr() : it->second;
}

int64_t DataCenter::getLatestTradeDate(const std::string& market)
{
    log("getLatestTradeDate(" + market + ")");
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_latestTradeDate.find(market);
    return it == m_latestTradeDate.end() ? 0 : it->second;
}

std::vector<int64_t> DataCenter::getTraderDateList(const std::string& market)
{
    log("getTraderDateList(" + market + ")");
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tradeDates.find(market);
    return it == m_tradeDates.end() ? std::vector<int64_t>() : it->second;
}

// The period is part of the key and must match exactly: marks set for ("SH", 60000) are not found
// under ("SH", 300000).
std::vector<int64_t> DataCenter::getTradeMins(const std::string& key, int64_t period)
{
    log("getTradeMins(" + key + ", " + std::to_string(period) + ")");
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tradeMins.find({key, period});
    return it == m_tradeMins.end() ? std::vector<int64_t>() : it->second;
}

mwservice::CInstrumentDetailPtr DataCenter::getInstrument(const std::string& market, const std::string& code)
{
    log("getInstrument(" + market + ", " + code + ")");
    // The lookup is copied out under the lock and called without it, so its code may call back
    // into this object, and a concurrent setInstrumentImp cannot destroy it in mid-call.
    quoter::IInstrumentImpPtr imp = getInstrumentImp();
    return imp ? imp->getInstrument(market, code) : mwservice::CInstrumentDetailPtr();
}

void DataCenter::getCloseQuote(const quoter::TSMetaInfo& meta, const QuoteCallback& callback)
{
    log("getCloseQuote(" + meta.m_strMarket + ", " + meta.m_strCode + ", " + std::to_string(meta.m_nMetaId) + ", "
        + std::to_string(meta.m_nPeriod) + ")");
    // Copied at request time, so a setSeries or clear that comes before delivery does not alter
    // this answer. The period is logged but is not part of the series key.
    std::vector<quoter::QuoterBasePtr> records;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_series.find(std::make_tuple(meta.m_strMarket, meta.m_strCode, meta.m_nMetaId));
        if (it != m_series.end())
            records = it->second;
    }
    // A null callback still queues a task, which then does nothing.
    post([callback, records] {
        if (callback)
            callback(0, 0, records);
    });
}

void DataCenter::requestHistoryQuote(const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                                     const QuoteCallback& callback)
{
    log("requestHistoryQuote(" + meta.m_strMarket + ", " + meta.m_strCode + ", " + std::to_string(meta.m_nMetaId)
        + ", " + std::to_string(meta.m_nPeriod) + ", " + std::to_string(region.m_startTime.m_nTime) + ", "
        + std::to_string(region.m_endTime.m_nTime) + ")");
    // The region goes into the call log only; the answer is the whole series, copied as in
    // getCloseQuote.
    std::vector<quoter::QuoterBasePtr> records;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_series.find(std::make_tuple(meta.m_strMarket, meta.m_strCode, meta.m_nMetaId));
        if (it != m_series.end())
            records = it->second;
    }
    post([callback, records] {
        if (callback)
            callback(0, 0, records);
    });
}

void DataCenter::setQuoter(const std::string& market, const std::string& code, const quoter::QuoterAllDataPtr& quote)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null quote removes the entry, so the table holds no null pointers.
    if (quote)
        m_quotes[{market, code}] = quote;
    else
        m_quotes.erase({market, code});
}

void DataCenter::setLatestTradeDate(const std::string& market, int64_t date)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_latestTradeDate[market] = date;
}

void DataCenter::setTraderDateList(const std::string& market, const std::vector<int64_t>& dates)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tradeDates[market] = dates;
}

void DataCenter::setTradeMins(const std::string& key, int64_t period, const std::vector<int64_t>& marks)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tradeMins[{key, period}] = marks;
}

void DataCenter::setSeries(const std::string& market, const std::string& code, int dataKind,
                           const std::vector<quoter::QuoterBasePtr>& records)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_series[std::make_tuple(market, code, dataKind)] = records;
}

// Answers already queued carry their own record lists and are still delivered after this.
void DataCenter::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quotes.clear();
    m_latestTradeDate.clear();
    m_tradeDates.clear();
    m_tradeMins.clear();
    m_series.clear();
    m_calls.clear();
}

std::vector<std::string> DataCenter::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void DataCenter::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

bool DataCenter::isWorkerThread() const
{
    return std::this_thread::get_id() == m_worker.get_id();
}

void DataCenter::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(task));
    }
    // The worker and the waitIdle callers share this condition; waking just one thread could pick
    // a waitIdle caller and leave the worker asleep.
    m_queueCond.notify_all();
}

// An empty queue is not enough: the worker takes a task off before running it, so during the last
// task the queue size is 0 while m_nBusy is 1. For the same reason a call from inside a callback
// waits out the whole timeout and returns false.
bool DataCenter::waitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    return m_queueCond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return m_queue.empty() && m_nBusy == 0; });
}

void DataCenter::run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        // The stop flag ends the wait but not the loop: with two tasks queued at stop, both run
        // before the empty queue lets the thread return.
        m_queueCond.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and nothing left to deliver
        std::function<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        // Counted before the unlock, so that no waitIdle caller sees an idle state while this task
        // is undelivered.
        ++m_nBusy;
        // A callback may issue new requests, and post needs this mutex.
        lock.unlock();
        // An exception leaving the thread function would terminate the process, so it is logged
        // and the loop goes on with the next task.
        try {
            task();
        } catch (const std::exception& e) {
            QV_ERROR(g_MWStdLogger, std::string("[se::DataCenter] answer threw: ") + e.what());
        } catch (...) {
            QV_ERROR(g_MWStdLogger, "[se::DataCenter] answer threw");
        }
        lock.lock();
        --m_nBusy;
        m_queueCond.notify_all();
    }
}

} // namespace se
