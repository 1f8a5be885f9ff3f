/*
 * Exercises the file helpers on real temporary folders, often by making a step fail and then
 * looking at what is left on disk. The write tests hold to one rule: a write replaces its target
 * entirely or leaves the old content, with no temporary file beside it. Failures are provoked by a
 * file size limit, a small scratch file system and a step hook, each held by a scoped object whose
 * lifetime decides which calls are affected. The last test sorts leftover file names by whether
 * the process named in them still runs.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "basekit/filehelper.h"
#include "filelimit_fixture.h"
#include "support/logcapture.h"
#include "support/scratchfs.h"
#include "support/stepsnapshot.h"

namespace {

// Takes name as UTF-8 and returns UTF-8, since toStdString encodes that way, so non-ASCII names
// survive the trip through QString.
std::string pathIn(const QTemporaryDir& dir, const char* name)
{
    return dir.filePath(QString::fromUtf8(name)).toStdString();
}

TEST(FileHelper, WholeFileRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The NUL and the CRLF show that neither C-string length nor line-end translation plays a
    // part. The empty content follows a 7-byte file at the same path, so it also shows that old
    // bytes do not remain.
    const std::string contents[] = {std::string("a\0b\r\nc\n", 7), std::string(), std::string(200000, 'x')};
    const std::string path = pathIn(dir, "\xe8\xa1\x8c\xe4\xb8\x9a.txt"); // 行业.txt
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        ASSERT_TRUE(utils::FileHelper::write(path, content));
        // A non-empty start value shows that open replaces the caller's string and does not append
        // to it.
        std::string back = "old";
        ASSERT_TRUE(utils::FileHelper::open(path, back));
        EXPECT_EQ(back, content);
    }
}

TEST(FileHelper, UnreadablePathsFailWithEmptyContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string cases[] = {pathIn(dir, "missing.txt"), dir.path().toStdString(), std::string(),
                                 std::string("a\0b", 3)};
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        // A failed open must clear the string, or a caller could take stale text for the content
        // of the file.
        std::string content = "old";
        EXPECT_FALSE(utils::FileHelper::open(path, content));
        EXPECT_TRUE(content.empty());
    }
    // Missing parent folders are not created; the write fails.
    EXPECT_FALSE(utils::FileHelper::write(pathIn(dir, "no/such/folder/file.txt"), "x"));
}

TEST(FileHelper, FailedWriteKeepsTheOldFile)
{
    // 8000 bytes stay in Qt's write buffer until the commit: the failure
    // shows only in the flush there, which QSaveFile::commit alone ignores.
    for (const size_t size : {size_t(8000), size_t(100000)}) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string path = pathIn(dir, "IndustryData.txt");
        ASSERT_TRUE(utils::FileHelper::write(path, "20240301\nold content\n"));
        qvtest::LogCapture log;
        {
            // While the limit holds, SIGXFSZ is ignored, because its default action would end the
            // process before the write could report EFBIG. The inner scope lifts the limit right
            // after the failing call.
            qvtest::FileSizeLimit limit(4096);
            EXPECT_FALSE(utils::FileHelper::write(path, std::string(size, 'n')));
        }
        EXPECT_TRUE(log.containsPart("[utils::FileHelper::write] cannot write", 40000));
        std::string back;
        ASSERT_TRUE(utils::FileHelper::open(path, back));
        EXPECT_EQ(back, "20240301\nold content\n");
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"IndustryData.txt"});
    }
}

// The commit step on its own, as the streamed writers use it.
TEST(FileHelper, CommitStepRefusesAFileWhoseBufferCouldNotBeWritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("sectorConfig.xml");
    ASSERT_TRUE(utils::FileHelper::writeWhole(path, "<old/>"));
    {
        qvtest::FileSizeLimit limit(4096);
        // Declared after limit, so it is destroyed while the limit still holds; an uncommitted
        // QSaveFile discards its temporary file.
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 6000 bytes exceed the limit of 4096, yet write reports them all as taken because they
        // are only buffered. Its return value does not prove that they reached the disk; commit
        // has to find that out.
        ASSERT_EQ(file.write(QByteArray(6000, 'x')), 6000);  // accepted into the buffer
        QString reason;
        EXPECT_FALSE(utils::FileHelper::commit(file, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
    QFile back(path);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("<old/>"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sectorConfig.xml"});
}

// The same on a real full and a read-only disk.
TEST(FileHelper, FullAndReadOnlyDisksKeepTheOldFile)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        qvtest::ScratchFileSystem fs(128 * 1024);
        // The skip leaves the whole test, so when the first file system cannot be mounted the
        // read-only round is not tried either.
        if (!fs.isMounted())
            GTEST_SKIP() << fs.whyNot().toStdString();
        const QString path = fs.path() + "/member.txt";
        ASSERT_TRUE(utils::FileHelper::writeWhole(path, "SZ000001\n"));
        ASSERT_TRUE(readOnly ? fs.setReadOnly(true) : fs.fill(0));
        QString reason;
        EXPECT_FALSE(utils::FileHelper::writeWhole(path, QByteArray(3000, 'S'), &reason));
        EXPECT_FALSE(reason.isEmpty());
        QFile back(path);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), QByteArray("SZ000001\n"));
        // With the obstacle gone, the same 3000 bytes must go through. That shows the disk state
        // caused the failure, and that the failed attempt left nothing behind to block the next
        // one.
        if (readOnly) {
            ASSERT_TRUE(fs.setReadOnly(false));
        } else {
            fs.release();
        }
        EXPECT_TRUE(utils::FileHelper::writeWhole(path, QByteArray(3000, 'S')));
        EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"member.txt"});
    }
}

TEST(FileHelper, RenameReplacesOnlyWhenAsked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    ASSERT_TRUE(utils::FileHelper::writeWhole(a, "new"));
    ASSERT_TRUE(utils::FileHelper::writeWhole(b, "old"));
    QString reason;
    // Without the replace flag an existing target stops the rename, a reason is given, and the
    // source stays in place.
    EXPECT_FALSE(utils::FileHelper::rename(a, b, false, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(utils::FileHelper::rename(a, b, true));
    EXPECT_FALSE(QFile::exists(a));
    QFile back(b);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), QByteArray("new"));
    // Folders rename too, and a missing file is removed without complaint.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("f/g")));
    EXPECT_TRUE(utils::FileHelper::rename(dir.filePath("f"), dir.filePath("h")));
    EXPECT_TRUE(QFileInfo(dir.filePath("h/g")).isDir());
    EXPECT_TRUE(utils::FileHelper::remove(dir.filePath("missing")));
    // A folder makes remove fail, where a missing file counts as success; removeTree is the call
    // for folders.
    EXPECT_FALSE(utils::FileHelper::remove(dir.filePath("h")));
}

TEST(FileHelper, RemoveTreeNeverFollowsALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(utils::FileHelper::writeWhole(outside + "/keep.txt", "keep"));
    const QString tree = dir.filePath("Sector/T概念");
    ASSERT_TRUE(QDir().mkpath(tree + "/inner"));
    ASSERT_TRUE(utils::FileHelper::writeWhole(tree + "/inner/a.txt", "a"));
    // QFile::link takes the target first and the name of the new link second. This link lies
    // inside the tree to be removed; the next one stands where a whole folder is expected.
    ASSERT_TRUE(QFile::link(outside, tree + "/inner/link"));
    ASSERT_TRUE(QFile::link(outside, dir.filePath("Sector/T行业")));

    EXPECT_TRUE(utils::FileHelper::removeTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    qvtest::LogCapture log;
    EXPECT_TRUE(utils::FileHelper::removeTree(dir.filePath("Sector/T行业")));
    EXPECT_TRUE(log.containsPart("a link stands where a folder is to be removed", 30000));
    // isSymLink looks at the link itself, whereas an exists check would follow it and answer for
    // the folder outside.
    EXPECT_FALSE(QFileInfo(dir.filePath("Sector/T行业")).isSymLink());
    // This file is the witness: following either link while deleting would have removed it.
    EXPECT_TRUE(QFile::exists(outside + "/keep.txt"));
    EXPECT_TRUE(utils::FileHelper::removeTree(dir.filePath("no such folder")));
}

TEST(FileHelper, StepHookSeesAndStopsEveryStep)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    // Written before the hook is in place, so it is not among the counted steps.
    ASSERT_TRUE(utils::FileHelper::writeWhole(a, "old"));
    {
        qvtest::StepSnapshot steps(dir.path());
        // Steps count from 0: the commit is 0, the rename 1, the remove 2. The copy is therefore
        // taken between commit and rename, and failAt(2) stops the remove. The copy goes to a
        // sibling folder so that it does not land inside the tree being copied.
        steps.snapshotBefore(1, dir.filePath("../") + QFileInfo(dir.path()).fileName() + "-kill");
        steps.failAt(2);
        EXPECT_TRUE(utils::FileHelper::writeWhole(a, "new"));
        EXPECT_TRUE(utils::FileHelper::rename(a, b));
        EXPECT_FALSE(utils::FileHelper::remove(b));
        EXPECT_EQ(steps.steps(), (QStringList{"commit a", "rename a -> b", "remove b"}));
        ASSERT_TRUE(steps.snapshotTaken());
    }
    // The copy holds the disk as it stood before the rename.
    const QString kill = dir.filePath("../") + QFileInfo(dir.path()).fileName() + "-kill";
    EXPECT_EQ(QDir(kill).entryList(QDir::Files), QStringList{"a"});
    // QTemporaryDir deletes only its own folder, so the sibling copy has to be removed by hand.
    QDir(kill).removeRecursively();
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_TRUE(utils::FileHelper::remove(b));  // no hook any more
}

} // namespace

// Leftover names carry the pid of the process that made them: a sweep takes
// those of ended processes (and its own), spares a running one's, and
// leaves every other name alone.
TEST(FileHelper, LeftoverNamesTellEndedProcessesFromRunningOnes)
{
    using utils::FileHelper;
    // The child leaves through _exit, which skips the exit handlers and stream flushes inherited
    // from the test process.
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    // Until it is waited for, an ended child stays a zombie that keeps its pid and could pass for
    // a running process.
    waitpid(ended, nullptr, 0);
    const QString prefix = ".road-";
    // Only the start of a name is returned: prefix, pid and dash. The ending, such as Xy12ab
    // below, is added to it.
    const QString own = FileHelper::leftoverName(prefix);
    EXPECT_EQ(prefix + QString::number(getpid()) + "-", own);

    struct Case
    {
        QString name;
        FileHelper::Leftover state;
    };
    // A leftover name is the prefix, a positive pid within range, a dash and an ending; anything
    // else is NotOne, so that a sweep leaves it alone. Pid 1 is running, hence Live, unless the
    // test itself is process 1, as can happen in a container: then it is the process's own pid and
    // Sweepable.
    const std::vector<Case> cases = {
        {own + "Xy12ab", FileHelper::Leftover::Sweepable},
        {prefix + QString::number(ended) + "-1.DAT2", FileHelper::Leftover::Sweepable},
        {prefix + QString::number(getppid()) + "-1.DAT2", FileHelper::Leftover::Live},
        {prefix + "1-x", getpid() == 1 ? FileHelper::Leftover::Sweepable : FileHelper::Leftover::Live},
        {prefix + "-1", FileHelper::Leftover::NotOne},
        {prefix + "12x-1", FileHelper::Leftover::NotOne},
        {prefix + "0-1", FileHelper::Leftover::NotOne},
        {prefix + "99999999999999999999-1", FileHelper::Leftover::NotOne},
        {prefix + "123", FileHelper::Leftover::NotOne},
        {".other-" + QString::number(ended) + "-1", FileHelper::Leftover::NotOne},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int(c.state), int(FileHelper::leftoverState(c.name, prefix))) << c.name.toStdString();
    // With an empty prefix even a proper leftover name is NotOne.
    EXPECT_EQ(int(FileHelper::Leftover::NotOne), int(FileHelper::leftoverState(own, QString())));
}
