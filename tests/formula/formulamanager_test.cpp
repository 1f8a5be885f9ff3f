/*
 * Checks the formula manager against a recording engine: what it sends at start-up and for each
 * session call, and how engine events come back through it as Qt signals, messages and callbacks.
 * Most tests obtain the manager, clear the recorded calls, act, and compare the rendered calls
 * with an expected list. For the way back they deliver an event on the engine's thread, wait for
 * that delivery, and then let the GUI event loop run, because queued connections deliver only
 * there. The manager is a shared singleton, so tests that depend on its creation set up folders,
 * user rights or log capture first, and releaseManagers() makes the next request build a new one.
 */
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include "feedhub/datacenter.h"
#include "formula/instrumentimp.h"
#include "formula/mergerequestmanager.h"
#include "formula_fixture.h"
#include "runsite/appfolders.h"
#include "runsite/msgservice.h"
#include "seatcfg/userconfig.h"
#include "support/logcapture.h"
#include "support/qtmessages.h"
#include "support/qvtest.h"
#include "wirecall/rpcengine.h"
#include "common/textutil.h"

namespace {

using namespace formulatest;
using KQ::CFormulaManager;

class FormulaManagerTest : public EngineFixture
{
};

// Creating the manager is the action under test. The folders and the emptied instrument slot must
// be in place before it, since the engine is given the paths during creation.
TEST_F(FormulaManagerTest, StartUpMakesItsEngineCallsInOrder)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + QString::fromUtf8("/\xe6\xa0\xb9"); // "根": a UTF-8 path
    KQ::setRootDir(root);
    // Empties the slot so that the type check further down proves the manager filled it.
    utils::CSingletonT<se::DataCenter>::instance()->setInstrumentImp(quoter::IInstrumentImpPtr());

    CFormulaManager* m = nullptr;
    {
        // Qt reports a text-based connect that fails only as a runtime warning, so an empty
        // capture around the creation shows that the signatures resolved.
        const qvtest::QtMessageCapture qt;
        m = manager();
        EXPECT_TRUE(qt.messages().isEmpty()) << qt.text(); // every road connected
    }

    // Only names and their order are compared here; the arguments are looked at one by one below.
    EXPECT_EQ(engine()->callNames(), (std::vector<std::string>{"init", "registerStatusFun",
                                                               "registerMegServiceCallBack", "setAppDataDirs",
                                                               "setModelEnable"}));
    const se::CallRecord init = engine()->lastCall("init");
    EXPECT_EQ(init.value<std::string>(0), KQ::toUtf8(KQ::getConfigDir()));
    // The comparison above uses toUtf8 on both sides and would miss a fault in that conversion.
    // This one looks for the raw UTF-8 bytes of the folder name.
    EXPECT_NE(init.value<std::string>(0).find("\xe6\xa0\xb9"), std::string::npos);
    EXPECT_EQ(init.value<std::string>(1), "../config/FormulaServer/formulaserver.ini");
    // The list is positional: root, data, Python, application data, config. Swapping two entries
    // would still be a valid list of paths, so the order is pinned here.
    EXPECT_EQ(engine()->lastCall("setAppDataDirs").value<std::vector<std::string>>(0),
              (std::vector<std::string>{KQ::toUtf8(KQ::getRootDir()), KQ::toUtf8(KQ::getDataDir()), KQ::toUtf8(KQ::getPythonDir()),
                                        KQ::toUtf8(KQ::getQvAppDataDir()), KQ::toUtf8(KQ::getConfigDir())}));
    EXPECT_EQ(m->getFormulaDispatch(), se::FormulaDispatch::getInstance());

    // Reads back the slot emptied at the start; the cast also checks the concrete type, not just
    // that something is there.
    const quoter::IInstrumentImpPtr imp = utils::CSingletonT<se::DataCenter>::instance()->getInstrumentImp();
    EXPECT_TRUE(dynamic_cast<KQ::CInstrumentImp*>(imp.get()));

