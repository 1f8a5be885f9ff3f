/*
 * Drives the manager that gathers net-buying tables and buy/sell totals, and checks when its
 * published values change. Pushed tables and quote replies are handled as posted work and stay
 * pending until a tick publishes them, so the helpers drain that work before anything is read. A
 * tick publishes only while net buying is on, and a change is announced by a signal that the tests
 * count. Ticks are triggered by hand, except in the test that waits for the timer.
 */
#include "marketviews_fixture.h"

#include <QMetaObject>

#include <boost/make_shared.hpp>

#include <set>

#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "support/qvtest.h"
#include "tickbase/quoteaux.h"

namespace {

using KQ::CTemporaryDataManager;
using KQ::CTemporaryDataManagerTestAccess;
using markettest::inst;
using markettest::SignalCounter;
typedef QList<mwservice::CInstrumentDetailPtr> Details;

// Titles that the meta pairs with identifiers. The result names its columns by identifier only, so
// the meta is what tells codes from values.
const std::string kCode = "代码";
const std::string kNet = "净买入";

class TemporaryDataManagerTest : public markettest::MarketViewsFixture
{
protected:
    static CTemporaryDataManager* manager() { return utils::CSingletonT<CTemporaryDataManager>::instance(); }
    // ASSERT_TRUE leaves only this helper: a drain that fails marks the test as failed, but the
    // caller goes on.
    static void drain() { ASSERT_TRUE(CTemporaryDataManagerTestAccess::drain(manager())); }
    static void tick()
    {
        CTemporaryDataManagerTestAccess::tick(manager());
        drain();
    }
    static void netBuying(bool on)
    {
        manager()->startOrStopNetBuying(on);
        drain();
    }
    /** The table of the net-buying example: codes at identifier 10, values at 20. */
    static void pushTable(const std::vector<std::string>& codes, const std::vector<double>& values,
                          bool permuted = false)
    {
        auto meta = markettest::tableMeta({{kCode, 10}, {kNet, 20}});
        // Position i of the three lists describes one column: its identifier, its texts and its
        // numbers, with an empty list for the kind it lacks. Permuting swaps all three alike, so
        // 20 stays with the values.
        se::RPCFormulaResultPtr result =
            permuted ? markettest::tableResult({20, 10}, {{}, codes}, {values, {}})
                     : markettest::tableResult({10, 20}, {codes, {}}, {{}, values});
        manager()->onPushData("key", meta, result);
        drain();
    }
    static void tradeDateChange(const QString& market)
    {
        // A direct connection runs the slot on this thread before the call returns, so its effects
        // can be checked without a drain.
        QMetaObject::invokeMethod(manager(), "slotTradeDateChange", Qt::DirectConnection, Q_ARG(QString, market));
    }
};

TEST_F(TemporaryDataManagerTest, NetBuyingOnOffOnPublishesAtTheNextTickOnly)
{
    SignalCounter changes(manager(), &CTemporaryDataManager::sigSendNetBuyingChange);
    netBuying(true);
    pushTable({"600000.sh", "000001.sz"}, {1.5, -2.0});
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600000"), 0.0); // not before the tick
    tick();
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600000"), 1.5);
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SZ000001"), -2.0);
    EXPECT_EQ(manager()->getCodeNetBuyingValue("sh600000"), 0.0); // exact keys
    ASSERT_TRUE(changes.waitFor(1));

    netBuying(false);
    netBuying(false); // twice stays off
    EXPECT_EQ(CTemporaryDataManagerTestAccess::status(manager()), 0);
    EXPECT_FALSE(CTemporaryDataManagerTestAccess::timerRunning(manager()));
    pushTable({"600000.sh"}, {9.0});
    tick();
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600000"), 1.5); // dropped while off, published stays
    // The dropped table gave the tick nothing to publish, so the count stays at the one signal
    // from before.
    EXPECT_EQ(changes.settled(), 1);

    netBuying(true);
    EXPECT_TRUE(CTemporaryDataManagerTestAccess::timerRunning(manager()));
    pushTable({"600000.sh"}, {3.0});
    tick();
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600000"), 3.0);
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SZ000001"), -2.0); // kept, key by key
    EXPECT_TRUE(changes.waitFor(2));
}

TEST_F(TemporaryDataManagerTest, TwoTablesBeforeATickAnEmptyTickAndAPermutedTable)
{
    SignalCounter changes(manager(), &CTemporaryDataManager::sigSendNetBuyingChange);
    netBuying(true);
    tick(); // empty: nothing signalled
    EXPECT_EQ(changes.settled(), 0);

    pushTable({"600000.sh"}, {1.0});
    // The later value replaces the pending one, giving 2.0 and not a sum of 3.0, and the two
    // tables share one signal.
    pushTable({"600000.sh"}, {2.0});
    tick();
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600000"), 2.0);
    ASSERT_TRUE(changes.waitFor(1));
    tick();
    EXPECT_EQ(changes.settled(), 1);

    // Columns found by identifier, whatever the order of the output lists;
    // values past the codes are dropped, and a code without "." doubles.
    pushTable({"600036.SH", "abc"}, {4.0, 5.0, 6.0}, true);
    // The part after the dot moves to the front in upper case. Without a dot the whole text stands
    // for both parts, so "abc" is stored as ABCABC.
    tick();
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600036"), 4.0);
    EXPECT_EQ(manager()->getCodeNetBuyingValue("ABCABC"), 5.0);
    EXPECT_TRUE(changes.waitFor(2));

    // Net buying before the codes stores nothing.
    auto meta = markettest::tableMeta({{kNet, 20}, {kCode, 10}});
    // The order in the meta decides here: the result itself lists the codes first, yet nothing is
    // stored.
    manager()->onPushData("key", meta, markettest::tableResult({10, 20}, {{"600001.sh"}, {}}, {{}, {7.0}}));
    manager()->onPushData("key", nullptr, nullptr);
    tick();
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600001"), 0.0);
    EXPECT_EQ(changes.settled(), 2);
}

TEST_F(TemporaryDataManagerTest, TotalsOverListsAndSectors)
{
    netBuying(true);
    pushTable({"600000.sh", "000001.sz"}, {1.5, -2.0});
    tick();
    auto a = inst("SH", "600000"), b = inst("SZ", "000001"), absent = inst("SH", "601988");
    EXPECT_EQ(manager()->getStockListNetBuyingTotal(Details()), 0.0);
    EXPECT_EQ(manager()->getStockListNetBuyingTotal(Details{absent}), 0.0);
    EXPECT_EQ(manager()->getStockListNetBuyingTotal(Details{a, b, absent}), -0.5);
    EXPECT_EQ(manager()->getStockListNetBuyingTotal(Details{a, a}), 3.0); // twice counts twice
    EXPECT_EQ(manager()->getStockListNetBuyingTotal(Details{nullptr, a}), 1.5);

    EXPECT_EQ(manager()->getSectorNetBuyingTotal("BANKS"), 0.0); // no sector tree
    markettest::FakeSectorLists sectors;
    sectors.sectors["BANKS"] = {a, b, a};
    KQ::CSectorServices::setSectorLists(&sectors);
    // The lower-case name finds BANKS, and the repeated member counts again: 1.5 - 2.0 + 1.5 =
    // 1.0.
    EXPECT_EQ(manager()->getSectorNetBuyingTotal("banks"), 1.0);
    EXPECT_EQ(manager()->getSectorNetBuyingTotal("none"), 0.0);
}

TEST_F(TemporaryDataManagerTest, TradeDateChangeClearsOnlyOnStockMarkets)
{
    SignalCounter net(manager(), &CTemporaryDataManager::sigSendNetBuyingChange);
    SignalCounter totals(manager(), &CTemporaryDataManager::sigSendTotalBuySellChange);
    tradeDateChange("SH"); // nothing to clear: no signal
    EXPECT_EQ(net.count(), 0);
    netBuying(true);
    pushTable({"600000.sh"}, {1.5});
    // Fills the buy/sell totals too, so that one tick publishes both kinds and the clearing below
    // has something to remove from each.
    manager()->onQuotesAuxCallBack(0, 0, {boost::make_shared<quoter::QuoteAux>()}, "SH600000");
    tick();
    ASSERT_TRUE(net.waitFor(1));
    ASSERT_TRUE(totals.waitFor(1));

    tradeDateChange("SF"); // futures: nothing cleared
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600000"), 1.5);
    // A change on SZ clears the SH values as well, so the clearing does not go by the market of
    // each key.
    tradeDateChange("SZ");
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600000"), 0.0);
    EXPECT_EQ(manager()->getCodeTransactionValue("SH600000"), qMakePair(0.0, 0.0));
    EXPECT_EQ(net.count(), 2); // emitted on this thread, directly
    EXPECT_EQ(totals.count(), 2);
}

TEST_F(TemporaryDataManagerTest, TotalBuySellSubscribesOncePerKeyAndEndsOnReply)
{
    formulaManager();
    const int day = 1717171200; // x 1000 needs 64 bits
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setLastTradingDay("SH", day);
    SignalCounter totals(manager(), &CTemporaryDataManager::sigSendTotalBuySellChange);
    auto a = inst("SH", "600000"), b = inst("SZ", "000001");
    // Four entries make two subscriptions: the repeated key is asked for once and the null entry
    // is skipped.
    manager()->queryStockListTotalBuySell(Details{a, a, b, nullptr});
    ASSERT_EQ(engine()->callCount("subDataByMeta"), 2u);
    const se::CallRecord sub = engine()->calls("subDataByMeta").at(0);
    const auto& meta = sub.value<quoter::TSMetaInfo>(1);
    EXPECT_EQ(meta.m_nMetaId, 1011);
    EXPECT_EQ(meta.m_strMarket + meta.m_strCode, "SH600000");
    const auto& region = sub.value<quoter::TRegionInfo>(2);
    EXPECT_EQ(region.m_startTime.m_nTime, int64_t(day) * 1000);
    // 86399000 ms is 23 h 59 min 59 s, so the region runs from the start of the day to its last
    // full second.
    EXPECT_EQ(region.m_endTime.m_nTime, int64_t(day) * 1000 + 86399000);
    EXPECT_EQ(region.m_nFlag, 1);
    EXPECT_EQ(sub.value<quoter::DataDemand>(3), quoter::DataDemand_Once);

    // The engine's automatic answer (a QuoteAux of 1000 / 800) ends each
    // subscription with its own id.
    ASSERT_TRUE(engine()->waitIdle());
    drain();
    ASSERT_EQ(engine()->callCount("unsubDataByMeta"), 2u);
    std::set<int64_t> ended;
    for (const se::CallRecord& c : engine()->calls("unsubDataByMeta"))
        ended.insert(c.value<int64_t>(1));
    EXPECT_EQ(ended, (std::set<int64_t>{1001, 1002}));
    EXPECT_EQ(CTemporaryDataManagerTestAccess::openSubscriptions(manager()), 0);

    // Published at the next tick only while net buying is on.
    tick();
    EXPECT_EQ(manager()->getCodeTransactionValue("SH600000"), qMakePair(0.0, 0.0));
    // Unlike a net-buying table, a reply that arrives while net buying is off is kept, and the
    // first tick after switching on publishes it.
    netBuying(true);
    tick();
    EXPECT_EQ(manager()->getCodeTransactionValue("SH600000"), qMakePair(1000.0, 800.0));
    EXPECT_EQ(manager()->getCodeTransactionValue("SZ000001"), qMakePair(1000.0, 800.0));
    EXPECT_TRUE(totals.waitFor(1));

    // A reply without a QuoteAux keeps the subscription open; a later query skips the key.
    engine()->setAutoHistory(false);
    // The earlier subscription for this key has ended, so the key may be asked for again and the
    // count rises from 2 to 3.
    manager()->queryStockListTotalBuySell(Details{a});
    ASSERT_EQ(engine()->callCount("subDataByMeta"), 3u);
    manager()->onQuotesAuxCallBack(0, 0, {boost::make_shared<quoter::QuoterAllData>()}, "SH600000");
    drain();
    EXPECT_EQ(CTemporaryDataManagerTestAccess::openSubscriptions(manager()), 1);
    manager()->queryStockListTotalBuySell(Details{a});
    EXPECT_EQ(engine()->callCount("subDataByMeta"), 3u);
}

TEST_F(TemporaryDataManagerTest, ARealTickPublishesWithinFiveSeconds)
{
    SignalCounter changes(manager(), &CTemporaryDataManager::sigSendNetBuyingChange);
    netBuying(true);
    pushTable({"600000.sh"}, {1.0});
    // No tick is made by hand, so only the running timer can publish. Waiting up to 8000 ms leaves
    // a margin of 3000 ms over the five seconds in the test's name.
    ASSERT_TRUE(changes.waitFor(1, 8000));
    EXPECT_EQ(manager()->getCodeNetBuyingValue("SH600000"), 1.0);
}

TEST_F(TemporaryDataManagerTest, ReleasedWithPostedWorkAnArmedTimerAndRepliesInFlight)
{
    formulaManager();
    netBuying(true); // armed timer
    // Without automatic answers both subscriptions stay open, so release() has two to end.
    engine()->setAutoHistory(false);
    manager()->queryStockListTotalBuySell(Details{inst("SH", "600000"), inst("SZ", "000001")});
    ASSERT_EQ(engine()->callCount("subDataByMeta"), 2u);
    // Lets the engine deliver to subscriptions already ended; otherwise the reply sent after
    // release() would put nothing to the test.
    engine()->setDeliverAfterUnsubscribe(true);
    auto meta = markettest::tableMeta({{kCode, 10}, {kNet, 20}});
    auto result = markettest::tableResult({10, 20}, {{"600000.sh"}, {}}, {{}, {1.0}});
    for (int i = 0; i < 50; ++i) { // posted work left queued
        // Called directly rather than through pushTable() and tick(), whose drain would empty the
        // queue.
        manager()->onPushData("key", meta, result);
        CTemporaryDataManagerTestAccess::tick(manager());
    }
    // A reply in flight on an engine thread while the manager goes.
    auto aux = boost::make_shared<quoter::QuoteAux>();
    for (int i = 0; i < 20; ++i)
        engine()->deliverQuotes(1001, 0, 0, {aux}, i % 2);
    utils::CSingletonT<CTemporaryDataManager>::release();
    // The open subscriptions were ended; later replies reach nothing.
    EXPECT_EQ(engine()->callCount("unsubDataByMeta"), 2u);
    engine()->deliverQuotes(1002, 0, 0, {aux});
    ASSERT_TRUE(engine()->waitIdle());
    // Gives anything still queued for the released manager a chance to run while the test can
    // still fail.
    qvtest::spin(50);
}

} // namespace
