/*
 * Exercises the engine interface FormulaDispatch together with EngineDriver, which stands behind
 * it and records calls, supplies scripted answers and holds state such as connections, formulas,
 * push streams and cached quotes. A test usually sets up the driver, calls the engine as a client
 * would and then checks the result, the call log or the driver's state. Some free functions of the
 * namespace se go through the same log. Both objects are shared by all tests in the process, so
 * the driver is reset around each test.
 */
#include <gtest/gtest.h>

#include "calcor/authcenter.h"
#include "calcor/enginehooks.h"
#include "calcor/enginedriver.h"
#include "calcor/formuladispatch.h"
#include "calcor/idgenerator.h"

#include "support/logcapture.h"

namespace {

using se::FormulaDispatch;

// Leaves automatic responses and histories off, so the tests here see only calls, scripted answers
// and stored state.
class FormulaDispatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_driver->reset();
        // Turned off after the reset, so that the reset cannot undo it.
        m_driver->setAutoRespond(false);
        m_driver->setAutoHistory(false);
    }
    void TearDown() override { m_driver->reset(); }
    FormulaDispatch* m_engine = FormulaDispatch::getInstance();
    se::EngineDriver* m_driver = se::EngineDriver::getInstance();
};

TEST_F(FormulaDispatchTest, CallLogKeepsNamesArgumentsValuesAndThread)
{
    EXPECT_EQ(FormulaDispatch::getInstance(), m_engine);
    se::RPCFormulaParam p;
    p.m_strMarket = "SF";
    p.m_strCode = "cu2409";
    p.m_strFormulaName = "MA";
    p.m_nPeriod = 86400000;
    m_engine->init("/cfg", "../config/FormulaServer/formulaserver.ini");
    m_engine->subscribeFormula(p, {}, {}, {});
    se::LoginParam login;
    login.m_strServerAddress = "host";
    login.m_nPort = 7000;
    login.m_strUserName = "user";
    login.m_strPassword = "secret";
    m_engine->setInitClient(login);
    m_engine->setAppDataDirs({"/a", "/b"});
    m_engine->login(se::EProxyType_Ctp, 3);
    se::RPCImportDataParam import;
    se::storeData(import, {});
    // The log keeps the order of the calls. Free functions share it with the engine's methods and
    // carry their "se::" prefix.
    EXPECT_EQ(m_driver->callNames(),
              (std::vector<std::string>{"init", "subscribeFormula", "setInitClient", "setAppDataDirs", "login",
                                        "se::storeData"}));
    const se::CallRecord sub = m_driver->lastCall("subscribeFormula");
    // A formula parameter is logged as market|code|name|period, and a callback that was passed as
    // {} shows up as "<empty fn>".
    EXPECT_EQ(sub.text(), "subscribeFormula(SF|cu2409|MA|86400000, <empty fn>, <empty fn>, <empty fn>)");
    // Besides its text, each argument is kept as a typed value, which is read back by position.
    EXPECT_EQ(sub.value<se::RPCFormulaParam>(0).m_strCode, "cu2409");
    EXPECT_EQ(sub.thread, std::this_thread::get_id());
    EXPECT_FALSE(sub.onEngineThread);
    EXPECT_EQ(m_driver->lastCall("setInitClient").args[0], "host:7000 user"); // never the password
    EXPECT_EQ(m_driver->lastCall("setAppDataDirs").args[0], "[/a, /b]");
    // Enum arguments are logged as numbers; EProxyType_Ctp appears as 12.
    EXPECT_EQ(m_driver->lastCall("login").text(), "login(12, 3)");
    EXPECT_EQ(m_driver->callCount("login"), 1u);
    // Asking for a call that was not made throws, and so does reading an argument as the wrong
    // type.
    EXPECT_THROW(m_driver->lastCall("onQuit"), std::out_of_range);
    EXPECT_THROW(sub.value<int>(0), boost::bad_any_cast);
}

