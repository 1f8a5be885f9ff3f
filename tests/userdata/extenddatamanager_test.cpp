// The extended-data catalog: the merge of saved tree and engine data sets,
// case-insensitive names, removals and their signals, folder paths, and the
// holding-data folder guard.
#include <QDir>
#include <QDomDocument>
#include <QSignalSpy>

#include <unistd.h>

#include <boost/make_shared.hpp>

#include "basekit/datetime.h"

#include "runsite/appfolders.h"
#include "support/qvtest.h"
#include "userdata/extenddatamanager.h"
#include "userdata_fixture.h"

using KQ::CExtendDataCatalogDetail;
using KQ::CExtendDataManager;
using namespace userdatatest;

namespace {

// Flattens the tree depth first into one line per node: a dash for each level, the name, a colon
// and the type. A set "Kept" in folder "F" of the first group gives "扩展数据:0", "-F:1", "--Kept:2".
// The node passed in is not listed, so the nameless root does not show. One list comparison thus
// checks names, types, nesting and order.
QStringList tree(const CExtendDataCatalogDetail* node, int depth = 0)
{
    QStringList out;
    for (const CExtendDataCatalogDetail* child : node->children()) {
        out << QString(depth, '-') + child->catalogName() + ":" + QString::number(child->getType());
        out << tree(child, depth + 1);
    }
    return out;
}

// Copies the spy's records into a plain list, which EXPECT_EQ can compare with an expected list in
// one go.
QList<QVariantList> toList(const QSignalSpy& spy)
{
    QList<QVariantList> out;
    for (const QVariantList& args : spy)
        out << args;
    return out;
}

} // namespace

// Each test starts with a new catalog, because TearDown releases the singleton. Tests that need
// data sets set the engine's answer before load(), since loading merges the saved tree with the
// sets the engine names at that moment.
class ExtendData : public UserDataFixture
{
protected:
    void TearDown() override
    {
        utils::CSingletonT<CExtendDataManager>::release();
        UserDataFixture::TearDown();
    }
    static CExtendDataManager* extend() { return utils::CSingletonT<CExtendDataManager>::instance(); }
    /** The engine's data sets, in its order. */
    static void engineSets(const std::vector<std::string>& names) { engine()->setAnswer("getIndexDataList", names); }
    // Loads the given XML as the children of a settings element. An empty string is a settings
    // element without a saved catalog.
    static void load(const QString& inner)
    {
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent("<settings>" + inner + "</settings>"));
        QDomElement root = doc.documentElement();
        extend()->loadSettings(root);
    }
};

// Follows each kind of saved node through the merge with the engine's list. "Kept" matches the
// engine's "kept" and stays in its folder; "gone" is unknown to the engine and dropped. Of the
// three nodes named dup in different case the first wins, and the folder "Dup" takes its child
// "inner" with it. "NewSet" is in no saved folder and is added to the first group in upper case.
// The second fixed group appears although the saved tree lacks it.
TEST_F(ExtendData, LoadMergesTheSavedTreeWithTheEnginesSets)
{
    engineSets({"kept", "NewSet", "dup"});
    // The spies are attached before the first change, so the count of 0 below also covers the add
    // and the removal made before the load.
    QSignalSpy changed(extend(), &CExtendDataManager::sigCatalogChange);
    QSignalSpy inited(extend(), &CExtendDataManager::initExtendData);
    // Before the first load nothing is announced.
    ASSERT_NE(nullptr, extend()->addCatalog(extend()->getRootCatalog(), "early", KQ::eExtendCatalog));
    extend()->removeData("early");
    load(u("<ExtendDataCatalog>"
           "<catalog name=\"扩展数据\" type=\"0\">"
           "  <catalog name=\"F\" type=\"1\"><catalog name=\"Kept\" type=\"2\"/><catalog name=\"gone\" type=\"2\"/></catalog>"
           "  <catalog name=\"DUP\" type=\"2\"/><catalog name=\"dup\" type=\"2\"/>"
           "  <catalog name=\"Dup\" type=\"1\"><catalog name=\"inner\" type=\"1\"/></catalog>"
           "</catalog></ExtendDataCatalog>"));
    EXPECT_EQ(QStringList({u("扩展数据:0"), "-F:1", "--Kept:2", "-DUP:2", "-NEWSET:2", u("多因子库:0")}),
              tree(extend()->getRootCatalog()));
    // No signal during the load, one initExtendData at its end.
    EXPECT_EQ(0, changed.count());
    EXPECT_EQ(1, inited.count());
    // Case-insensitive lookups; the node keeps its case.
    EXPECT_TRUE(extend()->exist("KEPT"));
    // The lookup ignores case, but the name comes back as the tree had it, not as the engine
    // spells it.
    EXPECT_EQ(QString("Kept"), extend()->getCatalog("kept")->catalogName());
    EXPECT_FALSE(extend()->exist("gone"));
    EXPECT_FALSE(extend()->exist("inner"));

    QDomDocument doc;
    QDomElement element = doc.createElement("ExtendDataCatalog");
    extend()->saveSettings(element, doc);
    EXPECT_FALSE(doc.toString().contains("gone"));
    // One child for each of the two top groups; the nameless root above them is not written.
    EXPECT_EQ(2, element.childNodes().size());
    EXPECT_EQ(QString("catalog"), element.firstChildElement().tagName());
}

