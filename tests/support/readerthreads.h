#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qvtest {

/**
 * Threads that each run a body in a loop until stopped, for tests that read
 * an object on several threads while the test thread changes it.
 *
 * The body is called as body(thread, round): `thread` is 0..count-1, `round`
 * counts that thread's calls from 0. Whatever the body shares with the test
 * must be captured by value (shared_ptr), never by reference to the test's
 * frame. The destructor stops and joins the threads, so an assertion that
 * ends a test early leaves none running. Create, wait and stop on one thread.
 */
class ReaderThreads
{
public:
    using Body = std::function<void(int thread, int round)>;

    /** Starts `count` threads running `body`. */
    ReaderThreads(int count, Body body);
    /** Stops and joins the threads. */
    ~ReaderThreads();

    ReaderThreads(const ReaderThreads&) = delete;
    ReaderThreads& operator=(const ReaderThreads&) = delete;

    /**
     * Waits (without spinning the event loop) until every thread has ended
     * at least `rounds` rounds; fails with the counts reached when that takes
     * longer than `timeoutMs`.
     */
    ::testing::AssertionResult waitForRounds(int rounds, int timeoutMs = 30000) const;

    /** Stops the threads and joins them; later calls do nothing. */
    void stop();

    /** The rounds every thread has ended so far, summed. */
    long rounds() const;

private:
    struct State
    {
        explicit State(int count);
        std::atomic<bool> stop{false};
        std::unique_ptr<std::atomic<long>[]> rounds;
    };

    int m_count = 0;
    std::shared_ptr<State> m_state;
    std::vector<std::thread> m_threads;
};

} // namespace qvtest
