// The strategy registry: ids and change signals, run and stop of records,
// the trade-record feed, proxy restarts and the manager's release.
#include <QSignalSpy>
#include <QThread>

#include <thread>

#include "basekit/timehelpers.h"
#include "formula/formulamanager.h"
#include "support/logcapture.h"
#include "support/qvtest.h"
#include "strategy_fixture.h"

using namespace strategytest;

namespace {

// Adds no state of its own; each test starts from the fixture's empty registry, which is why ids
// can be written out as numbers.
class StrategyManagerTest : public StrategyFixture
{
};

/** The (nOpt, nID) pairs a spy of the two-argument change signal saw. */
std::vector<std::pair<int, int>> changes(const QSignalSpy& spy)
{
    // In these tests nOpt is 0 for an added record, 1 for a removed one and 2 for a run or stop.
    std::vector<std::pair<int, int>> out;
    for (const QList<QVariant>& args : spy)
        out.emplace_back(args.at(0).toInt(), args.at(1).toInt());
    return out;
}

// The signal is overloaded, so the cast picks the form without the flag. The call creates the
// manager if there is none yet, and the caller owns the spy.
QSignalSpy* changeSpy()
{
    return new QSignalSpy(utils::CSingletonT<KQ::CStrategyTradeManager>::instance(), static_cast<void (KQ::CStrategyTradeManager::*)(int, int)>(
                                         &KQ::CStrategyTradeManager::sigStrategyChange));
}

// Covers numbering, removal and calls that must do nothing. Ids start at 1 because the fixture
// released any earlier manager.
TEST_F(StrategyManagerTest, AddsNumberFromOneAndRemovesWithoutStopping)
{
    std::unique_ptr<QSignalSpy> spy(changeSpy());
    StrategyPtr a = plainRecord(), b = plainRecord(), c = plainRecord();
    manager()->addStrategy(a);
    manager()->addStrategy(b);
    manager()->addStrategy(c);
    EXPECT_EQ(changes(*spy), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}}));
    EXPECT_EQ(std::vector<int>({a->m_nID, b->m_nID, c->m_nID}), std::vector<int>({1, 2, 3}));

    ASSERT_TRUE(b->run());
    // Drops the change that b's run announced, so that only the removal is compared.
    spy->clear();
    manager()->removeStrategy(2);
    EXPECT_EQ(changes(*spy), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(b->m_nRunStatus, 1) << "removing does not stop";
    StrategyPtr out;
    EXPECT_FALSE(manager()->getStrategy(2, out));

    StrategyPtr d = plainRecord();
    manager()->addStrategy(d);
    // Id 2 is free again, yet the new record gets 4: a removed id is not handed out again.
    EXPECT_EQ(d->m_nID, 4);

    // Null records and an unknown id must be ignored without a signal. The size stays 3, for a, c
    // and d.
    spy->clear();
    StrategyPtr empty;
    manager()->addStrategy(empty);
    manager()->addStrategy(empty, true);
    manager()->updateStrategy(empty);
    manager()->removeStrategy(99);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(manager()->getStrategySize(), 3);
}

TEST_F(StrategyManagerTest, FlagOverloadsCarryTheFlag)
{
    // This cast picks the overload with the flag, which passes on what the caller gave to
    // addStrategy, run or stop.
    QSignalSpy spy(manager(), static_cast<void (KQ::CStrategyTradeManager::*)(int, int, bool)>(
                                  &KQ::CStrategyTradeManager::sigStrategyChange));
    StrategyPtr a = plainRecord();
    manager()->addStrategy(a, true);
    ASSERT_TRUE(a->run(false));
    a->stop(true);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0), (QList<QVariant>{0, 1, true}));
    EXPECT_EQ(spy.at(1), (QList<QVariant>{2, 1, false}));
    EXPECT_EQ(spy.at(2), (QList<QVariant>{2, 1, true}));
}