// With no saved catalog at all the two fixed groups are still made, and the engine's sets go under
// the first one in the engine's order: "b" before "a", in upper case.
TEST_F(ExtendData, WithoutElementTheFixedGroupsAndEverySet)
{
    engineSets({"b", "a"});
    load("<other/>");
    EXPECT_EQ(QStringList({u("扩展数据:0"), "-B:2", "-A:2", u("多因子库:0")}), tree(extend()->getRootCatalog()));
    // A null parent is refused, and the refused name must not stay registered either.
    EXPECT_EQ(nullptr, extend()->addCatalog(nullptr, "x", KQ::eExtendCatalog));
    EXPECT_FALSE(extend()->exist("x"));
}

// The saved tree is F holding the folder G, which holds L1, and beside G the set L2. The three
// ways to remove differ in what they unregister and what they announce, so they are tried one
// after another on this tree.
TEST_F(ExtendData, RemovalsAndTheirSignals)
{
    engineSets({"L1", "L2"});
    load(u("<ExtendDataCatalog><catalog name=\"扩展数据\" type=\"0\">"
           "<catalog name=\"F\" type=\"1\"><catalog name=\"G\" type=\"1\"><catalog name=\"L1\" type=\"2\"/></catalog>"
           "<catalog name=\"L2\" type=\"2\"/></catalog></catalog></ExtendDataCatalog>"));
    QSignalSpy changed(extend(), &CExtendDataManager::sigCatalogChange);

    // By name: unregistered and detached; its descendants stay registered.
    extend()->removeCatalog("g");
    EXPECT_FALSE(extend()->exist("G"));
    EXPECT_TRUE(extend()->exist("L1"));
    EXPECT_EQ(0, changed.count());

    // A subtree, children last to first; the top node is announced twice.
    extend()->removeCatalog(extend()->getCatalog("F"));
    // G has already left with L1, so only L2 and F are announced here. The first value is 1 for a
    // removal, and the parent's name stays empty.
    EXPECT_EQ(QList<QVariantList>({{1, "L2", ""}, {1, "F", ""}, {1, "F", ""}}), toList(changed));
    EXPECT_FALSE(extend()->exist("F"));
    EXPECT_EQ(QStringList({u("扩展数据:0"), u("多因子库:0")}), tree(extend()->getRootCatalog()));

    changed.clear();
    extend()->removeData("nobody");  // signals anyway
    EXPECT_EQ(QList<QVariantList>({{1, "nobody", ""}}), toList(changed));
    CExtendDataCatalogDetail* added = extend()->addCatalog(extend()->getCatalog(u("扩展数据")), "N", KQ::eExtendData);
    ASSERT_NE(nullptr, added);
    // An addition is announced with 0 and, unlike a removal, with the name of the parent.
    EXPECT_EQ((QList<QVariant>{0, "N", u("扩展数据")}), changed.last());
}

// A rename needs the agreement of both sides: the catalog must know the old name, and the engine
// must accept the change. The catalog follows only after the engine has agreed.
TEST_F(ExtendData, RenameGoesThroughTheEngine)
{
    // One storage object serves under both names, so that the pointer comparison at the end shows
    // the data itself came along under the new name.
    auto storage = boost::make_shared<se::IndexStorage>();
    engine()->setIndexData("old", storage);
    engine()->setIndexData("taken", storage);
    load("");
    EXPECT_FALSE(extend()->renameCatalog("nobody", "x"));
    // A name the catalog does not know ends the rename before the engine is asked.
    EXPECT_EQ(0u, engine()->callCount("renameIndexData"));
    // The engine refuses a name it has.
    EXPECT_FALSE(extend()->renameCatalog("old", "taken"));
    EXPECT_TRUE(extend()->exist("old"));
    // The names go to the engine as given (its set is "old").
    EXPECT_FALSE(extend()->renameCatalog("OLD", "fresh"));
    ASSERT_TRUE(extend()->renameCatalog("old", "fresh"));
    EXPECT_EQ("renameIndexData(old, fresh)", engine()->lastCall("renameIndexData").text());
    EXPECT_FALSE(extend()->exist("old"));
    EXPECT_EQ(QString("fresh"), extend()->getCatalog("FRESH")->catalogName());
    EXPECT_EQ(storage, extend()->getData("fresh"));
    EXPECT_FALSE(extend()->getData("none"));
}

