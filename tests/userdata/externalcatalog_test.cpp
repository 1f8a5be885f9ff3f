// The external-data catalog: the settings element, the fixed folders and the
// folder operations.
#include <QDomDocument>
#include <QSignalSpy>

#include <functional>

#include "support/qvtest.h"
#include "userdata_fixture.h"

using KQ::CExternalDataInfo;
using namespace userdatatest;

namespace {

// Takes direct children only and keeps their list order, so a comparison with the result checks
// order and count as well as membership. The node must not be null, because it is dereferenced at
// once.
QStringList childNames(const CExternalDataInfo* node)
{
    QStringList out;
    for (const CExternalDataInfo* child : node->children)
        out << child->name;
    return out;
}

// Copies the recorded emissions into a plain list, one entry per emission in the order they came.
// One EXPECT_EQ against a braced literal then checks count, order and arguments together.
QList<QVariantList> toList(const QSignalSpy& spy)
{
    QList<QVariantList> out;
    for (const QVariantList& args : spy)
        out << args;
    return out;
}

} // namespace

// Adds nothing to the shared fixture and gives these tests their suite name. The tests load
// settings first, then act on the manager; a spy is attached before the step whose signals are
// counted, so signals from the setup stay out of the totals.
class ExternalCatalog : public UserDataFixture
{
};

TEST_F(ExternalCatalog, LoadWithoutElementGivesTheThreeFixedFoldersInOrder)
{
    // Here the load itself is under test, so both spies must exist before it. It is expected to
    // emit sigDataInited once and sigDataChanged three times, as many times as there are fixed
    // folders.
    QSignalSpy inited(manager(), &KQ::CExternalDataManager::sigDataInited);
    QSignalSpy changed(manager(), &KQ::CExternalDataManager::sigDataChanged);
    loadSettingsXml();
    EXPECT_EQ(QStringList({u("外部数据"), u("投中产品分析"), u("投前产品分析")}),
              childNames(manager()->getRootCatalog()));
    // Three keys for three folders means that the root is not counted among the data keys.
    QStringList keys = manager()->getDataKeyList();
    EXPECT_EQ(3, keys.size());
    for (const CExternalDataInfo* node : manager()->getRootCatalog()->children)
        EXPECT_EQ(KQ::eExternalFixedCatalog, node->datatype);
    EXPECT_EQ(1, inited.count());
    EXPECT_EQ(3, changed.count());
    // The root ends the parent chain, and the empty name checked next must not find it or any
    // other node.
    EXPECT_EQ(nullptr, manager()->getRootCatalog()->parent);
    EXPECT_FALSE(manager()->isExist(QString()));
}

TEST_F(ExternalCatalog, LoadsNestedFoldersAndLegacyNamesIntoOneFolder)
{
    // The first catalog element sits inside another element and still wins over the later one at
    // the outer level, so the search goes by document order and not by depth. The catalog also
    // uses two legacy folder names and leaves out 投前产品分析.
    loadSettingsXml(u("<other><externalDataCatalog>"
                      "<catalog name=\"外部数据\" type=\"0\" period=\"86400\">"
                      "  <catalog name=\"A\" type=\"1\" period=\"60\"><catalog name=\"A1\" type=\"x\"/></catalog>"
                      "</catalog>"
                      "<catalog name=\"归因产品分析\" type=\"0\"><catalog name=\"P\" type=\"1\"/></catalog>"
                      "<catalog name=\"UE外部数据\" type=\"0\"><catalog name=\"Q\" type=\"1\"/></catalog>"
                      "</externalDataCatalog></other>"
                      "<externalDataCatalog><catalog name=\"ignored\"/></externalDataCatalog>"));
    const CExternalDataInfo* root = manager()->getRootCatalog();
    // The legacy elements add no folders of their own, and the folder that the text leaves out is
    // still created, so the root keeps the same three children in the same order.
    EXPECT_EQ(QStringList({u("外部数据"), u("投中产品分析"), u("投前产品分析")}), childNames(root));
    // Lookup is by name alone across the whole tree: A1, two levels below its fixed folder, is
    // found the same way without a path.
    const CExternalDataInfo* a = manager()->getCatalog("A");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(KQ::eExternalCatalog, a->datatype);
    EXPECT_EQ(60, a->period);
    EXPECT_EQ(u("外部数据"), a->parent->name);
    const CExternalDataInfo* a1 = manager()->getCatalog("A1");
    ASSERT_NE(nullptr, a1);
    EXPECT_EQ(0, a1->datatype);  // a type that is no number reads 0
    EXPECT_EQ(0, a1->period);    // no period attribute
    // Both legacy names are the one folder, holding both subfolders.
    EXPECT_EQ(QStringList({"P", "Q"}), childNames(manager()->getCatalog(u("投中产品分析"))));
    EXPECT_FALSE(manager()->isExist("ignored"));
    // A legacy name is translated while loading and is no alias afterwards, so looking it up finds
    // nothing.
    EXPECT_FALSE(manager()->isExist(u("归因产品分析")));
}