TEST_F(FormulaDispatchTest, ScriptedAnswersTakePrecedenceInOrder)
{
    EXPECT_EQ(m_engine->getStockCodeInKwpl("SH", "600000"), "600000"); // default
    m_driver->setAnswer("getStockCodeInKwpl", std::string("sticky"));
    // The handler answers only for the code "computed". An empty boost::any passes the call on to
    // the answer set with setAnswer.
    m_driver->setHandler("getStockCodeInKwpl", [](const se::CallRecord& call) -> boost::any {
        if (call.args[1] == "computed")
            return std::string("from handler");
        return boost::any(); // falls through
    });
    // A queued answer serves one call and comes before the handler. The three calls below
    // therefore get the queued answer, the handler's and the lasting one.
    m_driver->queueAnswer("getStockCodeInKwpl", std::string("once"));
    EXPECT_EQ(m_engine->getStockCodeInKwpl("SH", "computed"), "once");
    EXPECT_EQ(m_engine->getStockCodeInKwpl("SH", "computed"), "from handler");
    EXPECT_EQ(m_engine->getStockCodeInKwpl("SH", "other"), "sticky");

    qvtest::LogCapture log;
    m_driver->setAnswer("isCtpConnect", 1); // wrong type: bool expected
    // An answer of the wrong type is not converted: the call returns its default false, and the
    // error is counted and logged.
    EXPECT_FALSE(m_engine->isCtpConnect());
    EXPECT_EQ(m_driver->scriptErrors(), 1);
    EXPECT_TRUE(log.containsPart("scripted answer of isCtpConnect", 40000));

    // Out-arguments are filled from the answer.
    std::map<std::string, std::vector<se::RPCSectorStock>> sectors;
    sectors["SH000300"].push_back(se::RPCSectorStock{"SH", "600000", "", 0.5, 0});
    m_driver->setAnswer("getAllSectorStock", sectors);
    std::map<std::string, std::vector<se::RPCSectorStock>> out;
    m_engine->getAllSectorStock(out);
    EXPECT_EQ(out, sectors);
    // Without scripted answers the default is back, which returns this code unchanged.
    m_driver->clearAnswers();
    EXPECT_EQ(m_engine->getStockCodeInKwpl("SH", "other"), "other");
}

