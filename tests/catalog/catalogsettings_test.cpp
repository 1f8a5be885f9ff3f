// The "FormulaCatalog" settings element and the init-steps file.
#include "catalog_fixture.h"

#include <QDir>
#include <QFile>

#include "common/xmlread.h"

namespace catalogtest {
namespace {

// Settings go in as XML text through the fixture's loaders and come back as tree dumps, saved text
// or the bytes of the init-steps file. One saveSettings call writes both the XML element and that
// file, so tests of either use the same entry point.
class CatalogSettings : public CatalogFixture
{
protected:
    /** The settings document `saveSettings` writes, as text. */
    static QString savedText()
    {
        QDomDocument doc;
        QDomElement element = doc.createElement("FormulaCatalog");
        doc.appendChild(element);
        manager()->saveSettings(element, doc);
        // An indent of -1 makes Qt add no whitespace, so two saves can be compared as plain
        // strings.
        return doc.toString(-1);
    }

    QString stepsPath() const { return root() + "/config/indexConfig/formulainitstepsinof"; }

    // The ASSERT inside returns from this helper only; the calling test carries on. The bytes
    // reach the disk when f is destroyed on return, before the caller lets the manager read the
    // file.
    void writeSteps(const QByteArray& bytes) const
    {
        // Opening a QFile for writing does not create folders, so the path has to exist first.
        // mkpath also succeeds when it already does.
        QDir().mkpath(root() + "/config/indexConfig");
        QFile f(stepsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The marker text keeps a file that cannot be opened apart from one that exists and is empty.
    QByteArray readSteps() const
    {
        QFile f(stepsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

// The wanted element sits one level deeper than a second FormulaCatalog that follows it. Picking
// the shallower one would bring in IGNORED, so the sample also fixes the search to document order.
// Several stored model types disagree with their surroundings: ROE says 1 under a root of 8, and
// V1 says 4 under a group that says 1.
const char kSample[] =
    "<settings><user><FormulaCatalog>"
    "<catalog name='技术指标' type='0' formulaCatalogModelType='1' scriptType='-1' simpleRun='0'>"
    "<catalog name='趋势' type='0' formulaCatalogModelType='1' scriptType='-1' simpleRun='1'>"
    "<catalog name='MA' type='2' formulaCatalogModelType='1' scriptType='0' simpleRun='1'/>"
    "</catalog>"
    "<catalog name='PYS' type='2' formulaCatalogModelType='1' scriptType='1' simpleRun='0'/>"
    "</catalog>"
    "<catalog name='财务数据' type='0' formulaCatalogModelType='8' scriptType='-1' simpleRun='0'>"
    "<catalog name='ROE' type='2' formulaCatalogModelType='1' scriptType='0' simpleRun='0'/>"
    "</catalog>"
    "<catalog name='我的策略' type='0' formulaCatalogModelType='16' scriptType='-1' simpleRun='0'>"
    "<catalog name='VBA组合策略' type='1' formulaCatalogModelType='1' scriptType='-1' simpleRun='1'>"
    "<catalog name='V1' type='2' formulaCatalogModelType='4' scriptType='0' simpleRun='0'/>"
    "</catalog>"
    "<catalog name='常用策略' type='1' formulaCatalogModelType='16' scriptType='-1' simpleRun='0'/>"
    "</catalog>"
    "<other name='OtherTag' type='0' formulaCatalogModelType='16'/>"
    "</FormulaCatalog></user>"
    "<FormulaCatalog><catalog name='IGNORED' type='0'/></FormulaCatalog>"
    "</settings>";

// Each dump entry is name(catalog type, model type), indented two spaces per level and without the
// invisible root. V1 is stored with 4 and its group with 1, yet both are expected as 2, while 常用策略
// beside them keeps 16. The three roots the sample lacks follow at the end in rising model type:
// 2, 4, 32.
TEST_F(CatalogSettings, LoadingAppliesTheModelTypeRulesAndAddsMissingRoots)
{
    // Both spies must exist before the load, since a QSignalSpy counts only what is emitted after
    // its construction.
    QSignalSpy inited(manager(), &KQ::CFormulaOperateManager::sigFormulaInited);
    QSignalSpy changed(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged);
    loadSettingsText(QString::fromUtf8(kSample));
    EXPECT_EQ(inited.count(), 1);
    // Filling the tree creates many nodes but announces none of them singly; listeners get the one
    // sigFormulaInited instead.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(dumpTree(manager()->getRootCatalog()),
              (QStringList{"技术指标(0,1)", "  趋势(0,1)", "    MA(2,1)", "  PYS(2,1)",
                           "财务数据(0,8)", "  ROE(2,8)",        // adjusted to its root
                           "我的策略(0,16)", "  VBA组合策略(1,2)", "    V1(2,2)", "  常用策略(1,16)",
                           "OtherTag(0,1)",                      // another tag, 16 ignored
                           "组合模型(0,2)", "条件选股(0,4)", "系统策略(0,32)"}));
    EXPECT_EQ(manager()->getCatalog("IGNORED"), nullptr);
    EXPECT_TRUE(manager()->getCatalog("趋势")->getSimpleRun());
    EXPECT_FALSE(manager()->getCatalog("VBA组合策略")->getSimpleRun()); // not read for that name
    EXPECT_EQ(manager()->getCatalog("PYS")->getScriptType(), se::EFormulaLanguage_Python);
    // Neither root is in the sample, so these script types are the ones loading gives to roots it
    // adds, and they differ between the two.
    EXPECT_EQ(manager()->getCatalog("组合模型")->getScriptType(), se::EFormulaLanguage_Formula);
    EXPECT_EQ(manager()->getCatalog("条件选股")->getScriptType(), se::EFormulaLanguage_None);

    // Edits are announced from now on.
    manager()->addCatalog(manager()->getCatalog("趋势"), "New", KQ::EFormulaCatalogType_Model, true,
                          se::EFormulaLanguage_None);
    // The text reads operation, name, parent name, script type: 0 for an addition and -1 for
    // EFormulaLanguage_None.
    EXPECT_EQ(changes(changed), QStringList{"0|New|趋势|-1"});
}

// The first save already holds the corrected model types and the added roots, so loading it again
// has nothing left to change. That is why the second tree and the second text must equal the first
// ones exactly.
TEST_F(CatalogSettings, RoundTripKeepsOrderTypesAndFlags)
{
    loadSettingsText(QString::fromUtf8(kSample));
    const QString first = savedText();
    const QStringList tree = dumpTree(manager()->getRootCatalog());

    // Releasing the managers makes the second tree come from the saved text, not from nodes left
    // by the first load.
    releaseManagers();
    loadSettingsText(first);
    EXPECT_EQ(dumpTree(manager()->getRootCatalog()), tree);
    EXPECT_EQ(savedText(), first);
    // Every node carries all five attributes (QDom keeps no attribute order).
    QDomDocument doc;
    ASSERT_TRUE(KQ::readXmlDocument(first.toUtf8(), doc));
    const QDomNodeList nodes = doc.elementsByTagName("catalog");
    // The dump has 14 entries, and OtherTag is one of them. The counts agree only if that node,
    // read from an "other" tag, is written back as "catalog" like the rest.
    ASSERT_EQ(nodes.count(), tree.size());
    for (int i = 0; i < nodes.count(); ++i) {
        const QDomNamedNodeMap attributes = nodes.at(i).attributes();
        EXPECT_EQ(attributes.count(), 5);
        for (const char* name : {"name", "type", "formulaCatalogModelType", "scriptType", "simpleRun"})
            EXPECT_TRUE(attributes.contains(name)) << name;
    }
    // elementsByTagName lists in document order: 技术指标 is 0, 趋势 is 1, MA is 2.
    const QDomElement ma = nodes.at(2).toElement();
    EXPECT_EQ(ma.attribute("name"), "MA");
    EXPECT_EQ(ma.attribute("type"), "2");
    EXPECT_EQ(ma.attribute("formulaCatalogModelType"), "1");
    EXPECT_EQ(ma.attribute("scriptType"), "0");
    EXPECT_EQ(ma.attribute("simpleRun"), "1");
}

// Names are matched without regard to case across the whole tree. The "a" under B therefore hands
// its attributes and its child Inner to the existing A, and B stays empty. The type 'zz' is no
// number and counts as 0.
TEST_F(CatalogSettings, LeavesAreNotDescendedAndDuplicatesMergeIntoTheFirstNode)
{
    loadSettingsText(QString::fromUtf8("<FormulaCatalog>"
                                       "<catalog name='A' type='0'>"
                                       "<catalog name='LEAF' type='2'><catalog name='HIDDEN' type='0'/></catalog>"
                                       "</catalog>"
                                       "<catalog name='B' type='0'>"
                                       "<catalog name='a' type='0' formulaCatalogModelType='8' simpleRun='1'>"
                                       "<catalog name='Inner' type='0'/></catalog>"
                                       "</catalog>"
                                       "<catalog type='zz'/>"
                                       "</FormulaCatalog>"));
    EXPECT_EQ(manager()->getCatalog("HIDDEN"), nullptr);
    KQ::CFormulaCatalogDetail* a = manager()->getCatalog("A");
    EXPECT_EQ(a->parent(), manager()->getRootCatalog()); // not moved
    EXPECT_EQ(a->modelType(), 8);
    EXPECT_TRUE(a->getSimpleRun());
    EXPECT_EQ(manager()->getCatalog("Inner")->parent(), a);
    EXPECT_EQ(manager()->getCatalog("B")->size(), 0);
    ASSERT_NE(manager()->getCatalog(""), nullptr); // a node without a name, type 0
    EXPECT_EQ(manager()->getCatalog("")->catalogType(), KQ::EFormulaCatalogType_Model);
}

// The engine formulas are added as ZZ, KLINE, AA and come out sorted. KLINE is filed here,
// although the default filing skips it. 组合模型 is expected with model type 1, while loading a
// document without that root gives it 2, so the two expected lists cannot be shared.
TEST_F(CatalogSettings, FirstRunFilesEveryFormulaUnderTechnicalIndicators)
{
    for (const char* name : {"ZZ", "KLINE", "AA"})
        addEngineFormula({name});
    manager()->init();
    // The spy starts after init(), so the single signal counted belongs to loadFirstRun().
    QSignalSpy inited(manager(), &KQ::CFormulaOperateManager::sigFormulaInited);
    loadFirstRun();
    EXPECT_EQ(inited.count(), 1);
    EXPECT_EQ(dumpTree(manager()->getRootCatalog()),
              (QStringList{"技术指标(0,1)", "  AA(2,1)", "  KLINE(2,1)", "  ZZ(2,1)", "组合模型(0,1)",
                           "条件选股(0,4)", "财务数据(0,8)", "我的策略(0,16)", "系统策略(0,32)"}));
}

// Callers may hold node pointers across a reload: the old node leaves the lookups, but it and its
// children must stay readable.
TEST_F(CatalogSettings, LoadingTwiceReplacesTheTreeAndKeepsOldNodesValid)
{
    loadSettingsText(QString::fromUtf8(kSample));
    KQ::CFormulaCatalogDetail* old = manager()->getCatalog("趋势");
    loadFirstRun();
    EXPECT_EQ(manager()->getCatalog("趋势"), nullptr);
    EXPECT_EQ(old->catalogName(), "趋势"); // still readable (ASan watches)
    EXPECT_EQ(old->getChild(0)->catalogName(), "MA");
}

// Removal is nested here. The first slot removes 技术指标 while the load is still announcing the tree,
// and the second asks for the same removal again from within the announcement of MA's removal.
// Both slots are connected after the first load, so only the second load triggers them.
TEST_F(CatalogSettings, ASlotRemovingNodesWhenTheTreeIsAnnouncedIsSafe)
{
    loadSettingsText(QString::fromUtf8(kSample));
    KQ::CFormulaCatalogDetail* held = manager()->getCatalog("趋势");
    QObject::connect(manager(), &KQ::CFormulaOperateManager::sigFormulaInited, manager(),
                     [] { manager()->removeCatalog(manager()->getCatalog("技术指标")); });
    QObject::connect(manager(), &KQ::CFormulaOperateManager::sigFormulaChanged, manager(),
                     [](int op, QString name, QString, int) {
                         if (op == 1 && name == "MA")
                             manager()->removeCatalog(manager()->getCatalog("技术指标"));
                     });
    loadSettingsText(QString::fromUtf8(kSample));
    EXPECT_EQ(manager()->getCatalog("技术指标"), nullptr);
    EXPECT_EQ(manager()->getCatalog("财务数据")->catalogName(), "财务数据");
    EXPECT_EQ(held->catalogName(), "趋势");
}

TEST_F(CatalogSettings, DeepNestingStopsAtTheLimit)
{
    // 200 levels: the reader would refuse the file, so build the element directly.
    QDomDocument doc;
    QDomElement top = doc.createElement("FormulaCatalog");
    doc.appendChild(top);
    QDomElement at = top;
    // Each element becomes the child of the one before, so L0 is level 1 and L63 is level 64, the
    // last one read. With no type attribute a node counts as type 0, which is descended into.
    for (int i = 0; i < 200; ++i) {
        QDomElement e = doc.createElement("catalog");
        e.setAttribute("name", QString("L%1").arg(i));
        at.appendChild(e);
        at = e;
    }
    manager()->loadSettings(top);
    EXPECT_NE(manager()->getCatalog("L63"), nullptr);
    EXPECT_EQ(manager()->getCatalog("L64"), nullptr);
    EXPECT_TRUE(m_log.containsPart("catalog nesting over 64 levels not read"));

    // And the element searched for lies too deep.
    QDomDocument deep;
    QDomElement outer = deep.createElement("s");
    deep.appendChild(outer);
    at = outer;
    // A hundred nested elements put FormulaCatalog beyond the depth of the search, and the load
    // then goes on as if there were no settings.
    for (int i = 0; i < 100; ++i) {
        QDomElement e = deep.createElement("x");
        at.appendChild(e);
        at = e;
    }
    at.appendChild(deep.createElement("FormulaCatalog"));
    manager()->loadSettings(outer);
    EXPECT_NE(manager()->getCatalog("技术指标"), nullptr); // a first run
    EXPECT_TRUE(m_log.containsPart("not searched for FormulaCatalog"));
}

// Keys are upper-cased and the unreadable "abc" is dropped while the numbers after it are kept.
// EMPTY and NOCOMMA both yield an empty list from the getter; only the saved file shows that EMPTY
// is an entry and the line without a comma is not.
TEST_F(CatalogSettings, InitStepsFileLinesAndNumbers)
{
    writeSteps(QString::fromUtf8("ma,5,10,abc,20\nEMPTY,\nnocomma\n均线,1.5\n").toUtf8());
    manager()->init();
    EXPECT_EQ(manager()->getFormulaInitSteps("MA"), (QVector<double>{5, 10, 20}));
    EXPECT_EQ(manager()->getFormulaInitSteps("empty"), QVector<double>());
    EXPECT_TRUE(manager()->getFormulaInitSteps("NOCOMMA").isEmpty());
    EXPECT_EQ(manager()->getFormulaInitSteps(QString::fromUtf8("均线")), QVector<double>{1.5});

    manager()->saveFormulaInitSteps("x", {0.1234567, 100});
    QDomDocument doc;
    QDomElement element = doc.createElement("FormulaCatalog");
    manager()->saveSettings(element, doc);
    // Lines are sorted by key and numbers carry six significant digits: 0.1234567 becomes
    // 0.123457, while 100 stays 100.
    EXPECT_EQ(readSteps(), QString::fromUtf8("EMPTY,\nMA,5,10,20\nX,0.123457,100\n均线,1.5\n").toUtf8());
}

// init() is not called, so OLD never enters the map. Saving an empty map must not truncate what is
// on disk, hence this check comes before any steps are stored.
TEST_F(CatalogSettings, AnEmptyMapLeavesTheFileAndAMissingFolderIsCreated)
{
    writeSteps("OLD,1\n");
    QDomDocument doc;
    QDomElement element = doc.createElement("FormulaCatalog");
    manager()->saveSettings(element, doc); // nothing loaded: empty map
    EXPECT_EQ(readSteps(), QByteArray("OLD,1\n"));

    // This deletes the file with its folder, so the final "A,1" can only come from a path and file
    // created by the save.
    QDir(root() + "/config").removeRecursively();
    manager()->saveFormulaInitSteps("A", {1});
    manager()->saveSettings(element, doc);
    EXPECT_EQ(readSteps(), QByteArray("A,1\n"));
}

} // namespace
} // namespace catalogtest