TEST_F(StrategyManagerTest, LookupsAndCounts)
{
    // Two records share the name "B" and only the later one runs. The name lookup must therefore
    // choose between them, and isFomrulaRun must look past the first match.
    StrategyPtr a = plainRecord("A"), b = plainRecord("B"), c = plainRecord("B");
    manager()->addStrategy(a);
    manager()->addStrategy(b);
    manager()->addStrategy(c);
    // b never runs here, so its request id is set by hand.
    b->m_qsRequestID = "r2";
    ASSERT_TRUE(c->run());

    StrategyPtr out;
    EXPECT_TRUE(manager()->getStrategy(QStringLiteral("r2"), out));
    EXPECT_EQ(out, b);
    EXPECT_TRUE(manager()->getStrategyByName(QStringLiteral("B"), out));
    EXPECT_EQ(out, b) << "first in id order";
    EXPECT_TRUE(manager()->getSelectStrategy(out));
    EXPECT_EQ(out, c) << "a run selects its record";
    EXPECT_TRUE(manager()->isFomrulaRun(QStringLiteral("B")));
    EXPECT_FALSE(manager()->isFomrulaRun(QStringLiteral("A")));
    EXPECT_EQ(manager()->getRunStrategySize(), 1);

    QString id;
    // A true result means a usable id: the call fails for an unknown record and also for a
    // registered one whose id is still empty.
    EXPECT_TRUE(manager()->getRequestID(2, id));
    EXPECT_EQ(id, QStringLiteral("r2"));
    EXPECT_FALSE(manager()->getRequestID(1, id)) << "registered, empty id";
    EXPECT_FALSE(manager()->getRequestID(7, id));

    // The change flag belongs to the formula name and not to a record, so adding another record
    // called "A" clears it.
    manager()->setFormulaChange(QStringLiteral("A"), true);
    EXPECT_TRUE(manager()->isFormulaChange(QStringLiteral("A")));
    StrategyPtr again = plainRecord("A");
    manager()->addStrategy(again);
    EXPECT_FALSE(manager()->isFormulaChange(QStringLiteral("A"))) << "adding clears the name's flag";
    EXPECT_FALSE(manager()->isFormulaChange(QStringLiteral("nobody")));
}

// Walks one record through never run, stopped, running and stopped again, checking state, times
// and signals at each step.
TEST_F(StrategyManagerTest, RunAndStopStates)
{
    qvtest::LogCapture log;
    std::unique_ptr<QSignalSpy> spy(changeSpy());
    StrategyPtr a = plainRecord();
    manager()->addStrategy(a);
    spy->clear();

    // A never-run record stops with the error line, state 2 and a change.
    a->stop();
    EXPECT_TRUE(log.contains("[CTradeStrategyData]stop error, m_qsRequestID:", 40000));
    EXPECT_EQ(a->m_nRunStatus, 2);
    EXPECT_EQ(changes(*spy), (std::vector<std::pair<int, int>>{{2, 1}}));
    spy->clear();
    a->stop();
    EXPECT_EQ(spy->count(), 0) << "a stopped record stops once";

    // The fractions show how times are stored: .75 would round up to 1700000001, but the record
    // keeps 1700000000, so the seconds are truncated.
    utils::setClock([] { return 1700000000.75; });
    EXPECT_TRUE(a->run());
    EXPECT_EQ(a->m_nRunStatus, 1);
    EXPECT_EQ(a->m_nStartTime, 1700000000);
    // The stop time is 0 as long as the record runs.
    EXPECT_EQ(a->m_nStopTime, 0);
    EXPECT_FALSE(a->run()) << "already running";
    utils::setClock([] { return 1700000100.2; });
    a->stop();
    EXPECT_EQ(a->m_nStopTime, 1700000100);
    // One change comes from the run and one from the stop. The refused second run announces
    // nothing.
    EXPECT_EQ(changes(*spy), (std::vector<std::pair<int, int>>{{2, 1}, {2, 1}}));
}

TEST_F(StrategyManagerTest, RunStrategyAnnouncesEvenWhenRefused)
{
    std::unique_ptr<QSignalSpy> spy(changeSpy());
    StrategyPtr a = plainRecord();
    a->m_nScriptType = 0; // needs an instrument, which is unknown
    manager()->addStrategy(a);
    spy->clear();
    // The manager announces a change even though the run is refused and the state stays 0.
    // Listeners must read m_nRunStatus and not take the signal as proof of a start.
    manager()->runStrategy(1);
    EXPECT_EQ(a->m_nRunStatus, 0);
    EXPECT_EQ(changes(*spy), (std::vector<std::pair<int, int>>{{2, 1}}));
    QString reason;
    EXPECT_FALSE(a->isValid(reason));
    EXPECT_EQ(reason, QStringLiteral("股票代码参数不正确!"));

    manager()->runStrategy(42);
    EXPECT_EQ(spy->count(), 1) << "an unknown id does nothing";
    EXPECT_FALSE(manager()->stopStrategy(1)) << "not running";
}

