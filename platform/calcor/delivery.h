#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace se {

/**
 * A handle on one piece of work that the engine stand-in runs on one of its
 * engine threads (a delivery to a callback, an answer). Copies share the
 * state.
 *
 * `wait` blocks until the work has run (the callback has returned) or the
 * timeout passed. Called on the Qt GUI thread it keeps the event loop
 * spinning meanwhile, so what the callback queues to the GUI thread is
 * processed and a callback that waits for the GUI thread cannot deadlock.
 * `delivered` tells whether a callback was actually there to be called
 * (false for an unknown or ended subscription).
 */
class Delivery
{
public:
    Delivery();

    bool wait(int timeoutMs = 5000) const;
    bool isDone() const;
    /** Meaningful once done. */
    bool delivered() const;

    // For the engine.
    void finish(bool delivered) const;
    static Delivery done(bool delivered);

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool done = false;
        bool delivered = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace se
