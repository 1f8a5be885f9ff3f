/*
 * Tests the order book tick by tick through a probe that exposes its queues, parked trades and
 * last number and time. Most tests feed a few orders, trades or cancellations and compare the
 * flags, the queue and the level record with values worked out by hand. The later ones run seeded
 * random streams and compare two ways to the same answer: a level copy refreshed in place with a
 * new one, and the ordered change list with the plain walk. Level indexes are the price divided by
 * the tick, so 10.00 at 0.01 is 1000.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include <boost/make_shared.hpp>

#include "market/quotequeues.h"
#include "orderbook_fixture.h"
#include "support/logcapture.h"

namespace {

using namespace orderbooktest;
using markettest::inst;
// Lets an expected list be written as (Numbers{12, 15}); the outer parentheses keep the comma from
// splitting the macro's arguments.
typedef std::vector<int64_t> Numbers;

const mwservice::CInstrumentDetailPtr kStock = inst("SH", "600000");

/** A book on SH600000 with tick 0.01 and lot 100. */
class QuoteQueuesTest : public ::testing::Test
{
protected:
    void SetUp() override { book.setStockData(kStock, 0.01, 100); }

    // The flags start at 0 for each tick, so flagsOut holds that tick's flags alone and not a sum
    // over earlier ones. Passing true runs the change update after the tick, which can zero the
    // changes of other levels.
    bool add(const quoter::OrderDataPtr& tick, int* flagsOut = nullptr)
    {
        int flags = 0;
        const bool ok = book.order(kStock, tick, flags, true);
        if (flagsOut)
            *flagsOut = flags;
        return ok;
    }
    bool trade(const quoter::TransactionDataPtr& tick, int* flagsOut = nullptr)
    {
        int flags = 0;
        const bool ok = book.deal(kStock, tick, flags, true);
        if (flagsOut)
            *flagsOut = flags;
        return ok;
    }
    // The index has to exist: a missing key gives an empty pointer, which the callers dereference.
    KQ::EntrustDataPtr bidLevel(int index) { return book.getBids()[index]; }

    BookProbe book;
};

TEST_F(QuoteQueuesTest, TradeOnMiddleOrderRemovesTheOrdersAhead)
{
    ASSERT_TRUE(add(order(1000, 10, 10.00, 300)));
    ASSERT_TRUE(add(order(1001, 12, 10.00, 500)));
    ASSERT_TRUE(add(order(1002, 15, 10.00, 200)));
    int flags = 0;
    // Order 10 stands ahead of 12 and leaves with its 300 shares, and 12 gives up 200 of its 500.
    // Of 1000 shares 500 remain, which is 5 lots, and the change of -2 counts the traded 200 only.
    ASSERT_TRUE(trade(deal(1003, 12, 0, 200), &flags));
    EXPECT_EQ(flags, 4);

    const auto queue = book.getQueue(true, 10.00);
    ASSERT_TRUE(queue);
    EXPECT_EQ(orderNumbers(*queue), (Numbers{12, 15}));
    EXPECT_EQ(remainings(*queue), (Numbers{300, 200}));
    EXPECT_EQ(queue->m_mapQuotes.at(12)->m_nStatus, -1);
    EXPECT_EQ(queue->m_mapQuotes.at(12)->m_nTime, 1003);
    EXPECT_EQ(queue->m_nTotalVolume, 500);
    EXPECT_EQ(queue->m_nCount, 2);
    const auto level = bidLevel(1000);
    EXPECT_EQ(level->m_nVolume, 5);
    EXPECT_EQ(level->m_nDelta, -2);
    EXPECT_EQ(level->m_nCount, 2);

    // The same trade tick again is taken only once.
    const KQ::EntrustData before = *level;
    // The time differs, but the pair of order numbers is the same, and that is enough to make it a
    // repeat.
    EXPECT_FALSE(trade(deal(1004, 12, 0, 200), &flags));
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(remainings(*queue), (Numbers{300, 200}));
    EXPECT_EQ(level->m_nVolume, before.m_nVolume);
    // A refused repeat must not move the book's time on to 1004.
    EXPECT_EQ(book.m_nLastTime, 1003);
}

