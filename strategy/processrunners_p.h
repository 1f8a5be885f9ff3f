#pragma once

// Private to the strategy subsystem: the link between the strategy manager
// and the process runners that it started, which run on their own threads.

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace KQ {
namespace detail {

/**
 * Shared by the strategy manager and its process runners. A runner is
 * counted from `enter` to `leave`; it reaches the manager only through
 * `call`, which does nothing once the manager has closed the link. The
 * manager's destructor closes it (waiting for calls in progress), ends the
 * recorded processes and then waits for every counted runner.
 */
class ProcessRunners
{
public:
    /** Counts a runner in; false (not counted) when closed. */
    bool enter()
    {
        std::lock_guard<std::mutex> lock(m_countMutex);
        if (m_bClosed)
            return false;
        ++m_nActive;
        return true;
    }

    void leave()
    {
        std::lock_guard<std::mutex> lock(m_countMutex);
        --m_nActive;
        m_cond.notify_all();
    }

    /** Runs `fn` while the link is open; whether it ran. */
    template <typename Fn>
    bool call(Fn&& fn)
    {
        std::shared_lock<std::shared_mutex> lock(m_callMutex);
        if (!m_bOpen)
            return false;
        fn();
        return true;
    }

    bool isOpen() const
    {
        std::shared_lock<std::shared_mutex> lock(m_callMutex);
        return m_bOpen;
    }

    /** No `call` runs after this returns. Not from inside a `call`. */
    void close()
    {
        {
            std::unique_lock<std::shared_mutex> lock(m_callMutex);
            m_bOpen = false;
        }
        std::lock_guard<std::mutex> lock(m_countMutex);
        m_bClosed = true;
    }

    /** Blocks until every counted runner has left. */
    void waitForAll()
    {
        std::unique_lock<std::mutex> lock(m_countMutex);
        m_cond.wait(lock, [this] { return m_nActive == 0; });
    }

private:
    mutable std::shared_mutex m_callMutex;
    bool m_bOpen = true;
    std::mutex m_countMutex;
    std::condition_variable m_cond;
    int m_nActive = 0;
    bool m_bClosed = false;
};

} // namespace detail
} // namespace KQ
