#pragma once

// The engine stand-in's own threads (private to calcor).

#include "calcor/delivery.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace se {
namespace detail {

/**
 * A fixed set of engine threads, each with its own queue: work posted to
 * one thread runs there one piece at a time in posting order; different
 * threads run in parallel. A task answers whether it found a callback to
 * call; a task that throws is logged and counts as not delivered.
 */
class EngineThreads
{
public:
    explicit EngineThreads(int count);
    ~EngineThreads();

    int count() const { return static_cast<int>(m_workers.size()); }
    /** Runs `task` on thread `index` (taken modulo the count). */
    Delivery post(int index, std::function<bool()> task);
    /** Blocks until every queue is empty and no task runs; false on timeout. */
    bool waitIdle(int timeoutMs);

    /** Whether the calling thread is one of any engine's threads. */
    static bool isEngineThread();
    /** Index of the calling engine thread, -1 elsewhere. */
    static int currentIndex();

private:
    struct Worker
    {
        std::deque<std::pair<std::function<bool()>, Delivery>> queue;
        std::condition_variable cond; // wakes this worker only
        std::thread thread;
    };
    void run(int index);

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<std::unique_ptr<Worker>> m_workers;
    int m_nBusy = 0;
    bool m_bStop = false;
};

} // namespace detail
} // namespace se
