/*
 * These tests drive formula requests from the manager through a scripted engine and back to the
 * callbacks of a window. Automatic responses and history are switched off, so each test chooses
 * when an answer, a history result or a realtime row arrives and on which engine thread. A single
 * request stores its callbacks under the id in the engine's response, and that response callback
 * runs on the engine thread. A batch stores them under the request's own ids at once and answers
 * on the GUI thread. History and rows are queued to the GUI thread in both cases, so the tests
 * have to let its event loop run before they look at them.
 */
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <mutex>

#include "formula_fixture.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace {

using namespace formulatest;
using KQ::CFormulaParam;

// The level given to the log capture when the tests search for lines.
const int kDebug = 10000;

// Builds the exact text searched for, so the wording here has to stay in step with the message the
// manager logs.
std::string historyLine(const std::string& id)
{
    return "[lifecycle] receive history callback in client, reqid = " + id;
}

// What one window's callbacks saw.
struct Window
{
    // Both history callbacks fill this by position, so reordering the fields means changing both
    // initialisers. The single form leaves ids empty and the batch form leaves text empty.
    struct History
    {
        se::RPCFormulaMetaResultPtr meta;
        se::RPCFormulaResultPtr result;
        QString id;
        int index = -1;
        QString text;
        QVector<QString> ids;
        bool flag = true;
        bool onGui = false;
    };
    // Filled by position too, from the realtime callback.
    struct Row
    {
        int index = -1;
        QString id;
        se::RPCFormulaInstantResultPtr row;
        bool onGui = false;
    };

    // Guards the response fields, which are written on an engine thread while the test reads them
    // on the GUI thread. The histories and rows are used without it because they are expected on
    // the GUI thread only, which the onGui flags record.
    std::mutex mutex;
    int responses = 0;
    bool responseOnEngine = false;
    QString responseId;
    CFormulaParam responseParam;
    // Starts out non-empty, so finding it empty later proves that the response callback assigned
    // it.
    bson::BSONObj responseObj = BSON("x" << 1);
    std::vector<History> histories;
    std::vector<Row> rows;

    static bool onGui() { return QThread::currentThread() == qApp->thread(); }

    KQ::FormulaResponseCallback response()
    {
        return [this](bool ok, QString id, bson::BSONObj obj, CFormulaParam& param) {
            std::lock_guard<std::mutex> lock(mutex);
            ++responses;
            // Success and thread are folded into one flag: it is false if the engine reported
            // failure or if the call came from any other thread.
            responseOnEngine = ok && se::EngineDriver::isEngineThread();
            responseId = id;
            // The parameter arrives by reference, so it is copied here for the test to inspect
            // after the callback has returned.
            responseParam = param;
            responseObj = obj;
        };
    }
    KQ::FormulaSingleHistoryCallback history()
    {
        return [this](const se::RPCFormulaMetaResultPtr& meta, const se::RPCFormulaResultPtr& result, QString id,
                      int index, QString text, bool flag) {
            histories.push_back(History{meta, result, id, index, text, {}, flag, onGui()});
        };
    }
    KQ::FormulaHistoryCallback batchHistory()
    {
        return [this](const se::RPCFormulaMetaResultPtr& meta, const se::RPCFormulaResultPtr& result, QString id,
                      int index, const QVector<QString>& ids, bool flag) {
            histories.push_back(History{meta, result, id, index, QString(), ids, flag, onGui()});
        };
    }
    KQ::FormulaRealtimeCallback realtime()
    {
        return [this](int index, QString id, const se::RPCFormulaInstantResultPtr& row) {
            rows.push_back(Row{index, id, row, onGui()});
        };
    }
};