    // The model-key manager was created and handed the engine.
    ASSERT_TRUE(utils::CSingletonT<KQ::CMergeRequestManager>::exists());
    // Even an empty request without callbacks leads to one subscribeModelResult call, which can
    // only be recorded if the request manager holds the engine.
    QVector<KQ::CFormulaParam> params;
    utils::CSingletonT<KQ::CMergeRequestManager>::instance()->requestFormulas("K", params, {}, {}, {});
    EXPECT_EQ(engine()->callCount("subscribeModelResult"), 1u);
    // The root folder is global state, so it is put back for the tests that follow.
    KQ::resetAppFolders();
}

// The right is read while the manager is being created, so every case needs a new manager. A
// missing user counts as not holding the right.
TEST_F(FormulaManagerTest, ModelsFollowTheUserRight)
{
    struct Case
    {
        const char* name;
        bool present;
        bool granted;
    };
    const Case cases[] = {{"right held", true, true}, {"right not held", true, false}, {"no user", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQ::setUserConfigPresent(c.present);
        if (c.present)
            KQ::getUserConfig()->setUserAuth(KQ::EUserAuth_Model, c.granted);
        // Without this, manager() would return the existing instance and no setModelEnable call
        // would be made for the new setting.
        releaseManagers();
        engine()->clearCalls();
        manager();
        EXPECT_EQ(engine()->lastCall("setModelEnable").value<bool>(0), c.granted);
    }
    // The last case removed the user; later tests expect one to be present.
    KQ::setUserConfigPresent(true);
}

// Each row makes one call and lists all the engine calls it may cause. Enum arguments are rendered
// as their numbers, so the foreign quote proxy shows as 2 and Ctp as 12.
TEST_F(FormulaManagerTest, SessionMembersForwardToTheEngine)
{
    CFormulaManager* m = manager();
    engine()->clearCalls();
    se::LoginParam login;
    login.m_strServerAddress = "10.0.0.1";
    login.m_nPort = 7000;
    login.m_strUserName = "u";
    std::vector<se::RPCOpenCloseTimeData> rows(1);
    std::map<std::string, std::vector<std::string>> sectors = {{"S", {"SH600000"}}};
    std::map<std::string, int> flags = {{"S", 1}};
    std::string text = "t";
    // Only the address of this variable is used, as a recognisable pointer value.
    int cert = 0;
    struct Case
    {
        std::function<void()> call;
        std::vector<std::string> expected;
    };
    // Two rows are more than plain forwarding: testLoginOut becomes a login call with status 1,
    // and initUserConfig also registers the Python output callback, in that order.
    const Case cases[] = {
        {[&] { m->login(se::EProxyType_ForeignQuote, 5); }, {"login(2, 5)"}},
        {[&] { m->testLoginOut(se::EProxyType_Trade); }, {"login(11, 1)"}},
        {[&] { m->changeServer(login); }, {"changeServer(10.0.0.1:7000 u)"}},
        {[&] { m->setInitClientConfig(login); }, {"setInitClient(10.0.0.1:7000 u)"}},
        {[&] { m->deleteServer(se::EProxyType_Ctp); }, {"deleteServer(12)"}},
        {[&] { m->handleProxyLoginDone(se::LoginResponseParam()); }, {"handleProxyLoginDone(<se::LoginResponseParam>)"}},
        {[&] { m->setClientCertSelectCallback(nullptr); }, {"setClientCertSelectCallback(<null>)"}},
        {[&] { m->initLoginCallBack([](int, std::string) {}); }, {"initLoginCallBack(<fn>)"}},
        {[&] { m->isConnected(se::EProxyType_Hgt); }, {"isConnected(17)"}},
        {[&] { m->isCtpConnected(); }, {"isCtpConnect()"}},
        {[&] { m->initUserConfig("a", "b"); }, {"initUserConfig(a, b)", "initOutputPythonInfoCallBack(<fn>)"}},
        {[&] { m->initTradeDateAndStock(); }, {"initTradeDateAndStock()"}},
        {[&] { m->setNightOpenCloseTime(rows); }, {"setNightOpenCloseTime([<se::RPCOpenCloseTimeData>])"}},
        {[&] { m->setSectorStockListToCenter(sectors, flags, text); },
         {"setSectorStockListToCenter({S: [SH600000]}, {S: 1}, t)"}},
        {[&] { m->registerMessageCallBack({}); }, {"registerMessageCallBack(<empty fn>)"}},
        {[&] { m->onQuit(); }, {"onQuit()"}},
    };
    for (const Case& c : cases) {
        engine()->clearCalls();
        c.call();
        // Every recorded call is rendered, including ones the row does not expect, so a member
        // that starts making an additional engine call fails here.
        std::vector<std::string> texts;
        for (const se::CallRecord& call : engine()->calls())
            texts.push_back(call.text());
        EXPECT_EQ(texts, c.expected);
    }
    // The table covers the null pointer; this covers a real one, which must arrive unchanged.
    m->setClientCertSelectCallback(&cert);
    EXPECT_EQ(engine()->lastCall("setClientCertSelectCallback").value<void*>(0), &cert);

    // This is not a real widget and must never be dereferenced. The test relies on the manager
    // just storing the pointer and handing it back.
    QWidget* window = reinterpret_cast<QWidget*>(&cert);
    m->setMainWindowPointer(window);
    EXPECT_EQ(m->getMainWindowPointer(), window);
}

// One connected and one unconnected proxy kind are asked for, so an answer that ignores the kind
// would fail one of the two checks.
TEST_F(FormulaManagerTest, ConnectionQueriesAnswerWhatTheEngineSays)
{
    CFormulaManager* m = manager();
    engine()->setConnected(se::EProxyType_ForeignQuote, true);
    engine()->setCtpConnected(true);
    EXPECT_TRUE(m->isConnected(se::EProxyType_ForeignQuote));
    EXPECT_FALSE(m->isConnected(se::EProxyType_Quote));
    EXPECT_TRUE(m->isCtpConnected());
}

// With kind 0 not connected, the manager first sends a default client configuration and login(0,
// 3). After that it goes through the kinds in rising order and sends status 0 for 0, 2 and 12; the
// last two are the ones marked as connected here.
TEST_F(FormulaManagerTest, LoginModelServerWithoutAMainConnection)
{
    CFormulaManager* m = manager();
    engine()->setConnected(se::EProxyType_ForeignQuote, true);
    engine()->setConnected(se::EProxyType_Ctp, true);
    // Drops the start-up calls, so that the counts below belong to loginModelServer alone.
    engine()->clearCalls();

    m->loginModelServer();

    // Filtered to two operations because the connection queries are recorded as well; they are
    // counted separately at the end.
    EXPECT_EQ(callsAmong({"setInitClient", "login"}),
              (std::vector<std::string>{"setInitClient(:0 )", "login(0, 3)", "login(0, 0)", "login(2, 0)",
                                        "login(12, 0)"}));
    // The rendered text shows just address, port and user name, so the remaining fields are
    // checked on the recorded value itself.
    const se::LoginParam sent = engine()->lastCall("setInitClient").value<se::LoginParam>(0);
    EXPECT_EQ(sent.m_nProxyType, 0);
    EXPECT_TRUE(sent.m_strServerAddress.empty() && sent.m_strUserName.empty() && sent.m_strPassword.empty()
                && sent.m_strAccount.empty() && sent.m_strProxyAddress.empty());
    EXPECT_FALSE(sent.m_bUseSsl || sent.m_bUseProxy || sent.m_bAutoReconnect);
    // The sum is 0 when both ports are 0.
    EXPECT_EQ(sent.m_nPort + sent.m_nProxyPort, 0);
    // Every kind 0..20 was asked once in the loop (kind 0 also before it).
    EXPECT_EQ(engine()->callCount("getQuoteConnection"), 22u);
}

// When kind 0 is already connected, neither the configuration nor login(0, 3) is sent, and the one
// login left is the status 0 message for kind 0.
TEST_F(FormulaManagerTest, LoginModelServerWithAMainConnection)
{
    CFormulaManager* m = manager();
    engine()->setConnected(se::EProxyType_Quote, true);
    engine()->clearCalls();
    m->loginModelServer();
    EXPECT_EQ(callsAmong({"setInitClient", "login"}), std::vector<std::string>{"login(0, 0)"});
}

// The event starts on the engine's thread but has to be shown on the GUI thread, exactly once and
// without a dialog.
TEST_F(FormulaManagerTest, EngineMessageBecomesOneShownMessageOnTheGuiThread)
{
    manager();
    const se::Delivery d =
        engine()->deliverEngineMessage(42, "\xe8\xbf\x9e\xe6\x8e\xa5\xe6\x96\xad\xe5\xbc\x80", 2); // "连接断开"
    // This wait covers the engine's side only. The message still has to pass through the GUI event
    // loop, which the next wait keeps running.
    ASSERT_TRUE(d.wait());
    ASSERT_TRUE(qvtest::waitFor([] { return !KQ::getMsgService()->messages().isEmpty(); }));
    // Gives a duplicate time to arrive; otherwise the size check could pass before a second
    // message was shown.
    qvtest::spin(20);
    const QList<KQ::CMsgService::Message> messages = KQ::getMsgService()->messages();
    ASSERT_EQ(messages.size(), 1);
    const KQ::CMsgService::Message& msg = messages.first();
    EXPECT_EQ(msg.text, QString::fromUtf8("\xe8\xbf\x9e\xe6\x8e\xa5\xe6\x96\xad\xe5\xbc\x80"));
    EXPECT_EQ(msg.type, 7);
    EXPECT_EQ(msg.level, 2);
    EXPECT_TRUE(msg.show);
    EXPECT_FALSE(msg.popDialog);
    EXPECT_TRUE(msg.title.isEmpty());
    EXPECT_FALSE(msg.last);
    EXPECT_EQ(msg.thread, qApp->thread());
}

// These two signals are emitted directly from the engine's callback, so a receiver that touches
// GUI objects needs a queued connection.
TEST_F(FormulaManagerTest, StatusAndPythonOutputAreReEmittedOnTheEngineThread)
{
    CFormulaManager* m = manager();
    QThread* statusThread = nullptr;
    // The direct connection makes the lambda run on the emitting thread. With the default type the
    // call would be queued to the thread of m, and the test would record that one instead.
    QObject::connect(m, &CFormulaManager::sigRegisterStatusCallBack, m,
                     [&](int, int, std::string) { statusThread = QThread::currentThread(); }, Qt::DirectConnection);
    // A QSignalSpy also records on the emitting thread, so the count is final once the delivery
    // has been waited for.
    QSignalSpy status(m, &CFormulaManager::sigRegisterStatusCallBack);
    ASSERT_TRUE(engine()->deliverStatus(se::EProxyType_Ctp, 3, "10.1.1.1:9000", 1).wait());
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toInt(), 12);
    EXPECT_EQ(status.at(0).at(1).toInt(), 3);
    EXPECT_EQ(status.at(0).at(2).value<std::string>(), "10.1.1.1:9000");
    EXPECT_NE(statusThread, qApp->thread());

    QSignalSpy python(m, &CFormulaManager::sig_outputPythonInfo);
    se::RPCStdOutPutDataPtr out(new se::RPCStdOutPutData);
    out->m_strText = "print";
    // Python output has no receiver until initUserConfig registers one, so this delivery must
    // report that nobody took it, and the spy must not count it.
    const se::Delivery early = engine()->deliverPythonOutput(out);
    ASSERT_TRUE(early.wait());
    EXPECT_FALSE(early.delivered()); // nothing registered before initUserConfig
    m->initUserConfig("user", "config");
    const se::Delivery d = engine()->deliverPythonOutput(out, 2);
    ASSERT_TRUE(d.wait());
    EXPECT_TRUE(d.delivered());
    ASSERT_EQ(python.count(), 1);
    // Comparing the raw pointers shows that the signal carries the same shared object and not a
    // copy of its contents.
    EXPECT_EQ(python.at(0).at(0).value<se::RPCStdOutPutDataPtr>().get(), out.get());
}

