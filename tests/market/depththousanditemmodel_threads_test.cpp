/*
 * Runs a live feed, a feed of repeated loads, the model's timer and a reading host against one
 * model at the same time, then checks that nothing was torn or lost. The feeds draw order numbers
 * and times from shared atomic counters, so their ticks refer to each other's orders and can
 * arrive out of time order. The callback and the feeds only count, and the test thread does the
 * asserting. At the end the model must still deliver, hold a consistent book and be released.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <boost/weak_ptr.hpp>

#include <atomic>
#include <random>
#include <thread>

#include "orderbook_fixture.h"
#include "support/qvtest.h"

namespace {

using namespace orderbooktest;
typedef OrderBookFixture DepthThreadsTest;

/** Shared by the feed threads, the timer's callback and the test. */
struct Shared
{
    // Numbers start above the order 999 that the test loads first, so no feed reuses it. The
    // struct is held by shared pointers because a callback may outlive the test's own frame.
    std::atomic<int64_t> nextOrderNo{1000};
    std::atomic<int64_t> clock{1000};
    std::atomic<int> delivered{0};
    std::atomic<int> badRecords{0};
    std::atomic<int> feedsDone{0};
};

/** Live orders, trades and cancellations around 10.00, with a snapshot now and then. */
void feedLive(const ModelProbePtr& model, const std::shared_ptr<Shared>& shared, unsigned seed, int ticks)
{
    // The seed fixes what one thread draws, but not how the threads interleave, so two runs need
    // not build the same book.
    std::mt19937 rng(seed);
    for (int i = 0; i < ticks; ++i) {
        // The time is taken before the tick is fed, so another thread may get a later time and
        // still deliver first. The model has to cope with that.
        const int64_t time = shared->clock.fetch_add(1 + rng() % 3);
        const int what = rng() % 10;
        if (what < 5) {
            const bool buy = rng() % 2;
            // Bids lie from 9.90 to 9.99 and asks from 10.01 to 10.10, so live orders alone never
            // cross.
            const double price = buy ? 9.90 + 0.01 * (rng() % 10) : 10.01 + 0.01 * (rng() % 10);
            model->doEntrust(9, order(time, shared->nextOrderNo.fetch_add(1), price, 100 * (1 + rng() % 5),
                                      buy ? kBuy : kSell));
        } else if (what < 9) {
            // Picks one of the last 40 numbers given out by either feed. The order may be filled,
            // cancelled or not yet delivered, so trades on unknown orders are part of the run, as
            // are trades of 0 shares.
            const int32_t recent = static_cast<int32_t>(shared->nextOrderNo.load() - 1 - rng() % 40);
            const bool buy = rng() % 2;
            const auto tick = what == 8 ? cancel(time, buy ? recent : 0, buy ? 0 : recent, 100)
                                        : deal(time, buy ? recent : recent - 1, buy ? recent - 1 : recent,
                                               50 * (rng() % 6), 10.00);
            model->doTransaction(9, tick);
        } else {
            // The time runs up to 4 ahead of the clock, so snapshots land on both sides of the
            // newest tick.
            model->doQuoter(0, depth(time + rng() % 5, {{9.99, 5 + rng() % 20}, {9.98, 3}},
                                     {{10.01, 4 + rng() % 20}, {10.02, 7}}, 10.0, time * 10));
        }
    }
}

/** Loads of both kinds, each a replay of its own, between bursts of live ticks. */
void feedLoads(const ModelProbePtr& model, const std::shared_ptr<Shared>& shared, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        // Reserves 50 numbers in one step, so a load has a closed range of its own while the live
        // feed goes on numbering.
        const int64_t base = shared->nextOrderNo.fetch_add(50);
        const int64_t time = shared->clock.fetch_add(10);
        // Odd offsets buy and even ones sell, and prices run from 9.95 to 10.04. A sell at 9.95
        // thus stands against a buy at 10.04, which exercises the crossed book as well.
        for (int i = 0; i < 50; ++i)
            model->doEntrust(i ? 3 : 0, order(time, base + i, 9.95 + 0.01 * (i % 10), 200, i % 2 ? kBuy : kSell));
        // Each trade pairs the buy base + 2i + 1 with the sell base + 2i and takes 100 of their
        // 200 shares. The offsets 0 to 39 are half filled and 40 to 49 stay untouched.
        for (int i = 0; i < 20; ++i)
            model->doTransaction(i ? 3 : 0, deal(time + 1, static_cast<int32_t>(base + 2 * i + 1),
                                                 static_cast<int32_t>(base + 2 * i), 100, 10.0));
        feedLive(model, shared, 1000u + round, 200);
    }
}