class FormulaRequestsTest : public EngineFixture
{
protected:
    // The base set-up runs first because the engine settings below need the fixture in place. With
    // both automatic steps off, nothing arrives unless a test delivers it.
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine()->setAutoRespond(false);
        engine()->setAutoHistory(false);
    }

    // The engine is expected to see this contract in its own notation: CZCE becomes ZF, and SR2409
    // loses the first digit of its year to become SR409.
    static CFormulaParam czceParam()
    {
        CFormulaParam p;
        p.m_strMarket = "CZCE";
        p.m_strCode = "SR2409";
        p.m_strFormulaName = "MACD";
        p.m_nPeriod = 86400000;
        return p;
    }

    // Calls the history function the engine was handed, on an engine
    // thread, without letting the GUI thread run: the result stays queued.
    static void queueHistoryQuietly(const std::string& id, const se::RPCFormulaMetaResultPtr& meta,
                                    const se::RPCFormulaResultPtr& result, const char* op = "subscribeFormula")
    {
        // Argument 2 is the history callback in both the single and the batch subscribe call; 0
        // holds the parameters, 1 the response and 3 the realtime callback. Since the last
        // recorded call is used, a later subscription changes which callback is returned.
        const auto fn = engine()->lastCall(op).value<se::FormulaDispatch::HistoryCallback>(2);
        runOnEngineQuietly([&] { fn(id, meta, result); });
    }
};

TEST_F(FormulaRequestsTest, SingleRoadDeliversAfterTheResponseOnTheGuiThread)
{
    qvtest::LogCapture log;
    Window w;
    CFormulaParam param = czceParam();
    // No response has been delivered when this returns, so the manager has handed its callbacks to
    // the engine but does not know the id yet.
    manager()->requestFormula(param, w.response(), w.history(), w.realtime());

    const se::RPCFormulaParam sent = engine()->lastCall("subscribeFormula").value<se::RPCFormulaParam>(0);
    EXPECT_EQ(sent.m_strMarket, "ZF");
    EXPECT_EQ(sent.m_strCode, "SR409");
    EXPECT_EQ(sent.m_strFormulaName, "MACD");
    EXPECT_EQ(param.m_strMarket, "CZCE"); // the caller's record is not converted

    // Before the engine's answer the id is unknown: dropped.
    const auto early = makeResult(1.0);
    // The last argument picks the engine thread. The deliveries in this test use different ones,
    // so the outcome does not depend on a single thread.
    ASSERT_TRUE(engine()->deliverHistory("F1", makeMeta(), early, 1).wait());
    // Gives a queued delivery time to run, so that an empty list means the result was dropped and
    // not merely still waiting.
    qvtest::spin(10);
    EXPECT_TRUE(w.histories.empty());

    // Waiting for the delivery is enough here, without running the GUI loop, because the response
    // callback is called directly on the engine thread.
    ASSERT_TRUE(engine()->deliverResponse("F1", 2).wait());
    {
        std::lock_guard<std::mutex> lock(w.mutex);
        EXPECT_EQ(w.responses, 1);
        EXPECT_TRUE(w.responseOnEngine); // not queued: the engine's thread
        EXPECT_EQ(w.responseId, "F1");
        EXPECT_TRUE(w.responseObj.isEmpty());
        EXPECT_EQ(w.responseParam.m_strMarket, "ZF"); // the engine's notation comes back
        EXPECT_EQ(w.responseParam.m_strCode, "SR409");
        EXPECT_EQ(w.responseParam.m_strFormulaName, "MACD");
    }

    const auto meta = makeMeta();
    const auto result = makeResult(2.0);
    ASSERT_TRUE(engine()->deliverHistory("F1", meta, result, 3).wait());
    ASSERT_TRUE(qvtest::waitFor([&] { return w.histories.size() == 1; }));
    const Window::History& h = w.histories.front();
    // Comparing pointers shows that the engine's records are passed on as they are, not rebuilt on
    // the way to the window.
    EXPECT_EQ(h.meta.get(), meta.get());
    EXPECT_EQ(h.result.get(), result.get());
    EXPECT_EQ(h.id, "F1");
    EXPECT_EQ(h.index, 0);
    EXPECT_TRUE(h.text.isEmpty());
    EXPECT_FALSE(h.flag);
    EXPECT_TRUE(h.onGui);

    const auto row = makeRow();
    ASSERT_TRUE(engine()->deliverRealtime("F1", 7, row, 1).wait());
    ASSERT_TRUE(qvtest::waitFor([&] { return w.rows.size() == 1; }));
    EXPECT_EQ(w.rows[0].index, 7);
    EXPECT_EQ(w.rows[0].id, "F1");
    EXPECT_EQ(w.rows[0].row.get(), row.get());
    EXPECT_TRUE(w.rows[0].onGui);

    // One DEBUG line per history result, the dropped one included.
    EXPECT_EQ(log.find(historyLine("F1"), kDebug).size(), 2u);
}