// The engine can outlive the manager and keep functions that were given to it. Releasing the
// manager must clear the three registered callbacks and turn the subscription's functions into
// harmless no-ops.
TEST_F(FormulaManagerTest, DestroyedManagerWithdrawsWhatItRegistered)
{
    CFormulaManager* m = manager();
    m->initUserConfig("user", "config");
    // Automatic answers are switched off so that the subscription is still open when the manager
    // is released; otherwise calls could already be above zero.
    engine()->setAutoRespond(false);
    engine()->setAutoHistory(false);
    KQ::CFormulaParam param;
    int calls = 0;
    m->requestFormula(
        param, [&](bool, QString, bson::BSONObj, KQ::CFormulaParam&) { ++calls; },
        [&](const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&, QString, int, QString, bool) {
            ++calls;
        },
        {});
    // Copies of the functions as the engine received them, argument 2 for the history and argument
    // 1 for the response. They stay callable after the manager has gone.
    const se::FormulaDispatch::HistoryCallback kept =
        engine()->lastCall("subscribeFormula").value<se::FormulaDispatch::HistoryCallback>(2);
    const se::FormulaDispatch::ResponseCallback keptResponse =
        engine()->lastCall("subscribeFormula").value<se::FormulaDispatch::ResponseCallback>(1);
    // Establishes that all three were registered, without which the same check after the release
    // would prove nothing.
    for (const char* slot : {"registerStatusFun", "registerMegServiceCallBack", "initOutputPythonInfoCallBack"})
        EXPECT_TRUE(engine()->isRegistered(slot)) << slot;

    releaseManagers();

    for (const char* slot : {"registerStatusFun", "registerMegServiceCallBack", "initOutputPythonInfoCallBack"})
        EXPECT_FALSE(engine()->isRegistered(slot)) << slot;
    // The engine still holds the subscription's functions and calls them:
    // they must not reach the freed manager (ASan would see it).
    ASSERT_TRUE(engine()->deliverResponse("F1", 1).wait());
    ASSERT_TRUE(engine()->deliverHistory("F1", makeMeta(), makeResult(), 2).wait());
    // Calls the kept copies directly as well, so the check does not depend on what the engine does
    // with its own subscriptions after the release.
    ASSERT_TRUE(engine()->runOnEngineThread([&] {
        keptResponse("F1");
        kept("F1", makeMeta(), makeResult());
    }).wait());
    // Lets anything queued to the GUI thread run before the counter is read.
    qvtest::spin(20);
    EXPECT_EQ(calls, 0);
}

