#pragma once

// Private to the formula subsystem: keeps engine callbacks out of an object
// that is being destroyed.

#include <memory>
#include <shared_mutex>

namespace KQ {
namespace detail {

/**
 * Shared between an object and every function it hands the engine. The
 * functions run their work through `run`; the object's destructor calls
 * `close` first. `close` waits until no callback is inside `run`, and from
 * then on `run` does nothing, so the engine may keep (and call) the
 * functions after the object is gone without touching freed memory.
 *
 * Callbacks may run concurrently with each other. A callback must not
 * destroy the object that owns the guard (that would wait for itself).
 */
class CallbackGuard
{
public:
    template <typename Fn>
    void run(Fn&& fn) const
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        if (m_bOpen)
            fn();
    }

    void close()
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        m_bOpen = false;
    }

private:
    mutable std::shared_mutex m_mutex;
    bool m_bOpen = true;
};

typedef std::shared_ptr<CallbackGuard> CallbackGuardPtr;

} // namespace detail
} // namespace KQ
