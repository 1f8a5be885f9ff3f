// The formula road of a strategy run: the engine request, its id, the
// trade-record subscription, the stop, bar lengths and range starts.
#include <QSignalSpy>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "feedhub/datacenter.h"
#include "formula/formulamanager.h"
#include "scripthost/luamodulectrl.h"
#include "seatcfg/userconfig.h"
#include "support/logcapture.h"
#include "support/qvtest.h"
#include "strategy_fixture.h"

using namespace strategytest;

namespace {

// Runs strategies against the test engine, which records the calls it gets and answers locally. A
// test sets up a formula and a record, runs it, and compares the recorded request with what the
// two should produce. SH600000 is the stock-market case with a known listing day; SFcu2409 is the
// futures case.
class StrategyRunTest : public StrategyFixture
{
protected:
    void SetUp() override
    {
        StrategyFixture::SetUp();
        mwservice::CInstrumentDetailPtr stock = inst("SH", "600000");
        // The listing day is text holding epoch milliseconds. Tests that expect 1577836800000 as
        // range start are expecting this value.
        stock->OpenDate = "1577836800000";
        installInstruments({stock, inst("SF", "cu2409", 10)});
    }

    /** Runs the record through the manager and returns the one request it sent. */
    se::RPCFormulaParam runOnce(StrategyPtr& record)
    {
        manager()->addStrategy(record);
        // Drops the calls of earlier runs, so that the count of one below refers to this run
        // alone. The request must have been sent by the time run() returns, as nothing waits for
        // it.
        engine()->clearCalls();
        EXPECT_TRUE(record->run());
        const std::vector<se::RPCFormulaParam> sent = engineRequests();
        EXPECT_EQ(sent.size(), 1u);
        // EXPECT doesn't end the function, and ASSERT can't be used in one that returns a value,
        // so the empty case is caught here; front() on an empty vector would be undefined
        // behaviour.
        return sent.empty() ? se::RPCFormulaParam() : sent.front();
    }
};

TEST_F(StrategyRunTest, RequestCarriesEveryFieldOfTheFormulaAndTheRecord)
{
    KQ::CFormulaDetail f = formula("MA交叉", 0, "MA_CROSS");
    // Three names but two defaults: the argument left without one is expected as "0".
    f.arguName = {"a", "b", "c"};
    f.argDefault = {0.1, 2};
    f.m_nDrType = 1;
    f.minDataCount = 300;
    f.dataUpdateTime = 7;
    addFormula(f);
    StrategyPtr record = formulaRecord("MA交叉", "SH600000", 13);
    record->m_nRunMode = 1;

    qvtest::LogCapture log;
    // Created before the run, because a spy records just the signals emitted after its
    // construction.
    QSignalSpy answered(manager(), &KQ::CStrategyTradeManager::sigHistoryDataCallBack);
    const se::RPCFormulaParam p = runOnce(record);
    EXPECT_EQ(p.m_nKind, 0);
    EXPECT_EQ(p.m_nMode, 0);
    EXPECT_EQ(p.m_strMarket, "SH");
    EXPECT_EQ(p.m_strCode, "600000");
    // Period 13 of the record becomes a bar length of 60000 ms.
    EXPECT_EQ(p.m_nPeriod, 60000);
    EXPECT_EQ(p.m_strFormulaName, "MA_CROSS");
    EXPECT_EQ(p.m_startTime, quoter::TimeSeq(1577836800000, 0)) << "the listing day";
    EXPECT_EQ(p.m_endTime, quoter::TimeSeq::TIME_LASTED);
    EXPECT_EQ(p.m_nCount, 300);
    EXPECT_EQ(p.m_nDrType, 1);
    EXPECT_EQ(p.m_nOption, 5);
    EXPECT_EQ(p.m_nUpdateTime, 7);
    EXPECT_EQ(p.m_nLanguage, 0);
    EXPECT_TRUE(p.m_bRunFlag);
    // Numbers are written with up to 17 significant digits, enough to restore the same double: 0.1
    // shows its rounding tail, while 2 stays "2".
    EXPECT_EQ(p.m_mapParams,
              (std::map<std::string, std::string>{{"a", "0.10000000000000001"}, {"b", "2"}, {"c", "0"}}));
    // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
    // id differs from run to run and is left open.
    EXPECT_EQ(p.m_strRaw.rfind("MA_CROSS_600000_", 0), 0u) << p.m_strRaw;

    // Answered locally with that id: the id is kept and its trade records subscribed.
    EXPECT_EQ(record->m_qsRequestID.toStdString(), p.m_strRaw);
    EXPECT_EQ(record->m_nScriptType, 0);
    EXPECT_EQ(engine()->lastCall("subscribeFormulaTradingRecoder").value<std::string>(0), p.m_strRaw);
    ASSERT_EQ(answered.count(), 1);
    EXPECT_EQ(answered.at(0).at(0).toInt(), record->m_nID);
    EXPECT_TRUE(log.contains("[CTradeStrategyData]formulaResponseBack success:success:1,requestId:" + p.m_strRaw,
                             20000));
}

TEST_F(StrategyRunTest, ArgumentsByScriptType)
{
    // Python in the engine: number defaults, then text defaults (a missing one is "0").
    KQ::CFormulaDetail py = formula("PY", 1, "py.py");
    py.arguName = {"n"};
    py.argDefault = {};
    py.strArguName = {"s", "t"};
    py.strArguDefault = {"text"};
    py.minDataCount = 0;
    addFormula(py);
    StrategyPtr record = formulaRecord("PY", "SH600000");
    const se::RPCFormulaParam p = runOnce(record);
    EXPECT_EQ(p.m_mapParams, (std::map<std::string, std::string>{{"n", "0"}, {"s", "text"}, {"t", "0"}}));
    // A minDataCount of 0 is not sent as it is: the request asks for the largest 32-bit int
    // instead, in effect no limit.
    EXPECT_EQ(p.m_nCount, 2147483647) << "a data count below 1";
    EXPECT_EQ(p.m_nLanguage, 1);
    EXPECT_EQ(record->m_nScriptType, 1);

    // Special values keep their C names.
    KQ::CFormulaDetail odd = formula("ODD");
    odd.arguName = {"x", "y", "z", "w"};
    // NaN and infinity have no digits to print, and 1e300 isn't exactly representable, so 17
    // digits give 1.0000000000000001e+300. -0.5 is exact and stays short.
    odd.argDefault = {std::nan(""), -1.0 / 0.0, 1e300, -0.5};
    addFormula(odd);
    StrategyPtr second = formulaRecord("ODD", "SH600000");
    const se::RPCFormulaParam q = runOnce(second);
    EXPECT_EQ(q.m_mapParams, (std::map<std::string, std::string>{
                                 {"x", "nan"}, {"y", "-inf"}, {"z", "1.0000000000000001e+300"}, {"w", "-0.5"}}));
}

// The first run sends a request with the arguments left out and leaves the record with script type
// 2. A later run of that record still returns true and sets status 1, but nothing reaches the
// engine.
TEST_F(StrategyRunTest, AFormulaOfScriptTypeTwoIsRequestedOnceWithoutArguments)
{
    KQ::CFormulaDetail f = formula("VBA", 2);
    f.arguName = {"a"};
    f.argDefault = {1};
    addFormula(f);
    StrategyPtr record = formulaRecord("VBA", "SH600000");
    const se::RPCFormulaParam p = runOnce(record);
    EXPECT_TRUE(p.m_mapParams.empty());
    EXPECT_EQ(record->m_nScriptType, 2);
    record->stop();
    engine()->clearCalls();
    EXPECT_TRUE(record->run());
    EXPECT_EQ(record->m_nRunStatus, 1);
    EXPECT_TRUE(engineRequests().empty()) << "from now on nothing is started";
}

TEST_F(StrategyRunTest, NewLuaTranslationRenamesTheRequestedFormula)
{
    KQ::CFormulaDetail f = formula("LUA", 0, "LUA_OLD");
    f.luaScript = "x:=1;";
    addFormula(f);
    se::RPCIndexTreePtr tree(new se::RPCIndexTree);
    tree->showName = "LUA";
    tree->realName = "LUA_OLD";
    tree->luaScript = "x:=1;";
    engine()->addFormula(tree);
    // With the Lua reported as not present, the run has to save the translation first, which leads
    // to the handler below.
    engine()->setAnswer("isLuaExis", false);
    // The engine assigns a new real name when the translation is saved.
    engine()->setHandler("saveIndex", [](const se::CallRecord& call) {
        // The tree is handed over by shared pointer, so the new name is visible to the caller. The
        // request and the prefix of its id must both be built after this, or they would still say
        // LUA_OLD.
        call.value<se::RPCIndexTreePtr>(0)->realName = "LUA_NEW";
        return boost::any();
    });
    StrategyPtr record = formulaRecord("LUA", "SH600000");
    const se::RPCFormulaParam p = runOnce(record);
    EXPECT_EQ(p.m_strFormulaName, "LUA_NEW");
    EXPECT_EQ(p.m_strRaw.rfind("LUA_NEW_600000_", 0), 0u);
}

TEST_F(StrategyRunTest, BarLengthAndModeByPeriod)
{
    addFormula(formula("F"));
    struct Case
    {
        int64_t period;
        bool right;
        int64_t bar;
        int mode;
    };
    // 10, 11 and 13 are codes for a day, an hour and a minute; 60 and 300 are plain seconds, times
    // 1000. Periods 0 and 1 run in mode 2, and period 1 gets its 1000 ms bar only with the right:
    // without it, it is sent with bar 0, just like period 0.
    const Case cases[] = {
        {10, true, 86400000, 0}, {11, true, 3600000, 0}, {13, true, 60000, 0}, {60, true, 60000, 0},
        {300, true, 300000, 0},  {0, true, 0, 2},        {1, true, 1000, 2},   {1, false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << (c.right ? " with" : " without") << " the right");
        // Set anew for each case, as the value would otherwise carry over from the case before.
        luawrapper::LuaModuleCtrl::setAllowed("mdl_auth", "mdl_auth_use_extend_tick_in_model", c.right);
        StrategyPtr record = formulaRecord("F", "SH600000", c.period);
        const se::RPCFormulaParam p = runOnce(record);
        EXPECT_EQ(p.m_nPeriod, c.bar);
        EXPECT_EQ(p.m_nMode, c.mode);
        record->stop();
    }
}

TEST_F(StrategyRunTest, RangeStartForTickPeriods)
{
    addFormula(formula("F"));
    se::DataCenter* dc = utils::CSingletonT<se::DataCenter>::instance();
    // Two trading days, so that the cases can tell the latest from an earlier one: the expected
    // start is 1700086400000, the last entry.
    dc->setTraderDateList("SH", {1700000000000, 1700086400000});
    struct Case
    {
        int64_t period;
        bool keepSwitch;
        bool config;
        int64_t start;
    };
    // Periods 0 and 1 start at the last trading day instead of the listing day. Three cases fall
    // back to the listing day: the switch is on (tried with period 1), there is no user config to
    // ask (tried with period 0), or the period is a bar period such as 13.
    const Case cases[] = {
        {0, false, true, 1700086400000}, {1, false, true, 1700086400000}, {1, true, true, 1577836800000},
        {0, false, false, 1577836800000}, {13, false, true, 1577836800000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " switch " << c.keepSwitch << " config "
                                        << c.config);
        KQ::setUserConfigPresent(c.config);
        if (c.config)
            KQ::getUserConfig()->setSwitchValue(QStringLiteral("strategyKeepTickStart"), c.keepSwitch);
        StrategyPtr record = formulaRecord("F", "SH600000", c.period);
        const se::RPCFormulaParam p = runOnce(record);
        EXPECT_EQ(p.m_startTime, quoter::TimeSeq(c.start, 0));
        record->stop();
        // Puts the config back, so that neither the next case nor the part after the loop runs
        // without one.
        KQ::setUserConfigPresent(true);
    }
    // No trading days: the listing day stays.
    dc->setTraderDateList("SH", {});
    StrategyPtr record = formulaRecord("F", "SH600000", 0);
    EXPECT_EQ(runOnce(record).m_startTime, quoter::TimeSeq(1577836800000, 0));
}

TEST_F(StrategyRunTest, AListingDayThatIsNoNumberStartsAtZero)
{
    addFormula(formula("F"));
    // The text must be a number as a whole: "12x" may not pass as 12, nor "2020-01-01" as 2020.
    // The last value is all digits but too large for 64 bits. Each gives 0, and the request is
    // still sent.
    for (const char* text : {"", "2020-01-01", "12x", "99999999999999999999999"}) {
        SCOPED_TRACE(text);
        mwservice::CInstrumentDetailPtr odd = inst("SZ", "000001");
        odd->OpenDate = text;
        installInstruments({odd});
        StrategyPtr record = formulaRecord("F", "SZ000001", 13);
        EXPECT_EQ(runOnce(record).m_startTime, quoter::TimeSeq(0, 0));
        record->stop();
    }
}

TEST_F(StrategyRunTest, ValidityReasons)
{
    addFormula(formula("F"));
    // A preset text makes it visible that a successful check leaves the reason alone; a failed one
    // overwrites it.
    QString reason = "untouched";
    StrategyPtr ok = formulaRecord("F", "SH600000");
    EXPECT_TRUE(ok->isValid(reason));
    EXPECT_EQ(reason, QStringLiteral("untouched"));
    StrategyPtr noStock = formulaRecord("F", "SH999999");
    EXPECT_FALSE(noStock->isValid(reason));
    EXPECT_EQ(reason, QStringLiteral("股票代码参数不正确!"));
    StrategyPtr noFormula = formulaRecord("NOPE", "SH600000");
    EXPECT_FALSE(noFormula->isValid(reason));
    EXPECT_EQ(reason, QStringLiteral("策略未找到!"));
    // run() does the same check itself: it refuses and the status stays 0, so nothing has to be
    // stopped afterwards.
    EXPECT_FALSE(noFormula->run());
    EXPECT_EQ(noFormula->m_nRunStatus, 0);
}

TEST_F(StrategyRunTest, SecondRunSendsNothingAndStopEndsTheRequest)
{
    addFormula(formula("F"));
    StrategyPtr record = formulaRecord("F", "SH600000");
    const se::RPCFormulaParam p = runOnce(record);
    // A record that is already running refuses, and the engine still knows the one request from
    // before.
    EXPECT_FALSE(record->run());
    EXPECT_EQ(engineRequests().size(), 1u);

    qvtest::LogCapture log;
    engine()->clearCalls();
    record->stop();
    // stop() has two things to end: the formula request and the trade-record subscription made for
    // it.
    EXPECT_EQ(engine()->callCount("unsubscribeFormula"), 1u);
    EXPECT_EQ(engine()->lastCall("unsubscribeFormula").value<std::string>(0), p.m_strRaw);
    EXPECT_EQ(engine()->callCount("unSubscribeFormulaTradingRecoder"), 1u);
    EXPECT_TRUE(log.contains("[CTradeStrategyData]stop success, m_qsRequestID:" + p.m_strRaw, 20000));
    EXPECT_EQ(record->m_nRunStatus, 2);
    // isStrategyRun still finds the stopped record by its id, so a true result doesn't mean that
    // the strategy is running now.
    EXPECT_TRUE(manager()->isStrategyRun(QString::fromStdString(p.m_strRaw))) << "the id stays";

    // A rerun gets a new id and its own trade-record subscription.
    engine()->clearCalls();
    ASSERT_TRUE(record->run());
    EXPECT_EQ(engine()->callCount("subscribeFormulaTradingRecoder"), 1u);
    EXPECT_NE(record->m_qsRequestID.toStdString(), p.m_strRaw);
}

TEST_F(StrategyRunTest, HistoryResultsAnnounceTheStrategy)
{
    addFormula(formula("F"));
    StrategyPtr record = formulaRecord("F", "SH600000");
    runOnce(record);
    // The signal is overloaded; the cast picks the version with two ints.
    QSignalSpy spy(manager(), static_cast<void (KQ::CStrategyTradeManager::*)(int, int)>(
                                  &KQ::CStrategyTradeManager::sigStrategyChange));
    ASSERT_TRUE(engine()->deliverHistory(record->m_qsRequestID.toStdString(), se::RPCFormulaMetaResultPtr(new se::RPCFormulaMetaResult),
                                         se::RPCFormulaResultPtr(new se::RPCFormulaResult))
                    .wait());
    // The engine's delivery being done doesn't mean that the manager has announced it yet, so the
    // signal is waited for.
    ASSERT_TRUE(qvtest::waitFor([&] { return spy.count() >= 1; }));
    // last() is used because more than one change may have been announced by then.
    EXPECT_EQ(spy.last(), (QList<QVariant>{2, record->m_nID}));
}

// addStrategy looks the formula up in the catalog and copies the node's model type into the
// record. Without a node the record keeps the type it came with.
TEST_F(StrategyRunTest, AddTakesTheModelTypeOfTheCatalogNode)
{
    addFormula(formula("MINE"), true);
    StrategyPtr known = formulaRecord("MINE", "SH600000");
    StrategyPtr unknown = formulaRecord("ELSEWHERE", "SH600000");
    manager()->addStrategy(known);
    manager()->addStrategy(unknown);
    EXPECT_EQ(known->m_eStrategyType, KQ::EFormulaModelType_UserStrategy);
    EXPECT_EQ(unknown->m_eStrategyType, 1) << "unchanged";
}

TEST_F(StrategyRunTest, ProxyRestartSendsNewRequestsForStockRecordsOnly)
{
    addFormula(formula("F"));
    StrategyPtr stock = formulaRecord("F", "SH600000"), future = formulaRecord("F", "SFcu2409");
    manager()->addStrategy(stock);
    manager()->addStrategy(future);
    ASSERT_TRUE(stock->run());
    ASSERT_TRUE(future->run());
    const QString oldStockId = stock->m_qsRequestID, oldFutureId = future->m_qsRequestID;
    // Cleared after both first runs, so that whatever is recorded from here on comes from the
    // restart.
    engine()->clearCalls();
    const std::string ip;
    ASSERT_TRUE(QMetaObject::invokeMethod(manager(), "slotStatusCallBack", Q_ARG(int, 0), Q_ARG(int, 3),
                                          QGenericArgument("string", &ip)));
    const std::vector<se::RPCFormulaParam> sent = engineRequests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].m_strCode, "600000");
    EXPECT_NE(stock->m_qsRequestID, oldStockId);
    EXPECT_EQ(future->m_qsRequestID, oldFutureId);
    // The old request has to be ended as well, or the engine would go on serving an id that no
    // record uses any more.
    EXPECT_EQ(engine()->lastCall("unsubscribeFormula").value<std::string>(0), oldStockId.toStdString());
}

