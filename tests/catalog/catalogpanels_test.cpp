// Script kinds, user-strategy sub-catalogs and the parameter-panel index of
// the catalog manager.
#include "catalog_fixture.h"

#include <QDir>
#include <QFile>

namespace catalogtest {
namespace {

// Checks lookups that the catalog manager answers from its formula records, its tree and the panel
// files on disk. records() feeds formula records straight into the manager and putPanel() writes a
// layout file, so a test can set up one side without the other. The strategy test depends on
// order: it creates one catalog before the settings are loaded and another after, since only the
// second may be announced. The panel test compares the manager's copy with a freshly read one to
// tell memory from disk.
class CatalogPanels : public CatalogFixture
{
protected:
    // Hands over records through the same callback the manager offers for formula data, with just
    // the shown name and script type set; neither the engine nor the settings take part.
    static void records(const std::vector<std::pair<QString, int>>& namesAndTypes)
    {
        QVector<KQ::CFormulaDetail> list;
        for (const auto& e : namesAndTypes) {
            KQ::CFormulaDetail d;
            d.showName = e.first;
            d.scriptType = e.second;
            list.append(d);
        }
        manager()->formulaDataCallback(list);
    }

    // Returns nothing because ASSERT_TRUE needs a void function. If the file can't be opened, the
    // failure is recorded and this helper ends, but the calling test goes on.
    void putPanel(const QString& fileName, const QString& variableName) const
    {
        QDir().mkpath(root() + "/python/formulaLayout");
        QFile f(root() + "/python/formulaLayout/" + fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QString("<r><variable><item name='%1' type='intput' value='1'/></variable></r>").arg(variableName).toUtf8());
    }
};

TEST_F(CatalogPanels, ScriptKindsOfFormulas)
{
    // Type 1 counts as Python and 0 as VBA. Type 2 is neither, and an unknown name likewise
    // answers false to both questions.
    records({{"Py", 1}, {"Vb", 0}, {"Other", 2}});
    EXPECT_TRUE(manager()->isPythonIndex("PY"));
    EXPECT_FALSE(manager()->isVbaIndex("py"));
    EXPECT_TRUE(manager()->isVbaIndex("vb"));
    for (const char* name : {"Other", "absent"}) {
        EXPECT_FALSE(manager()->isPythonIndex(name));
        EXPECT_FALSE(manager()->isVbaIndex(name));
    }
}

TEST_F(CatalogPanels, UserStrategyCatalogsAreFoundOrMade)
{
    // Even with creation allowed, the result is null as long as the parent catalog is absent.
    EXPECT_EQ(manager()->getUserStrategyCatalog(KQ::EUserStrategyModelType_VbaGroup, true), nullptr); // no "我的策略"

    addEngineFormula({"A"});
    manager()->init(); // files A; the tree is not ready yet
    KQ::CFormulaCatalogDetail* strategies =
        manager()->addCatalog(manager()->getRootCatalog(), "我的策略", KQ::EFormulaCatalogType_Model, false,
                              se::EFormulaLanguage_None);
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    // The value 5 leads to 常用策略, the same catalog that EUserStrategyModelType_Common finds at the
    // end of this test.
    KQ::CFormulaCatalogDetail* common =
        manager()->getUserStrategyCatalog(static_cast<KQ::EUserStrategyModelType>(5), true);
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->catalogName(), "常用策略");
    EXPECT_EQ(common->catalogType(), KQ::EFormulaCatalogType_Strategy);
    EXPECT_EQ(common->modelType(), 1);
    EXPECT_EQ(common->parent(), strategies);
    EXPECT_EQ(spy.count(), 0); // not ready: no announcement

    // Loading the settings makes the tree ready, so additions from here on are announced.
    loadSettingsText("<FormulaCatalog><catalog name='我的策略' type='0'>"
                     "<catalog name='F' type='0'/></catalog></FormulaCatalog>");
    // With false as the second argument the call only looks; the next check makes sure it left no
    // catalog behind.
    EXPECT_EQ(manager()->getUserStrategyCatalog(KQ::EUserStrategyModelType_VbaGroup, false), nullptr);
    EXPECT_EQ(manager()->getCatalog("VBA组合策略"), nullptr);
    KQ::CFormulaCatalogDetail* vba = manager()->getUserStrategyCatalog(KQ::EUserStrategyModelType_VbaGroup, true);
    ASSERT_NE(vba, nullptr);
    EXPECT_EQ(vba->modelType(), 2);
    EXPECT_EQ(changes(spy), QStringList{"0|VBA组合策略|我的策略|-1"});
    // A second request returns the existing node and announces nothing more.
    EXPECT_EQ(manager()->getUserStrategyCatalog(KQ::EUserStrategyModelType_VbaGroup, true), vba);
    EXPECT_EQ(spy.count(), 1);

    // Filed anywhere: found where it is.
    KQ::CFormulaCatalogDetail* elsewhere = manager()->addCatalog(
        manager()->getCatalog("F"), "常用策略", KQ::EFormulaCatalogType_Strategy, false, se::EFormulaLanguage_None);
    EXPECT_EQ(manager()->getUserStrategyCatalog(KQ::EUserStrategyModelType_Common, false), elsewhere);
}

TEST_F(CatalogPanels, PanelsAreKeptByName)
{
    // The file name is in upper case because panel lookups by formula name use the upper-cased
    // form, as the expected "MA" shows.
    putPanel("MA.xml", "from file");
    records({{"ma", 0}, {"Other", 0}});
    manager()->loadFormulaExpandDatas();
    boost::shared_ptr<KQ::CFromulaExpandData> ma = manager()->getFormulaExpandData("Ma");
    ASSERT_TRUE(ma);
    EXPECT_EQ(ma->m_qsFormula, "MA");
    EXPECT_EQ(ma->m_lstVariable.value(0).name, "from file");
    EXPECT_EQ(manager()->getFormulaExpandData("ma"), ma); // the same panel

    // Stored under the exact name: the upper-cased lookup makes a second one.
    manager()->loadFormulaExpandData("ma");
    // Loading under the exact name "ma" must not replace the panel held for "MA", or the pointer
    // taken earlier would no longer be the one that gets saved.
    EXPECT_EQ(manager()->getFormulaExpandData("ma"), ma);

    // Saving a panel never opened reads its file and writes it back.
    putPanel("NEW.xml", "kept");
    manager()->saveFormulaExpandData("new");
    QFile saved(root() + "/python/formulaLayout/NEW.xml");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The file written by putPanel() has no such element, so finding it shows that the panel was
    // written anew and not just left in place.
    EXPECT_TRUE(bytes.contains("KQStageLayout"));
    EXPECT_TRUE(bytes.contains("name=\"kept\""));

    ma->m_lstVariable[0].name = "edited";
    manager()->saveFormulaExpandDatas(); // nothing
    // A separate object reads the file itself, so it shows what is on disk while the manager
    // already holds "edited".
    EXPECT_EQ(KQ::CFromulaExpandData("MA").m_lstVariable.value(0).name, "from file");
    manager()->saveFormulaExpandData("MA");
    EXPECT_EQ(KQ::CFromulaExpandData("MA").m_lstVariable.value(0).name, "edited");
}

} // namespace
} // namespace catalogtest