TEST_F(QuoteQueuesTest, OrderNumbersMustRise)
{
    EXPECT_TRUE(add(order(1, 5, 10.00, 100)));
    EXPECT_TRUE(add(order(2, 7, 10.01, 100, kSell)));
    int flags = 0;
    // Number 6 is higher than the last buy, 5, but lower than the sell order 7: the two sides
    // share one rising sequence.
    EXPECT_FALSE(add(order(3, 6, 10.00, 100), &flags));
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(orderNumbers(*book.getQueue(true, 10.00)), (Numbers{5}));
    EXPECT_EQ(book.m_nLastOrderNo, 7);
    EXPECT_EQ(book.m_nLastTime, 2);
}

TEST_F(QuoteQueuesTest, MarketOrdersWaitInAPseudoLevel)
{
    int flags = 0;
    // Kind 4 is filed under index -4, so the price of 0.0 does not matter. The first order creates
    // the queue and gives flag 2; the second only adds to it and gives 4.
    ASSERT_TRUE(add(order(1, 1, 0.0, 300, kBuy, 4), &flags));
    EXPECT_EQ(flags, 2);
    ASSERT_TRUE(add(order(2, 2, 0.0, 200, kBuy, 4), &flags));
    EXPECT_EQ(flags, 4);
    ASSERT_EQ(book.m_mapBidQueues.count(-4), 1u);
    EXPECT_EQ(book.m_mapBidQueues.at(-4)->m_nTotalVolume, 500);
    EXPECT_TRUE(book.getBids().empty()) << "a pseudo-level has no level record";
    // A trade on a market order reaches the pseudo-level.
    ASSERT_TRUE(trade(deal(3, 1, 0, 300)));
    EXPECT_EQ(book.m_mapBidQueues.at(-4)->m_nTotalVolume, 200);
    EXPECT_TRUE(book.checkConsistency());
}

TEST_F(QuoteQueuesTest, TradeBeforeItsSellOrderIsParked)
{
    ASSERT_TRUE(add(order(1, 10, 10.00, 500)));
    int flags = 0;
    // One trade is split between the sides: the bid drops from 500 to 300 at once, while the sell
    // part waits under number 20.
    ASSERT_TRUE(trade(deal(2, 10, 20, 200), &flags)) << "the bid side applies at once";
    EXPECT_EQ(remainings(*book.getQueue(true, 10.00)), (Numbers{300}));
    ASSERT_EQ(book.m_mapPendingSellDeals.count(20), 1u);
    EXPECT_TRUE(book.m_mapPendingBuyDeals.empty());

    ASSERT_TRUE(add(order(3, 20, 10.00, 300, kSell), &flags));
    const auto ask = book.getQueue(false, 10.00);
    ASSERT_TRUE(ask);
    // The parked 200 is taken from the new order of 300 within the same call, and the 100 left
    // make 1 lot.
    EXPECT_EQ(remainings(*ask), (Numbers{100}));
    EXPECT_EQ(book.getAsks()[1000]->m_nVolume, 1);
    EXPECT_TRUE(book.m_mapPendingSellDeals.empty());
    // The flag is 2 because the order created the ask level; the parked trade applied afterwards
    // does not turn it into 4.
    EXPECT_EQ(flags, 2);
}

TEST_F(QuoteQueuesTest, ParkedTradeThatFillsTheOrderRemovesTheLevel)
{
    // False only says that no side was applied. The trade is still kept for order 30, as the next
    // check shows.
    ASSERT_FALSE(trade(deal(2, 0, 30, 300)));
    ASSERT_EQ(book.m_mapPendingSellDeals.count(30), 1u);
    int flags = 0;
    ASSERT_TRUE(add(order(3, 30, 10.05, 300, kSell), &flags));
    // The level is created and removed inside one call, and the caller still gets flag 2 although
    // no level is left to see.
    EXPECT_EQ(flags, 2);
    EXPECT_FALSE(book.getQueue(false, 10.05));
    EXPECT_TRUE(book.getAsks().empty());
}

TEST_F(QuoteQueuesTest, TradesOnOrdersThatLeftAreDropped)
{
    ASSERT_TRUE(add(order(1, 10, 10.00, 100)));
    ASSERT_TRUE(trade(deal(2, 10, 0, 100)));
    // The trade fills the only order at this price, so the whole queue leaves the book instead of
    // staying behind empty.
    EXPECT_FALSE(book.getQueue(true, 10.00));
    EXPECT_FALSE(trade(deal(3, 10, 0, 100)));
    EXPECT_TRUE(book.m_mapPendingBuyDeals.empty()) << "order 10 came already: nothing to wait for";
}

