// Removing, moving, saving and renaming catalogs and formulas.
#include "catalog_fixture.h"

#include <QDir>
#include <QFile>

namespace catalogtest {
namespace {

// Drives the catalog manager through removals, saves, moves and renames, and checks that the tree,
// the formula records, their initial steps, the engine's calls and the announcements agree
// afterwards. Many tests start from folderOfTwo() and attach the signal spy after it, so the spy
// holds what the edit itself emits. Announcements are compared as operation, name, second text and
// number joined by bars: 0 goes with an addition, 1 with a removal, 2 with a rename and 4 with an
// update in place. Lookups ignore case, which several tests use on purpose by asking in another
// spelling.
class CatalogEditing : public CatalogFixture
{
protected:
    /** Engine formulas A and B filed in the folder "Folder" below "技术指标", the tree ready. */
    KQ::CFormulaCatalogDetail* folderOfTwo()
    {
        // The last braces are the formula's default arguments, which become its initial steps:
        // later checks expect {1} for A and {2} for B.
        addEngineFormula({"A", "", {1}});
        addEngineFormula({"B", "", {2}});
        // init() has to come before the settings text: it takes in the engine's formulas and files
        // them in the default catalog, and loading the settings then puts them into Folder and
        // makes the tree ready.
        manager()->init();
        loadSettingsText("<s><FormulaCatalog>"
                         "<catalog name='技术指标' type='0'>"
                         "<catalog name='Folder' type='0'>"
                         "<catalog name='A' type='2'/><catalog name='B' type='2'/>"
                         "</catalog></catalog></FormulaCatalog></s>");
        return manager()->getCatalog("Folder");
    }