// With the keep flag, codes such as SR00 or cuL1 in a futures market come back unchanged without
// asking the engine. All others go to the engine, which turns SR409 into SR2409. The market may be
// given in either spelling, ZF or CZCE.
TEST_F(FormulaManagerTest, StockCodeInExchange)
{
    CFormulaManager* m = manager();
    struct Case
    {
        const char* market;
        const char* code;
        bool keep;
        const char* expected;
        bool askedEngine;
    };
    const Case cases[] = {
        {"ZF", "SR00", true, "SR00", false},   // continuous contract
        {"SF", "cuL1", true, "cuL1", false},   // index contract
        {"CZCE", "CFL3", true, "CFL3", false},
        {"ZF", "00SR409", true, "00SR409", true}, // "00" only at the start: the engine is asked
        {"ZF", "SR409", true, "SR2409", true},
        {"ZF", "SR00", false, "SR00", true},   // without the flag the engine always converts
        {"ZF", "SR409", false, "SR2409", true},
        {"SH", "600000", true, "600000", true}, // not a futures market
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.market) + " " + c.code + (c.keep ? " keep" : ""));
        engine()->clearCalls();
        EXPECT_EQ(m->getStockCodeInExchange(c.market, c.code, c.keep), c.expected);
        // The returned text alone cannot tell the two paths apart, since SR00 comes back as SR00
        // from both; the call count can.
        EXPECT_EQ(engine()->callCount("getStockCodeInExchange"), c.askedEngine ? 1u : 0u);
    }
    // The opposite direction shortens the year: SR2409 becomes SR409.
    EXPECT_EQ(m->getStockCodeInKwpl("ZF", "SR2409"), "SR409");
    EXPECT_EQ(engine()->lastCall("getStockCodeInKwpl").text(), "getStockCodeInKwpl(ZF, SR2409)");
}

