/*
 * Feeds orders, trades and cancellations straight into one price level's queue, with no book
 * around it. Each accepted event changes the queue's share totals and, when a level record is
 * passed, writes price, volume, change and count there in lots of 100 shares. The later cases
 * bring a queue to a given total with correctQueue, which trims from the front or appends filler
 * orders, and check that correctNumber foretells the resulting order count. Expected values are in
 * shares on the queue and in lots on the level record.
 */
#include <gtest/gtest.h>

#include <limits>

#include "market/singlequeue.h"
#include "orderbook_fixture.h"

namespace {

using namespace orderbooktest;
using KQ::SingleQueue;

typedef std::vector<int64_t> Volumes;

/** A bid queue at 10.00 holding orders 1, 2, ... with the given volumes. */
std::shared_ptr<SingleQueue> queueOf(const Volumes& volumes)
{
    // Numbers start at 1 and all orders carry time 1000. With no level passed, just the queue's
    // own fields change: after {300, 400, 500} its total is 1200, its change is 500 from the last
    // order and its last time is 1000.
    auto queue = std::make_shared<SingleQueue>(10.0, true);
    int64_t no = 0;
    for (int64_t volume : volumes)
        EXPECT_TRUE(queue->order(order(1000, ++no, 10.0, volume), KQ::EntrustDataPtr(), 100));
    return queue;
}

// Lots are whole hundreds rounded down, but at least 1: 250 shares give 2 and 1999 give 19, while
// 40 and even 0 shares still show as 1.
TEST(SingleQueueTest, OrderSetsLevelInLots)
{
    struct Case
    {
        int64_t shares;
        int lots;
    } const cases[] = {{40, 1}, {100, 1}, {250, 2}, {0, 1}, {1999, 19}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shares);
        SingleQueue queue(10.0, true);
        KQ::EntrustDataPtr level(new KQ::EntrustData);
        ASSERT_TRUE(queue.order(order(5, 1, 10.0, c.shares), level, 100));
        EXPECT_DOUBLE_EQ(level->m_dPrice, 10.0);
        EXPECT_EQ(level->m_nVolume, c.lots);
        EXPECT_EQ(level->m_nDelta, c.lots);
        EXPECT_EQ(level->m_nCount, 1);
        EXPECT_TRUE(queue.m_bActive);
        EXPECT_EQ(queue.m_nLastTime, 5);
    }
}

TEST(SingleQueueTest, RepeatedOrderNumberIsRefused)
{
    auto queue = queueOf({300});
    // The number alone decides: neither the later time nor the new volume of 900 replaces the 300
    // already queued under order 1.
    EXPECT_FALSE(queue->order(order(2000, 1, 10.0, 900), KQ::EntrustDataPtr(), 100));
    EXPECT_EQ(queue->m_nTotalVolume, 300);
    EXPECT_EQ(queue->m_nCount, 1);
}

TEST(SingleQueueTest, DealChangeConvertsBySignedRule)
{
    struct Case
    {
        int64_t traded;
        int delta;
    } const cases[] = {{50, -1}, {100, -1}, {250, -2}, {0, 1}};  // 0 keeps the order's change of 1 lot
    for (const Case& c : cases) {
        SCOPED_TRACE(c.traded);
        SingleQueue queue(10.0, true);
        KQ::EntrustDataPtr level(new KQ::EntrustData);
        ASSERT_TRUE(queue.order(order(5, 1, 10.0, 100), level, 100));
        ASSERT_TRUE(queue.order(order(5, 2, 10.0, 1000), level, 100));
        // The second order has just written its own 10 lots here. Setting 1 gives the trade a
        // known starting value, which is also what the row with 0 shares traded expects to find
        // afterwards.
        level->m_nDelta = 1;
        ASSERT_TRUE(queue.deal(deal(6, 2, 0, c.traded), level, 100));
        EXPECT_EQ(level->m_nDelta, c.delta);
    }
}