// The return value tells whether a record was running, not whether a state changed: the first call
// moves both records to state 2 and still returns false.
TEST_F(StrategyManagerTest, StopAllReportsWhetherOneRan)
{
    StrategyPtr a = plainRecord(), b = plainRecord();
    manager()->addStrategy(a);
    manager()->addStrategy(b);
    EXPECT_FALSE(manager()->stopAllStrategy());
    EXPECT_EQ(a->m_nRunStatus, 2) << "stopped although it never ran";
    ASSERT_TRUE(b->run());
    EXPECT_TRUE(manager()->stopAllStrategy());
    EXPECT_EQ(b->m_nRunStatus, 2);
}

// --- Trade records ------------------------------------------------------------------

TEST_F(StrategyManagerTest, TradeBatchReachesTheGuiThreadUnchanged)
{
    manager()->subTradeDetail("req-1");
    std::vector<se::PassorderArgumentsPtr> batch;
    for (int i = 0; i < 3; ++i) {
        // Each record gets its own price and volume (10.5 and 100, 11.5 and 200, 12.5 and 300), so
        // the three can be told apart.
        se::PassorderArgumentsPtr record(new se::PassorderArguments);
        record->m_strRequestId = "req-1";
        record->m_strCode = "600000";
        record->m_dPrice = 10.5 + i;
        record->m_nVolume = 100 * (i + 1);
        batch.push_back(record);
    }

    QObject receiver;
    std::vector<std::pair<std::string, std::vector<se::PassorderArgumentsPtr>>> got;
    bool onGui = false;
    // The receiver lives in the GUI thread and serves as the context object, so Qt runs the lambda
    // there even when the signal is emitted on another thread.
    QObject::connect(manager(), &KQ::CStrategyTradeManager::sigSendTradeDetail, &receiver,
                     [&](const std::string& id, const std::vector<se::PassorderArgumentsPtr>& records) {
                         onGui = QThread::currentThread() == receiver.thread();
                         got.emplace_back(id, records);
                     });
    // wait() covers the engine's side only. The slot may still be queued for the GUI thread, so
    // waitFor has to turn the event loop before the results are read.
    ASSERT_TRUE(engine()->deliverTradeRecords("req-1", batch, 2).wait());
    ASSERT_TRUE(qvtest::waitFor([&] { return !got.empty(); }));
    EXPECT_TRUE(onGui);
    EXPECT_EQ(got[0].first, "req-1");
    EXPECT_EQ(got[0].second, batch) << "the same records, in order";
}

// The manager remembers which request ids it has subscribed. A second subscription of the same id
// does not reach the engine, and unsubscribing forgets the id, so a repeat does nothing and a
// rerun can subscribe anew.
TEST_F(StrategyManagerTest, SubscribesOncePerRequestUntilUnsubscribed)
{
    manager()->subTradeDetail("r");
    manager()->subTradeDetail("r");
    EXPECT_EQ(engine()->callCount("subscribeFormulaTradingRecoder"), 1u);
    manager()->unsubTradeDetail("r");
    EXPECT_EQ(engine()->callCount("unSubscribeFormulaTradingRecoder"), 1u);
    manager()->unsubTradeDetail("r");
    EXPECT_EQ(engine()->callCount("unSubscribeFormulaTradingRecoder"), 1u) << "forgotten";
    // A rerun under the same id subscribes again and gets its trades.
    manager()->subTradeDetail("r");
    EXPECT_EQ(engine()->callCount("subscribeFormulaTradingRecoder"), 2u);
    QSignalSpy spy(manager(), &KQ::CStrategyTradeManager::sigSendTradeDetail);
    // Even an empty batch is announced with one signal.
    ASSERT_TRUE(engine()->deliverTradeRecords("r", {}).wait());
    EXPECT_TRUE(qvtest::waitFor([&] { return spy.count() == 1; }));
}

TEST_F(StrategyManagerTest, TradeRecordCallbackAfterReleaseIsANoOp)
{
    manager()->subTradeDetail("late");
    const se::CallRecord call = engine()->lastCall("subscribeFormulaTradingRecoder");
    // The callback is taken out of the recorded engine call, so that the test can fire it after
    // the manager is gone, as a late delivery would.
    const auto callback = call.value<se::FormulaDispatch::TradeRecordCallback>(1);
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    ASSERT_TRUE(qvtest::runOnForeignThread([&] { callback("late", {}); }));
    // Asks managerExists() because manager() would itself create the instance whose absence is
    // being checked.
    EXPECT_FALSE(managerExists());
}