TEST_F(ExternalCatalog, ASecondLoadStartsFromAnEmptyCatalog)
{
    loadSettingsXml(u("<externalDataCatalog><catalog name=\"外部数据\" type=\"0\">"
                      "<catalog name=\"Old\" type=\"1\"/></catalog></externalDataCatalog>"));
    // The key carries name and period: "abc_60" becomes the item abc with period folder 60. An
    // empty folder name puts it into 外部数据, as the parent check below shows.
    ASSERT_TRUE(manager()->addData("abc_60", ""));
    // This load passes no catalog text, so nothing can bring Old back, while abc still has its
    // descriptor on disk.
    loadSettingsXml();
    EXPECT_FALSE(manager()->isExist("Old"));
    // The item comes back from its descriptor, linked into the new tree.
    const CExternalDataInfo* abc = manager()->getCatalog("abc");
    // Nodes are looked up again after a load, since the tree has been rebuilt. The assertion stops
    // the test before a null node is dereferenced.
    ASSERT_NE(nullptr, abc);
    EXPECT_EQ(manager()->getCatalog(u("外部数据")), abc->parent);
    // Exactly one child proves both that abc was not linked twice and that Old has left the child
    // list as well as the name lookup.
    EXPECT_EQ(QStringList({"abc"}), childNames(abc->parent));
}

TEST_F(ExternalCatalog, AddCatalogRules)
{
    loadSettingsXml();
    // Added before the spies are attached, so that its own signals do not spoil the zero counts
    // below.
    ASSERT_TRUE(manager()->addData("item_0", ""));
    QSignalSpy changed(manager(), &KQ::CExternalDataManager::sigDataChanged);
    QSignalSpy catalog(manager(), &KQ::CExternalDataManager::sigCatalogChange);
    CExternalDataInfo* top = manager()->getCatalog(u("外部数据"));

    // A refused call must also leave the name unregistered, which is why F is looked up straight
    // afterwards and can still be created later in this test.
    EXPECT_EQ(nullptr, manager()->addCatalog(nullptr, "F", KQ::eExternalCatalog));
    EXPECT_FALSE(manager()->isExist("F"));
    // A used name returns that node, whatever its kind, and emits nothing.
    EXPECT_EQ(manager()->getCatalog("item"), manager()->addCatalog(top, "item", KQ::eExternalCatalog));
    // An item is no parent, an empty name no folder.
    EXPECT_EQ(nullptr, manager()->addCatalog(manager()->getCatalog("item"), "G", KQ::eExternalCatalog));
    EXPECT_EQ(nullptr, manager()->addCatalog(top, "", KQ::eExternalCatalog));
    // The zero counts cover all four calls above: the three refusals and the one that returned an
    // existing node.
    EXPECT_EQ(0, changed.count());
    EXPECT_EQ(0, catalog.count());

    CExternalDataInfo* f = manager()->addCatalog(top, "F", KQ::eExternalCatalog);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(top, f->parent);
    EXPECT_TRUE(top->children.contains(f));
    // Code 0 stands for an addition in both signals. sigCatalogChange also carries the name of the
    // parent folder, and each signal is emitted once.
    EXPECT_EQ(QList<QVariantList>({{0, "F"}}), toList(changed));
    EXPECT_EQ(QList<QVariantList>({{0, "F", u("外部数据")}}), toList(catalog));
}

