/*
 * Checks how engine callbacks are delivered across threads. Subscriptions made through
 * FormulaDispatch are served by EngineDriver on its engine threads, either automatically or when a
 * test posts a delivery. A test then waits, with waitIdle for the whole engine or with wait on a
 * single Delivery, before it reads what the callbacks wrote. Waiting and delivering are separate
 * results: a delivery can finish without having reached any callback. Callbacks mostly capture
 * locals of the test by reference, so that wait must come before those locals go away.
 */
#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "calcor/enginehooks.h"
#include "calcor/enginedriver.h"
#include "calcor/formuladispatch.h"

namespace {

using se::FormulaDispatch;

// Unlike a fixture that silences the engine, this one keeps automatic answers on; tests that need
// full control turn them off themselves.
class EngineThreadsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_driver->reset(); }
    void TearDown() override
    {
        m_driver->reset();
        // Registered callbacks may refer to locals of the finished test, so none may stay behind
        // for the next one.
        m_driver->clearRegisteredCallbacks();
    }
    FormulaDispatch* m_engine = FormulaDispatch::getInstance();
    se::EngineDriver* m_driver = se::EngineDriver::getInstance();
};

// What a callback saw, written on engine threads and read after waitIdle.
struct Seen
{
    std::mutex mutex;
    std::vector<std::string> events;
    bool allOnEngine = true;
    void add(const std::string& e)
    {
        // Guards the list and the flag together, since callbacks may run on several engine
        // threads. One call from a foreign thread leaves the flag false for good.
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
        allOnEngine = allOnEngine && se::EngineDriver::isEngineThread();
    }
};

TEST_F(EngineThreadsTest, UnscriptedSubscriptionsGetAnIdAndOneDemoHistory)
{
    Seen seen;
    se::RPCFormulaParam p;
    p.m_strCode = "600000";
    const std::string id = m_engine->subscribeFormula(
        p, [&](std::string id) { seen.add("response " + id); },
        [&](std::string id, se::RPCFormulaMetaResultPtr meta, se::RPCFormulaResultPtr result) {
            seen.add("history " + id + " " + meta->m_vecNames.at(0) + " " + std::to_string(result->m_vecTimes.size()));
        },
        {});
    // Generated ids start at F1 after a reset.
    EXPECT_EQ(id, "F1");
    std::vector<se::RPCFormulaParam> batch(2);
    // A subscription with m_strRaw set uses that text as its id. Only the second entry draws a
    // generated one, hence "raw-1" and "F2" below.
    batch[0].m_strRaw = "raw-1";
    m_engine->subscribeFormulas(
        batch, [&](const std::vector<std::string>& ids) { seen.add("batch " + ids.at(0) + "," + ids.at(1)); },
        [&](std::string id, se::RPCFormulaMetaResultPtr, se::RPCFormulaResultPtr) { seen.add("history " + id); }, {});
    // Only after this wait may the events be read without the lock.
    ASSERT_TRUE(m_driver->waitIdle());
    EXPECT_TRUE(seen.allOnEngine);
    // The response comes before the history. A batch gets one response with all its ids, then one
    // history per id.
    EXPECT_EQ(seen.events, (std::vector<std::string>{"response F1", "history F1 VALUE 10", "batch raw-1,F2",
                                                     "history raw-1", "history F2"}));
    // The demo result is deterministic.
    const auto a = se::EngineDriver::demoResult(p);
    const auto b = se::EngineDriver::demoResult(p);
    EXPECT_EQ(a->m_vecValues, b->m_vecValues);
    EXPECT_EQ(a->m_vecTimes.front().m_nTime, 1704124800000LL);
}

