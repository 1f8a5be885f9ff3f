// Engine calls that the formula manager posts onto its "quoter" strands
// instead of making them on the caller's thread.
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <tuple>

#include <boost/asio/post.hpp>

#include "calcor/enginehooks.h"
#include "formula_fixture.h"
#include "support/qvtest.h"
#include "wirecall/rpcengine.h"

namespace {

using namespace formulatest;
using KQ::CFormulaManager;
typedef std::vector<std::string> Texts;

// Holds the "quoter" strand busy until `release`, so that what is posted
// behind it waits.
class StrandBlocker
{
public:
    // A strand runs its handlers one at a time, so a handler that waits on the gate holds back
    // everything posted after it. The lambda owns a copy of the shared future, which keeps the
    // shared state alive even if the blocker is destroyed before the handler has finished.
    StrandBlocker()
    {
        net::RPCEngine::StrandPtr strand = utils::CSingletonT<net::RPCEngine>::instance()->getStrand("quoter");
        std::shared_future<void> gate = m_gate.get_future().share();
        boost::asio::post(*strand, [gate] { gate.wait(); });
    }
    // Opens the gate also when a failed assertion leaves the test early; otherwise the strand
    // would stay blocked for the tests that follow.
    ~StrandBlocker() { release(); }
    void release()
    {
        // Release is called by the tests and again by the destructor, and a second set_value on
        // the same promise would throw.
        if (!m_released) {
            m_released = true;
            m_gate.set_value();
        }
    }

private:
    std::promise<void> m_gate;
    bool m_released = false;
};

class FormulaPostedThreadsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        tagCodeConversions();
    }

    // The posted operations' calls, in the engine's order.
    static Texts postedCalls()
    {
        Texts out;
        for (const se::CallRecord& call : engine()->calls()) {
            // Code lookups are left out because they accompany the conversion and are not
            // themselves posted operations.
            if (call.op != "getStockCodeInKwpl" && call.op != "getStockCodeInExchange")
                out.push_back(call.text());
        }
        return out;
    }
};

// Three markets but only two code lists, to show what happens to the market without one: the
// engine must receive an empty third list.
KQ::CHistoryDataParam historyRequest()
{
    KQ::CHistoryDataParam request;
    request.m_vecMarkets = {"CZCE", "SHFE", "DCE"};
    request.m_vecCodes = {{"SR2409", "CF2501"}, {"cu2409"}};
    return request;
}

// Holding the strand makes the order of events visible: the members return while nothing has been
// recorded, and after the release the calls appear in the order they were posted.
TEST_F(FormulaPostedThreadsTest, PostedCallsReturnFirstAndRunInPostingOrderOffTheCallersThread)
{
    CFormulaManager* m = manager();
    engine()->clearCalls();
    se::RPCIndexDataParam indexParam;
    const std::map<std::string, std::vector<std::string>> texts = {{"k", {"v"}}};
    {
        StrandBlocker blocker;
        // The supplement passes the engine a real function even though the callback here is empty,
        // because its completion goes through the manager. The longhubang request passes the empty
        // function on.
        m->suppleDataFromServer(QString::fromUtf8("\xe8\xa1\xa5"), historyRequest(), {}, {});
        // The same operation is posted with 1 here and with 2 at the end, so a reordering would
        // show in the recorded arguments.
        m->downloadDataFromServer(1);
        m->requestLonghubangData("20240102", "SH", {});
        m->downloadDataFromServer(2);
        EXPECT_EQ(postedCalls(), Texts{}); // nothing reached the engine yet
        blocker.release();
        // Waits for the second download, the last call posted; by then the three before it have
        // been recorded as well.
        ASSERT_TRUE(engine()->waitForCall("downloadDataFromServer", 2));
    }
    EXPECT_EQ(postedCalls(), (Texts{"se::getHistoryData([ZF, SF, DF]|[[SR2409@ZF, CF2501@ZF], [cu2409@SF], []], <fn>)",
                                    "downloadDataFromServer(1)", "requestLonghubangData(20240102, SH, <empty fn>)",
                                    "downloadDataFromServer(2)"}));
    engine()->clearCalls();
    {
        StrandBlocker blocker;
        m->generateIndexData(indexParam, texts, {});
        m->updateExtendData(indexParam, texts, {});
        m->updateAddExtendData(indexParam, texts, {});
        // Doubles as the end marker: once the engine has seen a second generateIndexData, the
        // whole batch has run.
        m->generateIndexData(indexParam, {}, {});
        EXPECT_EQ(postedCalls(), Texts{});
        blocker.release();
        ASSERT_TRUE(engine()->waitForCall("generateIndexData", 2));
    }
    EXPECT_EQ(postedCalls(), (Texts{"generateIndexData(<se::RPCIndexDataParam>, {k: [v]}, <empty fn>)",
                                    "updateExtendData(<se::RPCIndexDataParam>, {k: [v]}, <empty fn>)",
                                    "updateAddExtendData(<se::RPCIndexDataParam>, {k: [v]}, <empty fn>)",
                                    "generateIndexData(<se::RPCIndexDataParam>, {}, <empty fn>)"}));
    // Checks the second batch, as the first was cleared. The calls must run on neither the
    // caller's thread nor the engine's own, which leaves the strand's.
    for (const se::CallRecord& call : engine()->calls()) {
        if (call.op == "getStockCodeInKwpl")
            continue;
        SCOPED_TRACE(call.op);
        EXPECT_NE(call.thread, std::this_thread::get_id());
        EXPECT_FALSE(call.onEngineThread);
    }
}