TEST_F(FormulaDispatchTest, CodeNotationsRoundTrip)
{
    struct Case { const char* market; const char* exchange; const char* kwpl; };
    // For ZF and CZCE the year loses its first digit, so SR2409 becomes SR409, and the way back
    // must restore it. Names without a four-digit month, such as SR00 and SR409C5000, stay as they
    // are in both directions, as do codes of the other markets.
    const Case cases[] = {
        {"ZF", "SR2409", "SR409"}, {"CZCE", "AP2501", "AP501"}, {"ZF", "TA2410", "TA410"},
        {"SF", "cu2409", "cu2409"}, {"SH", "600000", "600000"}, {"ZF", "SR409C5000", "SR409C5000"},
        {"ZF", "SR00", "SR00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exchange);
        const std::string kwpl = m_engine->getStockCodeInKwpl(c.market, c.exchange);
        EXPECT_EQ(kwpl, c.kwpl);
        EXPECT_EQ(m_engine->getStockCodeInExchange(c.market, kwpl), c.exchange);
    }
}

TEST_F(FormulaDispatchTest, ConnectionsFollowLoginAndTests)
{
    EXPECT_FALSE(m_engine->isConnected(se::EProxyType_Quote));
    EXPECT_FALSE(m_engine->getQuoteConnection(se::EProxyType_Quote));
    // The second argument decides the outcome: 3 connects, while 1 below disconnects.
    m_engine->login(se::EProxyType_Quote, 3);
    EXPECT_TRUE(m_engine->isConnected(se::EProxyType_Quote));
    ASSERT_TRUE(m_engine->getQuoteConnection(se::EProxyType_Quote));
    EXPECT_EQ(m_engine->getQuoterConnectedNum(), 1);
    m_engine->login(se::EProxyType_Quote, 1); // a log-out
    EXPECT_FALSE(m_engine->isConnected(se::EProxyType_Quote));
    // The driver can also set a connection without any login, and onQuit ends that one as well.
    m_driver->setConnected(se::EProxyType_Ctp, true);
    EXPECT_TRUE(m_engine->getQuoterDetail(se::EProxyType_Ctp).m_bConnected);
    m_engine->onQuit();
    EXPECT_FALSE(m_engine->isConnected(se::EProxyType_Ctp));
    m_driver->setCtpConnected(true);
    EXPECT_TRUE(m_engine->isCtpConnect());
}

TEST_F(FormulaDispatchTest, FormulaStoreSavesListsRenamesAndDeletes)
{
    se::RPCIndexTreePtr tree(new se::RPCIndexTree);
    tree->realName = "MA";
    tree->luaScript = "MA:=MA(C,5);";
    se::EFileOperationResult result = se::EFileOperationResult_Failed;
    std::string error = "old";
    m_engine->saveIndex(tree, result, "", error, false);
    EXPECT_EQ(result, se::EFileOperationResult_Success);
    EXPECT_EQ(error, "");
    std::vector<se::RPCIndexTreePtr> trees;
    EXPECT_TRUE(m_engine->queryIndexTree(trees));
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(trees[0]->realName, "MA");
    std::string script;
    EXPECT_EQ(m_engine->getIndexVBFile("MA", "", script), 0);
    EXPECT_EQ(script, "MA:=MA(C,5);");
    // An unknown name returns -1 and also clears the script left over from the call before.
    EXPECT_EQ(m_engine->getIndexVBFile("NONE", "", script), -1);
    EXPECT_EQ(script, "");
    EXPECT_EQ(m_engine->renameIndex("MA", "MA2"), 0);
    // The first rename moved the entry to MA2, so MA no longer exists.
    EXPECT_EQ(m_engine->renameIndex("MA", "MA3"), -1);
    EXPECT_TRUE(m_engine->isLuaExis("MA2"));
    EXPECT_EQ(m_engine->delIndex("MA2"), 0);
    EXPECT_EQ(m_engine->delIndex("MA2"), -1);

    m_driver->queueAnswer("saveIndexPy", se::EFileOperationResult_CompileError);
    m_engine->saveIndexPy(tree, result, "MA", error, false);
    EXPECT_EQ(result, se::EFileOperationResult_CompileError);
    EXPECT_EQ(error, "save failed");
    // MA2 was deleted above and the failed save stored nothing, so the store is empty.
    EXPECT_TRUE(m_driver->formulas().empty());
}

TEST_F(FormulaDispatchTest, PushStreamsAreOnePerParameterAndEndByIdOnly)
{
    se::PushQuoteParam p;
    p.m_strSector = "SF";
    p.m_vecMarkets = {"SF"};
    // Ids 0 and 1 pass equal parameters and share one stream. Id 2 differs in its mode and opens a
    // second: two streams, three ids.
    m_engine->subscribePushQuoter(p, 0, {});
    m_engine->subscribePushQuoter(p, 1, {});
    se::PushQuoteParam other = p;
    other.m_mode = 1;
    m_engine->subscribePushQuoter(other, 2, {});
    EXPECT_EQ(m_driver->pushStreamCount(), 2u);
    EXPECT_EQ(m_driver->pushIdCount(), 3u);
    se::PushQuoteParam unconverted;
    unconverted.m_strSector = "SHFE"; // the caller's form: only the id counts
    m_engine->unsubPushQuoter(unconverted, 0);
    EXPECT_EQ(m_driver->pushIdCount(), 2u);
    // Id 1 was the last user of the shared stream, so that stream ends now and only the one of id
    // 2 is left.
    m_engine->unsubPushQuoter(unconverted, 1);
    EXPECT_EQ(m_driver->pushStreamCount(), 1u);
    m_engine->unsubPushQuoter(unconverted, 42); // unknown id: nothing
    EXPECT_EQ(m_driver->pushIdCount(), 1u);

    // Whole-market streams are counted per market, so the second call for SF adds none.
    m_engine->subscribeWholeMarketQuoter("SF", {});
    m_engine->subscribeWholeMarketQuoter("SF", {});
    EXPECT_EQ(m_driver->wholeMarketStreamCount(), 1u);
}

TEST(EngineLibrary, RightsIdsAndFreeFunctions)
{
    // This test has no fixture, so it resets the shared driver itself at both ends.
    se::EngineDriver* driver = se::EngineDriver::getInstance();
    driver->reset();
    EXPECT_EQ(utils::CSingletonT<se::CAuthCenter>::instance()->getAuthrisedMarkets(),
              (std::set<std::string>{"DF", "GF", "IF", "SF", "SH", "SZ", "ZF"}));
    se::IdGenerator* ids = utils::CSingletonT<se::IdGenerator>::instance();
    const std::string a = ids->genId(0, "MA", "600000");
    const std::string b = ids->genId(0, "MA", "600000");
    // Equal input must still give different ids; they share only the prefix made of name and code.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind("MA_600000_", 0), 0u);

    se::RPCHistoryDataParam h;
    h.m_vecMarkets = {"SF"};
    se::getHistoryData(h, {});
    se::stopGetHistoryData();
    se::RPCOptionSettings o;
    se::setOptionSettings(o);
    // Exactly three entries: reading the markets and generating ids above left no trace in the
    // log.
    EXPECT_EQ(driver->callNames(),
              (std::vector<std::string>{"se::getHistoryData", "se::stopGetHistoryData", "se::setOptionSettings"}));
    // The text holds the markets and then a second list, which is empty here.
    EXPECT_EQ(driver->lastCall("se::getHistoryData").args[0], "[SF]|[]");
    driver->reset();
}

TEST_F(FormulaDispatchTest, QuoteCacheAndTradingSwitchesAnswerAlsoWithTheLogOff)
{
    quoter::QuoterAllDataPtr q(new quoter::QuoterAllData);
    q->m_dLastPrice = 10.5;
    m_driver->setCachedQuote("SH", "600000", q);
    m_driver->setMarketTrading("SH", true);
    // The answers come from the driver's state, so they must be the same whether or not calls are
    // recorded.
    for (bool log : {true, false}) {
        SCOPED_TRACE(log);
        m_driver->setCallLogEnabled(log);
        EXPECT_EQ(m_engine->getQuoterAllDataFromCache("SH", "600000"), q);
        EXPECT_FALSE(m_engine->getQuoterAllDataFromCache("SZ", "600000"));
        EXPECT_TRUE(m_engine->isTradingTime("SH", 0));
        EXPECT_FALSE(m_engine->isTradingTime("SZ", 0));
    }
    m_driver->setCallLogEnabled(true);
    // A scripted answer comes first; a null quote and `reset` remove entries.
    m_driver->queueAnswer("isTradingTime", false);
    // The queued false hides the switch for this one call; the next call sees the market trading
    // again.
    EXPECT_FALSE(m_engine->isTradingTime("SH", 0));
    EXPECT_TRUE(m_engine->isTradingTime("SH", 0));
    m_driver->setCachedQuote("SH", "600000", quoter::QuoterAllDataPtr());
    EXPECT_FALSE(m_engine->getQuoterAllDataFromCache("SH", "600000"));
    m_driver->setCachedQuote("SH", "600000", q);
    m_driver->reset();
    EXPECT_FALSE(m_engine->getQuoterAllDataFromCache("SH", "600000"));
    EXPECT_FALSE(m_engine->isTradingTime("SH", 0));
}

} // namespace