TEST(SingleQueueTest, CancellationAndWalkFailures)
{
    // Cancelling order 2 leaves the orders ahead of it.
    auto queue = queueOf({300, 400, 500});
    // A cancellation can take an order from the middle, unlike a trade, which first drops what
    // stands ahead of its order. 1200 less 400 leaves 800.
    EXPECT_TRUE(queue->deal(cancel(2000, 2, 0, 400), KQ::EntrustDataPtr(), 100));
    EXPECT_EQ(orderNumbers(*queue), (Volumes{1, 3}));
    EXPECT_EQ(queue->m_nTotalVolume, 800);
    // Cancelling an order that is not queued, or dealing on an empty queue.
    EXPECT_FALSE(queue->deal(cancel(2000, 7, 0, 100), KQ::EntrustDataPtr(), 100));
    SingleQueue empty(10.0, true);
    EXPECT_FALSE(empty.deal(deal(2000, 1, 0, 100), KQ::EntrustDataPtr(), 100));

    // A trade on order 2 of {1, 3}: order 1 leaves ahead of it, then order 3
    // shows order 2 is not here. The level is refreshed, the change is not.
    KQ::EntrustDataPtr level(new KQ::EntrustData);
    // A marker value: were the failed trade to write its change, the 4 would be lost.
    level->m_nDelta = 4;
    bool removedAhead = false;
    // A false result does not mean an untouched queue. The extra flag tells the caller that order
    // 1 was dropped on the way, so the level has to be shown anew.
    EXPECT_FALSE(queue->deal(deal(3000, 2, 0, 100), level, 100, &removedAhead));
    EXPECT_TRUE(removedAhead);
    EXPECT_EQ(orderNumbers(*queue), (Volumes{3}));
    EXPECT_EQ(level->m_nVolume, 5);
    EXPECT_EQ(level->m_nCount, 1);
    EXPECT_EQ(level->m_nDelta, 4);
    EXPECT_EQ(queue->m_nLastTime, 2000);  // from the cancellation, not from the failed trade
}

TEST(SingleQueueTest, TradeLargerThanOrderTakesOnlyItsRemaining)
{
    auto queue = queueOf({300, 500});
    KQ::EntrustDataPtr level(new KQ::EntrustData);
    // The trade of 900 meets an order of 300, so 300 is subtracted: 800 becomes 500. Taking the
    // full 900 would drive the total to -100.
    ASSERT_TRUE(queue->deal(deal(2000, 1, 0, 900), level, 100));
    EXPECT_EQ(orderNumbers(*queue), (Volumes{2}));
    EXPECT_EQ(queue->m_nTotalVolume, 500);
    EXPECT_EQ(queue->m_nCount, 1);
    EXPECT_EQ(level->m_nVolume, 5);
    // The last order filled empties the queue.
    ASSERT_TRUE(queue->deal(deal(2001, 2, 0, 500), level, 100));
    EXPECT_FALSE(queue->m_bActive);
    EXPECT_EQ(queue->m_nTotalVolume, 0);
}

TEST(SingleQueueTest, HostileVolumesAreRefused)
{
    // A negative number, the first value past a signed 32-bit integer, and the feed's invalid
    // marker. Order 1 is queued, so its trade is refused for the volume and not for a missing
    // order.
    for (const int64_t volume : {int64_t(-1), int64_t(1) << 31, quoter::INVALID_INT64}) {
        SCOPED_TRACE(volume);
        auto queue = queueOf({300});
        EXPECT_FALSE(queue->order(order(2000, 9, 10.0, volume), KQ::EntrustDataPtr(), 100));
        EXPECT_FALSE(queue->deal(deal(2000, 1, 0, volume), KQ::EntrustDataPtr(), 100));
        EXPECT_EQ(queue->m_nTotalVolume, 300);
        EXPECT_EQ(queue->m_nCount, 1);
    }
}

