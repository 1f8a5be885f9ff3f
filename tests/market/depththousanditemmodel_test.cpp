/*
 * Feeds hand-made orders, trades and snapshots to a depth model and checks the book it builds, the
 * levels it shows and the flags it raises. Orders and trades build the book; a snapshot corrects
 * only what is shown and leaves the book alone. An update hands over the pending flags with the
 * levels, last price and last volume, and uses the flags up, so a test drains them before the step
 * it wants to measure. Live ticks count only after the first trade load, which is why many tests
 * start from liveModel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orderbook_fixture.h"
#include "support/logcapture.h"

namespace {

using namespace orderbooktest;
typedef std::vector<int64_t> Numbers;
typedef OrderBookFixture DepthModelTest;

/** Prices of levels, in the order given. */
std::vector<double> prices(const std::vector<KQ::EntrustDataPtr>& levels)
{
    // Rounding to cents lets tests compare with literals such as 9.99 exactly, whatever tiny error
    // the stored double carries. It would fold finer prices together, 10.001 and 10.002 both to
    // 10.00, so it suits instruments with a 0.01 tick.
    std::vector<double> out;
    for (const auto& level : levels)
        out.push_back(std::round(level->m_dPrice * 100) / 100);
    return out;
}

/** (volume, count) of levels, in the order given. */
std::vector<std::pair<int, int>> volumesAndCounts(const std::vector<KQ::EntrustDataPtr>& levels)
{
    // Volumes of levels are in lots, whereas the orders and trades fed in are in shares: 600
    // shares at a lot of 100 appear here as 6.
    std::vector<std::pair<int, int>> out;
    for (const auto& level : levels)
        out.emplace_back(level->m_nVolume, level->m_nCount);
    return out;
}

/** A model with both loads in and an empty book, flags consumed. */
ModelProbePtr liveModel(bool depthPaced = false, const QString& key = QStringLiteral("SH600000"))
{
    // The empty loads switch the model to live ticks, and the update after them takes away the
    // flags they raised. Without that update the first check of a test would also see flag 1.
    ModelProbePtr model = OrderBookFixture::makeModel(depthPaced, key);
    OrderBookFixture::load(*model, {}, {});
    OrderBookFixture::update(*model);
    return model;
}

// --- Instrument --------------------------------------------------------------------

TEST_F(DepthModelTest, InstrumentSetsTickAndLot)
{
    // The book is keyed by price divided by tick: 10.00 / 0.01 gives 1000, 100.005 / 0.001 gives
    // 100005. A part lot still shows as volume, so a level with 40 shares does not look empty.
    ModelProbePtr model = liveModel();
    EXPECT_EQ(model->getStockKey(), "SH600000");
    model->doEntrust(9, order(1, 1, 10.00, 40));
    ASSERT_EQ(model->book().getBids().count(1000), 1u) << "tick 0.01";
    EXPECT_EQ(model->book().getBids()[1000]->m_nVolume, 1) << "40 shares: 1 lot of 100";

    ModelProbePtr repo = liveModel(false, QStringLiteral("SZ131810"));
    repo->doEntrust(9, order(1, 1, 100.005, 250));
    ASSERT_EQ(repo->book().getBids().count(100005), 1u) << "tick 0.001";
    EXPECT_EQ(repo->book().getBids()[100005]->m_nVolume, 25) << "lot 10";

    ModelProbePtr noTick = liveModel(false, QStringLiteral("SH600009"));
    noTick->doEntrust(9, order(1, 1, 10.0, 100));
    EXPECT_EQ(noTick->book().getBids().count(10000), 1u) << "a tick of 0 falls back to 0.001";
}

TEST_F(DepthModelTest, UnknownInstrumentIgnoresTheFeed)
{
    // An instrument that is not found leaves the stock key empty. Flag 1 from choosing the stock
    // is drained first, so the second update proves that the loads and the snapshot raised
    // nothing.
    ModelProbePtr model = makeModel(false, QStringLiteral("SH999999"));
    EXPECT_EQ(model->getStockKey(), "");
    Update u = update(*model);
    EXPECT_TRUE(u.changed) << "setStock raises flag 1";
    EXPECT_EQ(u.flags, 1);
    load(*model, {order(1, 1, 10.00, 100)}, {deal(2, 1, 0, 100)});
    model->doQuoter(0, depth(3, {{10.00, 1}}, {{10.01, 1}}));
    EXPECT_FALSE(update(*model).changed);
    EXPECT_TRUE(model->book().getBids().empty());
}

