// Formula tree, scripts and formula definitions: what reaches the engine and
// what the callers get back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>

#include "calcor/enginehooks.h"
#include "formula_fixture.h"
#include "support/logcapture.h"

namespace {

using namespace formulatest;
using KQ::CFormulaDetail;
using KQ::CFormulaManager;
typedef std::vector<std::string> Texts;

// Uses one name for both name fields, so a test can look a formula up and compare it without
// caring which field is used.
se::RPCIndexTreePtr tree(const std::string& name, const std::string& script)
{
    se::RPCIndexTreePtr t(new se::RPCIndexTree);
    t->realName = name;
    t->showName = name;
    t->luaScript = script;
    return t;
}

// Adds nothing to the shared set-up; in particular, the code conversions are not tagged here.
class FormulaDefinitionsTest : public EngineFixture
{
};

TEST_F(FormulaDefinitionsTest, MembersReachTheirEngineOperation)
{
    CFormulaManager* m = manager();
    // Spelled as UTF-8 bytes, and the expected engine texts repeat them, so a conversion through
    // the local 8-bit encoding would fail.
    const QString chinese = QString::fromUtf8("\xe5\x9d\x87\xe7\xba\xbf"); // "均线"
    QString script;
    std::string lua = "return 1";
    se::RPCIndexParam index;
    index.m_strName = "MYIDX";
    index.m_strCode = "ZDY001";
    se::RPCOptionSettings options;
    options.m_mapOptions = {{"k", "v"}};
    // Three empty entries and the -1 values below are there to be overwritten; a member that left
    // its outputs alone would be noticed after the loop.
    std::vector<se::RPCGroupResultPtr> groups(3);
    int done = -1, total = -1;
    se::RPCArguOptParam opt;
    struct Case
    {
        const char* name;
        std::function<void()> call;
        Texts expected;
    };
    // The insert and add cases pass "ignored" as the name while the engine receives "MYIDX" from
    // the index record: the record's own name wins. deleteCustomIndex and deleCustomIndex lead to
    // the same engine operation.
    const Case cases[] = {
        {"tree", [&] { m->requestTreeDatas([](const QVector<CFormulaDetail>&) {}); }, {"queryIndexTree()"}},
        {"formula script", [&] { m->requestVBScript(chinese, "x", script, nullptr); },
         {"getIndexVBFile(\xe5\x9d\x87\xe7\xba\xbf, x)"}},
        {"lua script", [&] { m->requestLuaScript("MA", "", script, nullptr); }, {"getIndexLuaFile(MA, )"}},
        {"write lua", [&] { m->writeLuaScript("MA", lua); }, {"writeLuaScript(MA, return 1)"}},
        {"lua exists", [&] { m->isLuaFormulaExis("MA"); }, {"isLuaExis(MA)"}},
        {"rename", [&] { m->renameIndex("OLD", chinese); }, {"renameIndex(OLD, \xe5\x9d\x87\xe7\xba\xbf)"}},
        {"delete", [&] { m->deleteIndex("MA", nullptr); }, {"delIndex(MA)"}},
        {"insert an index under its own name", [&] { m->IndexInsert("ignored", index, 86400000, true); },
         {"IndexInsert(MYIDX, MYIDX|ZDY001, 86400000, true)"}},
        {"add an index under its own name", [&] { m->Indexadd("ignored", index, 86400000, false, {}); },
         {"Indexadd(MYIDX, MYIDX|ZDY001, 86400000, false, <empty fn>)"}},
        {"stop an index", [&] { m->stopGeneralIndex("MYIDX"); }, {"stopGeneralIndex(MYIDX)"}},
        {"update a custom index", [&] { m->updateCustomIndex("MYIDX"); }, {"updateCustomIndex(MYIDX)"}},
        {"delete a custom index", [&] { m->deleteCustomIndex("MYIDX"); }, {"deleCustomIndex(MYIDX)"}},
        {"the same under its other name", [&] { m->deleCustomIndex("MYIDX"); }, {"deleCustomIndex(MYIDX)"}},
        {"configuration functions", [&] { m->updateAllConfigFun(); }, {"updateAllConfigFun()"}},
        {"option settings", [&] { m->setOptionSettings(options); }, {"se::setOptionSettings(<se::RPCOptionSettings>)"}},
        {"highlight list", [&] { m->getHighLightList(); }, {"getHighLightList()"}},
        {"formula of a group", [&] { m->getFormulaForGroup("G1"); }, {"getFormulaForGroup(G1)"}},
        {"group result", [&] { m->getGroupResult("G1", groups); }, {"getGroupResult(G1)"}},
        {"group progress", [&] { m->getGroupRunProgress(done, total, "G1"); }, {"getGroupRunProgress(G1)"}},
        {"optimise", [&] { m->optimizeParam(opt, {}, {{"N", {1, 2}}}); },
         {"formulaArguOpt(<se::RPCArguOptParam>, <empty fn>, {N: [1, 2]})"}},
        {"stop optimising", [&] { m->stopOptimizeParam(); }, {"stopOptimizeArgu()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine()->clearCalls();
        c.call();
        EXPECT_EQ(engineCalls(), c.expected);
    }
    EXPECT_TRUE(groups.empty()); // replaced by the engine's (empty) answer
    EXPECT_EQ(done, 0);
    EXPECT_EQ(total, 0);
}

TEST_F(FormulaDefinitionsTest, RenameAndDeleteFailuresAreLogged)
{
    CFormulaManager* m = manager();
    qvtest::LogCapture log;
    // The failure codes are queued before the members run, one for each of the two calls below.
    engine()->queueAnswer("renameIndex", -1);
    engine()->queueAnswer("delIndex", -1);
    m->renameIndex("OLD", "NEW");
    m->deleteIndex("GONE", nullptr);
    // The whole message is compared, so the member, both names and the engine's code all have to
    // stay in it.
    EXPECT_TRUE(log.contains("[KQ::CFormulaManager::renameIndex] the engine could not rename OLD to NEW (code -1)",
                             log4cxx::Level::WARN_INT));
    EXPECT_TRUE(log.contains("[KQ::CFormulaManager::deleteIndex] the engine could not delete GONE (code -1)",
                             log4cxx::Level::WARN_INT));

    // Without this the two warnings from the first half would still match the last check.
    log.clear();
    engine()->queueAnswer("renameIndex", 0);
    engine()->queueAnswer("delIndex", 0);
    m->renameIndex("A", "B");
    m->deleteIndex("B", nullptr);
    // This text is common to both messages, so one check covers the rename and the delete with
    // code 0.
    EXPECT_FALSE(log.containsPart("the engine could not"));
}

TEST_F(FormulaDefinitionsTest, TreeCallbackRunsOnceBeforeReturning)
{
    CFormulaManager* m = manager();
    int calls = 0;
    QVector<CFormulaDetail> got;
    // Captures locals by reference and counts in a plain int, which works because the callback
    // runs on the application's thread before requestTreeDatas returns.
    const auto callback = [&](const QVector<CFormulaDetail>& details) {
        ++calls;
        got = details;
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
    };
    m->requestTreeDatas(callback);
    // With no formulas the callback still runs, with an empty list, so a caller waiting for it is
    // not left without an answer.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got.isEmpty());

    engine()->addFormula(tree("MACD", "a"));
    engine()->addFormula(tree("KDJ", "b"));
    m->requestTreeDatas(callback);
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(got.size(), 2);
    // MACD was added first but KDJ comes first: the manager passes the list on as the engine gives
    // it and does not sort it.
    EXPECT_EQ(got[0].realName, "KDJ"); // the engine's order
    EXPECT_EQ(got[1].realName, "MACD");
}

TEST_F(FormulaDefinitionsTest, ScriptComesBackWhateverTheEngineAnswers)
{
    engine()->addFormula(tree("MA", "MA1:MA(C,5);"));
    // Starts with text so that both outcomes show as a change: a known formula replaces it, and an
    // unknown one returns -1 and empties it.
    QString script = "stale";
    EXPECT_EQ(manager()->requestVBScript("MA", "", script, nullptr), 0);
    EXPECT_EQ(script, "MA1:MA(C,5);");
    EXPECT_EQ(manager()->requestVBScript("NONE", "", script, nullptr), -1);
    EXPECT_EQ(script, "");
}

TEST_F(FormulaDefinitionsTest, SavingByLanguage)
{
    CFormulaManager* m = manager();
    // The engine fills in what it assigns while saving.
    engine()->setHandler("saveIndex", [](const se::CallRecord& call) {
        // The handler changes the tree it is given through a shared pointer. The check on
        // detail.showName then proves that the manager copies the tree back into the caller's
        // record after saving.
        call.value<se::RPCIndexTreePtr>(0)->showName = "assigned";
        return boost::any();
    });
    CFormulaDetail detail;
    detail.realName = "MA";
    detail.luaScript = "x";
    se::EFileOperationResult result = se::EFileOperationResult_NotFound;
    // The old field must be gone after the save: the error object is replaced, not added to.
    bson::BSONObj error = BSON("old" << 1);

    m->saveIndexData(detail, result, "MA", &error, true, se::EFormulaLanguage_Formula);
    EXPECT_EQ(engine()->callCount("saveIndex"), 1u);
    // The handler returned an empty value, and the manager reports that as success.
    EXPECT_EQ(result, se::EFileOperationResult_Success);
    EXPECT_EQ(detail.showName, "assigned");
    EXPECT_EQ(detail.scriptType, 0);
    ASSERT_EQ(error.nFields(), 1);
    EXPECT_EQ(error.firstElement().type(), bson::Code); // type 13, even for an empty text
    EXPECT_STREQ(error.firstElement().fieldName(), "");
    EXPECT_EQ(error.firstElement()._asCode(), "");

    // The failed save goes to the Python operation, and its result reaches the caller together
    // with an error text. The language is recorded in scriptType even so, as the 1 below shows.
    engine()->queueAnswer("saveIndexPy", se::EFileOperationResult_Failed);
    m->saveIndexData(detail, result, "MA", &error, false, se::EFormulaLanguage_Python);
    EXPECT_EQ(engine()->callCount("saveIndexPy"), 1u);
    EXPECT_EQ(result, se::EFileOperationResult_Failed);
    EXPECT_EQ(error.firstElement()._asCode(), "save failed");
    EXPECT_EQ(detail.scriptType, 1);

    // Another language saves nothing and only sets the language.
    result = se::EFileOperationResult_Exists;
    // Holds the bytes apart from `error`, so that the comparison below is with the state before
    // the call.
    const bson::BSONObj before = error.getOwned();
    m->saveIndexData(detail, result, "MA", &error, false, static_cast<se::EFormulaLanguage>(2));
    // One save of each kind so far; the sum stays at 2 because language 2 reaches neither
    // operation.
    EXPECT_EQ(engine()->callCount("saveIndex") + engine()->callCount("saveIndexPy"), 2u);
    EXPECT_EQ(detail.scriptType, 2);
    EXPECT_EQ(result, se::EFileOperationResult_Exists);
    EXPECT_TRUE(error.binaryEqual(before));

    // Without an error object the save still happens.
    m->saveIndexData(detail, result, "MA", nullptr, false, se::EFormulaLanguage_Formula);
    EXPECT_EQ(engine()->callCount("saveIndex"), 2u);
}

TEST_F(FormulaDefinitionsTest, CallbacksGoToTheEngineUnchanged)
{
    CFormulaManager* m = manager();
    // The callbacks run on engine threads while the test reads these on its own, hence the
    // atomics.
    std::atomic<int> added{0}, optimised{0};
    std::atomic<bool> onEngine{true};
    // The tuple holds the values for the callback's parameters in order: name, text and code.
    engine()->queueAnswer("Indexadd", std::make_tuple(std::string("MYIDX"), std::string("ok"), 0));
    engine()->queueAnswer("formulaArguOpt", std::make_tuple(1, std::string("N=5"), std::vector<double>{5}));
    se::RPCIndexParam index;
    index.m_strName = "MYIDX";
    m->Indexadd("x", index, 86400000, false, [&](std::string name, std::string, int) {
        // Adds 1 only if the name arrived intact, so a final count of 1 means one call with the
        // right argument.
        added += name == "MYIDX";
        // Can go from true to false but not back, so one call on another thread is enough to fail
        // the last check. The tree callback, by contrast, runs on the application's thread.
        onEngine = onEngine && se::EngineDriver::isEngineThread();
    });
    m->optimizeParam(se::RPCArguOptParam(), [&](int, std::string text, std::vector<double>) {
        optimised += text == "N=5";
        onEngine = onEngine && se::EngineDriver::isEngineThread();
    }, {});
    // Both callbacks refer to locals of this test, so they have to finish before the counters are
    // read and before the function returns.
    engine()->waitIdle();
    EXPECT_EQ(added.load(), 1);
    EXPECT_EQ(optimised.load(), 1);
    EXPECT_TRUE(onEngine.load());
}

} // namespace