TEST_F(ExternalCatalog, NearCatalogNameAndProductPriceStep)
{
    loadSettingsXml(u("<externalDataCatalog><catalog name=\"外部数据\" type=\"0\">"
                      "<catalog name=\"User\" type=\"1\"/></catalog></externalDataCatalog>"));
    // The second argument names the target folder, which may be a loaded subfolder or a fixed
    // folder.
    ASSERT_TRUE(manager()->addData("a_0", "User"));
    ASSERT_TRUE(manager()->addData("p_0", u("投前产品分析")));
    // An item gives the folder that holds it, a folder gives itself, and an unknown name falls
    // back to 外部数据 instead of an empty string.
    EXPECT_EQ(QString("User"), manager()->getNearCatalogName("a"));
    EXPECT_EQ(QString("User"), manager()->getNearCatalogName("User"));
    EXPECT_EQ(u("外部数据"), manager()->getNearCatalogName("nobody"));
    // The answer follows from the folder: p lies in 投前产品分析 and gets the finer step 0.0001, while a
    // lies under 外部数据 and gets 0.01.
    EXPECT_TRUE(manager()->isUEExternal("p"));
    EXPECT_FALSE(manager()->isUEExternal("a"));
    EXPECT_DOUBLE_EQ(0.0001, manager()->getPriceTicket("p"));
    EXPECT_DOUBLE_EQ(0.01, manager()->getPriceTicket("a"));
    // The item a sits one level down in User, so the list is gathered through subfolders. User
    // itself is left out because it is a folder, and p because it belongs to another fixed folder.
    EXPECT_EQ(QList<CExternalDataInfo*>({manager()->getCatalog("a")}), manager()->getCatalogDataList(u("外部数据")));
    EXPECT_TRUE(manager()->getCatalogDataList("nobody").isEmpty());
}

TEST_F(ExternalCatalog, MoveDataRewritesTheDescriptorAndSkipsTheCurrentFolder)
{
    loadSettingsXml(u("<externalDataCatalog><catalog name=\"外部数据\" type=\"0\">"
                      "<catalog name=\"User\" type=\"1\"/></catalog></externalDataCatalog>"));
    ASSERT_TRUE(manager()->addData("a_60", ""));
    QSignalSpy changed(manager(), &KQ::CExternalDataManager::sigDataChanged);
    QSignalSpy catalog(manager(), &KQ::CExternalDataManager::sigCatalogChange);

    // One item, the target folder itself and an unknown name: only a can move, and the other two
    // must be skipped without a signal.
    QVector<QString> names{"a", "User", "nobody"};
    manager()->moveData(u("外部数据"), names);  // a is already there
    manager()->moveData("a", names);            // an item is no target
    EXPECT_EQ(0, changed.count());
    EXPECT_EQ(0, catalog.count());

    manager()->moveData("User", names);
    // A move appears in sigCatalogChange as leaving the old folder (code 1) and then entering the
    // new one (code 0). sigDataChanged comes once, with code 2 and the name of the target folder,
    // not of the item.
    EXPECT_EQ(QList<QVariantList>({{1, "a", u("外部数据")}, {0, "a", "User"}}), toList(catalog));
    EXPECT_EQ(QList<QVariantList>({{2, "User"}}), toList(changed));
    EXPECT_EQ(manager()->getCatalog("User"), manager()->getCatalog("a")->parent);
    // The descriptor stays in the period folder and gets the new parent name. Without this rewrite
    // a later load, which restores items from their descriptors, would still read the old folder.
    EXPECT_TRUE(readFile(edFolder("60") + "/a.info").contains("\"parentname\" : \"User\""));
    EXPECT_TRUE(manager()->getCatalog(u("外部数据"))->children.count() == 1);  // only User
}

