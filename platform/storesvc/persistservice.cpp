/*
 * Keeps named in-memory stores whose changes are applied by one worker thread. A write or removal
 * is logged, checked against the failing set, then posted as a task that run() takes off the
 * queue; reads look straight at the stores. m_queueMutex guards the queue, busy count and stop
 * flag, m_mutex guards the stores, call log and failing set, and the two are not held together.
 */
#include "storesvc/persistservice.h"

#include <chrono>

namespace persist {

// The thread enters run() at once. m_worker is declared last, so the mutexes, queue and flags it
// uses are built before it starts.
CPersistService::CPersistService()
    : m_worker([this] { run(); })
{
}

CPersistService::~CPersistService()
{
    {
        // Set under the lock so that the worker cannot miss it between testing its predicate and
        // going to sleep; join then waits until run() has drained the queue.
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_bStop = true;
    }
    m_queueCond.notify_all();
    m_worker.join();
}

bool CPersistService::matches(const std::string& key, const std::string& pattern)
{
    const size_t n = pattern.size();
    // "ab.*" has n = 4, so the first 2 characters are compared and "abc" matches; ".*" alone
    // leaves an empty prefix and matches any key.
    if (n >= 2 && pattern.compare(n - 2, 2, ".*") == 0)
        return key.size() >= n - 2 && key.compare(0, n - 2, pattern, 0, n - 2) == 0;
    return key == pattern;
}

void CPersistService::log(std::string call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(std::move(call));
}

bool CPersistService::failing(const std::string& op) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_failing.count(op) != 0;
}

bool CPersistService::asyncWriteData(const std::string& store, const std::string& key, const bson::BSONObj& value,
                                     bool flag)
{
    // The task may run after the caller has returned, so it needs an object that owns its bytes.
    const bson::BSONObj owned = value.getOwned();
    log("asyncWriteData(" + store + ", " + key + ", " + owned.jsonString() + ", " + (flag ? "true" : "false") + ")");
    if (failing("asyncWriteData"))
        return false;
    post([this, store, key, owned] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stores[store][key] = owned;
    });
    return true;
}

bool CPersistService::asyncRemoveData(const std::string& store, const std::string& key)
{
    log("asyncRemoveData(" + store + ", " + key + ")");
    if (failing("asyncRemoveData"))
        return false;
    post([this, store, key] {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_stores.find(store);
        if (it != m_stores.end())
            it->second.erase(key);
    });
    return true;
}

bool CPersistService::readAllData(const std::string& store, const std::string& pattern,
                                  std::map<std::string, bson::BSONObj>& out)
{
    log("readAllData(" + store + ", " + pattern + ")");
    if (failing("readAllData"))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_stores.find(store);
    // A store without applied records is an empty answer, not a failure.
    if (it == m_stores.end())
        return true;
    for (const auto& entry : it->second) {
        if (matches(entry.first, pattern))
            out[entry.first] = entry.second;
    }
    return true;
}

std::vector<std::string> CPersistService::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

void CPersistService::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

std::map<std::string, bson::BSONObj> CPersistService::contents(const std::string& store) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_stores.find(store);
    return it == m_stores.end() ? std::map<std::string, bson::BSONObj>() : it->second;
}

void CPersistService::setFailing(const std::string& op, bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (on)
        m_failing.insert(op);
    else
        m_failing.erase(op);
}

void CPersistService::clear()
{
    waitIdle();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stores.clear();
    m_calls.clear();
    m_failing.clear();
}

void CPersistService::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_queue.push_back(std::move(task));
    }
    // The worker and waitIdle callers share this condition variable; waking just one could pick a
    // waiter that cannot take the task.
    m_queueCond.notify_all();
}

bool CPersistService::waitIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    // An empty queue is not enough: the last task may be popped but still running, which m_nBusy
    // shows.
    return m_queueCond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                [this] { return m_queue.empty() && m_nBusy == 0; });
}

void CPersistService::run()
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    for (;;) {
        m_queueCond.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and nothing left to apply
        std::function<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_nBusy;
        // The task runs unlocked, so callers can go on queueing meanwhile.
        lock.unlock();
        task();
        lock.lock();
        --m_nBusy;
        m_queueCond.notify_all();
    }
}

} // namespace persist