TEST(SingleQueueTest, CorrectQueueTakesFromTheFront)
{
    auto queue = queueOf({300, 400, 500});
    // The queue holds 1200, so 200 must go: order 1 shrinks from 300 to 100 and keeps its place.
    queue->correctQueue(1000);
    EXPECT_EQ(orderNumbers(*queue), (Volumes{1, 2, 3}));
    EXPECT_EQ(remainings(*queue), (Volumes{100, 400, 500}));
    EXPECT_EQ(queue->m_nTotalVolume, 1000);
    EXPECT_EQ(queue->m_nCount, 3);

    queue = queueOf({300, 400, 500});
    // Here 600 must go: order 1 leaves whole with its 300, and the other 300 come off order 2,
    // leaving 100 of its 400.
    queue->correctQueue(600);
    EXPECT_EQ(orderNumbers(*queue), (Volumes{2, 3}));
    EXPECT_EQ(remainings(*queue), (Volumes{100, 500}));
    EXPECT_EQ(queue->m_nCount, 2);
    // Change, time and activity stay.
    EXPECT_EQ(queue->m_nDelta, 500);
    EXPECT_EQ(queue->m_nLastTime, 1000);
    EXPECT_TRUE(queue->m_bActive);
}

TEST(SingleQueueTest, CorrectQueueAppendsFillers)
{
    SingleQueue empty(10.0, true);
    // Fillers hold at most 100000 shares each, so 450000 becomes four full ones and a rest of
    // 50000. They add to count and total but do not make the queue active.
    empty.correctQueue(450000);
    EXPECT_EQ(orderNumbers(empty), (Volumes{1, 2, 3, 4, 5}));
    EXPECT_EQ(remainings(empty), (Volumes{100000, 100000, 100000, 100000, 50000}));
    EXPECT_EQ(empty.m_nCount, 5);
    EXPECT_EQ(empty.m_nTotalVolume, 450000);
    EXPECT_FALSE(empty.m_bActive);

    auto queue = queueOf({300});
    // Existing orders stay in front. The missing 250000 shares become three fillers, numbered on
    // from the last order as 2, 3 and 4.
    queue->correctQueue(250300);
    EXPECT_EQ(orderNumbers(*queue), (Volumes{1, 2, 3, 4}));
    EXPECT_EQ(remainings(*queue), (Volumes{300, 100000, 100000, 50000}));
}

TEST(SingleQueueTest, CorrectNumberMatchesCorrectQueue)
{
    // The targets lie on both sides of the held total of 1200 and of the filler size. At 1201 one
    // share is missing, which takes one filler and makes 4 orders.
    const int64_t targets[] = {0, 100, 300, 500, 700, 1000, 1200, 1201, 100000, 100001, 450000, 1000000};
    for (const int64_t target : targets) {
        SCOPED_TRACE(target);
        auto queue = queueOf({300, 400, 500});
        const int predicted = queue->correctNumber(target);
        EXPECT_EQ(queue->m_nCount, 3) << "correctNumber changed the queue";
        queue->correctQueue(target);
        EXPECT_EQ(predicted, queue->m_nCount);
        EXPECT_EQ(predicted, static_cast<int>(orderNumbers(*queue).size()));
    }
}

// The gap is divided by 100000 and rounded up, with 1 as the least: 100001 gives 2, and an equal
// or smaller target still gives 1. The last row's gap does not fit in 64 signed bits, so the count
// has to stop at the largest int.
TEST(SingleQueueTest, StaticFillerCount)
{
    struct Case
    {
        int64_t from, to;
        int count;
    } const cases[] = {{0, 1, 1},           {0, 100000, 1}, {0, 100001, 2},   {0, 250000, 3},
                       {5, 5, 1},           {9, 5, 1},      {300, 450300, 5}, {0, 300000, 3},
                       {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(),
                        std::numeric_limits<int>::max()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(SingleQueue::correctNumber(c.from, c.to), c.count);
    }
}

TEST(SingleQueueTest, CopyIsIndependent)
{
    auto queue = queueOf({300, 400});
    SingleQueue copy(*queue);
    // Trimming the copy to 100 drops its first order and cuts its second from 400 to 100. If the
    // copy shared order records with its source, the source's 400 would change too.
    copy.correctQueue(100);
    EXPECT_EQ(remainings(copy), (Volumes{100}));
    EXPECT_EQ(remainings(*queue), (Volumes{300, 400}));
    EXPECT_EQ(queue->m_nTotalVolume, 700);
    EXPECT_EQ(copy.m_dPrice, 10.0);
    EXPECT_TRUE(copy.m_bBid);
}

} // namespace
