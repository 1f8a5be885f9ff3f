// The engine hooks, message type 24, server downloads, generation tasks and
// the manager's release while a hook runs.
#include <QSignalSpy>

#include <memory>

#include "formula/messagecentermanager.h"
#include "support/qvtest.h"
#include "userdata_fixture.h"

using KQ::CExternalDataInfo;
using KQ::CExternalDataManager;
using namespace userdatatest;

namespace {

QStringList childNames(const CExternalDataInfo* node)
{
    QStringList out;
    if (node) {
        for (const CExternalDataInfo* child : node->children)
            out << child->name;
    }
    return out;
}

// Keeps the messages in order of arrival. It is registered by address and lives on the test's
// stack, so each test must unregister it before returning. Between the two calls only EXPECT
// checks are used, since a failing ASSERT would leave early and skip the unregistering.
struct Receiver : KQ::IMsgReceive
{
    std::vector<std::pair<int, std::string>> got;
    void onReceiveMsg(int type, std::string payload) override { got.emplace_back(type, payload); }
};

// Feeds the message centre directly, without a server. The tests look at the catalog right after
// the call, so they count on the message being handled before it returns.
void sendMessage(int type, const std::string& payload)
{
    utils::CSingletonT<KQ::CMessageCenterManager>::instance()->messageCallBack(type, payload);
}

} // namespace

class ExternalHooks : public UserDataFixture
{
};

TEST_F(ExternalHooks, InstalledAtCreationAndClearedAtRelease)
{
    // Creating the manager is what installs the hooks, so this call has to come before the checks.
    manager();
    EXPECT_FALSE(copyHook(se::s_getExternalDataList).empty());
    EXPECT_FALSE(copyHook(se::s_createExternalData).empty());
    EXPECT_FALSE(copyHook(se::s_loadExternalData).empty());
    EXPECT_FALSE(copyHook(se::s_createExternalDataFolder).empty());
    // Copied before the release, because a copy outlives the clearing of the engine's own hook. It
    // must still be callable once the manager is gone.
    auto kept = copyHook(se::s_getExternalDataList);
    releaseManagers();
    EXPECT_TRUE(copyHook(se::s_getExternalDataList).empty());
    EXPECT_TRUE(copyHook(se::s_createExternalData).empty());
    EXPECT_TRUE(copyHook(se::s_loadExternalData).empty());
    EXPECT_TRUE(copyHook(se::s_createExternalDataFolder).empty());
    // A copy the engine kept answers empty.
    EXPECT_TRUE(kept().empty());
}

TEST_F(ExternalHooks, CreateDataPicksAFreeNameOrReuses)
{
    loadSettingsXml();
    ASSERT_TRUE(manager()->addData("abc_0", ""));
    ASSERT_TRUE(manager()->addData("abc1_0", ""));

    // "abc" and "abc1" are taken, so the counter stops at 2. The hook's period is in milliseconds:
    // 60000 becomes 60 seconds.
    EXPECT_EQ("abc2", createHook("", "abc", 60000, false));
    const CExternalDataInfo abc2 = manager()->getDataInfo("abc2");
    EXPECT_EQ(60, abc2.period);
    EXPECT_EQ(0, abc2.type);
    EXPECT_EQ(u("外部数据"), abc2.parent->name);
    EXPECT_TRUE(fileExists(edFolder("60") + "/abc2.info"));

    const int before = manager()->getDataKeyList().size();
    // With the last argument true the existing name is handed back. "abc" has period 0 and the
    // call asks for 60000 ms, but no second item is made for that.
    EXPECT_EQ("abc", createHook("", "abc", 60000, true));
    EXPECT_EQ(before, manager()->getDataKeyList().size());

    // -1500 ms truncates toward zero: period -1, kept in the day folder.
    EXPECT_EQ("neg", createHook("", "neg", -1500, false));
    EXPECT_EQ(-1, manager()->getDataInfo("neg").period);
    EXPECT_TRUE(fileExists(edFolder("86400") + "/neg.info"));

    // A catalog that exists, and one that does not.
    ASSERT_EQ("Sub", folderHook("", "Sub", false));
    EXPECT_EQ("in", createHook("Sub", "in", 0, false));
    EXPECT_EQ(QString("Sub"), manager()->getDataInfo("in").parent->name);
    EXPECT_EQ("out", createHook("Nowhere", "out", 0, false));
    EXPECT_EQ(u("外部数据"), manager()->getDataInfo("out").parent->name);
    // The item hangs under the default folder, yet its record keeps the folder name that was asked
    // for. So parent->name and parentname may differ.
    EXPECT_EQ(QString("Nowhere"), manager()->getDataInfo("out").parentname);
}

TEST_F(ExternalHooks, CreateFolderAndTheNameList)
{
    loadSettingsXml();
    // Unlike an item, a folder does not fall back to the default parent: an unknown parent gives
    // an empty name and creates nothing.
    EXPECT_EQ("", folderHook("Nowhere", "F", false));
    EXPECT_FALSE(manager()->isExist("F"));
    EXPECT_EQ("F", folderHook("", "F", false));
    EXPECT_EQ(u("外部数据"), manager()->getCatalog("F")->parent->name);
    // Names are unique across the whole tree, folders and items together, so a child of "F" cannot
    // be called "F" as well and becomes "F1".
    EXPECT_EQ("F1", folderHook("F", "F", false));
    EXPECT_EQ(QString("F"), manager()->getCatalog("F1")->parent->name);
    EXPECT_EQ("F", folderHook("F", "F", true));
    ASSERT_TRUE(manager()->addData("item_0", ""));
    // An item is no parent folder.
    EXPECT_EQ("", folderHook("item", "G", false));

    // Folders and items share one list in ascending name order, not tree order. The built-in
    // folders are part of it and sort after the ASCII names.
    const std::vector<std::string> expected = {"F", "F1", "item", "外部数据", "投中产品分析", "投前产品分析"};
    std::vector<std::string> names = listHook();
    EXPECT_EQ(expected, names);
}