TEST_F(QuoteQueuesTest, CancellationRemovesOnlyItsOrder)
{
    for (const int64_t no : {10, 12, 15})
        ASSERT_TRUE(add(order(no, no, 10.00, 100 * no)));
    int flags = 0;
    // The orders hold 1000, 1200 and 1500 shares. Unlike a trade, the cancellation leaves order 10
    // ahead of it alone, so 2500 shares or 25 lots remain and the change is -12.
    ASSERT_TRUE(trade(cancel(20, 12, 0, 1200), &flags));
    EXPECT_EQ(flags, 4);
    EXPECT_EQ(orderNumbers(*book.getQueue(true, 10.00)), (Numbers{10, 15}));
    EXPECT_EQ(bidLevel(1000)->m_nVolume, 25);
    EXPECT_EQ(bidLevel(1000)->m_nDelta, -12);
    EXPECT_EQ(bidLevel(1000)->m_nCount, 2);
}

TEST_F(QuoteQueuesTest, FailedWalkRefreshesTheLevel)
{
    // Order 2 was cancelled; a late trade on it finds order 1 ahead and order 3 behind.
    ASSERT_TRUE(add(order(1, 1, 10.00, 300)));
    ASSERT_TRUE(add(order(1, 2, 10.00, 200)));
    ASSERT_TRUE(add(order(2, 3, 10.00, 500)));
    ASSERT_TRUE(trade(cancel(2, 2, 0, 200)));
    // Takes the mark left by the ticks so far, so that the second call below can only be true
    // through the failed trade.
    ASSERT_TRUE(book.takeBidChanged());
    int flags = 0;
    EXPECT_FALSE(trade(deal(3, 2, 9, 100), &flags));
    // The trade is not applied, yet order 1 has left the queue. Flag 4 and the changed mark tell
    // readers to fetch the level again, which now holds order 3 alone.
    EXPECT_EQ(flags, 4);
    EXPECT_TRUE(book.takeBidChanged());
    EXPECT_EQ(orderNumbers(*book.getQueue(true, 10.00)), (Numbers{3}));
    EXPECT_EQ(bidLevel(1000)->m_nVolume, 5);
    EXPECT_EQ(bidLevel(1000)->m_nCount, 1);
    EXPECT_TRUE(book.checkConsistency());
}

TEST_F(QuoteQueuesTest, RefusedTicksLeaveFlagsAndBookAlone)
{
    struct Case
    {
        const char* name;
        quoter::OrderDataPtr tick;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"side 3", order(1, 1, 10.00, 100, 3)},
        {"kind 0", order(1, 1, 10.00, 100, kBuy, 0)},
        {"kind 3", order(1, 1, 10.00, 100, kSell, 3)},
        {"negative volume", order(1, 1, 10.00, -100)},
        {"volume beyond 32 bits", order(1, 1, 10.00, int64_t(1) << 32)},
        {"missing volume", order(1, 1, 10.00, quoter::INVALID_INT64)},
        {"NaN price", order(1, 1, std::nan(""), 100)},
        {"infinite price", order(1, 1, inf, 100)},
        {"missing price", order(1, 1, quoter::INVALID_DOUBLE, 100)},
        {"zero price", order(1, 1, 0.0, 100)},
        {"negative price", order(1, 1, -10.0, 100, kSell)},
        {"price beyond 32-bit index", order(1, 1, 1e9, 100)},
    };
    qvtest::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A start value of 64 shows that a refusal leaves the flags as they were; with 0 a reset
        // would go unnoticed.
        int flags = 64;
        EXPECT_FALSE(book.order(kStock, c.tick, flags, true));
        EXPECT_EQ(flags, 64);
    }
    // The middle value is 2147483648, one more than a signed 32-bit number can hold.
    for (const int64_t volume : {int64_t(-1), int64_t(1) << 31, quoter::INVALID_INT64}) {
        int flags = 64;
        EXPECT_FALSE(book.deal(kStock, deal(1, 1, 2, volume), flags, true));
        EXPECT_EQ(flags, 64);
    }
    EXPECT_TRUE(book.m_mapBidQueues.empty());
    EXPECT_TRUE(book.m_mapAskQueues.empty());
    EXPECT_TRUE(book.m_mapPendingBuyDeals.empty());
    EXPECT_EQ(book.m_nLastOrderNo, 0);
    EXPECT_EQ(book.m_nLastTime, 0);
    size_t warnings = 0;
    // The comparison adds 1 for a line that begins with the text. Twelve refused orders and three
    // refused trades must leave just three such lines.
    for (const auto& line : log.lines())
        warnings += line.message.find("order book: refused") == 0;
    EXPECT_EQ(warnings, 3u) << "one warning per kind: order volume, order price, trade volume";

    // The refused trade did not use up its key, nor the refused orders their numbers.
    ASSERT_TRUE(add(order(2, 1, 10.00, 300)));
    EXPECT_TRUE(trade(deal(3, 1, 2, 100)));
    EXPECT_EQ(remainings(*book.getQueue(true, 10.00)), (Numbers{200}));
}