// Text-based connections are resolved at run time, so a renamed member or a changed parameter type
// compiles and then silently stops delivering. This test turns that into a failure that names the
// signature.
TEST_F(FormulaManagerTest, SignaturesConnectedByTextResolve)
{
    // The roads the manager and the host connect by SIGNAL()/SLOT() text:
    // the texts must keep naming these members ("string" and "vector<...>"
    // as the class-scope aliases spell them).
    const QMetaObject& mo = CFormulaManager::staticMetaObject;
    const char* const signalTexts[] = {
        "sigHistoryCallback(string,se::RPCFormulaMetaResultPtr,se::RPCFormulaResultPtr)",
        "sigRealtimeCallback(string,int,se::RPCFormulaInstantResultPtr)",
        "sig_pushWholeMarketQuoter(string,vector<string>,se::RPCFormulaMetaResult,vector<se::RPCFormulaInstantResult>)",
        "sig_pushQuoter(se::PushQuoteParam,vector<string>,vector<string>,se::RPCFormulaMetaResult,"
        "vector<se::RPCFormulaInstantResult>)",
        "sigFormulasRespondCallBack(vector<string>,FormulasResponseCallback,FormulaHistoryCallback,"
        "FormulaRealtimeCallback,vector<se::RPCFormulaParam>)",
        "sigSendMsgToTrade(QString,int,int,bool,bool,QString)",
        "sigCommandDataCallBack(string,mwservice::COrderCommandPtr)",
        "sigTaskDataCallBack(string,mwservice::CTaskDetailPtr)",
        "sigRegisterStatusCallBack(int,int,string)",
        "sig_outputPythonInfo(se::RPCStdOutPutDataPtr)",
        "sigMiniCreateFormulaView(string,int,string,int)",
        "sigMiniDestoryFormulaView(string)",
        "sigMiniPushViewData(string,se::RPCFormulaMetaResultPtr,se::RPCFormulaResultPtr)",
        "sigMiniPushCustomData(string,se::RPCFormulaMetaResultPtr,se::RPCFormulaResultPtr)",
        "sigCreateAnalysisTradeWidget(string,int,string)",
        "sigFormulaAnalysisTradeData(string,se::RPCFormulaMetaResultPtr,se::RPCFormulaResultPtr)",
        "sigDestoryAnalysisTradeWidget(string)",
    };
    // The text is normalized first because Qt looks up signatures in that form; indexOfSignal
    // returns -1 when there is no match.
    for (const char* text : signalTexts)
        EXPECT_GE(mo.indexOfSignal(QMetaObject::normalizedSignature(text).constData()), 0) << text;
    const char* const slotTexts[] = {
        "slotHistoryCallback(string,se::RPCFormulaMetaResultPtr,se::RPCFormulaResultPtr)",
        "slotRealtimeCallback(string,int,se::RPCFormulaInstantResultPtr)",
        "slot_pushWholeMarketQuoter(string,vector<string>,se::RPCFormulaMetaResult,vector<se::RPCFormulaInstantResult>)",
        "slot_pushQuoter(se::PushQuoteParam,vector<string>,vector<string>,se::RPCFormulaMetaResult,"
        "vector<se::RPCFormulaInstantResult>)",
        "slotFormulaRespondCallBack(vector<string>,FormulasResponseCallback,FormulaHistoryCallback,"
        "FormulaRealtimeCallback,vector<se::RPCFormulaParam>)",
        "slotSendMsgToTrade(QString,int,int,bool,bool,QString)",
    };
    for (const char* text : slotTexts) {
        const int index = mo.indexOfSlot(QMetaObject::normalizedSignature(text).constData());
        // This has to stop the test, because the index is used to fetch the method on the next
        // line.
        ASSERT_GE(index, 0) << text;
        EXPECT_EQ(mo.method(index).access(), QMetaMethod::Protected) << text;
    }
    // Parameter names are part of the meta-object too, so renaming one in the declaration fails
    // here although no connection would break.
    EXPECT_EQ(mo.method(mo.indexOfSignal("sigRegisterStatusCallBack(int,int,string)")).parameterNames(),
              (QList<QByteArray>{"proxyTag", "status", "ip"}));
    EXPECT_EQ(mo.method(mo.indexOfSlot("slotSendMsgToTrade(QString,int,int,bool,bool,QString)")).parameterNames(),
              (QList<QByteArray>{"qsMsg", "nType", "eLevel", "bShowMsg", "bPopDialog", "qsAccountKey"}));
}

