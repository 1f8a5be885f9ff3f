// Period folders, the descriptor scan (init and reload) and the item
// operations with their files and engine cache drops.
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <unistd.h>

#include "runsite/appfolders.h"
#include "support/logcapture.h"
#include "support/pipeguard.h"
#include "support/qvtest.h"
#include "userdata_fixture.h"

using KQ::CExternalDataInfo;
using KQ::CExternalDataManager;
using namespace userdatatest;

namespace {

// A null node gives the same empty list as a folder without children, so a wrong lookup shows up
// as a failed comparison and not as a crash. The names keep the order of the children list, which
// the load tests rely on.
QStringList childNames(const CExternalDataInfo* node)
{
    QStringList out;
    if (node) {
        for (const CExternalDataInfo* child : node->children)
            out << child->name;
    }
    return out;
}

// Copies the spy's emissions, oldest first, into plain lists of arguments. One EXPECT_EQ can then
// check the number, order and arguments of the signals together.
QList<QVariantList> toList(const QSignalSpy& spy)
{
    QList<QVariantList> out;
    for (const QVariantList& args : spy)
        out << args;
    return out;
}

// The text in more is pasted unescaped behind the name, so it must bring its own leading comma:
// descriptor("plain", ", \"period\" : 0") gives { "name" : "plain", "period" : 0 }. Neither
// argument may hold a character that needs JSON escaping, unless the test wants a broken file.
QByteArray descriptor(const char* name, const char* more = "")
{
    return QByteArray("{ \"name\" : \"") + name + "\"" + more + " }";
}

} // namespace

class ExternalFiles : public UserDataFixture
{
protected:
    /** The removeMeta calls so far, as "code|period". */
    static QStringList cacheDrops()
    {
        QStringList out;
        // The engine's call log keeps growing during a test. A test that wants only the drops of
        // one step calls clearCalls() just before that step.
        for (const se::CallRecord& call : engine()->calls("removeMeta")) {
            const auto& meta = call.value<quoter::TSMetaInfo>(0);
            // Each entry has four parts: market, code, meta id and period. The period is in
            // milliseconds while items keep seconds, so an item "abc" with period 60 shows as
            // "ED|abc|3001|60000".
            out << QString::fromStdString(meta.m_strMarket + "|" + meta.m_strCode + "|" +
                                          std::to_string(meta.m_nMetaId) + "|" + std::to_string(meta.m_nPeriod));
        }
        return out;
    }
};