TEST_F(FormulaRequestsTest, UnrequestKeepsQueuedRowsAndRemoveDropsThem)
{
    Window w;
    CFormulaParam param = czceParam();
    manager()->requestFormula(param, w.response(), w.history(), w.realtime());
    ASSERT_TRUE(engine()->deliverResponse("F1").wait());

    // The result is queued before the unrequest and the GUI loop has not run in between, so its
    // arrival shows that unrequesting does not discard what is waiting.
    queueHistoryQuietly("F1", makeMeta(), makeResult(1.0));
    manager()->unrequestFormula("F1");
    EXPECT_EQ(engine()->lastCall("unsubscribeFormula").text(), "unsubscribeFormula(F1)");
    EXPECT_FALSE(engine()->isFormulaLive("F1"));
    ASSERT_TRUE(qvtest::waitFor([&] { return w.histories.size() == 1; }));

    manager()->removeFormulaCallBackFuncMap({"never", "stored"}); // changes nothing
    // This one is queued after the unrequest and still arrives, because unrequesting ends the
    // engine's subscription but leaves the stored callbacks in place.
    queueHistoryQuietly("F1", makeMeta(), makeResult(2.0));
    ASSERT_TRUE(qvtest::waitFor([&] { return w.histories.size() == 2; }));

    // A history result and a row are both waiting when the id is removed. Neither is delivered, so
    // the callbacks must be looked up when the queued item runs, not when it is queued; the count
    // stays at 2.
    queueHistoryQuietly("F1", makeMeta(), makeResult(3.0));
    const auto fn = engine()->lastCall("subscribeFormula").value<se::FormulaDispatch::RealtimeCallback>(3);
    runOnEngineQuietly([&] { fn("F1", 1, makeRow()); });
    manager()->removeFormulaCallBackFuncMap({"F1"});
    qvtest::spin(30);
    EXPECT_EQ(w.histories.size(), 2u);
    EXPECT_TRUE(w.rows.empty());
}

TEST_F(FormulaRequestsTest, ASecondResponseForAnIdReplacesItsCallbacks)
{
    Window first, second;
    // Both subscriptions are scripted to return the same id, which is how two windows come to
    // compete for one entry.
    engine()->queueAnswer("subscribeFormula", std::string("F7"));
    engine()->queueAnswer("subscribeFormula", std::string("F7"));
    CFormulaParam p1 = czceParam(), p2 = czceParam();
    manager()->requestFormula(p1, first.response(), first.history(), first.realtime());
    // Has to be fetched before the second request, after which the last call would be that of the
    // second window.
    const auto firstResponse = engine()->lastCall("subscribeFormula").value<se::FormulaDispatch::ResponseCallback>(1);
    manager()->requestFormula(p2, second.response(), second.history(), second.realtime());
    // The answers run in order, first window and then second, so the second one's callbacks
    // overwrite the entry for F7 and the first window receives nothing.
    ASSERT_TRUE(engine()->runOnEngineThread([&] { firstResponse("F7"); }).wait());
    ASSERT_TRUE(engine()->deliverResponse("F7").wait()); // the second request's answer
    ASSERT_TRUE(engine()->deliverHistory("F7", makeMeta(), makeResult()).wait());
    ASSERT_TRUE(qvtest::waitFor([&] { return second.histories.size() == 1; }));
    EXPECT_TRUE(first.histories.empty());
}

