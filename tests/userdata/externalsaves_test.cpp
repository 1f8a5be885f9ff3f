// The external-data save roads against a kill before every step, a step
// that fails, an old file that cannot be moved, and a full or read-only
// disk: the next start always finds each item old or new, whole.
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QSignalSpy>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "msgbox/dialogseam.h"
#include "runsite/appfolders.h"
#include "support/logcapture.h"
#include "support/qvtest.h"
#include "support/scratchfs.h"
#include "support/stepsnapshot.h"
#include "userdata_fixture.h"

using KQ::CExternalDataManager;
using ZB::CDialogSeam;
using ZB::DialogAnswer;
using namespace userdatatest;

namespace {

// Sets or clears the immutable flag; false where the file system refuses it.
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// A pid no process has: a child that has ended and been reaped.
pid_t deadPid()
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class ExternalSaves : public UserDataFixture
{
protected:
    void SetUp() override
    {
        UserDataFixture::SetUp();
        CDialogSeam::setScripted(true);
        CDialogSeam::clear();
        m_ext = KQ::getExternalDataDir();
    }
    void TearDown() override
    {
        CDialogSeam::clear();
        CDialogSeam::setScripted(false);
        UserDataFixture::TearDown();
    }

    /** A start on the external-data folder `folder`: a new manager loads it. */
    void startOn(const QString& folder)
    {
        releaseManagers();
        KQ::setAppFolder(KQ::EAppFolder::ExternalData, folder);
        loadSettingsXml();
    }

    /** Starts again on the test's own folder, emptied, with `files` in it. */
    void startWith(const QMap<QString, QByteArray>& files)
    {
        releaseManagers();
        QDir(m_ext).removeRecursively();
        for (auto it = files.begin(); it != files.end(); ++it)
            writeFile(m_ext + "/" + it.key(), it.value());
        startOn(m_ext);
    }

    static bool importArchive(const QString& archive)
    {
        CDialogSeam::clear();
        CDialogSeam::queueAnswer(DialogAnswer::withPaths({archive}));
        CDialogSeam::queueAnswer(DialogAnswer::withButton(QMessageBox::Ok));
        return manager()->importData(QString());
    }

    // --- The import of xyz over an item xyz with all four files ---

    static QMap<QString, QByteArray> oldItem()
    {
        return {{"ED/60/xyz.info", descriptorText("xyz", ", \"formula\" : \"old\", \"productid\" : 5")},
                {"ED/60/xyz.DAT2", "old series"},
                {"ED/60/xyz.DAT", "old older"},
                {"ED/60/xyz.xml", "<old/>"}};
    }
    QString archive() const
    {
        const QString path = m_root.path() + "/xyz.etl";
        if (!QFileInfo::exists(path))
            craft(path, {{"a.DAT2", "new series"},
                         {"a.DAT", "new older"},
                         {"a.xml", "<new/>"},
                         {"a.info", descriptorText("a", ", \"formula\" : \"new\", \"productid\" : 9")}});
        return path;
    }

    /** "old" or "new" when the manager and the folder hold that item whole and nothing else; else what is wrong. */
    static QString importState(const QString& folder)
    {
        const KQ::CExternalDataInfo info = manager()->getDataInfo("xyz");
        const QString which = info.formula;
        if (which != "old" && which != "new")
            return "no item xyz (" + which + ")";
        const QStringList files = entries(folder + "/ED/60");
        if (files != QStringList({"xyz.DAT", "xyz.DAT2", "xyz.info", "xyz.xml"}))
            return which + " item beside the files " + files.join(",");
        if (entries(folder) != QStringList({"ED"}))
            return which + " item with leftovers " + entries(folder).join(",");
        if (readFile(folder + "/ED/60/xyz.DAT2") != (which + " series").toUtf8() ||
            readFile(folder + "/ED/60/xyz.DAT") != (which + " older").toUtf8() ||
            readFile(folder + "/ED/60/xyz.xml") != ("<" + which + "/>").toUtf8())
            return which + " item with mixed files";
        if (info.productid != (which == "old" ? 5 : 9))
            return which + " item with the other product id";
        return which;
    }

    QString m_ext;
};

// A kill just before each step of the import, and each step failing: the
// old item, or (once the new descriptor is in place) the new one, whole.
TEST_F(ExternalSaves, ImportKilledOrFailingAtEveryStep)
{
    QStringList steps;
    startWith(oldItem());
    {
        qvtest::StepSnapshot watch(m_ext);
        ASSERT_TRUE(importArchive(archive()));
        steps = watch.steps();
    }
    ASSERT_EQ(QString("new"), importState(m_ext));
    int commit = -1;
    for (int k = 0; k < steps.size(); ++k) {
        if (steps[k].endsWith(" -> ED/60/xyz.info"))
            commit = k;
    }
    ASSERT_GT(commit, 0) << steps.join("\n").toStdString();

    for (int k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(steps[k].toStdString());
        const QString expected = k <= commit ? "old" : "new";
        startWith(oldItem());
        const QString copy = m_root.path() + "/kill" + QString::number(k);
        {
            qvtest::StepSnapshot watch(m_ext);
            watch.snapshotBefore(k, copy);
            importArchive(archive());
            ASSERT_TRUE(watch.snapshotTaken());
        }
        startOn(copy);
        EXPECT_EQ(expected, importState(copy)) << "after a kill";

        startWith(oldItem());
        QSignalSpy finished(manager(), &CExternalDataManager::sigAddExternalDataFinish);
        QSignalSpy changed(manager(), &CExternalDataManager::sigDataChanged);
        bool imported = false;
        {
            qvtest::StepSnapshot watch(m_ext);
            watch.failAt(k);
            imported = importArchive(archive());
        }
        if (k <= commit) {
            EXPECT_FALSE(imported);
            EXPECT_EQ(QString("old"), importState(m_ext)) << "after a failed step";
            EXPECT_EQ(0, finished.count());
            EXPECT_EQ(0, changed.count());
        } else {
            // Only dropping the replaced files failed: they wait for the next start.
            EXPECT_TRUE(imported);
            EXPECT_EQ(QString("new"), manager()->getDataInfo("xyz").formula);
            startOn(m_ext);
            EXPECT_EQ(QString("new"), importState(m_ext)) << "at the start after a failed deletion";
        }
    }
}

// An old file that cannot be moved (immutable), standing where the first, a
// middle and the last new file goes: the whole old item stays.
TEST_F(ExternalSaves, ImportOverAFileThatCannotBeReplacedKeepsTheOldItem)
{
    for (const char* file : {"xyz.DAT2", "xyz.DAT", "xyz.info"}) {
        SCOPED_TRACE(file);
        startWith(oldItem());
        const QString path = edFolder("60") + "/" + file;
        if (!setImmutable(path, true))
            GTEST_SKIP() << "the file system refuses the immutable flag here";
        QSignalSpy finished(manager(), &CExternalDataManager::sigAddExternalDataFinish);
        QSignalSpy changed(manager(), &CExternalDataManager::sigDataChanged);
        const bool imported = importArchive(archive());
        setImmutable(path, false);
        EXPECT_FALSE(imported);
        EXPECT_EQ(QString("old"), importState(m_ext));
        EXPECT_EQ(0, finished.count());
        EXPECT_EQ(0, changed.count());
        startOn(m_ext);
        EXPECT_EQ(QString("old"), importState(m_ext)) << "at the next start";
    }
}

// What ended imports left goes at the start; a running process's stays.
TEST_F(ExternalSaves, LeftoversOfEndedImportsAreSettledAndARunningOnesSpared)
{
    const QString dead = QString::number(deadPid());
    const QString live = QString::number(getppid());
    startWith({{"ED/60/keep.info", descriptorText("keep")},
               {"ED/60/keep.DAT2", "kept"},
               // Done but for dropping the replaced files.
               {".import-" + dead + "-aaaaaa/aside/ED/60/keep.DAT2", "replaced"},
               // Killed while the old files went aside: they go back.
               {".import-" + dead + "-bbbbbb/old/ED/60/back.info", descriptorText("back")},
               {".import-" + dead + "-bbbbbb/old/ED/60/back.DAT2", "back series"},
               {".import-" + dead + "-bbbbbb/new/series.DAT2", "staged"},
               // An earlier build's staging folder and placed temporary.
               {".staging-Ab12Cd/series.DAT2", "staged"},
               {"ED/60/.import-" + dead + "-1.DAT2", "placed"},
               // A running process's.
               {".import-" + live + "-cccccc/new/series.DAT2", "in use"},
               {"ED/60/.import-" + live + "-2.DAT2", "in use"}});
    EXPECT_EQ(QStringList({".import-" + live + "-cccccc", "ED"}), entries(m_ext));
    EXPECT_EQ(QStringList({".import-" + live + "-2.DAT2", "back.DAT2", "back.info", "keep.DAT2", "keep.info"}),
              entries(edFolder("60")));
    EXPECT_TRUE(manager()->isExist("back"));
    EXPECT_EQ(QByteArray("kept"), readFile(edFolder("60") + "/keep.DAT2"));
}

// Each step of a rename and of a removal: killed before it, a start finds
// the old or the new state; failing, the operation says so and keeps the
// item as it was.
TEST_F(ExternalSaves, RenameAndRemoveKilledOrFailingAtEveryStep)
{
    const QMap<QString, QByteArray> item = {{"ED/60/old.info", descriptorText("old", ", \"productid\" : 5")},
                                            {"ED/60/old.DAT2", "series"}};
    struct Road
    {
        const char* name;
        std::function<bool()> run;
        QStringList steps;
        // The state a kill before each step leaves: the item's name, or "" for none.
        QStringList killed;
        // The result when each step fails; the state in memory and on disk.
        QList<bool> results;
        QStringList failed;
    };
    const std::vector<Road> roads = {
        {"renameData",
         [] { return manager()->renameData("old", "new"); },
         {"commit ED/60/new.info", "rename ED/60/old.DAT2 -> ED/60/new.DAT2", "remove ED/60/old.info"},
         {"old", "old", "new"},
         {false, false, false},
         {"old", "old", "old"}},
        {"removeData",
         [] { return manager()->removeData("old", QString(), false); },
         {"remove ED/60/old.info", "remove ED/60/old.DAT2"},
         {"old", ""},
         {false, true},
         {"old", ""}},
    };
    // Exactly the item `name` (or nothing), whole, with its series, and no other file.
    auto stateIs = [](const QString& folder, const QString& name) {
        QStringList names;
        for (const QString& key : manager()->getDataKeyList())
            if (manager()->getDataInfo(key).isData())
                names << key;
        const QStringList expectedFiles =
            name.isEmpty() ? QStringList() : QStringList({name + ".DAT2", name + ".info"});
        EXPECT_EQ(name.isEmpty() ? QStringList() : QStringList({name}), names);
        EXPECT_EQ(expectedFiles, entries(folder + "/ED/60"));
        if (!name.isEmpty()) {
            EXPECT_EQ(QByteArray("series"), readFile(folder + "/ED/60/" + name + ".DAT2"));
            EXPECT_EQ(5, manager()->getProductId(name));
        }
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        startWith(item);
        {
            qvtest::StepSnapshot watch(m_ext);
            ASSERT_TRUE(road.run());
            EXPECT_EQ(road.steps, watch.steps());
        }
        for (int k = 0; k < road.steps.size(); ++k) {
            SCOPED_TRACE(road.steps[k].toStdString());
            startWith(item);
            const QString copy = m_root.path() + "/" + road.name + QString::number(k);
            {
                qvtest::StepSnapshot watch(m_ext);
                watch.snapshotBefore(k, copy);
                road.run();
                ASSERT_TRUE(watch.snapshotTaken());
            }
            startOn(copy);
            stateIs(copy, road.killed[k]);

            startWith(item);
            bool result = false;
            {
                qvtest::StepSnapshot watch(m_ext);
                watch.failAt(k);
                result = road.run();
            }
            EXPECT_EQ(road.results[k], result);
            if (road.failed[k].isEmpty()) {
                // The removal's series is left behind; the next start sweeps it.
                EXPECT_FALSE(manager()->isExist("old"));
                startOn(m_ext);
            }
            stateIs(m_ext, road.failed[k]);
        }
    }
}

// Each save road of the store on a full and on a read-only disk: the
// failure is reported, every file stays byte for byte, one line names the
// file, the unsaved state stays in memory, and once space returns the next
// save brings the disk in step.
TEST_F(ExternalSaves, FullOrReadOnlyDiskKeepsEveryFileAndTheNextSaveCatchesUp)
{
    struct Road
    {
        const char* name;
        bool onFullDisk;              // a removal needs no space
        QString file;                 // the file the save writes or removes, below the folder
        std::function<int()> save;    // 1 true, 0 false, -1 no result
        std::function<bool()> kept;   // the unsaved state is still in memory
        std::function<bool()> later;  // the next save, once space returns
        std::function<bool()> loaded; // what a start finds after it
    };
    auto saveSettings = [] {
        QDomDocument doc;
        QDomElement element = doc.createElement("externalDataCatalog");
        manager()->saveSettings(element, doc);
    };
    const std::vector<Road> roads = {
        {"descriptor of a product setter", true, "ED/60/abc.info",
         [] { manager()->setHsLastDate("abc", 7); return -1; },
         [] { return manager()->getHsLastDate("abc") == 7; },
         [] { manager()->setDealLastDate("abc", 8); return true; },
         [] { return manager()->getHsLastDate("abc") == 7 && manager()->getDealLastDate("abc") == 8; }},
        {"addData", true, "ED/60/new.info",
         [] { return int(manager()->addData("new", 60, QString(), 0)); },
         [] { return !manager()->isExist("new"); },
         [] { return manager()->addData("new", 60, QString(), 0); },
         [] { return manager()->isExist("new"); }},
        {"removeData", false, "ED/60/abc.info",
         [] { return int(manager()->removeData("abc", QString(), false)); },
         [] { return manager()->isExist("abc"); },
         [] { return manager()->removeData("abc", QString(), false); },
         [] { return !manager()->isExist("abc"); }},
        {"renameData", true, "ED/60/abd.info",
         [] { return int(manager()->renameData("abc", "abd")); },
         [] { return manager()->isExist("abc") && !manager()->isExist("abd"); },
         [] { return manager()->renameData("abc", "abd"); },
         [] { return manager()->isExist("abd") && !manager()->isExist("abc"); }},
        {"product-group file", true, "ED/86400/externalProductGroupParam",
         [saveSettings] {
             QMap<QString, QList<QString>> more = {{"h", {"abc"}}};
             manager()->addGroupProduct(1, more);
             saveSettings();
             return -1;
         },
         [] { return manager()->isProductGroup(1, "h"); },
         [saveSettings] { saveSettings(); return true; },
         [] { return manager()->isProductGroup(1, "g") && manager()->isProductGroup(1, "h"); }},
    };
    for (const bool readOnly : {false, true}) {
        for (const Road& road : roads) {
            if (!readOnly && !road.onFullDisk)
                continue;
            SCOPED_TRACE(std::string(road.name) + (readOnly ? " on a read-only disk" : " on a full disk"));
            qvtest::ScratchFileSystem fs(512 * 1024);
            if (!fs.isMounted())
                GTEST_SKIP() << fs.whyNot().toStdString();
            const QString folder = fs.path() + "/externaldata";
            startOn(folder);
            ASSERT_TRUE(manager()->addData("abc", 60, QString(), 0));
            writeFile(folder + "/ED/60/abc.DAT2", "series");
            QMap<QString, QList<QString>> group = {{"g", {"abc"}}};
            manager()->addGroupProduct(1, group);
            saveSettings();
            const QMap<QString, QByteArray> before = qvtest::treeContents(folder);
            ASSERT_TRUE(readOnly ? fs.setReadOnly(true) : fs.fill(0));

            qvtest::LogCapture log;
            EXPECT_NE(1, road.save());
            EXPECT_EQ(before, qvtest::treeContents(folder));
            EXPECT_EQ(1, log.countPart((folder + "/" + road.file).toStdString(), 30000)) << road.file.toStdString();
            EXPECT_TRUE(road.kept());

            ASSERT_TRUE(readOnly ? fs.setReadOnly(false) : (fs.release(), true));
            EXPECT_TRUE(road.later());
            startOn(folder);
            EXPECT_TRUE(road.loaded());
            for (const QString& file : qvtest::treeContents(folder).keys())
                EXPECT_FALSE(QFileInfo(file).fileName().startsWith(".")) << file.toStdString();
            releaseManagers();
        }
    }
}

// An import whose series does not fit any more: it fails and the old item
// stays, byte for byte; with space again the same archive goes in.
TEST_F(ExternalSaves, ImportOnANearlyFullDiskFailsAndKeepsTheOldItem)
{
    qvtest::ScratchFileSystem fs(6 * 1024 * 1024);
    if (!fs.isMounted())
        GTEST_SKIP() << fs.whyNot().toStdString();
    m_ext = fs.path() + "/externaldata";
    const QByteArray oldSeries(1 << 20, 'o');
    const QByteArray newSeries(1 << 20, 'n');
    startWith({{"ED/60/xyz.info", descriptorText("xyz", ", \"formula\" : \"old\"")}, {"ED/60/xyz.DAT2", oldSeries}});
    const QString path = m_root.path() + "/xyz.etl";
    craft(path, {{"a.DAT2", newSeries}, {"a.info", descriptorText("a", ", \"formula\" : \"new\"")}});
    const QMap<QString, QByteArray> before = qvtest::treeContents(m_ext);
    ASSERT_TRUE(fs.fill(1028 * 1024));

    EXPECT_FALSE(importArchive(path));
    EXPECT_EQ(before, qvtest::treeContents(m_ext));
    EXPECT_EQ(QStringList({"ED"}), entries(m_ext));
    EXPECT_EQ(QString("old"), manager()->getDataInfo("xyz").formula);

    fs.release();
    EXPECT_TRUE(importArchive(path));
    EXPECT_EQ(newSeries, readFile(m_ext + "/ED/60/xyz.DAT2"));
    EXPECT_EQ(QString("new"), manager()->getDataInfo("xyz").formula);
    EXPECT_EQ(QStringList({"ED"}), entries(m_ext));
    releaseManagers();
}