TEST_F(ExternalCatalog, RecursiveRemoveDeletesContentFilesAndFolders)
{
    loadSettingsXml(u("<externalDataCatalog><catalog name=\"外部数据\" type=\"0\">"
                      "<catalog name=\"F\" type=\"1\"><catalog name=\"G\" type=\"1\"/></catalog>"
                      "</catalog></externalDataCatalog>"));
    ASSERT_TRUE(manager()->addData("a_0", "F"));
    ASSERT_TRUE(manager()->addData("b_60", "G"));
    // A series file beside the descriptor of b, to show that removal clears both files.
    writeFile(edFolder("60") + "/b.DAT2", "series");
    QSignalSpy changed(manager(), &KQ::CExternalDataManager::sigDataChanged);
    QSignalSpy removed(manager(), &KQ::CExternalDataManager::sigRemoveProduct);

    manager()->recursiveRemoveCatalog(manager()->getCatalog("F"));
    // F's children in order: the loaded folder G (with b), then a.
    EXPECT_EQ(QList<QVariantList>({{1, "b"}, {1, "G"}, {1, "a"}, {1, "F"}}), toList(changed));
    // Four nodes go, but sigRemoveProduct comes twice, which matches the two items and not the
    // folders.
    EXPECT_EQ(2, removed.count());
    for (const char* gone : {"a", "b", "F", "G"})
        EXPECT_FALSE(manager()->isExist(gone)) << gone;
    EXPECT_FALSE(fileExists(edFolder("0") + "/a.info"));
    EXPECT_FALSE(fileExists(edFolder("60") + "/b.info"));
    EXPECT_FALSE(fileExists(edFolder("60") + "/b.DAT2"));
    // F must also leave the child list of its parent, or the tree would keep a pointer to a node
    // that is about to be freed.
    EXPECT_TRUE(manager()->getCatalog(u("外部数据"))->children.isEmpty());

    // The root and null are ignored.
    manager()->recursiveRemoveCatalog(nullptr);
    manager()->recursiveRemoveCatalog(manager()->getRootCatalog());
    EXPECT_EQ(3, manager()->getRootCatalog()->children.size());
    qvtest::spin(); // the removed nodes are freed by the event loop
}

TEST_F(ExternalCatalog, SaveWritesFoldersOnly)
{
    loadSettingsXml(u("<externalDataCatalog><catalog name=\"外部数据\" type=\"0\">"
                      "<catalog name=\"F\" type=\"1\" period=\"60\"/></catalog></externalDataCatalog>"));
    ASSERT_TRUE(manager()->addData("a_0", "F"));
    ASSERT_TRUE(manager()->addData("b_0", ""));
    QDomDocument doc;
    QDomElement element = doc.createElement("externalDataCatalog");
    doc.appendChild(element);
    manager()->saveSettings(element, doc);
    // Attribute order is Qt's own, so the elements are compared field by field.
    QStringList written;
    // The lambda calls itself, so it needs a named std::function captured by reference. The comma
    // joins the append and the recursive call into one loop body, which puts a folder's line ahead
    // of its subfolders. Depth becomes leading dashes: F at depth 1 gives "-catalog F 1 60".
    std::function<void(const QDomElement&, int)> walk = [&](const QDomElement& e, int depth) {
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            written << QString("%1%2 %3 %4 %5")
                           .arg(QString(depth, '-'), c.tagName(), c.attribute("name"), c.attribute("type"),
                                c.attribute("period")),
                walk(c, depth + 1);
    };
    walk(element, 0);
    // The loaded 外部数据 had no period attribute: 0.
    EXPECT_EQ(QStringList({u("catalog 外部数据 0 0"), "-catalog F 1 60", u("catalog 投中产品分析 0 86400"),
                           u("catalog 投前产品分析 0 86400")}),
              written);
    // The group file is written with the settings, empty without groups.
    EXPECT_TRUE(fileExists(edFolder("86400") + "/externalProductGroupParam"));
    // Saving therefore reaches beyond the DOM element passed in: it also leaves a zero-length file
    // in the 86400 folder.
    EXPECT_EQ(QByteArray(), readFile(edFolder("86400") + "/externalProductGroupParam"));
}