TEST_F(DepthThreadsTest, FeedsTimerAndHostTogether)
{
    ModelProbePtr model = makeModel();
    auto shared = std::make_shared<Shared>();
    // The callback holds the shared counters but not the model. A model pointer kept here would be
    // owned by the model itself and would stop the release checked at the end.
    model->addCallback(1, [shared](int, int, std::vector<quoter::QuoterBasePtr> records) {
        auto record = records.empty() ? quoter::LevelThousandDataPtr()
                                      : boost::dynamic_pointer_cast<quoter::LevelThousandData>(records[0]);
        if (!record || record->m_vecBidPrices.size() != record->m_vecBidVolumes.size() ||
            record->m_vecAskPrices.size() != record->m_vecAskCounts.size())
            ++shared->badRecords;
        ++shared->delivered;
    });
    // Loading before the start makes the model live, so the first ticks of the feeds already reach
    // the book.
    load(*model, {order(999, 1, 10.00, 500)}, {deal(999, 1, 0, 100)});
    ASSERT_TRUE(model->start());

    std::thread live([model, shared] {
        feedLive(model, shared, 7, 20000);
        ++shared->feedsDone;
    });
    std::thread loads([model, shared] {
        feedLoads(model, shared, 40);
        ++shared->feedsDone;
    });

    // The host reads while the feeds and the timer run.
    QElapsedTimer elapsed;
    elapsed.start();
    int64_t key = 0;
    while (shared->feedsDone.load() < 2 && elapsed.elapsed() < 120000) {
        int flags = 0;
        double price = 0.0;
        int volume = 0;
        std::vector<KQ::EntrustDataPtr> bids;
        std::vector<KQ::EntrustDataPtr> asks;
        if (model->checkUpdate(flags, bids, asks, price, volume)) {
            for (const auto& level : bids) {
                auto queue = model->getQueue(true, level->m_dPrice);
                if (!queue) {
                    // Records the failure and goes on. Leaving the test here would destroy threads
                    // that are still joinable, which ends the whole process.
                    ADD_FAILURE() << "getQueue gave null";
                    continue;
                }
                int64_t total = 0;
                for (const int64_t remaining : remainings(*queue))
                    total += remaining;
                // The sum matches only if the queue was copied in one piece; a copy taken halfway
                // through a tick would differ.
                EXPECT_EQ(total, queue->m_nTotalVolume);
            }
        }
        model->getQueue(false, 10.01);
        // The key walks through 1 to 7 and 0, so items are created and read again and again during
        // the run.
        model->tryCreateItemData(++key % 8);
        model->getItemData(key % 8);
        model->sendThousandData([](int, int, std::vector<quoter::QuoterBasePtr>) {});
        qvtest::spin(1);
    }
    // Both joins come before the assertion, because a failed ASSERT returns at once and the
    // threads must be finished by then.
    live.join();
    loads.join();
    ASSERT_EQ(shared->feedsDone.load(), 2) << "the feeds did not finish in time";

    // No feed uses 9.50, so this order opens a level of its own and gives the timer something new
    // to deliver.
    model->doEntrust(9, order(shared->clock.load(), shared->nextOrderNo.fetch_add(1), 9.50, 100));
    const int before = shared->delivered.load();
    EXPECT_TRUE(qvtest::waitFor([&] { return shared->delivered.load() > before; }, 5000))
        << "the timer stopped delivering";
    EXPECT_EQ(shared->badRecords.load(), 0);
    std::string problem;
    EXPECT_TRUE(model->book().checkConsistency(&problem)) << problem;

    // The weak pointer watches the model without keeping it alive. It expires once the last owner
    // lets go, which may be shortly after the reset, hence the wait.
    boost::weak_ptr<ModelProbe> weak = model;
    model->saveAllData();
    model.reset();
    EXPECT_TRUE(qvtest::waitFor([&] { return weak.expired(); }, 5000));
}

} // namespace