TEST_F(EngineThreadsTest, DeliveriesRunOnTheNamedThreadInOrder)
{
    // With the automatic answers off, only the 400 results posted below can arrive.
    m_driver->setAutoRespond(false);
    m_driver->setAutoHistory(false);
    std::mutex mutex;
    std::map<int, std::vector<int64_t>> byThread;
    const std::string id = m_engine->subscribeFormula(
        se::RPCFormulaParam(), {},
        [&](std::string, se::RPCFormulaMetaResultPtr, se::RPCFormulaResultPtr result) {
            // One callback serves four threads here, so the shared map needs a lock.
            std::lock_guard<std::mutex> lock(mutex);
            byThread[se::EngineDriver::engineThreadIndex()].push_back(result->m_nExtra1);
        },
        {});
    // m_nExtra1 carries the posting number, and i % 4 picks the thread. Thread 1 thus gets 1, 5, 9
    // and so on: its entry k is k * 4 + 1, 100 entries in all.
    for (int i = 0; i < 400; ++i) {
        se::RPCFormulaResultPtr r(new se::RPCFormulaResult);
        r->m_nExtra1 = i;
        m_driver->deliverHistory(id, se::RPCFormulaMetaResultPtr(), r, i % 4);
    }
    ASSERT_TRUE(m_driver->waitIdle());
    ASSERT_EQ(byThread.size(), 4u);
    for (const auto& e : byThread) {
        SCOPED_TRACE(e.first);
        ASSERT_EQ(e.second.size(), 100u);
        for (size_t k = 0; k < e.second.size(); ++k)
            EXPECT_EQ(e.second[k], int64_t(k * 4 + e.first)); // posting order within a thread
    }
}

TEST_F(EngineThreadsTest, WaitingOnTheGuiThreadDeliversWhatTheCallbackQueued)
{
    QObject guiObject;
    bool arrived = false;
    // The callback runs on an engine thread and only queues the change to guiObject's thread. The
    // flag can therefore become true only if the wait below processes Qt events.
    m_engine->registerMegServiceCallBack([&](int, std::string) {
        QMetaObject::invokeMethod(&guiObject, [&] { arrived = true; }, Qt::QueuedConnection);
    });
    se::Delivery d = m_driver->deliverEngineMessage(3, "hello");
    ASSERT_TRUE(d.wait());
    EXPECT_TRUE(d.delivered());
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(m_driver->isRegistered("registerMegServiceCallBack"));
    m_engine->registerMegServiceCallBack({}); // withdrawn
    EXPECT_FALSE(m_driver->isRegistered("registerMegServiceCallBack"));
    se::Delivery none = m_driver->deliverEngineMessage(3, "again");
    // The wait succeeds although no callback is registered any more; only delivered() tells the
    // difference.
    ASSERT_TRUE(none.wait());
    EXPECT_FALSE(none.delivered());
}

TEST_F(EngineThreadsTest, EndedSubscriptionsReceiveNothingUnlessLateResultsAreOn)
{
    m_driver->setAutoRespond(false);
    m_driver->setAutoHistory(false);
    std::atomic<int> histories{0}, models{0};
    auto history = [&](std::string, se::RPCFormulaMetaResultPtr, se::RPCFormulaResultPtr) { ++histories; };
    const std::string id = m_engine->subscribeFormula(se::RPCFormulaParam(), {}, history, {});
    m_engine->unsubscribeFormula(id);
    EXPECT_FALSE(m_driver->isFormulaLive(id));
    // Posting to an ended or unknown id is allowed: the delivery completes but calls nothing.
    se::Delivery ended = m_driver->deliverHistory(id, {}, {});
    se::Delivery unknown = m_driver->deliverHistory("nope", {}, {});
    ASSERT_TRUE(ended.wait() && unknown.wait());
    EXPECT_FALSE(ended.delivered());
    EXPECT_FALSE(unknown.delivered());
    m_driver->setDeliverAfterUnsubscribe(true);
    // The same ended id now reaches its callback, so the count of 1 comes from this late delivery
    // alone.
    ASSERT_TRUE(m_driver->deliverHistory(id, {}, {}).wait());
    EXPECT_EQ(histories.load(), 1);

    m_driver->setDeliverAfterUnsubscribe(false);
    auto model = [&](std::string key, se::RPCFormulaMetaResultPtr, se::RPCFormulaResultPtr) {
        EXPECT_EQ(key, "K");
        ++models;
    };
    const int h1 = m_engine->subscribeModelResult("K", model, {});
    const int h2 = m_engine->subscribeModelResult("K", model, {});
    EXPECT_NE(h1, h2);
    // Reaches only the callback of h1, which makes the count 1.
    ASSERT_TRUE(m_driver->deliverModelHistory(h1, {}, {}).wait());
    m_engine->unsubscribeModelResult("K", h2); // the key's model stops: both handles end
    EXPECT_FALSE(m_driver->isModelLive(h1));
    // The handle h1 has ended along with h2, so this delivery leaves the count at 1.
    ASSERT_TRUE(m_driver->deliverModelHistory(h1, {}, {}).wait());
    EXPECT_EQ(models.load(), 1);
}

