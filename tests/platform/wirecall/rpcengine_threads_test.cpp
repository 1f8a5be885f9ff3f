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
            if (i == n - 1)
                done.set_value();
        });
    }
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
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
    boost::asio::post(*s1, [&] { p1.set_value(); if (f2.wait_for(std::chrono::seconds(5)) == std::future_status::ready) ++finished; });
    boost::asio::post(*s2, [&] { p2.set_value(); if (f1.wait_for(std::chrono::seconds(5)) == std::future_status::ready) ++finished; });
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
    timer.async_wait(boost::asio::bind_executor(*strand, [&](const boost::system::error_code& ec) {
        fired.set_value(ec);
    }));
    auto f = fired.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(f.get());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
}

TEST(RPCEngine, ReleaseJoinsThePoolAndANewEngineWorks)
{
    Engine::instance()->getStrand("x");
    Engine::release();
    auto strand = Engine::instance()->getStrand("x");
    std::promise<void> ran;
    boost::asio::post(*strand, [&] { ran.set_value(); });
    EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

} // namespace