// getParentDirParam turns a node's folders into a comma-separated path, and setParentDirParam
// makes the folders of such a path.
TEST_F(ExtendData, FolderPathsBothWays)
{
    engineSets({"LEAF", "TOP"});
    load(u("<ExtendDataCatalog><catalog name=\"扩展数据\" type=\"0\">"
           "<catalog name=\"A\" type=\"1\"><catalog name=\"B\" type=\"1\"><catalog name=\"leaf\" type=\"2\"/>"
           "</catalog></catalog><catalog name=\"top\" type=\"2\"/></catalog>"
           "<catalog name=\"多因子库\" type=\"0\"><catalog name=\"a2\" type=\"1\"/></catalog>"
           "</ExtendDataCatalog>"));
    // The path runs from the outermost folder to the parent. It leaves out both the group "扩展数据"
    // and the set itself, so a set directly in the group has an empty path, while an unknown name
    // gives the group's name.
    EXPECT_EQ(QString("A,B"), extend()->getParentDirParam("leaf"));
    EXPECT_EQ(QString(), extend()->getParentDirParam("top"));
    EXPECT_EQ(u("扩展数据"), extend()->getParentDirParam("nobody"));
    // Outside "扩展数据" the walk runs up to the nameless root.
    EXPECT_EQ(u(",多因子库"), extend()->getParentDirParam("a2"));

    // A name found anywhere is reused; a missing one is made below the current node.
    extend()->setParentDirParam("a2,C");
    EXPECT_EQ(QString("a2"), extend()->getCatalog("C")->parent()->catalogName());
    // Neither name exists: X is made in the default group "扩展数据", and Y below the X just made.
    extend()->setParentDirParam("X,Y");
    EXPECT_EQ(u("扩展数据"), extend()->getCatalog("X")->parent()->catalogName());
    EXPECT_EQ(QString("X"), extend()->getCatalog("Y")->parent()->catalogName());
    const int before = tree(extend()->getRootCatalog()).size();
    // An empty path must not make a folder with an empty name, so the number of nodes stays the
    // same.
    extend()->setParentDirParam("");
    EXPECT_EQ(before, tree(extend()->getRootCatalog()).size());
}

// Results and dates are matched by their position in two lists that may differ in length, and a
// result may be null. An entry that lacks its date, its result or its codes is to be skipped
// without an effect on the others.
TEST_F(ExtendData, HoldingDataSkipsResultsWithoutDates)
{
    auto result = [](std::vector<std::string> codes) {
        auto r = boost::make_shared<se::RPCGroupResult>();
        for (const std::string& c : codes)
            r->m_mapWeights[c] = 1.0;
        return r;
    };
    // k1 has three results but two dates, the second result being null; k2 has a result and no
    // dates; k3 has a date and a result without codes. Only k1's first result is complete.
    std::map<std::string, std::vector<se::RPCGroupResultPtr>> results{
        {"k1", {result({"SH600000", "SZ000001"}), se::RPCGroupResultPtr(), result({"SH600001"})}},
        {"k2", {result({"SH600002"})}},
        {"k3", {result({})}},
    };
    std::map<std::string, std::vector<std::string>> dates{{"k1", {"20240102", "20240103"}}, {"k3", {"20240105"}}};
    std::map<long long, std::set<std::string>> byTime;
    std::map<std::string, std::set<std::string>> byExchange;
    std::set<long long> times;
    std::set<std::string> codes;
    extend()->doGenerateHoldingExData(byTime, byExchange, times, codes, "", results, dates);
    // The times are in milliseconds, the seconds of the date times 1000. k3's date 20240105 must
    // not appear, because nothing is held on it.
    const long long day = utils::dateToSeconds("20240102") * 1000;
    // k1's third result and k2 have no date; k3's result has no codes.
    EXPECT_EQ((std::set<long long>{day}), times);
    EXPECT_EQ((std::set<std::string>{"SH600000", "SZ000001"}), codes);
    EXPECT_EQ((std::set<std::string>{"SH600000", "SZ000001"}), byTime[day]);
    EXPECT_EQ((std::set<std::string>{"SH600000", "SZ000001"}), byExchange[""]);
}