TEST_F(ExternalFiles, PeriodFolders)
{
    struct Case
    {
        int period;
        int type;
        const char* folder;
    };
    // The rows sit on both sides of each limit: 59 and 60, 299 and 300, 86399 and 86400. Zero has
    // a type of its own, while 59 and -5, which fit no shorter range, land in the day folder just
    // like 86400 and 604800.
    const Case cases[] = {{0, 0, "0"},         {59, 4, "86400"},     {60, 1, "60"},      {299, 1, "60"},
                          {300, 2, "300"},     {3600, 2, "300"},     {86399, 2, "300"},  {86400, 4, "86400"},
                          {-5, 4, "86400"},    {604800, 4, "86400"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        EXPECT_EQ(c.type, CExternalDataManager::getType(c.period));
        // Takes the type from the table, not from getType(), so a wrong period mapping does not
        // also fail the two folder checks.
        EXPECT_EQ(QString(c.folder), CExternalDataManager::getPeriod(c.type));
        EXPECT_EQ(KQ::getExternalDataDir() + "/ED/" + c.folder, CExternalDataManager::getInvestDirPath(c.type));
    }
    // Types 3 and 5 have no folder name. The path for type 3 still ends in the day folder, so an
    // unknown type never yields the bare ED directory here.
    EXPECT_EQ(QString(), CExternalDataManager::getPeriod(3));
    EXPECT_EQ(QString(), CExternalDataManager::getPeriod(5));
    EXPECT_EQ(KQ::getExternalDataDir() + "/ED/86400", CExternalDataManager::getInvestDirPath(3));
}

TEST_F(ExternalFiles, LoadLinksDescriptorsToTheirFolders)
{
    writeFile(edFolder("0") + "/plain.info", descriptor("plain", ", \"period\" : 0"));
    // Period 120 belongs to the 60 folder, which covers 60 to 299. The parentname given here is an
    // old spelling: the item must end up under 投中产品分析, and its record must carry that name after
    // the load.
    writeFile(edFolder("60") + "/legacy.info",
              descriptor("legacy", u(", \"period\" : 120, \"parentname\" : \"UE外部数据\"").toUtf8()));
    // No folder "Mine" is set up beforehand, so the scan has to create it from the parentname
    // before it can link the item.
    writeFile(edFolder("300") + "/mine.info", descriptor("mine", ", \"period\" : 300, \"parentname\" : \"Mine\""));
    // The name member names the item, not the file name; no period reads 0.
    writeFile(edFolder("86400") + "/file.info", descriptor("named"));
    loadSettingsXml();

    // The order follows the scan through folders 0, 60, 300 and 86400. "Mine" stands second
    // because it is created when the 300 folder is read, before "named" is found in the last one.
    EXPECT_EQ(QStringList({"plain", "Mine", "named"}), childNames(manager()->getCatalog(u("外部数据"))));
    EXPECT_EQ(QStringList({"legacy"}), childNames(manager()->getCatalog(u("投中产品分析"))));
    EXPECT_EQ(u("投中产品分析"), manager()->getDataInfo("legacy").parentname);
    EXPECT_EQ(KQ::eExternalCatalog, manager()->getCatalog("Mine")->datatype);
    EXPECT_EQ(QStringList({"mine"}), childNames(manager()->getCatalog("Mine")));
    // The file lies in the 86400 folder, yet the period stays 0: the place of a descriptor does
    // not supply a missing period.
    EXPECT_EQ(0, manager()->getDataInfo("named").period);
    EXPECT_EQ(120, manager()->getDataInfo("legacy").period);
    // Saving puts a period-0 item into folder "0".
    CExternalDataInfo named = manager()->getDataInfo("named");
    manager()->saveDataInfo(named);
    EXPECT_TRUE(fileExists(edFolder("0") + "/named.info"));
}

TEST_F(ExternalFiles, FirstOfTwoDescriptorsWinsAndReloadReportsTheSecond)
{
    // Folder order first ("0" before "60"), then file names ignoring case.
    writeFile(edFolder("60") + "/a.info", descriptor("twin", ", \"period\" : 60, \"formula\" : \"sixty\""));
    writeFile(edFolder("0") + "/b.info", descriptor("twin", ", \"period\" : 0, \"formula\" : \"zero-b\""));
    writeFile(edFolder("0") + "/A.info", descriptor("twin", ", \"period\" : 0, \"formula\" : \"zero-A\""));
    // This name tells the two sort orders apart. Ignoring case the files come as A, b, C; by byte
    // value C would come before b, and "other" would be announced ahead of the second "twin".
    writeFile(edFolder("0") + "/C.info", descriptor("other", ", \"parentname\" : \"Sub\""));
    loadSettingsXml();
    EXPECT_EQ(QString("zero-A"), manager()->getDataInfo("twin").formula);

    // The spies start after the first load, so they hold the signals of the reload alone.
    QSignalSpy changed(manager(), &CExternalDataManager::sigDataChanged);
    QSignalSpy finished(manager(), &CExternalDataManager::sigAddExternalDataFinish);
    // In the signals below, 1 is a removal, 0 an addition and 2 a name that is already taken.
    // A.info adds "twin", b.info reports it, C.info adds the folder "Sub" and then "other", and
    // a.info in the 60 folder reports "twin" once more.
    loadHook();
    // The subtree of 外部数据 goes breadth first, then comes back from the files.
    EXPECT_EQ(QList<QVariantList>({{1, "twin"}, {1, "Sub"}, {1, "other"}, {0, "twin"}, {2, "twin"}, {0, "Sub"},
                                   {0, "other"}, {2, "twin"}}),
              toList(changed));
    // The finish signal comes once per item that was really added: not for the two refused twins,
    // nor for the folder "Sub".
    EXPECT_EQ(QList<QVariantList>({{"twin", 0, 0, u("外部数据")}, {"other", 0, 0, "Sub"}}), toList(finished));
    EXPECT_EQ(QString("zero-A"), manager()->getDataInfo("twin").formula);
}

TEST_F(ExternalFiles, UnusableDescriptorsAreSkipped)
{
    // A hundred opening brackets that are never closed, so the descriptor built from them is
    // deeply nested as well as cut off.
    std::string deep(100, '[');
    const QString folder = edFolder("0");
    writeFile(folder + "/empty.info", "");
    writeFile(folder + "/text.info", "not json at all");
    writeFile(folder + "/deep.info", QByteArray("{\"name\":\"deep\",\"x\":") + deep.c_str());
    // The formula alone has 1048576 characters, so the whole file is a little over 1 MiB although
    // its JSON is well formed.
    writeFile(folder + "/big.info", descriptor("big", (", \"formula\" : \"" + std::string(1 << 20, 'x') + "\"").c_str()));
    writeFile(folder + "/noname.info", "{ \"period\" : 0 }");
    writeFile(folder + "/hostile.info", descriptor("../escape"));
    writeFile(folder + "/.info", descriptor("dotfile"));
    // The suffix is matched with its case, so .INFO is not a descriptor even though the sort order
    // ignores case.
    writeFile(folder + "/good.INFO", descriptor("upper"));
    writeFile(folder + "/good.info.bak", descriptor("backup"));
    ASSERT_EQ(0, ::symlink("/nonexistent/target", (folder + "/dangling.info").toUtf8().constData()));
    QDir().mkpath(folder + "/dir.info");
    // Opening a pipe for reading normally blocks until somebody writes to it. A scan that simply
    // opened each match would hang here, which is why the load below runs guarded.
    qvtest::PipeWithoutWriter pipe(folder + "/pipe.info");
    ASSERT_TRUE(pipe.isMade());
    // This device never reaches an end of file, so reading it whole would not finish. It has to be
    // turned down by its file type before any read.
    ASSERT_EQ(0, ::symlink("/dev/zero", (folder + "/zero.info").toUtf8().constData()));
    writeFile(folder + "/ok.info", descriptor("ok"));
    // The capture must exist before the load, because the refusal is logged during the scan.
    qvtest::LogCapture log;
    EXPECT_TRUE(pipe.runGuarded([&] { loadSettingsXml(); })) << "the scan waited on a descriptor";
    EXPECT_TRUE(log.containsPart("zero.info refused, not a regular file")) << "the device was read";
    EXPECT_EQ(QStringList({"ok"}), childNames(manager()->getCatalog(u("外部数据"))));
    // Three built-in folders plus "ok". A skipped descriptor must not leave a name behind in the
    // map either.
    EXPECT_EQ(4, manager()->getDataKeyList().size());
}

TEST_F(ExternalFiles, MissingProductIdsComeFromTheClock)
{
    // The fraction is cut off, so "a" gets 1700000000. The clock stands still, so "b" would get
    // the same id and takes the next one. "c" keeps the id from its file, and "d", read last,
    // continues from that higher value. The expected ids therefore depend on the folder and file
    // order of the scan.
    setNow(1700000000.5);
    writeFile(edFolder("0") + "/a.info", descriptor("a"));
    writeFile(edFolder("0") + "/b.info", descriptor("b"));
    writeFile(edFolder("60") + "/c.info", descriptor("c", ", \"productid\" : 1800000000"));
    writeFile(edFolder("300") + "/d.info", descriptor("d"));
    loadSettingsXml();
    EXPECT_EQ(1700000000, manager()->getProductId(QString("a")));
    EXPECT_EQ(1700000001, manager()->getProductId(QString("b")));
    EXPECT_EQ(1800000000, manager()->getProductId(QString("c")));
    // The last id is above the clock now: one more.
    EXPECT_EQ(1800000001, manager()->getProductId(QString("d")));
}

TEST_F(ExternalFiles, AddDataByTextAddsUnderTheDefaultFolder)
{
    loadSettingsXml();
    engine()->clearCalls();
    QSignalSpy finished(manager(), &CExternalDataManager::sigAddExternalDataFinish);
    // The text is split at "_" into the name and a period in seconds.
    ASSERT_TRUE(manager()->addData("abc_60", ""));
    const CExternalDataInfo abc = manager()->getDataInfo("abc");
    EXPECT_EQ(60, abc.period);
    EXPECT_EQ(0, abc.type);
    EXPECT_EQ(u("外部数据"), abc.parent->name);
    EXPECT_EQ(QList<QVariantList>({{"abc", 60, 0, u("外部数据")}}), toList(finished));
    const QByteArray text = readFile(edFolder("60") + "/abc.info");
    EXPECT_TRUE(text.startsWith("{ \"name\" : \"abc\", "));
    EXPECT_TRUE(text.contains(u("\"parentname\" : \"外部数据\"").toUtf8()));
    // Adding drops the engine's cache twice, for the name as written and in upper case, with 60
    // seconds given as 60000 ms.
    EXPECT_EQ(QStringList({"ED|abc|3001|60000", "ED|ABC|3001|60000"}), cacheDrops());

    // The name ends at the first "_". What follows does not read as a number, so the period
    // becomes 0 and the file goes into folder "0".
    ASSERT_TRUE(manager()->addData("my_series_60", ""));
    EXPECT_EQ(0, manager()->getDataInfo("my").period);
    EXPECT_TRUE(fileExists(edFolder("0") + "/my.info"));

    // No "_", an empty or used name.
    EXPECT_FALSE(manager()->addData("abc", ""));
    EXPECT_FALSE(manager()->addData("_60", ""));
    // Another period does not make a used name free, and the existing item keeps its period of 60.
    EXPECT_FALSE(manager()->addData("abc_300", ""));
    EXPECT_EQ(60, manager()->getDataInfo("abc").period);
}

TEST_F(ExternalFiles, AddDataWithoutSaveAnnouncesAndTheCallersRecordGetsIdAndParent)
{
    setNow(1700000000);
    loadSettingsXml(u("<externalDataCatalog><catalog name=\"外部数据\" type=\"0\">"
                      "<catalog name=\"F\" type=\"1\"/></catalog></externalDataCatalog>"));
    QSignalSpy changed(manager(), &CExternalDataManager::sigDataChanged);
    CExternalDataInfo record;
    record.name = "n";
    record.parentname = "F";
    CExternalDataInfo stranger("stray", KQ::eExternalCatalog, nullptr);
    record.parent = &stranger; // a link of the caller's is not used
    ASSERT_TRUE(manager()->addDataWithoutSave("n", record));
    // The record is passed by reference and filled in: the missing id comes from the clock, and
    // parent now points to the folder that parentname names.
    EXPECT_EQ(1700000000, record.productid);
    EXPECT_EQ(manager()->getCatalog("F"), record.parent);
    EXPECT_EQ(QList<QVariantList>({{0, "n"}}), toList(changed));
    // Despite its name the call writes the descriptor. The record's period was never set, and such
    // a record belongs in the day folder.
    EXPECT_TRUE(fileExists(edFolder("86400") + "/n.info"));
    EXPECT_FALSE(manager()->addDataWithoutSave("n", record));
}

TEST_F(ExternalFiles, RemoveData)
{
    loadSettingsXml();
    ASSERT_TRUE(manager()->addData("a_300", ""));
    writeFile(edFolder("300") + "/a.DAT2", "series");
    engine()->clearCalls();
    QSignalSpy catalog(manager(), &CExternalDataManager::sigCatalogChange);
    QSignalSpy removed(manager(), &CExternalDataManager::sigRemoveProduct);

    // Cache only: files and catalog stay.
    EXPECT_TRUE(manager()->removeData("a", "", true));
    EXPECT_TRUE(manager()->isExist("a"));
    EXPECT_TRUE(fileExists(edFolder("300") + "/a.DAT2"));
    EXPECT_EQ(QStringList({"ED|a|3001|300000", "ED|A|3001|300000"}), cacheDrops());
    EXPECT_EQ(0, removed.count());

    EXPECT_TRUE(manager()->removeData("a", "", false));
    EXPECT_FALSE(manager()->isExist("a"));
    EXPECT_FALSE(fileExists(edFolder("300") + "/a.DAT2"));
    EXPECT_FALSE(fileExists(edFolder("300") + "/a.info"));
    // The spy also covers the cache-only call above, so a single entry shows that the first call
    // announced nothing.
    EXPECT_EQ(QList<QVariantList>({{1, "a", u("外部数据")}}), toList(catalog));
    EXPECT_EQ(1, removed.count());

    // Unknown: only the cache (with 86400) is dropped.
    engine()->clearCalls();
    EXPECT_FALSE(manager()->removeData("gone", "", false));
    // Without an item there is no period to use, so the drop falls back to one day, 86400 seconds
    // or 86400000 ms.
    EXPECT_EQ(QStringList({"ED|gone|3001|86400000", "ED|GONE|3001|86400000"}), cacheDrops());
    // A folder with content is not removed this way.
    ASSERT_TRUE(manager()->addData("keep_0", ""));
    EXPECT_FALSE(manager()->removeData(u("外部数据"), "", false));
    EXPECT_TRUE(manager()->isExist(u("外部数据")));
}

TEST_F(ExternalFiles, RenameData)
{
    loadSettingsXml();
    ASSERT_TRUE(manager()->addData("a_60", ""));
    ASSERT_TRUE(manager()->addData("b_60", ""));
    writeFile(edFolder("60") + "/b.DAT2", "b-series");
    QSignalSpy changed(manager(), &CExternalDataManager::sigDataChanged);

    // Without a series file.
    ASSERT_TRUE(manager()->renameData("a", "c"));
    EXPECT_FALSE(manager()->isExist("a"));
    EXPECT_EQ(60, manager()->getDataInfo("c").period);
    EXPECT_FALSE(fileExists(edFolder("60") + "/a.info"));
    // The descriptor is written anew, not just moved: the name inside it has to match, because a
    // later scan goes by that member.
    EXPECT_TRUE(readFile(edFolder("60") + "/c.info").startsWith("{ \"name\" : \"c\""));
    // Listeners see a rename as a removal of the old name followed by an addition of the new one.
    EXPECT_EQ(QList<QVariantList>({{1, "a"}, {0, "c"}}), toList(changed));

    // Onto a used name: refused, nothing changes.
    changed.clear();
    const QByteArray before = readFile(edFolder("60") + "/c.info");
    EXPECT_FALSE(manager()->renameData("b", "c"));
    EXPECT_EQ(before, readFile(edFolder("60") + "/c.info"));
    EXPECT_EQ(QByteArray("b-series"), readFile(edFolder("60") + "/b.DAT2"));
    EXPECT_TRUE(manager()->isExist("b"));
    EXPECT_EQ(0, changed.count());

    // With a series file; a leftover target file makes it fail untouched.
    writeFile(edFolder("60") + "/d.DAT2", "leftover");
    EXPECT_FALSE(manager()->renameData("b", "d"));
    EXPECT_TRUE(manager()->isExist("b"));
    ASSERT_TRUE(manager()->renameData("b", "e"));
    EXPECT_EQ(QByteArray("b-series"), readFile(edFolder("60") + "/e.DAT2"));
    EXPECT_FALSE(fileExists(edFolder("60") + "/b.DAT2"));
    EXPECT_FALSE(manager()->renameData("nobody", "x"));

    // No file exists for "x", and both calls still report success: a missing file counts as
    // nothing to do, not as a failure.
    EXPECT_TRUE(manager()->removeFile("x"));
    EXPECT_TRUE(manager()->renameFile("x", "y"));
}