TEST_F(FormulaRequestsTest, EmptyCallbacksAreSkipped)
{
    CFormulaParam param = czceParam();
    // Calling an empty std::function throws std::bad_function_call, so each callback has to be
    // tested before use. There is nothing to compare afterwards: the test passes if all three
    // deliveries go through without an exception.
    manager()->requestFormula(param, {}, {}, {});
    ASSERT_TRUE(engine()->deliverResponse("F1").wait());
    ASSERT_TRUE(engine()->deliverHistory("F1", makeMeta(), makeResult()).wait());
    ASSERT_TRUE(engine()->deliverRealtime("F1", 0, makeRow()).wait());
    // The history and the row are queued, so their callbacks would only be tried while the GUI
    // loop runs.
    qvtest::spin(10);
}

TEST_F(FormulaRequestsTest, SyncRequestConvertsAndSurvivesEmptyResults)
{
    CFormulaParam param = czceParam();
    KQ::CFormulaMetaResult meta;
    KQ::CFormulaResult result;
    manager()->requestFormulaSync(param, meta, result);
    const se::RPCFormulaParam sent = engine()->lastCall("subscribeFormulaSync").value<se::RPCFormulaParam>(0);
    EXPECT_EQ(sent.m_strMarket, "ZF");
    EXPECT_EQ(sent.m_strCode, "SR409");
    EXPECT_EQ(meta.m_vecNames, QVector<QString>{"VALUE"}); // the engine's demo records
    EXPECT_EQ(result.m_vecTimes.size(), 10);

    // A pair of null pointers stands for an engine that has no result.
    engine()->queueAnswer("subscribeFormulaSync",
                          std::make_pair(se::RPCFormulaMetaResultPtr(), se::RPCFormulaResultPtr()));
    // The same two records are passed again while still holding VALUE and ten times from the first
    // call. They must come back empty, so a null result clears old content instead of leaving it.
    manager()->requestFormulaSync(param, meta, result);
    EXPECT_TRUE(meta.m_vecNames.isEmpty());
    EXPECT_TRUE(result.m_vecTimes.isEmpty());
}

TEST_F(FormulaRequestsTest, IndexRequestsPassStraightThrough)
{
    // Atomic because the lambda below writes them on an engine thread while the test reads them
    // here.
    std::atomic<int64_t> id{0};
    std::atomic<bool> onEngine{false};
    const quoter::TRegionInfo region(quoter::TimeSeq(1, 0), quoter::TimeSeq::TIME_LASTED, 1);
    manager()->requestIndex(
        [&](int64_t given) {
            onEngine = se::EngineDriver::isEngineThread();
            id = given;
        },
        {}, region);
    // The id callback is called directly on the engine thread, so waiting for the engine to finish
    // is enough and the GUI loop is not needed.
    ASSERT_TRUE(engine()->waitIdle());
    EXPECT_EQ(id.load(), 5001);
    EXPECT_TRUE(onEngine.load());
    EXPECT_TRUE(engine()->lastCall("requestIndex").value<quoter::TRegionInfo>(2) == region);
    manager()->unrequestIndex(5001);
    EXPECT_EQ(engine()->lastCall("unrequestIndex").text(), "unrequestIndex(5001)");
}

// ---------------------------------------------------------------------------
// Batches

struct BatchWindow : Window
{
    int batchResponses = 0;
    bool batchResponseOnGui = false;
    QVector<QString> ids;
    QVector<CFormulaParam> params;

    KQ::FormulasResponseCallback batchResponse()
    {
        return [this](bool ok, const QVector<QString>& got, bson::BSONObj obj, const QVector<CFormulaParam>& p) {
            ++batchResponses;
            // True only if the batch succeeded, the object was empty and the call came on the GUI
            // thread; one false part fails the check.
            batchResponseOnGui = ok && obj.isEmpty() && onGui();
            ids = got;
            params = p;
        };
    }
};