// --- Proxy status -------------------------------------------------------------------------

TEST_F(StrategyManagerTest, ProxyStatusRestartsByMarket)
{
    // "XX1" is left out on purpose: its record has an instrument nobody knows.
    installInstruments({inst("SH", "600000"), inst("SF", "cu2409")});
    struct Case
    {
        int tag, status;
        bool stockRestarted, futureRestarted;
    };
    // Tag 0 restarts the stock record and tag 1 the future, each with status 0 or 3. Tag 0 with
    // status 1, and tags 2 to 4 with status 0, restart nothing.
    const Case cases[] = {
        {0, 3, true, false}, {0, 0, true, false}, {1, 0, false, true}, {1, 3, false, true},
        {3, 0, false, false}, {2, 0, false, false}, {4, 0, false, false}, {0, 1, false, false},
    };
    StrategyPtr stock = plainRecord("S", "SH600000"), future = plainRecord("F", "SFcu2409"),
                unknown = plainRecord("U", "XX1"), idle = plainRecord("I", "SH600000");
    // The unknown record gets the lowest id, so a restart has to skip it and still reach those
    // after it.
    for (StrategyPtr* r : {&unknown, &stock, &future, &idle})
        manager()->addStrategy(*r);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.tag << ", " << c.status << ")");
        for (StrategyPtr* r : {&unknown, &stock, &future})
            ASSERT_TRUE((*r)->run());
        // The value -1 is a marker: a run leaves 0 here and a stop writes the clock's time, so any
        // other value afterwards proves that the record was stopped and run again.
        for (StrategyPtr* r : {&unknown, &stock, &future})
            (*r)->m_nStopTime = -1; // a restart stops first, which sets it
        // The slot is invoked by name, and Qt matches argument types by their spelling. "string"
        // is therefore passed by hand, as Q_ARG(std::string, ...) would send "std::string".
        const std::string ip = "10.0.0.1";
        ASSERT_TRUE(QMetaObject::invokeMethod(manager(), "slotStatusCallBack", Q_ARG(int, c.tag),
                                              Q_ARG(int, c.status), QGenericArgument("string", &ip)));
        EXPECT_EQ(stock->m_nStopTime != -1, c.stockRestarted);
        EXPECT_EQ(future->m_nStopTime != -1, c.futureRestarted);
        EXPECT_EQ(unknown->m_nStopTime, -1) << "unknown instrument skipped";
        EXPECT_EQ(idle->m_nRunStatus, 0) << "only running records restart";
        for (StrategyPtr* r : {&unknown, &stock, &future}) {
            // Restarted or not, all three must be running here. They are then stopped so that the
            // next case can run them again.
            EXPECT_EQ((*r)->m_nRunStatus, 1);
            (*r)->stop();
        }
    }
}

// --- Shutdown -------------------------------------------------------------------------------

TEST_F(StrategyManagerTest, ReleaseWithRecordsInEveryStateBuildsNothingNew)
{
    {
        // The inner block drops the test's own pointers, leaving the registry to hold the records
        // when the manager is released.
        StrategyPtr never = plainRecord("N"), running = plainRecord("R"), stopped = plainRecord("T");
        manager()->addStrategy(never);
        manager()->addStrategy(running);
        manager()->addStrategy(stopped);
        ASSERT_TRUE(running->run());
        ASSERT_TRUE(stopped->run());
        stopped->stop();
    }
    // Capture starts after the explicit stop above, so the lines counted come from the release
    // alone. The record already in state 2 adds none.
    qvtest::LogCapture log;
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    EXPECT_FALSE(managerExists()) << "no second manager from a record's stop";
    EXPECT_EQ(log.find("[CTradeStrategyData]stop error, m_qsRequestID:").size(), 2u)
        << "the never-run and the running record were stopped";
}

TEST_F(StrategyManagerTest, RecordOutlivingTheManagerStopsQuietly)
{
    // The test's pointer keeps the record alive beyond its manager. Neither stopping nor
    // destroying it may bring a new manager into being, which the last check confirms.
    StrategyPtr kept = plainRecord();
    manager()->addStrategy(kept);
    ASSERT_TRUE(kept->run());
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    kept->stop();
    EXPECT_EQ(kept->m_nRunStatus, 2);
    kept.reset();
    EXPECT_FALSE(managerExists());
}

} // namespace
