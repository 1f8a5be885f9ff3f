// The catalog manager's start from the engine's formula tree, its lookups
// and the default filing.
#include "catalog_fixture.h"

#include "calcor/parserfactory.h"

namespace catalogtest {
namespace {

// The fixture is used unchanged. Tests either register engine formulas and call init(), or hand
// records straight to formulaDataCallback, which files them without an engine tree.
class CatalogStart : public CatalogFixture
{
};

// Only MA is marked as lacking Lua, so only MA may be compiled and saved. saveIndexPy is among the
// watched calls although none is expected, so that an unwanted Python save would show up in the
// list.
TEST_F(CatalogStart, InitFillsTheMapGeneratesMissingLuaAndFilesFormulas)
{
    addEngineFormula({"MA", "MA:=MA(C,N);", {5, 10}});
    addEngineFormula({"macd2", "DIF:=1;", {12}});
    addEngineFormula({"KLINE"});
    withoutLua({"MA"});

    manager()->init();
    EXPECT_TRUE(manager()->finish());

    // Lookups ignore case, while the record and the node keep the spelling they were registered
    // with.
    for (const char* name : {"ma", "MA", "Ma"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(manager()->getFormula(name));
        EXPECT_EQ(manager()->getFormula(name)->showName, "MA");
        ASSERT_NE(manager()->getCatalog(name), nullptr);
        EXPECT_EQ(manager()->getCatalog(name)->catalogName(), "MA");
    }
    EXPECT_TRUE(manager()->getFormula("MACD2"));
    EXPECT_TRUE(manager()->getFormula("kline"));
    EXPECT_EQ(manager()->getCatalog("KLINE"), nullptr); // a system formula: never filed by default

    // No settings are loaded in this test, so only these two roots exist; the other four come with
    // loadSettings. macd2 keeps its lower case in the tree.
    EXPECT_EQ(dumpTree(manager()->getRootCatalog()),
              (QStringList{"技术指标(0,1)", "  MA(2,1)", "  macd2(2,1)", "组合模型(0,2)"}));

    // Only MA lacked its translation: one compile, one save, one reload.
    EXPECT_EQ(callsAmong({"se::IParser::compile", "saveIndex", "saveIndexPy", "updateAllConfigFun"}),
              (std::vector<std::string>{"se::IParser::compile(MA)", "saveIndex(MA, MA:=MA(C,N);, true)",
                                        "updateAllConfigFun()"}));
    // The steps come from the engine formula's third member. KLINE gives none and answers with an
    // empty list.
    EXPECT_EQ(manager()->getFormulaInitSteps("ma"), (QVector<double>{5, 10}));
    EXPECT_EQ(manager()->getFormulaInitSteps("MACD2"), (QVector<double>{12}));
    EXPECT_EQ(manager()->getFormulaInitSteps("KLINE"), QVector<double>());
}

// Both show names lead to the same key, so the second record of the batch replaces the first
// whole, real name included.
TEST_F(CatalogStart, RecordsWhoseNamesDifferInCaseLeaveTheLaterOne)
{
    KQ::CFormulaDetail first, second;
    first.showName = "abc";
    first.realName = "one";
    second.showName = "ABC";
    second.realName = "two";
    manager()->formulaDataCallback({first, second});
    ASSERT_EQ(manager()->getFormulas().size(), 1);
    EXPECT_EQ(manager()->getFormula("Abc")->realName, "two");
}

// The records are passed with B_SECOND first to show that the key order decides, not the order of
// arrival. "python" equals no real name, since that one is "Python.py", and is found through its
// key.
TEST_F(CatalogStart, GetFormulaByRealNameMatchesRealNameOrKeyInKeyOrder)
{
    KQ::CFormulaDetail a, b, c;
    a.showName = "B_SECOND";
    a.realName = "shared";
    b.showName = "A_FIRST";
    b.realName = "shared";
    c.showName = "Python";
    c.realName = "Python.py";
    manager()->formulaDataCallback({a, b, c});
    EXPECT_EQ(manager()->getFormulaByRealName("SHARED")->showName, "A_FIRST"); // the smaller key
    EXPECT_EQ(manager()->getFormulaByRealName("python")->showName, "Python");  // by its key
    EXPECT_EQ(manager()->getFormulaByRealName("python.PY")->showName, "Python");
    EXPECT_FALSE(manager()->getFormulaByRealName("none"));
}

// The limit is checked on both sides: 50 entries still allow filing, 51 do not. Filing is decided
// by the size of the catalog before the new records, so both records of the batch are filed at 50.
TEST_F(CatalogStart, DefaultFilingStopsOnceTheCatalogHasMoreThanFiftyEntries)
{
    for (int entries : {50, 51}) {
        SCOPED_TRACE(entries);
        // Each pass needs a fresh manager and engine, or nodes of the first pass would count in
        // the second.
        releaseManagers();
        engine()->reset();
        loadFirstRun(); // the six roots: 6 entries
        KQ::CFormulaCatalogDetail* index = manager()->getCatalog("技术指标");
        ASSERT_NE(index, nullptr);
        // The six roots count as entries, so 44 or 45 folders are added. Their names must differ,
        // because adding an existing name returns the old node and the total would fall short.
        for (int i = 0; i < entries - 6; ++i)
            manager()->addCatalog(index, QString("F%1").arg(i), KQ::EFormulaCatalogType_Model, false,
                                  se::EFormulaLanguage_None);
        KQ::CFormulaDetail fresh, basket;
        fresh.showName = "NEWONE";
        basket.showName = "BASKET";
        // This value alone sends BASKET to 组合模型, while NEWONE goes to 技术指标.
        basket.m_nEngineValue = 2;
        manager()->formulaDataCallback({fresh, basket});
        if (entries == 50) {
            ASSERT_NE(manager()->getCatalog("NEWONE"), nullptr);
            EXPECT_EQ(manager()->getCatalog("NEWONE")->parent(), index);
            ASSERT_NE(manager()->getCatalog("BASKET"), nullptr);
            EXPECT_EQ(manager()->getCatalog("BASKET")->parent()->catalogName(), "组合模型");
        } else {
            EXPECT_EQ(manager()->getCatalog("NEWONE"), nullptr);
            EXPECT_EQ(manager()->getCatalog("BASKET"), nullptr);
        }
    }
}

// The records carry nothing but a name, so the name alone decides. Asking the root for its
// formulas collects them from every level below it, and only OTHER may turn up.
TEST_F(CatalogStart, SystemFormulasAreNeverFiledByDefaultWhateverTheirCase)
{
    QVector<KQ::CFormulaDetail> records;
    for (const char* name : {"realtime", "RealTimeVol", "KLINE", "价位线", "tickData", "OTHER"}) {
        KQ::CFormulaDetail d;
        d.showName = QString::fromUtf8(name);
        records.append(d);
    }
    manager()->formulaDataCallback(records);
    EXPECT_EQ(manager()->getChildrenFomula(manager()->getRootCatalog()), QStringList{"OTHER"});
}

TEST_F(CatalogStart, LookupsOfRootsAndUserModels)
{
    loadFirstRun();
    // The bool overload knows two roots: true gives 组合模型, false gives 技术指标.
    EXPECT_EQ(manager()->getNomalRootCatalog(true)->catalogName(), "组合模型");
    EXPECT_EQ(manager()->getNomalRootCatalog(false)->catalogName(), "技术指标");
    EXPECT_EQ(manager()->getNomalRootCatalog(KQ::EFormulaModelType_SystemStrategy)->catalogName(), "系统策略");
    // A model type must be exactly one of the values 1, 2, 4, 8, 16, 32. A combination such as 3
    // or a value past the end such as 64 gives null.
    EXPECT_EQ(manager()->getNomalRootCatalog(static_cast<KQ::EFormulaModelType>(3)), nullptr);
    EXPECT_EQ(manager()->getNomalRootCatalog(static_cast<KQ::EFormulaModelType>(64)), nullptr);

    // DeepOne is placed four levels below 我的策略, which shows that the user model search goes down
    // through nested folders.
    KQ::CFormulaCatalogDetail* strategies = manager()->getCatalog("我的策略");
    auto* a = manager()->addCatalog(strategies, "L1", KQ::EFormulaCatalogType_Model, false, se::EFormulaLanguage_None);
    auto* b = manager()->addCatalog(a, "L2", KQ::EFormulaCatalogType_Model, false, se::EFormulaLanguage_None);
    auto* c = manager()->addCatalog(b, "L3", KQ::EFormulaCatalogType_Model, false, se::EFormulaLanguage_None);
    manager()->addCatalog(c, "DeepOne", KQ::EFormulaCatalogType_Formula, false, se::EFormulaLanguage_Formula);
    EXPECT_TRUE(manager()->isUserModelExist("DeepOne"));
    EXPECT_FALSE(manager()->isUserModelExist("DEEPONE")); // case-sensitive
    EXPECT_TRUE(manager()->isExist("deepone"));
    EXPECT_FALSE(manager()->isUserModelExist("L3"));      // a folder is no formula
    EXPECT_TRUE(manager()->getChildrenFomula(a).contains("DeepOne"));
    EXPECT_EQ(manager()->getChildrenFomula(nullptr), QStringList());

    auto* empty = manager()->addCatalog(strategies, "E", KQ::EFormulaCatalogType_Model, false, se::EFormulaLanguage_None);
    // E2 is a strategy node, and only nodes of the formula type count as formulas, so the list
    // stays empty.
    manager()->addCatalog(empty, "E2", KQ::EFormulaCatalogType_Strategy, false, se::EFormulaLanguage_None);
    EXPECT_EQ(manager()->getChildrenFomula(empty), QStringList());
}

// Three conditions silence the announcement in turn: a null parent, a manager that has not loaded
// its settings yet, and an announce flag of false. Only Leaf meets none of them.
TEST_F(CatalogStart, AddCatalogKeepsAnExistingNodeAndAnnouncesOnlyWhenAskedAndReady)
{
    KQ::CFormulaCatalogDetail* root = manager()->getRootCatalog();
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    EXPECT_EQ(manager()->addCatalog(nullptr, "X", KQ::EFormulaCatalogType_Model, true, se::EFormulaLanguage_None),
              nullptr);
    auto* before = manager()->addCatalog(root, "Early", KQ::EFormulaCatalogType_Model, true, se::EFormulaLanguage_None);
    EXPECT_EQ(spy.count(), 0); // not ready yet
    loadFirstRun();
    auto* index = manager()->getCatalog("技术指标");
    auto* folder = manager()->addCatalog(index, "Folder", KQ::EFormulaCatalogType_Model, false, se::EFormulaLanguage_None);
    EXPECT_EQ(spy.count(), 0); // announce false
    auto* leaf = manager()->addCatalog(folder, "Leaf", KQ::EFormulaCatalogType_Formula, true, se::EFormulaLanguage_Python);
    EXPECT_EQ(changes(spy), QStringList{"0|Leaf|Folder|1"});
    // Leaf hangs under Folder, yet its model type must agree with the root 技术指标 above both.
    EXPECT_EQ(leaf->modelType(), index->modelType());

    // Another case, another parent: the existing node, where it is.
    EXPECT_EQ(manager()->addCatalog(root, "LEAF", KQ::EFormulaCatalogType_Model, true, se::EFormulaLanguage_None), leaf);
    EXPECT_EQ(leaf->parent(), folder);
    // The count is still 1: asking for an announcement has no effect when the node already exists.
    EXPECT_EQ(spy.count(), 1);
    // Only the pointer value is looked at. The load in between has replaced the tree that Early
    // was added to.
    EXPECT_NE(before, nullptr);
}

// The order inside init() decides who wins. The file is read first and the engine's steps fill
// only the gaps, so MA keeps 1,2 instead of 5,10 and B, absent from the file, gets 7.
TEST_F(CatalogStart, InitReadsTheInitStepsFileBeforeTheFormulas)
{
    QDir().mkpath(root() + "/config/indexConfig");
    QFile file(root() + "/config/indexConfig/formulainitstepsinof");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("MA,1,2\n");
    // The file object lives until the end of the test, so without this close the bytes could still
    // be in its buffer when init() reads.
    file.close();
    addEngineFormula({"MA", "", {5, 10}});
    addEngineFormula({"B", "", {7}});
    manager()->init();
    EXPECT_EQ(manager()->getFormulaInitSteps("MA"), (QVector<double>{1, 2})); // the file's list stays
    EXPECT_EQ(manager()->getFormulaInitSteps("B"), QVector<double>{7});
    // An explicit save does replace an existing list, unlike the engine's defaults, and finds it
    // whatever the case of the name.
    manager()->saveFormulaInitSteps("ma", {3});
    EXPECT_EQ(manager()->getFormulaInitSteps("MA"), QVector<double>{3});
    // An empty name is refused without an error, so no entry arises under an empty key.
    manager()->saveFormulaInitSteps("", {4});
    EXPECT_EQ(manager()->getFormulaInitSteps(""), QVector<double>());
}

} // namespace
} // namespace catalogtest
