/*
 * Runs one body on several threads until told to stop, counting each thread's finished rounds. The
 * threads and the owner share a State with the stop flag and the counters; waitForRounds polls the
 * counters, and stop sets the flag before joining. A thread looks at the flag only between rounds,
 * so stop waits for the running body to return.
 */
#include "readerthreads.h"

#include <chrono>
#include <sstream>

namespace qvtest {

ReaderThreads::State::State(int count)
    : rounds(new std::atomic<long>[count > 0 ? count : 1])
{
    for (int i = 0; i < count; ++i)
        rounds[i].store(0);
}

ReaderThreads::ReaderThreads(int count, Body body)
    : m_count(count)
    , m_state(std::make_shared<State>(count))
{
    try {
        for (int t = 0; t < count; ++t) {
            // State and body are captured by value, so each thread has its own copy of the body.
            m_threads.emplace_back([state = m_state, body, t] {
                int round = 0;
                while (!state->stop.load()) {
                    body(t, round++);
                    state->rounds[t].fetch_add(1);
                }
            });
        }
    } catch (...) {
        // A throwing constructor runs no destructor, and destroying a joinable std::thread ends
        // the process, so the threads already started are joined here.
        stop();
        throw;
    }
}

ReaderThreads::~ReaderThreads()
{
    stop();
}

::testing::AssertionResult ReaderThreads::waitForRounds(int rounds, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto allDone = [this, rounds] {
        for (int t = 0; t < m_count; ++t) {
            if (m_state->rounds[t].load() < rounds)
                return false;
        }
        return true;
    };
    while (!allDone()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Threads may have caught up since the last check, so look again before failing.
            if (allDone())
                break;
            std::ostringstream counts;
            for (int t = 0; t < m_count; ++t)
                counts << (t ? ", " : "") << m_state->rounds[t].load();
            return ::testing::AssertionFailure() << "the reader threads did not each end " << rounds
                                                 << " rounds within " << timeoutMs << " ms: " << counts.str();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return ::testing::AssertionSuccess();
}

void ReaderThreads::stop()
{
    m_state->stop.store(true);
    for (std::thread& thread : m_threads) {
        // Joined threads are no longer joinable, which makes a second stop harmless.
        if (thread.joinable())
            thread.join();
    }
}

long ReaderThreads::rounds() const
{
    long sum = 0;
    for (int t = 0; t < m_count; ++t)
        sum += m_state->rounds[t].load();
    return sum;
}

} // namespace qvtest