TEST_F(QuoteQueuesTest, SumsBeyond32BitsStayExact)
{
    const int64_t most = std::numeric_limits<int32_t>::max();
    ASSERT_TRUE(add(order(1, 1, 10.00, most)));
    ASSERT_TRUE(add(order(2, 2, 10.00, most)));
    const auto queue = book.getQueue(true, 10.00);
    // Twice 2147483647 is 4294967294, which needs 64 bits. In lots of 100 it is 42949672, which
    // fits the level's int again.
    EXPECT_EQ(queue->m_nTotalVolume, 2 * most);
    EXPECT_EQ(bidLevel(1000)->m_nVolume, static_cast<int>(2 * most / 100));
    ASSERT_TRUE(trade(deal(3, 2, 0, most)));
    // The test's own pointer keeps the queue readable after the book has dropped it.
    EXPECT_EQ(orderNumbers(*queue), Numbers{}) << "order 1 left ahead, order 2 filled";
    EXPECT_FALSE(book.getQueue(true, 10.00));
}

TEST_F(QuoteQueuesTest, InstrumentMustMatch)
{
    BookProbe fresh;
    // Starting from 5 shows that this refusal replaces the flags: adding 16 to the bits already
    // set would give 21.
    int flags = 5;
    EXPECT_FALSE(fresh.order(kStock, order(1, 1, 10.00, 100), flags, true));
    EXPECT_EQ(flags, 16) << "no instrument set";
    flags = 5;
    EXPECT_FALSE(fresh.deal(kStock, deal(1, 1, 0, 100), flags, true));
    EXPECT_EQ(flags, 16);

    // The market and the code both have to match, and a null instrument is refused in the same
    // way.
    for (const auto& other : {inst("SZ", "600000"), inst("SH", "600001"), mwservice::CInstrumentDetailPtr()}) {
        flags = 5;
        EXPECT_FALSE(book.order(other, order(1, 1, 10.00, 100), flags, true));
        EXPECT_EQ(flags, 16);
        flags = 5;
        EXPECT_FALSE(book.deal(other, deal(1, 1, 0, 100), flags, true));
        EXPECT_EQ(flags, 16);
    }
    // An equal record of the same instrument is the same instrument.
    EXPECT_TRUE(add(order(1, 1, 10.00, 100)));
    flags = 0;
    // This is a separate record with the same market and code, so the match goes by content and
    // not by pointer.
    EXPECT_TRUE(book.order(inst("SH", "600000"), order(1, 2, 10.00, 100), flags, true));
}

