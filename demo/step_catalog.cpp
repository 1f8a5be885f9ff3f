// The "catalog" step: the formula catalog starts from the engine's formulas,
// reads the user's arrangement from a settings element, and compiles one
// formula with its sub-model. The engine is the in-process stand-in, filled
// here with a few sample formulas.
#include <QDomDocument>

#include "calcor/formuladispatch.h"
#include "calcor/parserfactory.h"
#include "catalog/formulaoperatemanager.h"
#include "common/xmlread.h"
#include "demo/demostep.h"

namespace {

// Builds one formula record and adds it to the dispatcher, with `name` as both shown and real
// name. `children` holds the names of sub-models: CROSS, whose script calls MA and EMA, lists
// those two.
void addSample(const std::string& name, const std::string& script, const std::vector<std::string>& children,
               const std::vector<double>& defaults, int modelType = 0)
{
    se::RPCIndexTreePtr tree(new se::RPCIndexTree);
    tree->showName = name;
    tree->realName = name;
    tree->luaScript = script;
    tree->childFormula = children;
    tree->argDefault = defaults;
    tree->m_nEngineValue = modelType;
    se::FormulaDispatch::getInstance()->addFormula(tree);
}

// Walks the tree depth first, printing each child before its own children and indenting by two
// spaces a level. The node passed in is not printed, so the root stays out of the output and its
// children, at depth 1, start two spaces in.
void printTree(demo::DemoContext& ctx, KQ::CFormulaCatalogDetail* node, int depth)
{
    for (KQ::CFormulaCatalogDetail* child : node->children()) {
        ctx.line(QString(depth * 2, QLatin1Char(' ')) + child->catalogName()
                 + (child->catalogType() == KQ::EFormulaCatalogType_Formula ? QStringLiteral(" (formula)")
                                                                            : QString()));
        printTree(ctx, child, depth + 1);
    }
}

// There is no XML declaration, so the bytes are read as UTF-8 and this source must stay in that
// encoding for the Chinese names to survive. The innermost entries, of type 2, carry the names of
// formulas that runCatalog adds; BASKET is added there but has no entry here.
const char kSettings[] =
    "<settings><FormulaCatalog>"
    "<catalog name='技术指标' type='0' formulaCatalogModelType='1' scriptType='-1' simpleRun='0'>"
    "<catalog name='均线类' type='0' formulaCatalogModelType='1' scriptType='-1' simpleRun='0'>"
    "<catalog name='MA' type='2' formulaCatalogModelType='1' scriptType='0' simpleRun='0'/>"
    "<catalog name='EMA' type='2' formulaCatalogModelType='1' scriptType='0' simpleRun='0'/>"
    "</catalog></catalog>"
    "<catalog name='我的策略' type='0' formulaCatalogModelType='16' scriptType='-1' simpleRun='0'>"
    "<catalog name='常用策略' type='1' formulaCatalogModelType='16' scriptType='-1' simpleRun='1'>"
    "<catalog name='CROSS' type='2' formulaCatalogModelType='16' scriptType='0' simpleRun='1'/>"
    "</catalog></catalog>"
    "</FormulaCatalog></settings>";

// The order matters: formulas and the handler go in before init, the catalog is filled before the
// settings are loaded, and the parser's outcome is set before the compile.
bool runCatalog(demo::DemoContext& ctx)
{
    // The script has one parameter, N, and the last list gives its one default, 5.
    addSample("MA", "MA1:MA(CLOSE,N);", {}, {5});
    addSample("EMA", "EMA1:EMA(CLOSE,N);", {}, {12});
    addSample("CROSS", "CROSS(MA(C,5),EMA(C,12));", {"MA", "EMA"}, {});
    addSample("BASKET", "STKINDI('', 'MA', 0, 6);", {}, {}, 2);
    // The engine lacks the Lua translation of CROSS: start-up generates it.
    se::FormulaDispatch::getInstance()->setHandler("isLuaExis", [](const se::CallRecord& call) {
        // Answers false for CROSS and true for the other names, wrapped in the boost::any the
        // handler returns.
        return boost::any(call.value<std::string>(0) != "CROSS");
    });

    KQ::CFormulaOperateManager* catalog = utils::CSingletonT<KQ::CFormulaOperateManager>::instance();
    catalog->init();
    ctx.line(QStringLiteral("formulas from the engine: %1, translations generated: %2")
                 .arg(catalog->getFormulas().size())
                 .arg(se::FormulaDispatch::getInstance()->callCount("updateAllConfigFun")));
    // Has to stay behind init, which relies on the handler set above.
    se::FormulaDispatch::getInstance()->clearAnswers("isLuaExis");

    QDomDocument doc;
    if (!KQ::readXmlDocument(QByteArray(kSettings), doc)) {
        ctx.line(QStringLiteral("error: the sample settings do not read"));
        return false;
    }
    int inited = 0;
    // Connected before loadSettings, so that an announcement made during the load is counted.
    QObject::connect(catalog, &KQ::CFormulaOperateManager::sigFormulaInited, catalog, [&inited] { ++inited; });
    QDomElement element = doc.documentElement();
    catalog->loadSettings(element);
    ctx.line(QStringLiteral("catalog tree (announced %1 time):").arg(inited));
    printTree(ctx, catalog->getRootCatalog(), 1);

    QStringList messages;
    QObject::connect(catalog, &KQ::CFormulaOperateManager::sigCompileMsg, catalog,
                     [&messages](QString, QString message) { messages << message; });
    se::ParserOutcome outcome;
    // Names the same two sub-models that CROSS was added with; the outcome is filed under the
    // formula's name.
    outcome.children = std::vector<std::string>{"MA", "EMA"};
    se::ParserFactory::setOutcome("CROSS", outcome);
    // The formula was added as "CROSS", so this lookup succeeds only if the map ignores case.
    KQ::CFormulaOperateManager::CFormulaDetailPtr cross = catalog->getFormula("cross");
    if (!cross) {
        ctx.line(QStringLiteral("error: CROSS is not in the formula map"));
        return false;
    }
    QString error;
    int line = 0;
    const bool compiled = catalog->compileFormula2(cross->luaScript, *cross, error, line, true);
    // Printed before the result is checked, so the messages are also seen when the compile fails.
    for (const QString& message : messages)
        ctx.line(QStringLiteral("compile: ") + message);
    if (!compiled) {
        ctx.line(QStringLiteral("error: CROSS did not compile: %1 (line %2)").arg(error).arg(line));
        return false;
    }
    // The number is the count of compile messages collected above; it is not read from the
    // formula.
    ctx.line(QStringLiteral("CROSS compiled with %1 sub-models").arg(messages.size()));

    // The clean-up at the end of main does not release this manager, so the step does it, before
    // the dispatcher it was filled from is reset.
    utils::CSingletonT<KQ::CFormulaOperateManager>::release();
    se::FormulaDispatch::getInstance()->reset();
    return true;
}

} // namespace

// Order 40 runs this before "calendar", which has 50.
QV_DEMO_STEP("catalog", 40, "the formula catalog: engine formulas, the settings tree, one compile", runCatalog);