TEST_F(FormulaPostedThreadsTest, SupplementCompletionCarriesTheNameAndTheEngineText)
{
    // The callback fills the vector on the engine's thread while the test polls it, so both sides
    // take this lock.
    std::mutex mutex;
    std::vector<std::tuple<int, int, QString, QString, bool>> seen;
    // The engine supplies two numbers and a text. The name in the callback is not part of that
    // answer; the manager adds it from the original request.
    engine()->queueAnswer("se::getHistoryData", std::make_tuple(3, 4, std::string("\xe5\xae\x8c\xe6\x88\x90"))); // "完成"
    manager()->suppleDataFromServer(QString::fromUtf8("\xe8\xa1\xa5\xe5\x85\x85"), historyRequest(), {},
                                    [&](int a, int b, QString name, QString text) {
                                        std::lock_guard<std::mutex> lock(mutex);
                                        seen.emplace_back(a, b, name, text, se::EngineDriver::isEngineThread());
                                    });
    ASSERT_TRUE(qvtest::waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !seen.empty();
    }));
    // Has to come before the lock is taken: a callback still running would need the same mutex,
    // and waiting for the engine while holding it could deadlock.
    engine()->waitIdle();
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<0>(seen[0]), 3);
    EXPECT_EQ(std::get<1>(seen[0]), 4);
    EXPECT_EQ(std::get<2>(seen[0]), QString::fromUtf8("\xe8\xa1\xa5\xe5\x85\x85"));
    EXPECT_EQ(std::get<3>(seen[0]), QString::fromUtf8("\xe5\xae\x8c\xe6\x88\x90"));
    EXPECT_TRUE(std::get<4>(seen[0])); // the engine's thread, not queued
}

TEST_F(FormulaPostedThreadsTest, SupplementCompletionAfterTheManagerIsGoneDoesNothing)
{
    std::atomic<int> calls{0};
    manager()->suppleDataFromServer("n", historyRequest(), {}, [&](int, int, QString, QString) { ++calls; });
    // The call is posted, so the test waits until the engine has received it; before that there is
    // no completion function to fetch.
    ASSERT_TRUE(engine()->waitForCall("se::getHistoryData"));
    // A copy of the completion as the engine holds it, used after the release to play an answer
    // that arrives too late.
    const auto completion =
        engine()->lastCall("se::getHistoryData").value<boost::function<void(int, int, std::string)>>(1);
    releaseManagers();
    runOnEngineQuietly([&] { completion(0, 0, "late"); });
    EXPECT_EQ(calls.load(), 0);
}

TEST_F(FormulaPostedThreadsTest, PostedCallbacksRunOnTheEngineThreadsNotQueued)
{
    // Each callback adds 1 only when its arguments and its thread are right, so a wrong delivery
    // leaves its counter at 0 and the wait times out.
    std::atomic<int> progress{0}, longhubang{0};
    engine()->queueAnswer("updateExtendData", std::make_tuple(50, 100, std::string("half")));
    engine()->queueAnswer("requestLonghubangData",
                          std::make_tuple(std::string("a"), std::string("b"), std::map<int64_t, Texts>{{1, {"x"}}}));
    {
        se::RPCIndexDataParam param;
        CFormulaManager::IndexTextMap texts = {{"k", {"v"}}};
        manager()->updateExtendData(param, texts, [&](int done, int total, std::string text) {
            progress += done == 50 && total == 100 && text == "half" && se::EngineDriver::isEngineThread();
        });
        manager()->requestLonghubangData("a", "b",
                                         [&](std::string, std::string, std::map<int64_t, Texts> rows) {
                                             longhubang += rows.size() == 1 && se::EngineDriver::isEngineThread();
                                         });
        // The caller's arguments may go at once: the posted calls hold copies.
    }
    // The engine answers each call from its thread once the call is made.
    EXPECT_TRUE(qvtest::waitFor([&] { return progress == 1 && longhubang == 1; }));
    // A repeated callback would have run by the time the engine is idle, so the checks below can
    // insist on exactly one call each.
    engine()->waitIdle();
    EXPECT_EQ(progress.load(), 1);
    EXPECT_EQ(longhubang.load(), 1);
}

} // namespace