TEST_F(QuoteQueuesTest, UnusablePriceTickFallsBack)
{
    for (const double tick : {0.0, -0.01, std::nan(""), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(tick);
        BookProbe other;
        // Neither value is usable: the tick falls back to 0.001, which puts 10.0 at index 10000,
        // and the lot size of 0 becomes 1, so 40 shares show as 40.
        other.setStockData(kStock, tick, 0);
        int flags = 0;
        ASSERT_TRUE(other.order(kStock, order(1, 1, 10.0, 40), flags, true));
        EXPECT_EQ(other.getBids().count(10000), 1u) << "tick 0.001";
        EXPECT_EQ(other.getBids()[10000]->m_nVolume, 40) << "lot size 1";
    }
}

TEST_F(QuoteQueuesTest, ClearsKeepTheInstrument)
{
    ASSERT_TRUE(add(order(5, 5, 10.00, 300)));
    ASSERT_TRUE(trade(deal(6, 5, 0, 100)));
    // Clears the mark set by the ticks above, so the marks checked below come from clearEntrusts.
    // It sets the ask mark too, although there were no asks.
    book.takeBidChanged();
    book.clearEntrusts();
    EXPECT_TRUE(book.getBids().empty());
    EXPECT_EQ(book.m_nLastOrderNo, 0);
    EXPECT_EQ(book.m_nLastTime, 0);
    EXPECT_TRUE(book.takeBidChanged());
    EXPECT_TRUE(book.takeAskChanged());
    ASSERT_TRUE(add(order(7, 5, 10.00, 300))) << "order numbers start again";
    EXPECT_FALSE(trade(deal(8, 5, 0, 100))) << "the trade key is still known";
    // The keys of trades already taken belong to the transactions, so only this call lets the
    // trade of order 5 in again.
    book.clearTransactions();
    EXPECT_TRUE(trade(deal(8, 5, 0, 100)));
    book.clear();
    EXPECT_TRUE(add(order(9, 1, 10.00, 100))) << "instrument, tick and lot survive";
    EXPECT_EQ(bidLevel(1000)->m_nVolume, 1);
}

// --- Change update ------------------------------------------------------------------

TEST_F(QuoteQueuesTest, ChangeStaysForThreeSecondsOfTickTime)
{
    ASSERT_TRUE(add(order(1000, 1, 10.00, 300)));
    ASSERT_TRUE(add(order(2000, 2, 10.01, 500, kSell)));
    ASSERT_TRUE(add(order(4000, 3, 10.02, 100, kSell)));
    // The level last changed at 1000 and the newest tick is at 4000. The limit itself still counts
    // as recent, and one unit more ends it.
    EXPECT_EQ(bidLevel(1000)->m_nDelta, 3) << "3000 later: kept";
    ASSERT_TRUE(add(order(4001, 4, 10.03, 100, kSell)));
    EXPECT_EQ(bidLevel(1000)->m_nDelta, 0) << "3001 later: zeroed";
    EXPECT_EQ(book.getAsks()[1001]->m_nDelta, 5);
    // A trade at 5000 keeps the 10.01 level changed until 8000.
    ASSERT_TRUE(trade(deal(5000, 0, 2, 200)));
    ASSERT_TRUE(add(order(8000, 5, 9.00, 100)));
    EXPECT_EQ(book.getAsks()[1001]->m_nDelta, -2);
    ASSERT_TRUE(add(order(8001, 6, 9.00, 100)));
    EXPECT_EQ(book.getAsks()[1001]->m_nDelta, 0);
    EXPECT_EQ(book.getAsks()[1003]->m_nDelta, 0) << "changed at 4001";
    // Two orders of 100 arrived here, at 8000 and 8001. The change shows the latest one, 1 lot,
    // and not the 2 of both together.
    EXPECT_EQ(bidLevel(900)->m_nDelta, 1);
}

TEST_F(QuoteQueuesTest, ChangeUpdateWithoutRunningKeepsTheChange)
{
    int flags = 0;
    // With false as the last argument the tick is applied without the change update, so the change
    // made at 1000 is still there at 9000. The explicit updateDelta call then zeroes it, as 8000
    // is past the limit.
    ASSERT_TRUE(book.order(kStock, order(1000, 1, 10.00, 300), flags, false));
    ASSERT_TRUE(book.order(kStock, order(9000, 2, 10.01, 300), flags, false));
    EXPECT_EQ(bidLevel(1000)->m_nDelta, 3);
    book.updateDelta();
    EXPECT_EQ(bidLevel(1000)->m_nDelta, 0);
}

/**
 * A reader's copy refreshed in place is the fresh copy, whatever it held
 * before: the book's own levels as they were, records of its own (the
 * model's snapshot levels), keys the book no longer has, or nothing.
 */
TEST_F(QuoteQueuesTest, LevelsRefreshedInPlaceEqualAFreshCopy)
{
    std::mt19937 rng(9);
    // Both copies live through the whole run, so each refresh starts from what earlier steps and
    // the disturbances below have left in them.
    KQ::CQuoteQueues::EntrustMap kept[2];
    int32_t nextNo = 1;
    for (int step = 0; step < 3000; ++step) {
        const bool buy = rng() % 2;
        if (rng() % 3) {
            add(order(step, nextNo++, buy ? 9.90 + 0.01 * (rng() % 12) : 10.01 + 0.01 * (rng() % 12),
                      100 * (1 + rng() % 4), buy ? kBuy : kSell));
        } else {
            // The number can equal nextNo, which no order has yet, or belong to an order that has
            // left or rests on the other side.
            const int32_t no = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(nextNo));
            trade(cancel(step, buy ? no : 0, buy ? 0 : no, 100));
        }
        for (const bool bid : {true, false}) {
            KQ::CQuoteQueues::EntrustMap& out = kept[bid ? 1 : 0];
            // Five rolls in eight leave the copy alone. The others empty it, put a foreign record
            // at a key from 0 to 1199, or replace its first record.
            const unsigned mess = rng() % 8;
            if (mess == 0)
                out.clear();
            else if (mess == 1)
                out[static_cast<int>(rng() % 1200)] = boost::make_shared<KQ::EntrustData>();
            else if (mess == 2 && !out.empty())
                out.begin()->second = boost::make_shared<KQ::EntrustData>();
            book.copyLevels(bid, out);
            // The records are compared as pointers, so a copy with equal numbers is not enough: it
            // has to hold the book's own records.
            ASSERT_EQ(out, bid ? book.getBids() : book.getAsks()) << "step " << step;
        }
    }
}