TEST_F(FormulaRequestsTest, BatchRoadStoresEarlyAndAnswersOnTheGuiThread)
{
    BatchWindow w;
    // Both entries start as the same CZCE contract and the second is then changed to SHFE, so one
    // batch covers two market conversions, to ZF and SF.
    QVector<CFormulaParam> params(2, czceParam());
    params[0].m_strRaw = "r1";
    params[1].m_strRaw = "r2";
    params[1].m_strMarket = "SHFE";
    params[1].m_strCode = "cu2409";
    manager()->requestFormulas(params, w.batchResponse(), w.batchHistory(), w.realtime());

    const auto sent = engine()->lastCall("subscribeFormulas").value<std::vector<se::RPCFormulaParam>>(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].m_strMarket, "ZF");
    EXPECT_EQ(sent[0].m_strCode, "SR409");
    EXPECT_EQ(sent[1].m_strMarket, "SF");

    // The engine's ids are the requests' own: a result before the answer arrives.
    ASSERT_TRUE(engine()->deliverHistory("r2", makeMeta(), makeResult(), 1).wait());
    ASSERT_TRUE(qvtest::waitFor([&] { return w.histories.size() == 1; }));
    EXPECT_EQ(w.histories[0].id, "r2");
    EXPECT_EQ(w.histories[0].index, 0);
    EXPECT_TRUE(w.histories[0].ids.isEmpty());
    EXPECT_FALSE(w.histories[0].flag);
    EXPECT_TRUE(w.histories[0].onGui);

    // The first argument counts the batches in the order they were requested, and the second picks
    // the engine thread.
    ASSERT_TRUE(engine()->deliverBatchResponse(0, 2).wait());
    ASSERT_TRUE(qvtest::waitFor([&] { return w.batchResponses == 1; }));
    EXPECT_TRUE(w.batchResponseOnGui);
    // The ids handed back are the raw strings set on the requests, in request order, which lets a
    // caller match answers to parameters by position.
    EXPECT_EQ(w.ids, (QVector<QString>{"r1", "r2"}));
    ASSERT_EQ(w.params.size(), 2);
    EXPECT_EQ(w.params[0].m_strCode, "SR409");
    EXPECT_EQ(w.params[1].m_strMarket, "SF");
    EXPECT_EQ(w.params[1].m_strRaw, "r2");

    ASSERT_TRUE(engine()->deliverRealtime("r1", 4, makeRow(), 3).wait());
    ASSERT_TRUE(qvtest::waitFor([&] { return w.rows.size() == 1; }));
    EXPECT_EQ(w.rows[0].id, "r1");
    EXPECT_EQ(w.rows[0].index, 4);
}

TEST_F(FormulaRequestsTest, BatchResultsReachOnlyTheirOwnWindow)
{
    BatchWindow a, b;
    QVector<CFormulaParam> pa(1, czceParam()), pb(1, czceParam());
    pa[0].m_strRaw = "a1";
    pb[0].m_strRaw = "b1";
    manager()->requestFormulas(pa, a.batchResponse(), a.batchHistory(), a.realtime());
    manager()->requestFormulas(pb, b.batchResponse(), b.batchHistory(), b.realtime());
    // Both batches are answered before results flow, so each window's callbacks are stored under
    // its own id by then.
    ASSERT_TRUE(engine()->deliverBatchResponse(0).wait());
    ASSERT_TRUE(engine()->deliverBatchResponse(1).wait());
    ASSERT_TRUE(engine()->deliverHistory("b1", makeMeta(), makeResult(), 1).wait());
    ASSERT_TRUE(engine()->deliverHistory("a1", makeMeta(), makeResult(), 2).wait());
    ASSERT_TRUE(engine()->deliverHistory("b1", makeMeta(), makeResult(), 3).wait());
    // Waiting for the sum lets a misrouted result end the wait too; the separate counts of 1 and 2
    // below then show which window got it.
    ASSERT_TRUE(qvtest::waitFor([&] { return a.histories.size() + b.histories.size() == 3; }));
    ASSERT_EQ(a.histories.size(), 1u);
    EXPECT_EQ(a.histories[0].id, "a1");
    ASSERT_EQ(b.histories.size(), 2u);
    EXPECT_EQ(b.histories[1].id, "b1");
}

