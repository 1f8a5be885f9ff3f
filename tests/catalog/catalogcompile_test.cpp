// Compiling formulas with their sub-models, and Lua generation.
#include "catalog_fixture.h"

#include "calcor/parserfactory.h"

namespace catalogtest {
namespace {

// Tests here describe a small catalog as engine formulas with child lists, call `start`, and then
// check return values, messages and the exact engine calls.
class CatalogCompile : public CatalogFixture
{
protected:
    void SetUp() override
    {
        // The base set-up resets the engine, so it has to come before the handler is installed.
        CatalogFixture::SetUp();
        // Every formula has its Lua translation: start-up compiles nothing.
        withoutLua({});
    }

    /** Engine formulas (child lists as given), loaded and filed below "技术指标". */
    void start(const std::vector<EngineFormula>& formulas)
    {
        // The store is filled before the manager loads, and the recorded calls are cleared last,
        // so a test sees only the calls it causes itself.
        for (const EngineFormula& f : formulas)
            addEngineFormula(f);
        manager()->init();
        loadFirstRun();
        engine()->clearCalls();
    }

    // The script text is made from the name alone, so "B" gives "B:=1;", the text expected later
    // in `saveIndex`. The child list is independent of that text: sub-models come from `children`,
    // not from what the script mentions.
    static EngineFormula calling(const std::string& name, std::vector<std::string> children, int scriptType = 0)
    {
        EngineFormula f(name, name + ":=1;");
        f.children = std::move(children);
        f.scriptType = scriptType;
        return f;
    }

    static void compilesTo(const std::string& show, const std::vector<std::string>& children)
    {
        se::ParserOutcome outcome;
        outcome.children = children;
        se::ParserFactory::setOutcome(show, outcome);
    }

    // Joins the first two signal arguments, the sub-model's name and the message, as
    // "name|message".
    static QStringList messages(const QSignalSpy& spy)
    {
        QStringList out;
        for (const QList<QVariant>& args : spy)
            out << args.at(0).toString() + "|" + args.at(1).toString();
        return out;
    }
};

// A lists B twice and B refers back to A, which covers a repeated child and a cycle at once. The
// expected calls show A compiled first, then B's script fetched, compiled and saved, each a single
// time. A itself is compiled but not saved, and the old error text is cleared on success.
TEST_F(CatalogCompile, AReferenceCycleCompilesAndSavesEachSubModelOnce)
{
    start({calling("A", {"B", "B"}), calling("B", {"A"})});
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigCompileMsg);
    QString error = "old";
    int line = -1;
    KQ::CFormulaDetail a = *manager()->getFormula("A");
    EXPECT_TRUE(manager()->compileFormula2("A:=B;", a, error, line, true));
    EXPECT_EQ(messages(spy), QStringList{"B|子模型B编译成功"});
    EXPECT_EQ(callsAmong({"se::IParser::compile", "getIndexVBFile", "saveIndex"}),
              (std::vector<std::string>{"se::IParser::compile(A)", "getIndexVBFile(B, )", "se::IParser::compile(B)",
                                        "saveIndex(B, B:=1;, true)"}));
    EXPECT_EQ(error, "");
}

TEST_F(CatalogCompile, AFailingSubModelReportsItsLineAndText)
{
    start({calling("A", {"B"}), calling("B", {})});
    se::ParserOutcome fails;
    fails.success = false;
    fails.line = 7;
    fails.text = "未知函数 T";
    se::ParserFactory::setOutcome("B", fails);
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigCompileMsg);
    QString error;
    int line = 0;
    EXPECT_FALSE(manager()->compileFormula2("A:=B;", *manager()->getFormula("A"), error, line, true));
    EXPECT_EQ(messages(spy), QStringList{"B|子模型B编译失败，报错行7:未知函数 T"});
    EXPECT_EQ(error, "未知函数 T");
    EXPECT_EQ(line, 7);
    EXPECT_EQ(engine()->callCount("saveIndex"), 0u);
    EXPECT_TRUE(m_log.contains("CFormulaOperateManager::compileFormula failed, formula:B(B), msg:[line-7] 未知函数 T",
                               20000));
}

