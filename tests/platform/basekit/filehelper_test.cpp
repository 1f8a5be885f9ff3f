#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "basekit/filehelper.h"
#include "filelimit_fixture.h"
#include "support/logcapture.h"

namespace {

std::string pathIn(const QTemporaryDir& dir, const char* name)
{
    return dir.filePath(QString::fromUtf8(name)).toStdString();
}

TEST(FileHelper, WholeFileRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string contents[] = {std::string("a\0b\r\nc\n", 7), std::string(), std::string(200000, 'x')};
    const std::string path = pathIn(dir, "\xe8\xa1\x8c\xe4\xb8\x9a.txt"); // 行业.txt
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.size());
        ASSERT_TRUE(utils::FileHelper::write(path, content));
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
        std::string content = "old";
        EXPECT_FALSE(utils::FileHelper::open(path, content));
        EXPECT_TRUE(content.empty());
    }
    EXPECT_FALSE(utils::FileHelper::write(pathIn(dir, "no/such/folder/file.txt"), "x"));
}

TEST(FileHelper, FailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = pathIn(dir, "IndustryData.txt");
    ASSERT_TRUE(utils::FileHelper::write(path, "20240301\nold content\n"));
    qvtest::LogCapture log;
    {
        qvtest::FileSizeLimit limit(4096);
        EXPECT_FALSE(utils::FileHelper::write(path, std::string(100000, 'n')));
    }
    EXPECT_TRUE(log.containsPart("[utils::FileHelper::write] cannot write", 40000));
    std::string back;
    ASSERT_TRUE(utils::FileHelper::open(path, back));
    EXPECT_EQ(back, "20240301\nold content\n");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"IndustryData.txt"});
}

} // namespace