// A second init must not add a second connection. Qt would accept the duplicate and then deliver
// each signal twice, so the test counts the deliveries of one history.
TEST_F(FormulaManagerTest, EveryRoadConnectsOnceAlsoAfterASecondInit)
{
    // Must exist before the manager does, because its connections are made during creation.
    qvtest::LogCapture log;
    CFormulaManager* m = manager();
    EXPECT_FALSE(log.containsPart("could not connect")) << "a road of the manager did not connect";
    m->init(KQ::toUtf8(KQ::getConfigDir()));
    EXPECT_FALSE(log.containsPart("could not connect"));

    engine()->setAutoRespond(false);
    engine()->setAutoHistory(false);
    // The callback shares ownership of the counter, so a delivery that arrives after the test has
    // ended still writes to valid memory.
    auto histories = std::make_shared<int>(0);
    KQ::CFormulaParam param;
    m->requestFormula(
        param, {},
        [histories](const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&, QString, int, QString, bool) {
            ++*histories;
        },
        {});
    // The response goes first and the history follows under the same id, F1.
    ASSERT_TRUE(engine()->deliverResponse("F1").wait());
    ASSERT_TRUE(engine()->deliverHistory("F1", makeMeta(), makeResult(), 1).wait());
    ASSERT_TRUE(qvtest::waitFor([histories] { return *histories > 0; })) << "the history never arrived";
    // The first delivery ends the wait above; this leaves time for a second one to show up before
    // the exact count is checked.
    qvtest::spin(50);
    EXPECT_EQ(*histories, 1) << "a road connected twice delivers twice";
}