// A Python child does not stop its parent from compiling, and its script is not even requested. A
// child missing from the catalog makes the compile fail, but without a message or error text, so
// the caller has only the return value to go by. The spy spans both calls, hence the count of 0 at
// the end.
TEST_F(CatalogCompile, PythonSubModelsAreSkippedAndUnknownOnesFailSilently)
{
    start({calling("A", {"PY"}), calling("PY", {}, 1), calling("C", {"GHOST"})});
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigCompileMsg);
    QString error;
    int line = 0;
    EXPECT_TRUE(manager()->compileFormula2("A:=PY;", *manager()->getFormula("A"), error, line, true));
    EXPECT_EQ(engine()->callCount("getIndexVBFile"), 0u);

    EXPECT_FALSE(manager()->compileFormula2("C:=GHOST;", *manager()->getFormula("C"), error, line, true));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(error, "");
}

TEST_F(CatalogCompile, CompileFormula2RefusesPythonAtOnce)
{
    start({calling("PY", {}, 1)});
    // Starting values that differ from the defaults prove that a refusal leaves both output
    // arguments alone, whichever flag is passed.
    QString error = "kept";
    int line = 3;
    EXPECT_FALSE(manager()->compileFormula2("print()", *manager()->getFormula("PY"), error, line, true));
    EXPECT_FALSE(manager()->compileFormula2("print()", *manager()->getFormula("PY"), error, line, false));
    EXPECT_EQ(error, "kept");
    EXPECT_EQ(line, 3);
    // Not a single engine call, so the refusal comes before a parser is requested.
    EXPECT_EQ(engine()->calls().size(), 0u);
}

// Unlike `compileFormula2`, this method accepts a Python record and passes its script type, 1, on
// to the parser factory.
TEST_F(CatalogCompile, CompileFormulaUsesTheParserOfTheRecordsLanguage)
{
    start({calling("PY", {}, 1)});
    se::ParserOutcome fails;
    fails.success = false;
    fails.line = 2;
    se::ParserFactory::setOutcome("PY", fails);
    QString error = "kept";
    int line = 0;
    EXPECT_FALSE(manager()->compileFormula("x", *manager()->getFormula("PY"), error, line));
    EXPECT_EQ(error, "kept"); // an empty parser text leaves it
    EXPECT_EQ(line, 2);
    EXPECT_EQ(engine()->lastCall("se::ParserFactory::getParser").text(), "se::ParserFactory::getParser(1, x)");
}

TEST_F(CatalogCompile, GenLuaFormulaOnlyWhereTheTranslationIsMissing)
{
    start({calling("A", {}), calling("PY", {}, 1)});
    // The handler from `SetUp` still reports a translation for every name, so the result is false
    // and no parser is requested.
    EXPECT_FALSE(manager()->genLuaFormula("A", "A"));
    EXPECT_EQ(engine()->callCount("se::ParserFactory::getParser"), 0u);

    // Real names are matched here, so the Python formula appears as "PY.py", the name
    // `addEngineFormula` derives from "PY".
    withoutLua({"A", "PY.py", "GONE"});
    EXPECT_TRUE(manager()->genLuaFormula("A", "A"));
    EXPECT_EQ(callsAmong({"se::IParser::compile", "saveIndex", "updateAllConfigFun"}),
              (std::vector<std::string>{"se::IParser::compile(A)", "saveIndex(A, A:=1;, true)", "updateAllConfigFun()"}));
    engine()->clearCalls();
    EXPECT_TRUE(manager()->genLuaFormula("PY.py", "PY")); // no distinction by language
    EXPECT_EQ(engine()->lastCall("se::ParserFactory::getParser").text(), "se::ParserFactory::getParser(1, PY:=1;)");
    // Python goes through the same steps but is stored with `saveIndexPy` instead of `saveIndex`.
    EXPECT_EQ(engine()->callCount("saveIndexPy"), 1u);

    // The engine's script request fails: nothing is saved.
    KQ::CFormulaDetail gone;
    gone.showName = "GONE";
    gone.realName = "GONE";
    // Puts the record into the catalog without a formula in the engine's store, so the name is
    // found but its script cannot be fetched.
    manager()->formulaDataCallback({gone});
    engine()->clearCalls();
    EXPECT_FALSE(manager()->genLuaFormula("GONE", "GONE"));
    EXPECT_EQ(engine()->callCount("saveIndex"), 0u);
    EXPECT_EQ(engine()->callCount("se::ParserFactory::getParser"), 0u);
    // "NONE" is neither in the catalog nor among the names reported as lacking a translation.
    EXPECT_FALSE(manager()->genLuaFormula("NONE", "NONE"));
}

} // namespace
} // namespace catalogtest