TEST_F(ExternalHooks, MessageType24AddsItems)
{
    loadSettingsXml(u("<externalDataCatalog><catalog name=\"外部数据\" type=\"0\">"
                      "<catalog name=\"MyFolder\" type=\"1\"/></catalog></externalDataCatalog>"));
    sendMessage(24, "abc_300");
    EXPECT_EQ(300, manager()->getDataInfo("abc").period);
    EXPECT_EQ(u("外部数据"), manager()->getDataInfo("abc").parent->name);
    // The text after the comma names the target folder. If that folder is unknown, as in the next
    // message, the item goes to the default one, and a third field has no effect.
    sendMessage(24, "def_60,MyFolder");
    EXPECT_EQ(QStringList({"def"}), childNames(manager()->getCatalog("MyFolder")));
    sendMessage(24, "ghi_60,Missing,more");
    EXPECT_EQ(u("外部数据"), manager()->getDataInfo("ghi").parent->name);

    // Compares the whole key list, so an item added under an unexpected name would be noticed too.
    const QStringList before = manager()->getDataKeyList();
    sendMessage(24, "abc");       // no "_"
    sendMessage(23, "xyz_60");    // other types
    sendMessage(25, "xyz_60");
    EXPECT_EQ(before, manager()->getDataKeyList());
}

TEST_F(ExternalHooks, DownloadWithoutSeriesSendsOneNoDataMessage)
{
    loadSettingsXml();
    Receiver receiver;
    utils::CSingletonT<KQ::CMessageCenterManager>::instance()->registerMessage(5, &receiver);
    std::vector<std::string> names{"a"};

    // A failed download: no completion, no message.
    manager()->downServerAndGenerateData(7, names);
    EXPECT_TRUE(receiver.got.empty());

    // An empty answer stands for a download that worked but brought no series. Before this line
    // the engine has no answer set, which is the failed case above.
    engine()->setAnswer("downServerAndGenerateData", CExternalDataManager::DownloadedSeries());
    manager()->downServerAndGenerateData(7, names);
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{5, "1_1"}}), receiver.got);
    EXPECT_EQ("downServerAndGenerateData(7, [a])", engine()->lastCall("downServerAndGenerateData").text());
    utils::CSingletonT<KQ::CMessageCenterManager>::instance()->unRegisterMessage(&receiver);
}

TEST_F(ExternalHooks, DownloadedSeriesReplaceTheirItems)
{
    loadSettingsXml();
    ASSERT_TRUE(manager()->addData("a_60", ""));
    ASSERT_TRUE(manager()->addData("b_0", ""));
    // Gives the item a series file as well, so the test can tell that both of its files are
    // deleted and not just the descriptor.
    writeFile(edFolder("60") + "/a.DAT2", "old");
    Receiver receiver;
    utils::CSingletonT<KQ::CMessageCenterManager>::instance()->registerMessage(5, &receiver);
    QSignalSpy changed(manager(), &CExternalDataManager::sigDataChanged);

    CExternalDataManager::DownloadedSeries series;
    series["a"] = {{1, 2.0}};
    series["unknown"] = {{1, 2.0}};
    engine()->setAnswer("downServerAndGenerateData", series);
    // Forgets the cache drops made by the two addData() calls, so the count below starts at zero.
    // The answer set just above must survive this call.
    engine()->clearCalls();
    std::vector<std::string> names{"a", "unknown"};
    manager()->downServerAndGenerateData(1, names);
    EXPECT_FALSE(manager()->isExist("a"));
    EXPECT_TRUE(manager()->isExist("b"));
    EXPECT_FALSE(fileExists(edFolder("60") + "/a.DAT2"));
    EXPECT_FALSE(fileExists(edFolder("60") + "/a.info"));
    // One signal for the removal of "a". The unknown name has no item and announces nothing.
    EXPECT_EQ(1, changed.count());
    // The unknown name only drops its engine cache.
    EXPECT_EQ(4u, engine()->callCount("removeMeta"));
    // Series did arrive, so the no-data message must not be sent. The count of four above is two
    // names, each dropped as written and in upper case.
    EXPECT_TRUE(receiver.got.empty());
    utils::CSingletonT<KQ::CMessageCenterManager>::instance()->unRegisterMessage(&receiver);
}

TEST_F(ExternalHooks, GenerationTasksRunOnThePoolAndChangeNothing)
{
    loadSettingsXml();
    std::vector<long long> times{1, 2};
    std::vector<double> values{1.0, 2.0};
    // Taken before the first task starts and compared only after the release, when no task can
    // still be writing.
    const QStringList files = allFiles();
    for (int i = 0; i < 50; ++i) {
        manager()->generateData("g", times, values, 60, 0);
        manager()->generateData1("g", times, values, CExternalDataInfo(), true);
    }
    // Just the three built-in folders: a hundred generation tasks have added no item "g".
    EXPECT_EQ(3, manager()->getDataKeyList().size());
    releaseManagers(); // waits for the pool
    EXPECT_EQ(files, allFiles());
}
