// The engine library's parser stand-in and the formula store's name lookups.
#include <gtest/gtest.h>

#include "calcor/formuladispatch.h"
#include "calcor/parserfactory.h"
#include "calcor/saveformula.h"

namespace {

using se::FormulaDispatch;

// FormulaDispatch is reached through getInstance(), so its formulas, its call log and the scripted
// parser outcomes outlive a single test. The fixture therefore resets it before and after each
// one; without that, the exact logs and formula lists compared below would depend on which tests
// ran earlier.
class EngineLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override { m_engine->reset(); }
    void TearDown() override { m_engine->reset(); }

    // Gives each tree the child list {"SUB"}, so a test can tell children handed in from children
    // that a parser outcome put in their place.
    static se::RPCIndexTreePtr tree(const std::string& show, const std::string& real, int scriptType = 0)
    {
        se::RPCIndexTreePtr t(new se::RPCIndexTree);
        t->showName = show;
        t->realName = real;
        t->scriptType = scriptType;
        t->childFormula = {"SUB"};
        return t;
    }

    FormulaDispatch* m_engine = FormulaDispatch::getInstance();
};

TEST_F(EngineLibraryTest, ParserCompilesTheHandedFormulaByDefaultAndLogsBothCalls)
{
    se::IParserPtr parser = se::ParserFactory::getParser(se::EFormulaLanguage_Python, "print(1)");
    ASSERT_TRUE(parser);
    parser->setIndexTree(tree("MA", "MA"));
    // No outcome is registered for MA, so compile() succeeds and the tree set before it comes back
    // with its own children.
    EXPECT_TRUE(parser->compile(true));
    ASSERT_TRUE(parser->getIndexTree());
    EXPECT_EQ(parser->getIndexTree()->showName, "MA");
    EXPECT_EQ(parser->getIndexTree()->childFormula, std::vector<std::string>{"SUB"});
    EXPECT_EQ(parser->getErrorMsg(), "");
    EXPECT_EQ(parser->getErrorLine(), 0);
    // The log is compared whole and in call order, so setIndexTree() and the getters must add no
    // entry to it. The language is logged as its number, 1, and the compile by the name of its
    // tree.
    EXPECT_EQ(m_engine->callNames(), (std::vector<std::string>{"se::ParserFactory::getParser", "se::IParser::compile"}));
    EXPECT_EQ(m_engine->lastCall("se::ParserFactory::getParser").text(), "se::ParserFactory::getParser(1, print(1))");
    EXPECT_EQ(m_engine->lastCall("se::IParser::compile").text(), "se::IParser::compile(MA)");
}

TEST_F(EngineLibraryTest, ParserFollowsTheOutcomeOfItsShowNameUntilReset)
{
    // F is scripted to fail with a line and a text. G sets only the child list and relies on a
    // fresh ParserOutcome meaning success.
    se::ParserOutcome fails;
    fails.success = false;
    fails.line = 7;
    fails.text = "bad";
    se::ParserOutcome children;
    children.children = std::vector<std::string>{"A", "B"};
    se::ParserFactory::setOutcome("F", fails);
    se::ParserFactory::setOutcome("G", children);

    se::IParserPtr f = se::ParserFactory::getParser(se::EFormulaLanguage_Formula, "");
    f->setIndexTree(tree("F", "F"));
    EXPECT_FALSE(f->compile(true));
    EXPECT_EQ(f->getErrorMsg(), "bad");
    EXPECT_EQ(f->getErrorLine(), 7);
    // After a failed compile there is no tree to read, although one was set, so a caller must test
    // the answer of compile() before using getIndexTree().
    EXPECT_FALSE(f->getIndexTree());

    se::IParserPtr g = se::ParserFactory::getParser(se::EFormulaLanguage_Formula, "");
    g->setIndexTree(tree("G", "G"));
    EXPECT_TRUE(g->compile(true));
    EXPECT_EQ(g->getIndexTree()->childFormula, (std::vector<std::string>{"A", "B"}));

    // Resetting the dispatcher also drops the outcomes registered with ParserFactory, so the same
    // F now compiles.
    m_engine->reset();
    se::IParserPtr again = se::ParserFactory::getParser(se::EFormulaLanguage_Formula, "");
    again->setIndexTree(tree("F", "F"));
    EXPECT_TRUE(again->compile(true));
}