// A QObject belongs to the thread that creates it, and its queued slots run there. Created on a
// worker without being moved, the manager would have its queued calls waiting on a thread that may
// have ended.
TEST_F(FormulaManagerTest, AManagerFirstAskedForOnAWorkerMovesToTheGuiThread)
{
    qvtest::LogCapture log;
    CFormulaManager* made = nullptr;
    ASSERT_TRUE(qvtest::runOnForeignThread([&made] { made = manager(); }));
    // Also shows that the GUI thread gets the instance made on the worker and not a new one.
    ASSERT_EQ(made, manager());
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
    EXPECT_TRUE(log.contains("[utils::CSingletonT] KQ::CFormulaManager was created off the GUI thread; it is "
                             "moved to the GUI thread",
                             log4cxx::Level::WARN_INT));

    // Its queued self-connections deliver on the GUI thread.
    engine()->setAutoRespond(false);
    engine()->setAutoHistory(false);
    // Counts 1 for a delivery on the GUI thread and 100 for one elsewhere, so a final value of 1
    // means exactly one delivery, on the right thread.
    auto onGui = std::make_shared<int>(0);
    KQ::CFormulaParam param;
    made->requestFormula(
        param, {},
        [onGui](const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&, QString, int, QString, bool) {
            *onGui += QThread::currentThread() == QCoreApplication::instance()->thread() ? 1 : 100;
        },
        {});
    ASSERT_TRUE(engine()->deliverResponse("F1").wait());
    ASSERT_TRUE(engine()->deliverHistory("F1", makeMeta(), makeResult(), 1).wait());
    ASSERT_TRUE(qvtest::waitFor([onGui] { return *onGui > 0; })) << "the history never arrived";
    EXPECT_EQ(*onGui, 1);
}

} // namespace