// Covers a record that never ran, one still running and one already stopped, because their
// destructors have different things left to clean up. None of them may ask for a singleton that is
// already released, since that would create it again.
TEST_F(StrategyRunTest, ReleaseAfterTheCatalogIsGoneCreatesNoCatalog)
{
    addFormula(formula("F"));
    StrategyPtr never = formulaRecord("F", "SH600000"), running = formulaRecord("F", "SH600000"),
                stopped = formulaRecord("F", "SH600000");
    for (StrategyPtr* r : {&never, &running, &stopped})
        manager()->addStrategy(*r);
    ASSERT_TRUE(running->run());
    ASSERT_TRUE(stopped->run());
    stopped->stop();
    // The local pointers go first; otherwise they would keep the records alive past the checks,
    // and the destructors would run unobserved at the end of the test.
    never.reset();
    running.reset();
    stopped.reset();
    utils::CSingletonT<KQ::CFormulaOperateManager>::release();
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    EXPECT_FALSE(catalogExists());
    EXPECT_FALSE(managerExists());
    // The formula service still holds the records through their callbacks; they go with it.
    utils::CSingletonT<KQ::CFormulaManager>::release();
    EXPECT_FALSE(catalogExists());
    EXPECT_FALSE(managerExists());
    EXPECT_FALSE(utils::CSingletonT<KQ::CFormulaManager>::exists());
}