    // A Python formula (script type 1) gets a real name ending in .py, while other kinds use one
    // text for both names: "A" gives A and A, and "S" with type 1 would give S and S.py.
    static KQ::CFormulaDetail detailNamed(const QString& name, int scriptType = 0)
    {
        KQ::CFormulaDetail d;
        d.showName = name;
        d.realName = scriptType == 1 ? name + ".py" : name;
        d.scriptType = scriptType;
        return d;
    }
};

TEST_F(CatalogEditing, RemovingAFolderDeletesItsFormulasAndAnnouncesInOrder)
{
    KQ::CFormulaCatalogDetail* folder = folderOfTwo();
    ASSERT_NE(folder, nullptr);
    // Drops the calls made by the setup, so the list checked below comes from the removal alone.
    engine()->clearCalls();
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    manager()->removeCatalog(folder);
    // Children go from last to first, so B is deleted before A.
    EXPECT_EQ(callsAmong({"delIndex"}), (std::vector<std::string>{"delIndex(B)", "delIndex(A)"}));
    // Contents are announced before their folder. The node the removal was asked for appears twice
    // at the end; inner folders appear once, as the subtree test below shows for Folder.
    EXPECT_EQ(changes(spy), (QStringList{"1|B||-1", "1|A||-1", "1|Folder||-1", "1|Folder||-1"}));
    EXPECT_EQ(manager()->getCatalog("Folder"), nullptr);
    EXPECT_FALSE(manager()->getFormula("A"));
    // The initial steps go together with the record; an unknown name answers with an empty vector.
    EXPECT_EQ(manager()->getFormulaInitSteps("B"), QVector<double>());
    EXPECT_EQ(dumpTree(manager()->getCatalog("技术指标")), QStringList());
    EXPECT_TRUE(engine()->formulas().empty());
    // The cast selects the overload that takes a node, since removeCatalog also accepts a name.
    manager()->removeCatalog(static_cast<KQ::CFormulaCatalogDetail*>(nullptr)); // nothing
    manager()->removeCatalog(folder); // already out of the tree: nothing
    // Still the four announcements of the first removal, so neither of the last two calls emitted
    // anything.
    EXPECT_EQ(spy.count(), 4);
}

TEST_F(CatalogEditing, RemovingASubtreeRemovesWhatHangsBelowAFormulaLeaf)
{
    // A leaf may be given children; removing the subtree above it must not
    // leave them registered, or a later addCatalog hands back the orphan.
    KQ::CFormulaCatalogDetail* folder = folderOfTwo();
    KQ::CFormulaCatalogDetail* leaf = manager()->getCatalog("A");
    ASSERT_NE(leaf, nullptr);
    KQ::CFormulaCatalogDetail* first =
        manager()->addCatalog(leaf, "自选一", KQ::EFormulaCatalogType_Strategy, true, se::EFormulaLanguage_None);
    ASSERT_NE(first, nullptr);
    manager()->addCatalog(leaf, "自选二", KQ::EFormulaCatalogType_Strategy, true, se::EFormulaLanguage_None);
    // This completes the tree: Folder holds A and B, A holds 自选一 and 自选二, and 自选一 holds C, three
    // levels below Folder.
    manager()->addCatalog(first, "C", KQ::EFormulaCatalogType_Formula, true, se::EFormulaLanguage_Formula);
    ASSERT_NE(folder, nullptr);
    engine()->clearCalls();
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    manager()->removeCatalog(manager()->getCatalog("技术指标"));
    for (const char* name : {"自选一", "自选二", "C", "A", "B", "Folder", "技术指标"})
        EXPECT_EQ(manager()->getCatalog(QString::fromUtf8(name)), nullptr) << name;
    // The walk is depth first from the last child: B, then 自选二, then C below 自选一, and A after
    // everything under it. The engine is asked to delete formulas, not the strategy catalogs
    // between them, and C is asked for although the test never added it to the engine.
    EXPECT_EQ(callsAmong({"delIndex"}), (std::vector<std::string>{"delIndex(B)", "delIndex(C)", "delIndex(A)"}));
    // The same walk as seen by listeners, now with the strategy catalogs and folders included.
    // Just the top node 技术指标 is repeated.
    EXPECT_EQ(changes(spy), (QStringList{"1|B||-1", "1|自选二||-1", "1|C||-1", "1|自选一||-1", "1|A||-1",
                                         "1|Folder||-1", "1|技术指标||-1", "1|技术指标||-1"}));

    KQ::CFormulaCatalogDetail* again = manager()->addCatalog(manager()->getRootCatalog(), "自选一",
                                                             KQ::EFormulaCatalogType_Strategy, true,
                                                             se::EFormulaLanguage_None);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first) << "the orphan of the removed subtree came back";
    // The name must be free again, so the new node hangs below the root and not below the removed
    // leaf A.
    EXPECT_EQ(again->parent(), manager()->getRootCatalog());
}

TEST_F(CatalogEditing, ARefusedDeleteChangesNothingAndKeepsItsFolder)
{
    KQ::CFormulaCatalogDetail* folder = folderOfTwo();
    // The answer -1 refuses A. For another name the empty value lets the deletion go through, as
    // the announcement for B shows below.
    engine()->setHandler("delIndex", [](const se::CallRecord& call) {
        return call.value<std::string>(0) == "A" ? boost::any(-1) : boost::any();
    });
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    QString error;
    EXPECT_FALSE(manager()->removeFormula("A", error));
    EXPECT_EQ(error, "【A】策略删除失败");
    EXPECT_EQ(spy.count(), 0);
    // The engine still has A after its refusal, so the record and the steps must stay or the two
    // sides would disagree.
    EXPECT_TRUE(manager()->getFormula("A"));
    EXPECT_EQ(manager()->getFormulaInitSteps("A"), QVector<double>{1});
    EXPECT_TRUE(m_log.containsPart("the engine refused to delete A", 40000));

    manager()->removeCatalog(folder);
    // B goes and A stays. Folder still holds A, so it is kept as well and neither of them is
    // announced.
    EXPECT_EQ(changes(spy), QStringList{"1|B||-1"});
    // Two leading spaces mark a child, and the first number is the catalog type used in the
    // settings text: 0 for the folder, 2 for the formula.
    EXPECT_EQ(dumpTree(manager()->getCatalog("技术指标")), (QStringList{"Folder(0,1)", "  A(2,1)"}));

    // A leaf without a record goes whatever the engine answers.
    manager()->addCatalog(folder, "Orphan", KQ::EFormulaCatalogType_Formula, false, se::EFormulaLanguage_Formula);
    engine()->setAnswer("delIndex", -1);
    EXPECT_TRUE(manager()->removeFormula("orphan", error));
    EXPECT_EQ(manager()->getCatalog("Orphan"), nullptr);
}

TEST_F(CatalogEditing, SavingFilesInPlaceMovesOrAddsAndReloadsTheTree)
{
    KQ::CFormulaCatalogDetail* folder = folderOfTwo();
    KQ::CFormulaCatalogDetail* index = manager()->getCatalog("技术指标");
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    QString error, script = "X:=1;";

    KQ::CFormulaDetail a = detailNamed("A");
    // The 9 differs from the 1 seeded by init(), so the steps check below can tell whether a save
    // overwrites existing steps.
    a.argDefault = {9};
    // A already sits in Folder, so the save is announced as an update in place and not as a
    // removal with an addition.
    EXPECT_TRUE(manager()->saveFormula(folder, a, script, error, true, se::EFormulaLanguage_Formula));
    EXPECT_EQ(changes(spy), QStringList{"4|A|Folder|0"});
    EXPECT_EQ(manager()->getFormulaInitSteps("A"), QVector<double>{1}); // seeded only once

    spy.clear();
    EXPECT_TRUE(manager()->saveFormula(index, a, script, error, true, se::EFormulaLanguage_Formula));
    // Saving into another folder is announced as a removal and then an addition naming the new
    // parent. The removal carries 0 as its number, where removeCatalog sends -1.
    EXPECT_EQ(changes(spy), (QStringList{"1|A||0", "0|A|技术指标|0"}));
    EXPECT_EQ(manager()->getCatalog("A")->parent(), index);

    spy.clear();
    engine()->clearCalls();
    KQ::CFormulaDetail fresh = detailNamed("NEW1");
    fresh.argDefault = {3, 4};
    // Without a parent, a name that has no leaf yet is filed under 技术指标. Its default arguments {3,
    // 4} become its initial steps, as this is the first time the name is seen.
    EXPECT_TRUE(manager()->saveFormula(nullptr, fresh, script, error, true, se::EFormulaLanguage_Formula));
    EXPECT_EQ(changes(spy), QStringList{"0|NEW1|技术指标|0"});
    EXPECT_EQ(engine()->callCount("queryIndexTree"), 1u); // the whole tree again
    EXPECT_EQ(manager()->getFormula("new1")->luaScript, "X:=1;");
    EXPECT_EQ(manager()->getFormulaInitSteps("NEW1"), (QVector<double>{3, 4}));
}

TEST_F(CatalogEditing, InPlaceUpdateIsAnnouncedEvenBeforeTheSettingsAreLoaded)
{
    addEngineFormula({"A"});
    manager()->init(); // files A under "技术指标"; the tree is not ready
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    KQ::CFormulaDetail a = detailNamed("A");
    // With a null parent, a formula that already has a leaf stays where it is, and the
    // announcement names that leaf's folder.
    manager()->updateCatalog(nullptr, a, se::EFormulaLanguage_Formula);
    EXPECT_EQ(changes(spy), QStringList{"4|A|技术指标|0"});
}

TEST_F(CatalogEditing, NothingIsFiledWithoutParentOrDefaultCatalog)
{
    KQ::CFormulaDetail a = detailNamed("A");
    // init() was not called, so the default catalog does not exist and the null parent leaves
    // nowhere to file A. Not even a record may remain, because it would have no leaf.
    manager()->updateCatalog(nullptr, a, se::EFormulaLanguage_Formula);
    EXPECT_FALSE(manager()->getFormula("A"));
    EXPECT_EQ(manager()->getCatalog("A"), nullptr);
}

TEST_F(CatalogEditing, AFailedSaveReportsTheReplyAndKeepsTheCatalog)
{
    folderOfTwo();
    const QStringList before = dumpTree(manager()->getRootCatalog());
    // The engine refuses the save, so the manager must not show a formula the engine does not
    // hold. Apart from the recorded steps {8}, the state has to match the snapshot taken above.
    engine()->setAnswer("saveIndex", se::EFileOperationResult_Failed);
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    KQ::CFormulaDetail d = detailNamed("NEW2");
    d.argDefault = {8};
    QString error, script = "Y:=2;";
    EXPECT_FALSE(manager()->saveFormula(nullptr, d, script, error, true, se::EFormulaLanguage_Formula));
    // The error is the engine's reply written between braces, so an empty reply leaves just the
    // braces, as at the end of this test.
    EXPECT_EQ(error, "{ : save failed }");
    EXPECT_EQ(manager()->getFormulaInitSteps("NEW2"), QVector<double>{8}); // recorded all the same
    EXPECT_FALSE(manager()->getFormula("NEW2"));
    EXPECT_EQ(dumpTree(manager()->getRootCatalog()), before);
    EXPECT_EQ(spy.count(), 0);

    // Another language saves nothing and fails with the empty reply.
    EXPECT_FALSE(manager()->saveFormula(nullptr, d, script, error, true, static_cast<se::EFormulaLanguage>(2)));
    EXPECT_EQ(error, "{}");
}

TEST_F(CatalogEditing, AFormulaNamedLikeAFolderIsNotSaved)
{
    folderOfTwo();
    const QStringList before = dumpTree(manager()->getRootCatalog());
    engine()->clearCalls();
    // The name differs from Folder in case alone. The clash check ignores case and counts folders
    // as well as formulas.
    KQ::CFormulaDetail d = detailNamed("folder");
    QString error, script;
    EXPECT_FALSE(manager()->saveFormula(manager()->getCatalog("技术指标"), d, script, error, true,
                                        se::EFormulaLanguage_Formula));
    EXPECT_EQ(error, "该策略已存在");
    // The clash is found before the engine is asked, so there is nothing to undo there.
    EXPECT_EQ(engine()->callCount("saveIndex"), 0u);
    EXPECT_EQ(dumpTree(manager()->getRootCatalog()), before);
}

TEST_F(CatalogEditing, MoveAnnouncesOnlyTheAddition)
{
    KQ::CFormulaCatalogDetail* folder = folderOfTwo();
    KQ::CFormulaCatalogDetail* select = manager()->getCatalog("条件选股");
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    KQ::CFormulaOperateManager::CFormulaDetailPtr a = manager()->getFormula("A");
    // The old leaf is fetched before the move, because afterwards the same lookup returns the leaf
    // below the new parent.
    KQ::CFormulaCatalogDetail* oldLeaf = manager()->getCatalog("A");
    manager()->updateCatalogByMove(select, a);
    // Unlike a save into another folder, which sends a removal first, a move sends one
    // announcement.
    EXPECT_EQ(changes(spy), QStringList{"0|A|条件选股|0"});
    EXPECT_EQ(manager()->getCatalog("A")->parent(), select);
    EXPECT_EQ(manager()->getCatalog("A")->modelType(), 4);
    EXPECT_FALSE(folder->children().contains(oldLeaf));
    EXPECT_EQ(oldLeaf->catalogName(), "A"); // the old node stays valid for whoever holds it

    manager()->updateCatalogByMove(select, a); // already there
    KQ::CFormulaOperateManager::CFormulaDetailPtr none;
    manager()->updateCatalogByMove(select, none);
    manager()->updateCatalogByMove(nullptr, a); // nowhere to go: stays
    // The single announcement belongs to the real move; the repeated move, the null record and the
    // null target add none.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(manager()->getCatalog("A")->parent(), select);
}

TEST_F(CatalogEditing, RenameCatalogRefusesTakenNames)
{
    folderOfTwo();
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    EXPECT_FALSE(manager()->renameCatalog("Folder", "a")); // a formula leaf's name, other case
    EXPECT_FALSE(manager()->renameCatalog("None", "Z"));
    EXPECT_TRUE(manager()->renameCatalog("folder", "Renamed"));
    // The announcement carries the old name as the caller wrote it, "folder", and not the stored
    // "Folder".
    EXPECT_EQ(changes(spy), QStringList{"2|folder|Renamed|-1"});
    EXPECT_EQ(manager()->getCatalog("RENAMED")->catalogName(), "Renamed");
    EXPECT_EQ(manager()->getCatalog("Folder"), nullptr);
}

TEST_F(CatalogEditing, RenameFormulaErrorsChangeNothing)
{
    folderOfTwo();
    const QStringList before = dumpTree(manager()->getRootCatalog());
    QString error;
    // A folder's name blocks a formula as well, again without regard to case.
    EXPECT_FALSE(manager()->renameFormula("A", "folder", error));
    EXPECT_EQ(error, "该策略已存在");
    EXPECT_FALSE(manager()->renameFormula("NONE", "Z", error));
    EXPECT_EQ(error, "【NONE】策略不存在");

    engine()->queueAnswer("renameIndex", -1);
    // The engine still knows the formula as A after refusing, so the record, the steps and the
    // leaf must all keep the old name.
    EXPECT_FALSE(manager()->renameFormula("A", "Z", error));
    EXPECT_EQ(error, "【A】策略重命名失败");
    EXPECT_TRUE(manager()->getFormula("A"));
    EXPECT_FALSE(manager()->getFormula("Z"));
    EXPECT_EQ(manager()->getFormulaInitSteps("A"), QVector<double>{1});
    EXPECT_EQ(dumpTree(manager()->getRootCatalog()), before);
    EXPECT_TRUE(m_log.containsPart("the engine refused to rename A to Z", 40000));
}

TEST_F(CatalogEditing, RenameFormulaMovesRecordStepsLeafAndEngineName)
{
    folderOfTwo();
    KQ::CFormulaDetail other = detailNamed("ONLYRECORD");
    manager()->formulaDataCallback({other}); // a record without a leaf: not in the way
    manager()->removeCatalog(QString("ONLYRECORD"));
    QSignalSpy spy(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    QString error;
    // A name counts as taken when a leaf bears it, so the bare record ONLYRECORD does not stop
    // this rename and its place is taken by the renamed one.
    ASSERT_TRUE(manager()->renameFormula("a", "OnlyRecord", error)) << error.toStdString();
    EXPECT_EQ(callsAmong({"renameIndex"}), std::vector<std::string>{"renameIndex(A, OnlyRecord)"}); // the engine's name
    EXPECT_FALSE(manager()->getFormula("A"));
    ASSERT_TRUE(manager()->getFormula("ONLYRECORD"));
    EXPECT_EQ(manager()->getFormula("ONLYRECORD")->realName, "OnlyRecord");
    // The steps {1} were seeded for A and follow the formula to its new name.
    EXPECT_EQ(manager()->getFormulaInitSteps("ONLYRECORD"), QVector<double>{1});
    // Listeners get the caller's spelling "a", while the engine was called with its own spelling
    // "A".
    EXPECT_EQ(changes(spy), QStringList{"2|a|OnlyRecord|-1"});
    EXPECT_EQ(manager()->getCatalog("OnlyRecord")->parent()->catalogName(), "Folder");
}

TEST_F(CatalogEditing, RenamingAPythonFormulaRenamesItsScriptFile)
{
    EngineFormula py("strat");
    py.scriptType = 1;
    py.defaults = {2};
    addEngineFormula(py);
    manager()->init();
    // Script files are named by the upper-cased formula name plus .py, so "strat" is kept in
    // STRAT.py and "NewStrat" later in NEWSTRAT.py.
    ASSERT_TRUE(manager()->savePythonScript("strat", "print('hi')"));
    const QString folder = root() + "/python";
    ASSERT_TRUE(QFile::exists(folder + "/STRAT.py"));

    QString error;
    ASSERT_TRUE(manager()->renameFormula("strat", "NewStrat", error)) << error.toStdString();
    KQ::CFormulaOperateManager::CFormulaDetailPtr record = manager()->getFormula("newstrat");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->showName, "NewStrat");
    // The real name keeps the caller's spelling, unlike the file name, which is upper-cased.
    EXPECT_EQ(record->realName, "NewStrat.py");
    EXPECT_FALSE(QFile::exists(folder + "/STRAT.py"));
    EXPECT_TRUE(QFile::exists(folder + "/NEWSTRAT.py"));
    EXPECT_EQ(manager()->getFormulaInitSteps("NEWSTRAT"), QVector<double>{2});
    QString script;
    // Reading by the new name shows that the contents moved with the file and can still be
    // decoded.
    EXPECT_TRUE(manager()->readPythonScript("NewStrat", script));
    EXPECT_EQ(script, "print('hi')");
    ASSERT_EQ(engine()->formulas().size(), 1u);
    EXPECT_EQ(engine()->formulas()[0]->realName, "NewStrat.py");

    // A name that is no file name is refused before anything changes.
    engine()->clearCalls();
    // These names would point outside the script folder or into a subfolder, so the name has to be
    // checked before the engine, the record or the file is touched.
    for (const QString& bad : {QString("../x"), QString("a/b"), QString("..")}) {
        EXPECT_FALSE(manager()->renameFormula("NewStrat", bad, error));
        EXPECT_EQ(error, QString("【%1】策略名称无效").arg(bad));
    }
    EXPECT_EQ(engine()->callCount("renameIndex"), 0u);
    EXPECT_TRUE(manager()->getFormula("NewStrat"));
}

TEST_F(CatalogEditing, ASlotRemovingTheFolderMidAnnouncementIsSafe)
{
    KQ::CFormulaCatalogDetail* folder = folderOfTwo();
    KQ::CFormulaCatalogDetail* index = manager()->getCatalog("技术指标");
    int calls = 0;
    // The slot runs inside the outer removal, at B's announcement, while A and Folder are still to
    // go. It removes the parent and then Folder again, so the outer removal resumes over nodes
    // that are already out of the tree.
    QObject::connect(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged, manager(),
                     [&](int op, QString name, QString, int) {
                         ++calls;
                         // Reacting to B's removal alone keeps the slot from starting another
                         // removal for the other announcements that its own calls cause.
                         if (op == 1 && name == "B") {
                             manager()->removeCatalog(index); // the folder's parent, from inside the removal
                             manager()->removeCatalog(folder);
                         }
                     });
    manager()->removeCatalog(folder);
    // The number of announcements is left open, because nested removals may overlap. What is fixed
    // is that the slot ran and that the tree and the engine end up empty of these formulas.
    EXPECT_GT(calls, 0);
    EXPECT_EQ(manager()->getCatalog("技术指标"), nullptr);
    EXPECT_EQ(manager()->getCatalog("A"), nullptr);
    EXPECT_TRUE(engine()->formulas().empty());
}

} // namespace
} // namespace catalogtest