// --- Loads and replays -----------------------------------------------------------------

TEST_F(DepthModelTest, OrderLoadsWaitForTheFirstTradeLoad)
{
    ModelProbePtr model = makeModel();
    update(*model);
    // Orders 1 and 3 share the bid 10.00 with 500 and 200 shares, and order 2 asks 300 at 10.01.
    // The trade below takes 100 from orders 1 and 2, which leaves 400 + 200 = 600 shares, or 6
    // lots in 2 orders, against 2 lots in 1 order.
    model->doEntrust(0, order(1000, 1, 10.00, 500));
    model->doEntrust(3, order(1001, 2, 10.01, 300, kSell));
    model->doEntrust(7, order(1002, 3, 10.00, 200));
    EXPECT_TRUE(model->book().getBids().empty()) << "stored only";
    // Stored orders raise no flag either, so a reader is not told of a book that is still
    // incomplete.
    EXPECT_FALSE(update(*model).changed);

    model->doTransaction(0, deal(1003, 1, 2, 100, 10.00));
    Update u = update(*model);
    ASSERT_TRUE(u.changed);
    EXPECT_EQ(u.flags & 1, 1);
    EXPECT_EQ(prices(u.bids), (std::vector<double>{10.00}));
    EXPECT_EQ(volumesAndCounts(u.bids), (std::vector<std::pair<int, int>>{{6, 2}}));
    EXPECT_EQ(volumesAndCounts(u.asks), (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_DOUBLE_EQ(u.price, 10.00);
    EXPECT_EQ(u.volume, 1);

    // From now on live ticks reach the book.
    model->doEntrust(9, order(1004, 4, 9.99, 100));
    u = update(*model);
    EXPECT_EQ(u.flags, 2);
    // Levels come in ascending price on both sides, so the best bid is the last element and the
    // best ask the first.
    EXPECT_EQ(prices(u.bids), (std::vector<double>{9.99, 10.00}));
}

TEST_F(DepthModelTest, ReplayLeavesOutWhatFinishedDuringTheLoads)
{
    ModelProbePtr model = makeModel();
    // The trade load comes first and names orders filled or cancelled in it.
    const std::vector<quoter::TransactionDataPtr> deals = {
        deal(100, 1, 50, 200, 10.02),  // order 50 filled: 200 of 200
        deal(101, 1, 0, 300, 10.00),   // order 1 filled: 500 of 500
        cancel(102, 42, 0, 300),       // order 42 withdrawn
        deal(103, 60, 70, 100, 9.99),  // order 70 filled, order 60 partly
        deal(104, 1, 0, 100, 10.30),   // names only order 1: never replayed
    };
    // A first argument of 0 begins a load and 3 continues it. Sending 0 for a later trade would
    // forget the ones before it.
    for (size_t i = 0; i < deals.size(); ++i)
        model->doTransaction(i ? 3 : 0, deals[i]);
    // The orders arrive after the trades that name them, so the replay has to know what the whole
    // trade load did before it queues anything. Order 1 is used up by 200 + 300 = 500 shares,
    // order 42 by its cancellation, and order 60 keeps 400 - 100 = 300. Order 90 is named by no
    // trade and stays whole.
    model->doEntrust(0, order(10, 1, 10.00, 500));
    model->doEntrust(3, order(11, 42, 10.01, 300));
    model->doEntrust(3, order(12, 50, 10.02, 200, kSell));
    model->doEntrust(3, order(13, 60, 9.99, 400));
    model->doEntrust(3, order(14, 70, 9.99, 100, kSell));
    model->doEntrust(3, order(15, 90, 9.98, 100));

    Update u = update(*model);
    ASSERT_TRUE(u.changed);
    EXPECT_EQ(prices(u.bids), (std::vector<double>{9.98, 9.99})) << "orders 1 and 42 are not queued";
    EXPECT_EQ(volumesAndCounts(u.bids), (std::vector<std::pair<int, int>>{{1, 1}, {3, 1}}));
    EXPECT_TRUE(u.asks.empty()) << "orders 50 and 70 are not queued";
    EXPECT_DOUBLE_EQ(u.price, 9.99) << "the last trade replayed; the one naming only order 1 was skipped";
    EXPECT_EQ(u.volume, 1);
    EXPECT_EQ(remainings(*model->getQueue(true, 9.99)), (Numbers{300}));
    EXPECT_TRUE(model->book().checkConsistency());
}

TEST_F(DepthModelTest, NewLoadReplaysEverythingAgain)
{
    ModelProbePtr model = makeModel();
    // The first trade takes 100 from order 1, leaving 400. After the second trade load only order
    // 2 is reduced, 300 - 100 = 200, and order 1 is back at 500, because the replay starts from
    // the stored orders and not from the current book.
    load(*model, {order(1, 1, 10.00, 500), order(2, 2, 9.99, 300)}, {deal(3, 1, 0, 100)});
    EXPECT_EQ(remainings(*model->book().getQueue(true, 10.00)), (Numbers{400}));
    EXPECT_EQ(remainings(*model->book().getQueue(true, 9.99)), (Numbers{300}));
    // A new trade load forgets the earlier trades and rebuilds from the stored orders.
    model->doTransaction(0, deal(4, 2, 0, 100));
    EXPECT_EQ(remainings(*model->book().getQueue(true, 10.00)), (Numbers{500}));
    EXPECT_EQ(remainings(*model->book().getQueue(true, 9.99)), (Numbers{200}));
    EXPECT_EQ(update(*model).flags & 1, 1);
    // An order load without orders, then a trade load: the book ends empty.
    model->doEntrust(0, quoter::QuoterBasePtr());
    model->doTransaction(0, deal(5, 1, 0, 100));
    EXPECT_TRUE(model->book().getBids().empty());
    EXPECT_EQ(update(*model).flags & 1, 1);
}

TEST_F(DepthModelTest, LastVolumeInWholeLotsHalfUp)
{
    // Half a lot rounds up: 149 / 100 = 1.49 gives 1, 150 / 100 = 1.5 gives 2, and 5 / 10 = 0.5
    // gives 1. Level volumes follow another rule, since 40 shares at a lot of 100 already count as
    // 1 there.
    struct Case
    {
        const char* key;
        int64_t shares;
        int lots;
    } const cases[] = {{"SH600000", 250, 3}, {"SH600000", 50, 1},  {"SH600000", 149, 1},
                       {"SH600000", 150, 2}, {"SZ131810", 250, 25}, {"SZ131810", 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shares);
        ModelProbePtr model = liveModel(false, QString::fromLatin1(c.key));
        // The order of 1000 shares is larger than the traded amounts in the table, so each trade
        // is a partial fill of an order that exists.
        model->doEntrust(9, order(1, 1, 10.00, 1000));
        model->doTransaction(9, deal(2, 1, 0, c.shares, 10.00));
        Update u = update(*model);
        EXPECT_EQ(u.volume, c.lots);
        EXPECT_DOUBLE_EQ(u.price, 10.00);
    }
    // A cancellation is no trade.
    ModelProbePtr model = liveModel();
    model->doEntrust(9, order(1, 1, 10.00, 1000));
    model->doTransaction(9, cancel(2, 1, 0, 1000));
    // With no trade so far, the price stays at the invalid marker. A cancellation must not put a
    // price of its own there.
    EXPECT_EQ(update(*model).price, quoter::INVALID_DOUBLE);
}

// --- Update flags ------------------------------------------------------------------------

TEST_F(DepthModelTest, LiveTickFlags)
{
    // The steps share one model and build on each other, so their order matters. Flag 2 means that
    // a level came or went, flag 4 that the contents of a level changed, and 6 is both.
    ModelProbePtr model = liveModel();
    struct Step
    {
        const char* name;
        std::function<void()> feed;
        int flags;
    };
    // Order 3 asks 500 and loses 100, then 400, so the second trade empties its level (2) while
    // order 2 keeps 100 shares at the bid (4). A snapshot counts only if it is newer than both the
    // last snapshot and the book: 19 fails against snapshot 20, and 25 passes that test but fails
    // against the order at 30.
    const Step steps[] = {
        {"new level", [&] { model->doEntrust(9, order(10, 1, 10.00, 500)); }, 2},
        {"same level", [&] { model->doEntrust(9, order(11, 2, 10.00, 500)); }, 4},
        {"ask level", [&] { model->doEntrust(9, order(12, 3, 10.01, 500, kSell)); }, 2},
        {"partial trade", [&] { model->doTransaction(9, deal(13, 1, 3, 100)); }, 4},
        {"level emptied", [&] { model->doTransaction(9, deal(14, 2, 3, 400)); }, 6},
        {"snapshot newer than the book", [&] { model->doQuoter(0, depth(20, {{10.00, 1}}, {})); }, 4},
        {"snapshot older than the last one", [&] { model->doQuoter(0, depth(19, {{10.00, 7}}, {})); }, 0},
        {"order after the snapshot", [&] { model->doEntrust(9, order(30, 4, 9.99, 100)); }, 2},
        {"snapshot older than the book", [&] { model->doQuoter(0, depth(25, {{10.00, 7}}, {})); }, 0},
        {"refused order", [&] { model->doEntrust(9, order(21, 9, std::nan(""), 500)); }, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.feed();
        // Updating after each step keeps the flags of one step out of the next. A step with flags
        // 0 must also report no change at all.
        Update u = update(*model);
        EXPECT_EQ(u.changed, step.flags != 0);
        EXPECT_EQ(u.flags, step.flags);
    }
}

TEST_F(DepthModelTest, DepthPacedFlags)
{
    ModelProbePtr model = liveModel(true);
    // In this mode snapshots set the pace and ticks only fill the book. The snapshot at 5 meets a
    // book without ticks and raises flag 1, the one a full rebuild raises.
    model->doQuoter(0, depth(5, {{10.00, 5}}, {{10.01, 1}}));
    EXPECT_EQ(update(*model).flags & 1, 1) << "the book has seen no tick";
    model->doEntrust(9, order(10, 1, 10.00, 500));
    model->doEntrust(9, order(11, 2, 10.01, 100, kSell));
    EXPECT_FALSE(update(*model).changed) << "live ticks raise nothing";
    // Time 8 is older than the book's latest tick at 11, which would be ignored in the normal
    // mode. Here it has to be newer only than the snapshot at 5, so the repeat at 8 raises
    // nothing.
    model->doQuoter(0, depth(8, {{10.00, 5}}, {{10.01, 1}}));
    Update u = update(*model);
    EXPECT_EQ(u.flags, 2) << "every accepted snapshot, even one older than the book";
    model->doQuoter(0, depth(8, {{10.00, 5}}, {{10.01, 1}}));
    EXPECT_FALSE(update(*model).changed) << "a snapshot that is not newer";
    // Bid and ask both at 10.01 are not continuous trading, so the snapshot raises nothing
    // although its time 9 is newer.
    model->doQuoter(0, depth(9, {{10.01, 5}}, {{10.01, 1}}));
    EXPECT_FALSE(update(*model).changed) << "an auction snapshot";

    // Before both loads are in, snapshots raise nothing.
    ModelProbePtr early = makeModel(true);
    update(*early);
    early->doQuoter(0, depth(5, {{10.00, 5}}, {{10.01, 1}}));
    EXPECT_FALSE(update(*early).changed);
}

TEST_F(DepthModelTest, ContinuityOfSnapshots)
{
    ModelProbePtr model = makeModel();
    struct Case
    {
        // A snapshot is continuous when its bid is below its ask. Equal prices, two zeros and a
        // bid higher by a mere 0.000001 are not, while an invalid ask next to a real bid still is.
        double bid, ask;
        bool continuous;
    } const cases[] = {{10.01, 10.01, false}, {10.00, 10.01, true}, {0.0, 0.0, false}, {10.000001, 10.0, false},
                       {10.00, quoter::INVALID_DOUBLE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bid);
        auto snapshot = depth(1, {{c.bid, 5}}, {{c.ask, 5}});
        EXPECT_EQ(model->isContinousStatus(snapshot), c.continuous);
    }
    EXPECT_FALSE(model->isContinousStatus(quoter::QuoterDepthDataPtr()));
}

// --- Snapshots and shown levels ------------------------------------------------------------

TEST_F(DepthModelTest, SnapshotCompletesAQueueWithFillers)
{
    ModelProbePtr model = liveModel();
    // Four orders of 500 make 2000 shares, or 20 lots, and the snapshot claims 30. The missing
    // 1000 shares are shown as one extra order at the end of the queue.
    for (int no = 1; no <= 4; ++no)
        model->doEntrust(9, order(10 + no, no, 10.00, 500));
    model->doQuoter(0, depth(100, {{10.00, 30}}, {{10.01, 2}}));

    const auto queue = model->getQueue(true, 10.00);
    // The filler takes the number 5, one above the last real order. It exists only in the copy
    // handed out, so the book still counts 4 orders and 2000 shares.
    EXPECT_EQ(orderNumbers(*queue), (Numbers{1, 2, 3, 4, 5}));
    EXPECT_EQ(remainings(*queue), (Numbers{500, 500, 500, 500, 1000}));
    Update u = update(*model);
    ASSERT_EQ(u.bids.size(), 1u);
    EXPECT_EQ(u.bids[0]->m_nVolume, 30);
    EXPECT_EQ(u.bids[0]->m_nCount, 5);
    EXPECT_EQ(u.bids[0]->m_nDelta, 0);
    const auto own = model->book().getQueue(true, 10.00);
    EXPECT_EQ(own->m_nCount, 4) << "the book keeps its own orders";
    EXPECT_EQ(own->m_nTotalVolume, 2000);

    // A newer tick at the level makes the book the newer picture again.
    model->doEntrust(9, order(200, 6, 10.00, 100));
    // Tick 200 is newer than snapshot 100, so the filler 5 is gone and the real order 6 stands
    // behind the four others.
    EXPECT_EQ(orderNumbers(*model->getQueue(true, 10.00)), (Numbers{1, 2, 3, 4, 6}));
}

TEST_F(DepthModelTest, ReconciliationAddsRemovesAndKeepsLevels)
{
    ModelProbePtr model = liveModel();
    int64_t no = 0;
    // The bids get order numbers 1 to 6 and the asks 7 to 12. Their prices overlap on purpose of
    // the case, since 10.04 is bid while 9.99 is asked, and the model queues them without matching
    // them itself.
    for (const auto& level : std::vector<DepthLevel>{{9.90, 100}, {9.95, 100}, {9.97, 200}, {9.98, 100},
                                                    {10.00, 300}, {10.04, 100}})
        model->doEntrust(9, order(10, ++no, level.first, level.second));
    for (const auto& level : std::vector<DepthLevel>{{9.99, 100}, {10.01, 100}, {10.03, 100}, {10.05, 500},
                                                    {10.09, 100}, {10.20, 100}})
        model->doEntrust(9, order(10, ++no, level.first, level.second, kSell));
    update(*model);

    // The snapshot rules from the best price to its deepest level, here 9.96 for bids and 10.06
    // for asks. Inside that range its levels replace the book's, and book levels beyond it, such
    // as 9.90 or 10.20, stay because the snapshot says nothing about them.
    model->doQuoter(0, depth(100, {{10.00, 3}, {9.99, 4}, {9.97, 7}, {9.96, 2}},
                             {{10.01, 1}, {10.02, 6}, {10.05, 5}, {10.06, 3}}));
    std::vector<KQ::EntrustDataPtr> bids;
    std::vector<KQ::EntrustDataPtr> asks;
    model->getBids(bids);
    model->getAsks(asks);
    EXPECT_EQ(prices(bids), (std::vector<double>{9.90, 9.95, 9.96, 9.97, 9.99, 10.00}))
        << "9.98 lies inside the snapshot and is missing from it; 10.04 lies above it";
    // At 9.97 the book has one order of 2 lots and the snapshot 7, so a filler of 5 lots makes the
    // count 2. Levels known only from the snapshot, 9.96 and 9.99, count as 1 order.
    EXPECT_EQ(volumesAndCounts(bids),
              (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {2, 1}, {7, 2}, {4, 1}, {3, 1}}));
    EXPECT_EQ(prices(asks), (std::vector<double>{10.01, 10.02, 10.05, 10.06, 10.09, 10.20}))
        << "9.99 lies below the snapshot, 10.03 inside it and missing";
    EXPECT_EQ(volumesAndCounts(asks),
              (std::vector<std::pair<int, int>>{{1, 1}, {6, 1}, {5, 1}, {3, 1}, {1, 1}, {1, 1}}));
    EXPECT_EQ(update(*model).flags & 2, 2);

    // A snapshot without asks takes every shown ask away.
    model->doQuoter(0, depth(101, {{10.00, 3}}, {}));
    model->getAsks(asks);
    EXPECT_TRUE(asks.empty());
}

TEST_F(DepthModelTest, CrossedBookIsTrimmedToTheSnapshot)
{
    ModelProbePtr model = liveModel();
    // Two snapshots are needed because the volume is the difference of their running totals, 1500
    // - 1000 = 500. It is given as it is, not divided by the lot.
    model->doQuoter(0, depth(100, {{10.00, 1}}, {{10.01, 1}}, 10.00, 1000));
    model->doQuoter(0, depth(200, {{10.00, 1}}, {{10.01, 1}}, 10.005, 1500));
    int64_t no = 0;
    // These orders are newer than both snapshots, so the book is the newer picture. Its best bid
    // 10.02 lies above its best ask 9.98, which makes it crossed.
    for (const double price : {9.99, 10.00, 10.02})
        model->doEntrust(9, order(300, ++no, price, 100));
    for (const double price : {9.98, 10.01, 10.03})
        model->doEntrust(9, order(300, ++no, price, 100, kSell));
    model->doTransaction(9, deal(301, 1, 0, 50, 9.99));

    Update u = update(*model);
    // Bids above the snapshot's 10.00 and asks below its 10.01 are dropped, so 10.02 and 9.98
    // vanish from the result. The trade at 9.99 leaves 50 of order 1, which keeps that level in
    // place.
    EXPECT_EQ(prices(u.bids), (std::vector<double>{9.99, 10.00}));
    EXPECT_EQ(prices(u.asks), (std::vector<double>{10.01, 10.03}));
    EXPECT_EQ(u.flags & 2, 2);
    EXPECT_DOUBLE_EQ(u.price, 10.005) << "from the snapshot";
    EXPECT_EQ(u.volume, 500);
    EXPECT_EQ(model->book().getBids().size(), 3u) << "only the vectors are trimmed";

    // Not crossed: price and volume of the last trade.
    model->doTransaction(9, deal(302, 3, 4, 100, 10.02));
    u = update(*model);
    EXPECT_DOUBLE_EQ(u.price, 10.02);
    EXPECT_EQ(u.volume, 1);
}

TEST_F(DepthModelTest, SnapshotVolumeTimeKeepsEpochMilliseconds)
{
    // Epoch milliseconds do not fit in 32 bits: the comparison with the book's
    // latest tick must see the whole time.
    const int64_t t = 1700000000000;
    ModelProbePtr model = liveModel();
    model->doEntrust(9, order(t, 1, 10.00, 500));
    model->doEntrust(9, order(t, 2, 10.01, 500, kSell));
    model->doTransaction(9, deal(t + 10, 1, 2, 100, 10.00));
    // The running total grows from 1000 to 1700, which gives the volume 700 once the second
    // snapshot is in. Both snapshots are later than the trade at t + 10, so the snapshot's price
    // wins until the trade at t + 300.
    model->doQuoter(0, depth(t + 100, {{10.00, 4}}, {{10.01, 4}}, 10.02, 1000));
    model->doQuoter(0, depth(t + 200, {{10.00, 4}}, {{10.01, 4}}, 10.03, 1700));
    Update u = update(*model);
    EXPECT_DOUBLE_EQ(u.price, 10.03) << "the snapshot is newer than the book";
    EXPECT_EQ(u.volume, 700);
    model->doTransaction(9, deal(t + 300, 1, 0, 100, 10.01));
    u = update(*model);
    EXPECT_DOUBLE_EQ(u.price, 10.01) << "the trade is newer than the snapshot";
    EXPECT_EQ(u.volume, 1);
}

TEST_F(DepthModelTest, CheckUpdateHandsOutCopies)
{
    ModelProbePtr model = liveModel();
    model->doEntrust(9, order(1, 1, 10.00, 500));
    Update u = update(*model);
    ASSERT_EQ(u.bids.size(), 1u);
    // Handing out the book's own objects would let a caller see later ticks in levels it already
    // holds, or change the book through them. After the second order the book has 10 lots here and
    // the copy still 5.
    EXPECT_NE(u.bids[0], model->book().getBids()[1000]);
    model->doEntrust(9, order(2, 2, 10.00, 500));
    EXPECT_EQ(u.bids[0]->m_nVolume, 5) << "the copy does not follow the book";
    auto queue = model->getQueue(true, 10.00);
    EXPECT_NE(queue, model->book().getQueue(true, 10.00));
    // The result may be used without a null test even for a price that has no level.
    EXPECT_EQ(model->getQueue(false, 12.34)->m_nCount, 0) << "an empty queue where there is none";
}

// --- Hostile feed -----------------------------------------------------------------------------

TEST_F(DepthModelTest, HostileTicksChangeNothing)
{
    ModelProbePtr model = liveModel();
    model->doEntrust(9, order(1, 1, 10.00, 500));
    update(*model);
    const double inf = std::numeric_limits<double>::infinity();
    // Prices that are not finite, negative or far too large, and volumes that are negative or too
    // large, must be refused as a whole. The trades and the cancellation name order 1, so one that
    // slipped through would show as a change of its 500 shares.
    const quoter::QuoterBasePtr ticks[] = {
        order(2, 2, std::nan(""), 100),         order(2, 3, inf, 100),
        order(2, 4, quoter::INVALID_DOUBLE, 100), order(2, 5, -3.0, 100),
        order(2, 6, 1e12, 100),                 order(2, 7, 10.00, -1),
        order(2, 8, 10.00, int64_t(1) << 40),   deal(2, 1, 0, -100),
        deal(2, 1, 0, quoter::INVALID_INT64),   cancel(2, 1, 0, int64_t(1) << 33),
        depth(0, {{10.0, 1}}, {{10.01, 1}}),  // wrong kind for the order feed
    };
    for (const auto& tick : ticks) {
        // Each tick goes to both feeds, so every one of them is also the wrong kind for at least
        // one feed and has to be ignored there.
        model->doEntrust(9, tick);
        model->doTransaction(9, tick);
    }
    EXPECT_FALSE(update(*model).changed);
    ASSERT_EQ(model->book().getBids().size(), 1u);
    EXPECT_EQ(remainings(*model->book().getQueue(true, 10.00)), (Numbers{500}));
    EXPECT_TRUE(model->book().getAsks().empty());
}

TEST_F(DepthModelTest, HostileSnapshotLevelsAreEmpty)
{
    ModelProbePtr model = liveModel();
    // The capture must exist before the snapshot is fed, or the warning would be missed.
    qvtest::LogCapture log;
    const double nan = std::nan("");
    // A level volume is read from its low 32 bits as a signed number: 2^32 + 3 gives 3 and is
    // shown, 0xFFFFFFFF gives -1 and is empty. Levels with a bad price or no positive volume are
    // left out, and the good ones around them stay.
    auto snapshot = depth(100,
                          {{10.00, quoter::INVALID_INT64}, {9.99, 0}, {9.98, -5}, {nan, 10}, {-1.0, 10},
                           {1e12, 10}, {9.95, 7}, {9.94, (int64_t(1) << 32) + 3}, {9.93, int64_t(0xFFFFFFFF)}},
                          {{10.01, 2}}, 10.0, quoter::INVALID_INT64);
    model->doQuoter(0, snapshot);
    std::vector<KQ::EntrustDataPtr> bids;
    model->getBids(bids);
    EXPECT_EQ(prices(bids), (std::vector<double>{9.94, 9.95})) << "low 32 bits: 3 lots at 9.94; -1 at 9.93";
    EXPECT_EQ(volumesAndCounts(bids), (std::vector<std::pair<int, int>>{{3, 1}, {7, 1}}));
    EXPECT_TRUE(model->book().getBids().empty());
    size_t warnings = 0;
    for (const auto& line : log.lines())
        warnings += line.message.find("order book: snapshot level") == 0;
    // Several levels of the snapshot are bad, yet it is reported once, so a broken feed cannot
    // flood the log.
    EXPECT_EQ(warnings, 1u);
    // The snapshot without cumulative volume is no base for the next difference.
    model->doQuoter(0, depth(200, {{10.00, 1}}, {{10.01, 1}}, 10.0, 100));
    model->doQuoter(0, depth(300, {{10.00, 1}}, {{10.01, 1}}, 10.0, 160));
    Update u = update(*model);
    EXPECT_EQ(u.volume, 60);
}

} // namespace