/**
 * Random streams over a few prices, with times that jump, repeat and go
 * back, trades of 0 shares (which move a queue's time but not its change)
 * and cancellations: after every tick the book with the ordered change list
 * shows exactly what the book with the plain walk shows.
 */
TEST(QuoteQueuesDeltaTest, ChangeListMatchesTheWalk)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        BookProbe fast;
        BookProbe walk;
        fast.setStockData(kStock, 0.01, 100);
        walk.setStockData(kStock, 0.01, 100);
        // Only this book uses the plain walk. Both get the same ticks and settings, so a
        // difference can only come from how changes are expired.
        walk.setDeltaWalk(true);
        int64_t time = 1000;
        int32_t nextNo = 1;
        for (int step = 0; step < 600; ++step) {
            const int jump = rng() % 10;
            // The jump of 3000 equals the limit, where a change is still kept, and the small steps
            // around it carry changes just past it. Going back by 500 gives ticks older than ones
            // already taken.
            time += jump < 6 ? static_cast<int64_t>(rng() % 400) : jump < 8 ? 0 : jump < 9 ? 3000 : -500;
            if (time < 0)
                time = 0;
            const int what = rng() % 10;
            int flagsFast = 0;
            int flagsWalk = 0;
            bool okFast = false;
            bool okWalk = false;
            if (what < 5) {
                // Buys and sells share the eight prices from 10.00 to 10.07, so the same index can
                // exist on both sides at once.
                const auto tick = order(time, nextNo++, 10.00 + 0.01 * (rng() % 8), 100 * (1 + rng() % 9),
                                        rng() % 2 ? kBuy : kSell);
                okFast = fast.order(kStock, tick, flagsFast, true);
                okWalk = walk.order(kStock, tick, flagsWalk, true);
            } else {
                // Numbers run up to nextNo + 2, so some trades name orders still to come and are
                // parked until those arrive.
                const int32_t no = 1 + static_cast<int32_t>(rng() % (nextNo + 2));
                const bool buy = rng() % 2;
                // Rolls 5 to 7 are trades of 0 to 550 shares, 8 is a cancellation and 9 a trade of
                // 0 shares.
                const int64_t volume = what == 9 ? 0 : 50 * (rng() % 12);
                const auto tick = what == 8 ? cancel(time, buy ? no : 0, buy ? 0 : no, volume)
                                            : deal(time, buy ? no : 0, buy ? 0 : no, volume);
                okFast = fast.deal(kStock, tick, flagsFast, true);
                okWalk = walk.deal(kStock, tick, flagsWalk, true);
            }
            ASSERT_EQ(okFast, okWalk);
            ASSERT_EQ(flagsFast, flagsWalk);
            for (const bool bid : {true, false}) {
                const auto a = bid ? fast.getBids() : fast.getAsks();
                const auto b = bid ? walk.getBids() : walk.getAsks();
                ASSERT_EQ(a.size(), b.size());
                for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
                    ASSERT_EQ(ia->first, ib->first);
                    // The change is the value the two methods could disagree on, so its message
                    // names the step and the index.
                    ASSERT_EQ(ia->second->m_nDelta, ib->second->m_nDelta) << "step " << step << " index " << ia->first;
                    ASSERT_EQ(ia->second->m_nVolume, ib->second->m_nVolume);
                    ASSERT_EQ(ia->second->m_nCount, ib->second->m_nCount);
                }
            }
            std::string problem;
            // Equal levels do not prove that the change list itself is in order, so the book that
            // uses it also checks its own structures after each tick.
            ASSERT_TRUE(fast.checkConsistency(&problem)) << problem;
        }
    }
}

} // namespace
