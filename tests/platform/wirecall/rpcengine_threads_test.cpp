/*
 * Exercises an engine that hands out strands by name and runs their handlers on a pool of threads.
 * The tests post work, then wait with a time limit on a promise or a counter before they check
 * anything, so a lost handler makes a test fail instead of hang. The engine is a singleton shared
 * by the tests, and each test uses strand names of its own to keep out of the others' queues. The
 * last test releases the engine and has it built anew.
 */
#include <gtest/gtest.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "support/logcapture.h"
#include "wirecall/rpcengine.h"

namespace {

using Engine = utils::CSingletonT<net::RPCEngine>;

TEST(RPCEngine, SameNameSameStrand)
{
    auto a = Engine::instance()->getStrand("quoter");
    auto b = Engine::instance()->getStrand("quoter");
    auto c = Engine::instance()->getStrand("common");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
}

TEST(RPCEngine, PostedWorkRunsOnceInOrderWithinAStrand)
{
    auto strand = Engine::instance()->getStrand("order");
    std::mutex m;
    std::vector<int> seen;
    std::promise<void> done;
    const int n = 2000;
    for (int i = 0; i < n; ++i) {
        boost::asio::post(*strand, [&, i] {
            std::lock_guard<std::mutex> lock(m);
            seen.push_back(i);
            // With the order kept, the last number posted is also the last to run, so its handler
            // can signal the end.
            if (i == n - 1)
                done.set_value();
        });
    }
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // The last handler signals while it still holds the mutex, so taking it here waits until that
    // handler has finished with the vector.
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(seen.size(), size_t(n));
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(seen[i], i);
}

TEST(RPCEngine, DifferentNamesRunInParallel)
{
    // Two strands each wait for the other: only parallel execution finishes.
    auto s1 = Engine::instance()->getStrand("par-a");
    auto s2 = Engine::instance()->getStrand("par-b");
    std::promise<void> p1, p2;
    auto f1 = p1.get_future().share();
    auto f2 = p2.get_future().share();
    std::atomic<int> finished{0};
    // Each handler announces itself before it waits. Run one after the other, the first would wait
    // five seconds in vain and the second would find its partner's promise already set, so the
    // count would end at 1.
    boost::asio::post(*s1, [&] { p1.set_value(); if (f2.wait_for(std::chrono::seconds(5)) == std::future_status::ready) ++finished; });
    boost::asio::post(*s2, [&] { p2.set_value(); if (f1.wait_for(std::chrono::seconds(5)) == std::future_status::ready) ++finished; });
    // Longer than the five seconds a handler may wait, so that a serial run also ends before the
    // check.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (finished.load() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(finished.load(), 2);
}

TEST(RPCEngine, DeadlineTimerFiresThroughTheStrand)
{
    auto strand = Engine::instance()->getStrand("timer");
    boost::asio::deadline_timer timer(strand->context());
    std::promise<boost::system::error_code> fired;
    timer.expires_from_now(boost::posix_time::milliseconds(20));
    auto start = std::chrono::steady_clock::now();
    // bind_executor sends the completion through the strand instead of straight to any pool
    // thread.
    timer.async_wait(boost::asio::bind_executor(*strand, [&](const boost::system::error_code& ec) {
        fired.set_value(ec);
    }));
    // The timer may already have fired by now; the promise keeps the result until the future is
    // read.
    auto f = fired.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // An error code converts to false on success; a cancelled wait would give true.
    EXPECT_FALSE(f.get());
    // The clock starts slightly after the expiry was set, so the measured time can fall a little
    // short of 20 ms. The limit of 15 allows for that.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

TEST(RPCEngine, HundredsOfNamesNeverShareAStrand)
{
    // A strand implementation shared by two names would make the other
    // name's strand report that it runs in this thread, and serialise the two.
    const int n = 400;
    std::vector<net::RPCEngine::StrandPtr> strands;
    for (int i = 0; i < n; ++i)
        strands.push_back(Engine::instance()->getStrand("many-" + std::to_string(i)));
    // The counters are shared pointers copied into the handlers. If the ASSERT below ends the test
    // early, handlers that are still queued keep valid objects.
    auto shared = std::make_shared<std::atomic<int>>(0);
    auto ran = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < n; ++i) {
        boost::asio::post(*strands[i], [strands, i, shared, ran] {
            // Each handler asks the 399 other strands whether they think they are running in this
            // thread. One yes means that two names share a strand.
            for (int j = 0; j < static_cast<int>(strands.size()); ++j) {
                if (j != i && strands[j]->running_in_this_thread())
                    ++*shared;
            }
            // The handler's own strand must say yes. A miss goes into the same counter, so zero at
            // the end proves both directions.
            if (!strands[i]->running_in_this_thread())
                ++*shared;
            ++*ran;
        });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ran->load() < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(ran->load(), n) << "posted handlers did not all run";
    EXPECT_EQ(shared->load(), 0);

    // Names 193 apart shared an implementation with the old strand type.
    for (int first : {0, 7, 150}) {
        auto s1 = strands[first];
        auto s2 = strands[first + 193];
        auto p1 = std::make_shared<std::promise<void>>();
        auto p2 = std::make_shared<std::promise<void>>();
        auto f1 = p1->get_future().share();
        auto f2 = p2->get_future().share();
        auto finished = std::make_shared<std::atomic<int>>(0);
        // The same mutual wait as in the parallel test, here through the strand's own post. The
        // state is shared by pointer because a failed round may leave handlers behind.
        s1->post([p1, f2, finished] { p1->set_value(); if (f2.wait_for(std::chrono::seconds(5)) == std::future_status::ready) ++*finished; });
        s2->post([p2, f1, finished] { p2->set_value(); if (f1.wait_for(std::chrono::seconds(5)) == std::future_status::ready) ++*finished; });
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (finished->load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(finished->load(), 2) << "strands " << first << " and " << first + 193 << " ran one after the other";
    }
}

TEST(RPCEngine, AThrowingHandlerIsLoggedAndTheNextOneRuns)
{
    // The capture has to exist before the handler throws, or the log line would be missed.
    qvtest::LogCapture log;
    auto strand = Engine::instance()->getStrand("throwing");
    auto ran = std::make_shared<std::promise<bool>>();
    // The exception must be caught on the pool thread: one that left a thread's function would end
    // the whole process.
    strand->post([] { throw std::runtime_error("bad handler"); });
    strand->post([strand, ran] { ran->set_value(strand->running_in_this_thread()); });
    auto f = ran->get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the handler after the throwing one never ran";
    EXPECT_TRUE(f.get());
    // The next handler may start on another pool thread before the first one
    // has logged.
    const std::string line = "[net::RPCEngine] posted handler threw: bad handler";
    auto logDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!log.contains(line, log4cxx::Level::ERROR_INT) && std::chrono::steady_clock::now() < logDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(log.contains(line, log4cxx::Level::ERROR_INT)) << "the throw was not logged";
    // The whole pool still runs.
    std::atomic<int> done{0};
    std::vector<net::RPCEngine::StrandPtr> others;
    for (int i = 0; i < 8; ++i) {
        others.push_back(Engine::instance()->getStrand("after-throw-" + std::to_string(i)));
        others.back()->post([&done] { ++done; });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (done.load() < 8 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(done.load(), 8);
}

TEST(RPCEngine, DispatchAndWrapRunOnTheStrand)
{
    auto strand = Engine::instance()->getStrand("wrap");
    auto result = std::make_shared<std::promise<std::pair<int, bool>>>();
    // Calling the wrapped function only hands its arguments to the strand. The call comes from a
    // foreign thread, so the true in the result shows that the body ran on the strand and not in
    // the caller; 2 + 3 gives the 5.
    auto wrapped = strand->wrap([strand, result](int a, int b) { result->set_value({a + b, strand->running_in_this_thread()}); });
    std::thread caller([wrapped] { wrapped(2, 3); });
    // Joining shows only that the call has returned; the body may run later, hence the wait on the
    // future.
    caller.join();
    auto f = result->get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(f.get(), std::make_pair(5, true));

    // dispatch from inside the strand runs at once, before post's work.
    auto order = std::make_shared<std::vector<int>>();
    auto done = std::make_shared<std::promise<void>>();
    // The 2 is queued first but has to wait until this handler returns, while dispatch adds the 1
    // immediately. The vector needs no lock, since both run on the same strand.
    strand->post([strand, order, done] {
        strand->post([order, done] { order->push_back(2); done->set_value(); });
        strand->dispatch([order] { order->push_back(1); });
    });
    ASSERT_EQ(done->get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(*order, (std::vector<int>{1, 2}));
}

TEST(RPCEngine, ReleaseJoinsThePoolAndANewEngineWorks)
{
    // Makes sure that an engine with this strand exists before the release. The same name is then
    // asked of the new engine, which must provide a strand that works on the new pool.
    Engine::instance()->getStrand("x");
    Engine::release();
    auto strand = Engine::instance()->getStrand("x");
    std::promise<void> ran;
    boost::asio::post(*strand, [&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

} // namespace