TEST_F(EngineThreadsTest, EachStreamTableIsDeliveredOnce)
{
    std::atomic<int> first{0}, second{0}, market{0};
    se::PushQuoteParam p;
    p.m_strSector = "SF";
    m_engine->subscribePushQuoter(p, 0, [&](std::vector<std::string>, std::vector<std::string>,
                                            se::RPCFormulaMetaResult, std::vector<se::RPCFormulaInstantResult>) { ++first; });
    m_engine->subscribePushQuoter(p, 1, [&](std::vector<std::string>, std::vector<std::string>,
                                            se::RPCFormulaMetaResult, std::vector<se::RPCFormulaInstantResult>) { ++second; });
    // Both ids share one stream, and the table goes to a single callback instead of one per id.
    ASSERT_TRUE(m_driver->deliverPush(p, {"SF"}, {"cu2409"}, {}, {}).wait());
    EXPECT_EQ(first + second, 1);
    EXPECT_EQ(second.load(), 1); // the most recent subscription's callback
    // Without id 1 the stream lives on, and the callback of id 0 takes over.
    m_engine->unsubPushQuoter(p, 1);
    ASSERT_TRUE(m_driver->deliverPush(p, {}, {}, {}, {}).wait());
    EXPECT_EQ(first.load(), 1);
    m_engine->unsubPushQuoter(p, 0);
    se::Delivery gone = m_driver->deliverPush(p, {}, {}, {}, {});
    ASSERT_TRUE(gone.wait());
    EXPECT_FALSE(gone.delivered());

    // Three subscriptions to the same market must still lead to one call per table.
    for (int i = 0; i < 3; ++i)
        m_engine->subscribeWholeMarketQuoter("SF", [&](std::string m, std::vector<std::string>, se::RPCFormulaMetaResult,
                                                       std::vector<se::RPCFormulaInstantResult>) {
            EXPECT_EQ(m, "SF");
            ++market;
        });
    ASSERT_TRUE(m_driver->deliverWholeMarket("SF", {"cu2409"}, {}, {}).wait());
    EXPECT_EQ(market.load(), 1);
}

TEST_F(EngineThreadsTest, ScriptedCallbackAnswersArriveOnAnEngineThread)
{
    Seen seen;
    se::RPCIndexParam param;
    // No answer is scripted for this call, so its callback must not run; "unscripted" is missing
    // from the events below.
    m_engine->Indexadd("X", param, 86400000, false, [&](std::string a, std::string, int n) {
        seen.add("unscripted " + a + std::to_string(n));
    });
    // The tuple holds the three arguments for the callback. It is queued before the call that is
    // to use it.
    m_driver->queueAnswer("Indexadd", std::make_tuple(std::string("IDX"), std::string("ok"), 7));
    m_engine->Indexadd("X", param, 86400000, false, [&](std::string a, std::string b, int n) {
        seen.add(a + " " + b + " " + std::to_string(n));
    });
    m_driver->queueAnswer("se::storeData", 0);
    se::RPCImportDataParam import;
    se::storeData(import, [&](int code) { seen.add("stored " + std::to_string(code)); });
    // A kept callback can be called by the test itself.
    auto kept = m_driver->lastCall("Indexadd").value<FormulaDispatch::IndexAddCallback>(4);
    // The last Indexadd call is the scripted one, and its callback is argument 4, counted from 0.
    // The lambda takes a copy because it runs later on another thread.
    m_driver->runOnEngineThread([kept] { kept("BY", "test", 1); });
    ASSERT_TRUE(m_driver->waitIdle());
    EXPECT_TRUE(seen.allOnEngine);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"IDX ok 7", "stored 0", "BY test 1"}));
}