TEST_F(EngineLibraryTest, StoreFindsFormulasByRealNameOrShowName)
{
    m_engine->addFormula(tree("P", "P.py", 1));
    m_engine->addFormula(tree("Shown", "stored"));
    std::string script;
    // Either name leads to the formula. getIndexVBFile() answers 0 for a hit and -1 for a miss, so
    // its result must not be read as a bool.
    for (const char* name : {"P", "P.py", "Shown", "stored"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(m_engine->isLuaExis(name));
        EXPECT_EQ(m_engine->getIndexVBFile(name, "", script), 0);
    }
    EXPECT_FALSE(m_engine->isLuaExis("p")); // the engine compares exactly
    EXPECT_EQ(m_engine->getIndexVBFile("shown", "", script), -1);

    // A rename changes both names: P/P.py becomes Q/Q.py, while Shown/stored becomes R/R. The
    // refused move to Q in between leaves its entry under Shown, which is why the next rename
    // still finds it.
    EXPECT_EQ(m_engine->renameIndex("P", "Q"), 0);
    EXPECT_EQ(m_engine->renameIndex("Shown", "Q"), -1); // taken
    EXPECT_EQ(m_engine->renameIndex("Shown", "R"), 0);
    std::vector<std::string> names;
    for (const se::RPCIndexTreePtr& t : m_engine->formulas())
        names.push_back(t->showName + "/" + t->realName);
    EXPECT_EQ(names, (std::vector<std::string>{"Q/Q.py", "R/R"}));

    EXPECT_EQ(m_engine->delIndex("Q"), 0);
    EXPECT_EQ(m_engine->delIndex("Q"), -1);
    EXPECT_EQ(m_engine->delIndex("R"), 0);
    EXPECT_TRUE(m_engine->formulas().empty());
}

TEST_F(EngineLibraryTest, SaveKeepsANonEmptyThirdArgumentAsTheScript)
{
    se::RPCIndexTreePtr t = tree("MA", "");
    t->luaScript = "old";
    se::EFileOperationResult result = se::EFileOperationResult_Failed;
    std::string error;
    // With an empty third argument, the script already on the tree is what gets stored.
    m_engine->saveIndex(t, result, "", error, true);
    std::string script;
    EXPECT_EQ(m_engine->getIndexVBFile("MA", "", script), 0);
    EXPECT_EQ(script, "old");
    m_engine->saveIndexPy(t, result, "new", error, true);
    EXPECT_EQ(m_engine->getIndexVBFile("MA", "", script), 0);
    EXPECT_EQ(script, "new");
    ASSERT_EQ(m_engine->formulas().size(), 1u); // kept under the showName while realName is empty
}

} // namespace

namespace {

TEST(EngineLibrarySave, SaveFormulaIsLoggedAndFollowsItsScriptedResults)
{
    se::FormulaDispatch* engine = se::FormulaDispatch::getInstance();
    // There is no fixture here, so the test clears the shared dispatcher itself.
    engine->reset();
    se::RPCIndexTreePtr tree(new se::RPCIndexTree);
    tree->realName = "G";
    // Both outputs start with values that a successful save must overwrite, with 0 and an empty
    // text.
    int result = 5;
    std::string error = "old";
    se::saveFormula(tree, result, "SCRIPT", error, false);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(engine->lastCall("se::saveFormula").text(), "se::saveFormula(G, SCRIPT, false)");

    // A queued result serves one call: the first save answers 3 with an error text, the second is
    // back at 0.
    se::SaveFormulaDriver::queueResult(3);
    se::saveFormula(tree, result, "", error, true);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(error, "save failed");
    se::saveFormula(tree, result, "", error, true);
    EXPECT_EQ(result, 0);

    se::SaveFormulaDriver::setResult(4);
    // The reset empties the call log too, so the count below is 1 although three saves ran earlier
    // in this test.
    engine->reset(); // drops it
    se::saveFormula(tree, result, "", error, true);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(engine->callCount("se::saveFormula"), 1u);
}

} // namespace