// The output folder is emptied before it is written, so a wrong path could delete a user's files.
// The first half passes folders that must be refused, with a file in place that would vanish if
// they were not; the second half passes folders that must be emptied.
TEST_F(ExtendData, OnlyFoldersInsideTheAppFoldersAreEmptied)
{
    // Calls the generator without results, so that what happens to the folder is the one thing
    // under test.
    auto none = [&](const std::string& folder) {
        std::map<long long, std::set<std::string>> a;
        std::map<std::string, std::set<std::string>> b;
        std::set<long long> c;
        std::set<std::string> d;
        std::map<std::string, std::vector<se::RPCGroupResultPtr>> e;
        std::map<std::string, std::vector<std::string>> f;
        extend()->doGenerateHoldingExData(a, b, c, d, folder, e, f);
    };
    QTemporaryDir outside;
    writeFile(outside.path() + "/victim.txt", "v");
    writeFile(m_root.path() + "/keep.txt", "k");
    QDir().mkpath(KQ::getExternalDataDir());
    // A link inside the root that leads out of it: a check of the path text alone would accept
    // root/escape/sub.
    ASSERT_EQ(0, ::symlink(outside.path().toUtf8().constData(), (m_root.path() + "/escape").toUtf8().constData()));
    const std::string root = m_root.path().toStdString();
    // In turn: empty, relative, the file system's root, the application root without and with a
    // slash at the end, a folder outside, the same folder reached through "..", a folder behind
    // the link, and the external data folder itself.
    for (const std::string& refused : {std::string(), std::string("relative/out"), std::string("/"), root,
                                       root + "/", outside.path().toStdString(), root + "/../" +
                                       QFileInfo(outside.path()).fileName().toStdString(),
                                       root + "/escape/sub", KQ::getExternalDataDir().toStdString()}) {
        // Names the folder in the message when a check inside this loop fails.
        SCOPED_TRACE(refused);
        none(refused);
    }
    EXPECT_EQ(QByteArray("v"), readFile(outside.path() + "/victim.txt"));
    EXPECT_EQ(QByteArray("k"), readFile(m_root.path() + "/keep.txt"));
    // The folder would have been made here if the link had been followed.
    EXPECT_FALSE(fileExists(outside.path() + "/sub"));

    // Inside: emptied and made again; a link inside goes as a link.
    const QString out = m_root.path() + "/holding";
    writeFile(out + "/old.txt", "old");
    ASSERT_EQ(0, ::symlink(outside.path().toUtf8().constData(), (out + "/link").toUtf8().constData()));
    // The "/./" at the end checks that the path is brought to its plain form before it is judged
    // and used.
    none((out + "/./").toStdString());
    EXPECT_TRUE(QFileInfo(out).isDir());
    EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
    // Emptying must delete the link and not go through it, or the file outside would be lost.
    EXPECT_EQ(QByteArray("v"), readFile(outside.path() + "/victim.txt"));
    // The output folder itself a link: only the link goes.
    ASSERT_EQ(0, ::symlink(outside.path().toUtf8().constData(), (m_root.path() + "/linked").toUtf8().constData()));
    none((m_root.path() + "/linked").toStdString());
    // A real folder now stands where the link was, and the next line makes sure, since isDir() is
    // also true for a link to a folder.
    EXPECT_TRUE(QFileInfo(m_root.path() + "/linked").isDir());
    EXPECT_FALSE(QFileInfo(m_root.path() + "/linked").isSymLink());
    EXPECT_EQ(QByteArray("v"), readFile(outside.path() + "/victim.txt"));
}

TEST_F(ExtendData, ForwardersAndTheAutoUpdateRegistry)
{
    load("");
    se::RPCIndexDataParam param;
    extend()->updateExtendData(param, {}, {});
    extend()->updateAddExtendData(param, {}, {});
    // Waits for the call, so the check also holds when the engine is not called before the
    // forwarder returns.
    EXPECT_TRUE(engine()->waitForCall("updateExtendData"));
    EXPECT_TRUE(engine()->waitForCall("updateAddExtendData"));
    bool called = false;
    // The callback writes to a local variable, and the check below expects that it does not run.
    extend()->updateCloudExtendData("x", param, [&called](const std::string&) { called = true; });
    extend()->updateAuto("nobody", param);
    extend()->init();
    // Lets queued work run first; without it a callback that was merely waiting in the event loop
    // would go unnoticed.
    qvtest::spin(20);
    EXPECT_FALSE(called);
}