TEST_F(FormulaRequestsTest, BatchStoresUnderTheRequestIdsAndTheEngineIds)
{
    BatchWindow w;
    // The engine answers with ids that differ from r1 and r2, so the callbacks can be found under
    // E1 and E2 only if the response stores them a second time.
    engine()->queueAnswer("subscribeFormulas", std::vector<std::string>{"E1", "E2"});
    QVector<CFormulaParam> params(2, czceParam());
    params[0].m_strRaw = "r1";
    params[1].m_strRaw = "r2";
    manager()->requestFormulas(params, {}, w.batchHistory(), w.realtime()); // an empty response is fine
    ASSERT_TRUE(engine()->deliverBatchResponse(0).wait());
    ASSERT_TRUE(engine()->deliverHistory("E2", makeMeta(), makeResult(), 1).wait());
    // Sent under the request's own id after the response, to show that the engine ids are added
    // beside the earlier entries and do not replace them. The E2 result was queued first, so it is
    // also delivered first.
    queueHistoryQuietly("r1", makeMeta(), makeResult(), "subscribeFormulas");
    ASSERT_TRUE(qvtest::waitFor([&] { return w.histories.size() == 2; }));
    EXPECT_EQ(w.histories[0].id, "E2");
    EXPECT_EQ(w.histories[1].id, "r1");
}

TEST_F(FormulaRequestsTest, StockOptionsGoInExchangeNotationExceptWhenSync)
{
    QVector<CFormulaParam> params(1);
    params[0].m_strMarket = "SHO";
    params[0].m_strCode = "10004000";
    manager()->requestFormulas(params, {}, {}, {});
    // Only the two conversion calls are compared, so other engine calls made by the request do not
    // matter. Exactly one conversion per option is expected.
    EXPECT_EQ(callsAmong({"getStockCodeInKwpl", "getStockCodeInExchange"}),
              std::vector<std::string>{"getStockCodeInExchange(SHO, 10004000)"});

    // Without this the conversion made by the asynchronous request would still be in the list
    // compared below.
    engine()->clearCalls();
    // One empty entry is already present, so a final size of 2 shows that the call adds to the
    // list and keeps what was there; the empty results list grows to 1.
    std::vector<se::RPCFormulaMetaResultPtr> metas(1); // the engine appends
    std::vector<se::RPCFormulaResultPtr> results;
    manager()->requestFormulasSync(params, metas, results);
    EXPECT_EQ(callsAmong({"getStockCodeInKwpl", "getStockCodeInExchange"}),
              std::vector<std::string>{"getStockCodeInKwpl(SHO, 10004000)"});
    EXPECT_EQ(metas.size(), 2u);
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(FormulaRequestsTest, UnrequestFormulasLogsEachIdAndCallsTheEngineOnce)
{
    // Capturing has to start before the requests, since only lines logged while it exists can be
    // found.
    qvtest::LogCapture log;
    // An empty list stops in the manager and does not reach the engine at all.
    manager()->unrequestFormulas({});
    EXPECT_EQ(engine()->callCount("unsubscribeFormulas"), 0u);
    manager()->unrequestFormulas({"a", "b"});
    EXPECT_EQ(engine()->callCount("unsubscribeFormulas"), 1u);
    EXPECT_EQ(engine()->lastCall("unsubscribeFormulas").text(), "unsubscribeFormulas([a, b])");
    EXPECT_EQ(log.find("[test] unrequest reqid = a", kDebug).size(), 1u);
    EXPECT_EQ(log.find("[test] unrequest reqid = b", kDebug).size(), 1u);
}

} // namespace