TEST_F(StrategyRunTest, EngineResetFreesARunningRecordItHoldsLast)
{
    addFormula(formula("F"));
    StrategyPtr record = formulaRecord("F", "SH600000");
    runOnce(record);
    const std::string id = record->m_qsRequestID.toStdString();
    // Two steps are needed: the engine finishes its queue, then the GUI thread handles what was
    // posted to it. A callback still pending could hold the record too and spoil the check further
    // down.
    ASSERT_TRUE(engine()->waitIdle()); // the engine's answer has reached the GUI thread
    qvtest::spin();
    // Only the engine's own tables still hold the record (through the
    // subscription's callbacks); its destructor stops the request at the engine.
    utils::CSingletonT<KQ::CFormulaManager>::instance()->removeFormulaCallBackFuncMap({id});
    // With the formula service's callbacks gone, this and the reset() of the local pointer remove
    // the remaining owners outside the engine.
    manager()->removeStrategy(record->m_nID);
    // Watches the record without owning it, so it can show the moment of destruction.
    const boost::weak_ptr<KQ::CTradeStrategyData> watch = record;
    record.reset();
    ASSERT_FALSE(watch.expired()) << "the engine holds it";

    // reset() runs in a thread of its own so that a deadlock can be noticed: it frees the record,
    // whose destructor calls back into the engine. If the engine held a non-recursive lock while
    // freeing, that call would wait for ever. The future of a packaged_task, unlike that of
    // std::async, doesn't block when destroyed.
    std::packaged_task<void()> reset([] { engine()->reset(); });
    std::future<void> done = reset.get_future();
    std::thread resetter(std::move(reset));
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "reset() never returned";
        // _Exit doesn't flush stdio, so the failure message is written out first. A normal return
        // isn't possible here: destroying a thread that is still joinable ends the program through
        // std::terminate.
        std::fflush(nullptr);
        std::_Exit(1); // the engine's lock is held for good: nothing after this could run
    }
    resetter.join();
    EXPECT_TRUE(watch.expired());
    // The record was never stopped by hand, so the single call must come from its destructor, and
    // it is still recorded after the reset.
    EXPECT_EQ(engine()->callCount("unsubscribeFormula"), 1u) << "the record stopped its request";
    EXPECT_EQ(engine()->lastCall("unsubscribeFormula").value<std::string>(0), id);
}

TEST_F(StrategyRunTest, StartAndPauseTradingNameTheRequest)
{
    StrategyPtr record = plainRecord();
    // The id is set by hand, as both calls just pass it on and need no run before them.
    record->m_qsRequestID = QStringLiteral("R-1");
    record->startFormulaTrading();
    record->pauseFormulaTrading();
    EXPECT_EQ(engine()->lastCall("startFormulaTrading").value<std::string>(0), "R-1");
    EXPECT_EQ(engine()->lastCall("pauseFormulaTrading").value<std::string>(0), "R-1");
    record->setStockDetail(inst("SZ", "000001"));
    EXPECT_EQ(record->m_qsStock, QStringLiteral("SZ000001"));
    // A null detail is ignored and the stock set before it stays.
    record->setStockDetail(mwservice::CInstrumentDetailPtr());
    EXPECT_EQ(record->m_qsStock, QStringLiteral("SZ000001"));
}

} // namespace