TEST_F(EngineThreadsTest, ConcurrentCallersAndDeliveriesAreSafe)
{
    m_driver->setAutoHistory(false);
    std::mutex mutex;
    // Multisets keep duplicates, so an id that is answered twice shows a count of 2.
    std::multiset<std::string> responses, histories;
    std::vector<std::string> kept;
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes t while the thread runs.
        // Everything else is a reference and stays valid until the join.
        callers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string id = m_engine->subscribeFormula(
                    se::RPCFormulaParam(),
                    [&](std::string id) {
                        std::lock_guard<std::mutex> lock(mutex);
                        responses.insert(id);
                    },
                    [&](std::string id, se::RPCFormulaMetaResultPtr, se::RPCFormulaResultPtr) {
                        std::lock_guard<std::mutex> lock(mutex);
                        histories.insert(id);
                    },
                    {});
                // Spreads the deliveries of each caller over the four engine threads.
                m_driver->deliverHistory(id, {}, {}, (t + i) % 4);
                // Adds calls and log reads that compete with the subscriptions of the other
                // callers.
                m_engine->getStockCodeInKwpl("ZF", "SR2409");
                (void)m_driver->callCount("subscribeFormula");
                if (i % 2) {
                    m_engine->unsubscribeFormula(id); // may beat its answers: then it gets none
                } else {
                    std::lock_guard<std::mutex> lock(mutex);
                    kept.push_back(id);
                }
            }
        });
    }
    // All callers must be done before the wait for idle, or they could still post deliveries after
    // it.
    for (auto& c : callers)
        c.join();
    ASSERT_TRUE(m_driver->waitIdle(20000));
    EXPECT_EQ(m_driver->callCount("subscribeFormula"), 800u);
    // Each of the 4 callers keeps its 100 even rounds out of 200.
    ASSERT_EQ(kept.size(), 400u);
    for (const std::string& id : kept) {
        // A subscription that was kept gets exactly one response and one history, with neither
        // lost nor doubled.
        EXPECT_EQ(responses.count(id), 1u) << id;
        EXPECT_EQ(histories.count(id), 1u) << id;
    }
    // The other 400 may or may not have been answered before they ended, so only an upper limit is
    // certain.
    EXPECT_LE(responses.size(), 800u);
}

TEST_F(EngineThreadsTest, InstrumentHookRunsOnAnEngineThreadAndCanBeWithdrawn)
{
    std::atomic<bool> onEngine{false};
    {
        // The hook is a global that an engine thread may use at the same time, so it is set and
        // cleared under its mutex. The inner block releases the lock before the hook is called.
        std::lock_guard<std::mutex> lock(se::engineHookMutex());
        se::s_updateInstrumentDetailDatas = [&] { onEngine = se::EngineDriver::isEngineThread(); };
    }
    se::Delivery d = m_driver->callUpdateInstrumentHook(2);
    ASSERT_TRUE(d.wait());
    EXPECT_TRUE(d.delivered());
    EXPECT_TRUE(onEngine.load());
    {
        std::lock_guard<std::mutex> lock(se::engineHookMutex());
        // The hook refers to the local onEngine, so it must be gone before the test returns.
        se::s_updateInstrumentDetailDatas.clear();
    }
    se::Delivery none = m_driver->callUpdateInstrumentHook();
    // An empty hook still lets the delivery finish, but nothing is called.
    ASSERT_TRUE(none.wait());
    EXPECT_FALSE(none.delivered());
}

} // namespace
