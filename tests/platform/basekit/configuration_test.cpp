/*
 * Pins down how Configuration reads INI-style text, changes it and saves it. The constructor takes
 * the path, load() parses given text or else the file at that path, write() changes the copy in
 * memory, and save() puts that copy on disk. Tests of parsing work on strings and compare read()
 * or toText(), while tests of saving use a temporary folder and check the file's bytes, its
 * permissions and what else is left in the folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "basekit/configuration.h"
#include "basekit/filehelper.h"
#include "filelimit_fixture.h"
#include "support/logcapture.h"

namespace {

// Reads the raw bytes without Configuration, so that a mistake made alike in writing and parsing
// cannot hide itself.
std::string fileText(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(utils::FileHelper::open(path, text));
    return text;
}

TEST(Configuration, WritesAndReadsBackThroughTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A missing file and missing folders: load fails, save creates both.
    const std::string path = dir.filePath("sub/dir/linkPdr").toStdString();
    utils::Configuration out(path, true);
    // A failed load leaves the object usable; the writes below build the content from nothing, and
    // sections and keys are saved in the order they were written.
    EXPECT_FALSE(out.load(""));
    EXPECT_TRUE(out.write("local", "user", "\xe5\xbc\xa0\xe4\xb8\x89")); // 张三
    EXPECT_TRUE(out.write("local", "pwd", "0123456789abcdef0123456789abcdef01234567"));
    EXPECT_TRUE(out.write("local", "address", "10.0.0.1:8080"));
    EXPECT_TRUE(out.write("local", "clienttype", 3));
    EXPECT_TRUE(out.write("local", "starttype", -2));
    EXPECT_TRUE(out.write("other", "empty", ""));
    EXPECT_TRUE(out.save());
    EXPECT_EQ(fileText(path), "[local]\nuser=\xe5\xbc\xa0\xe4\xb8\x89\n"
                              "pwd=0123456789abcdef0123456789abcdef01234567\naddress=10.0.0.1:8080\n"
                              "clienttype=3\nstarttype=-2\n[other]\nempty=\n");

    utils::Configuration in(path, true);
    ASSERT_TRUE(in.load(""));
    EXPECT_EQ(in.read("local", "user"), "\xe5\xbc\xa0\xe4\xb8\x89");
    EXPECT_EQ(in.read("local", "address"), "10.0.0.1:8080");
    EXPECT_EQ(in.readInt("local", "clienttype", 9), 3);
    EXPECT_EQ(in.readInt("local", "starttype", 9), -2);
    EXPECT_TRUE(in.contains("other", "empty"));
    // The key exists, but an empty value is not a number, so the caller's default comes back.
    EXPECT_EQ(in.readInt("other", "empty", 7), 7);

    // Without folder creation a missing folder makes save fail.
    utils::Configuration noFolders(dir.filePath("none/x.ini").toStdString(), false);
    // Succeeds because write() does not touch the disk; the missing folder matters first in
    // save().
    EXPECT_TRUE(noFolders.write("a", "b", "c"));
    EXPECT_FALSE(noFolders.save());
}

TEST(Configuration, UpdatingKeepsOtherKeysCommentsAndOrder)
{
    const std::string original = "; written by hand\n"
                                 "top=1\n"
                                 "[local]\r\n"
                                 "user = alice \r\n"
                                 "# a comment\n"
                                 "\n"
                                 "starttype=0\n"
                                 "[Other]\n"
                                 "keep=this\n";
    utils::Configuration c("unused.ini");
    ASSERT_TRUE(c.load(original));
    // The match ignores case and replaces the value alone: the file's own spelling "starttype" and
    // its place are kept.
    EXPECT_TRUE(c.write("LOCAL", "StartType", 2)); // names compare without case
    // A new key goes to the end of its section, ahead of [Other], and not to the end of the file.
    // A new section, as in the next write, is appended last.
    EXPECT_TRUE(c.write("local", "client", "pb"));
    EXPECT_TRUE(c.write("new", "k", "v"));
    // Lines that were not written to are tidied too: "user = alice" with its trailing blank and
    // carriage return comes out as "user=alice". Comments and blank lines stay where they were.
    EXPECT_EQ(c.toText(), "; written by hand\n"
                          "top=1\n"
                          "[local]\n"
                          "user=alice\n"
                          "# a comment\n"
                          "\n"
                          "starttype=2\n"
                          "client=pb\n"
                          "[Other]\n"
                          "keep=this\n"
                          "[new]\n"
                          "k=v\n");
}

TEST(Configuration, ReadRules)
{
    // The text starts with a UTF-8 byte order mark, which must be skipped or it would become part
    // of the key "before". That key stands ahead of any header and so belongs to the section with
    // the empty name.
    const std::string text = "\xef\xbb\xbf"
                             "before=0\n"
                             "[local]\n"
                             "user=a=b\n"
                             "Case=upper\n"
                             "dup=first\n"
                             "dup=second\n"
                             "n1= 42 \n"
                             "n2=-7\n"
                             "n3=12a\n"
                             "n4=99999999999\n"
                             "n5=\n"
                             "n6=+5\n"
                             "n7=0x10\n"
                             "noequals\n"
                             "=novalue\n"
                             "[local]\n"
                             "merged=yes\n"
                             "[ spaced ] ; note\n"
                             "x=1\n";
    utils::Configuration c("unused.ini");
    ASSERT_TRUE(c.load(text));
    struct Case { const char* section; const char* key; const char* text; int number; };
    // The rules behind the table: the first '=' splits a line, the first of two equal keys wins, a
    // repeated section header continues the earlier section, and blanks inside a header and text
    // after its bracket are dropped. readInt() wants the whole value to be a decimal number that
    // fits an int, so "+5" gives 5, while "12a", "0x10" and 99999999999 give the default.
    const Case cases[] = {
        {"", "before", "0", 0},
        {"local", "user", "a=b", -1},
        {"local", "case", "upper", -1},
        {"local", "dup", "first", -1},
        {"local", "n1", "42", 42},
        {"local", "n2", "-7", -7},
        {"local", "n3", "12a", -1},
        {"local", "n4", "99999999999", -1},
        {"local", "n5", "", -1},
        {"local", "n6", "+5", 5},
        {"local", "n7", "0x10", -1},
        {"local", "noequals", "", -1},
        {"local", "merged", "yes", -1},
        {"spaced", "x", "1", 1},
        {"local", "missing", "", -1},
        {"nosuch", "user", "", -1},
    };
    // -1 is passed as the default and is the value of no key in the text, so it always means that
    // no number could be read.
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.section << "/" << k.key);
        EXPECT_EQ(c.read(k.section, k.key), k.text);
        EXPECT_EQ(c.readInt(k.section, k.key, -1), k.number);
    }
}

// Each of these would read back as something else. A value of "eve", a line break and
// "clienttype=5" would load as two keys, " eve" would lose its blank, and the key "a=b" would be
// split at its '='. A refused write must leave the content unchanged and be logged.
TEST(Configuration, WriteRefusesTextThatWouldChangeTheFileStructure)
{
    struct Case { const char* name; std::string section, key, value; };
    const Case cases[] = {
        {"line break in value", "local", "user", "eve\nclienttype=5"},
        {"carriage return in value", "local", "user", "eve\rx"},
        {"NUL in value", "local", "user", std::string("a\0b", 3)},
        {"blanks around value", "local", "user", " eve"},
        {"equals in key", "local", "a=b", "v"},
        {"empty key", "local", "", "v"},
        {"key opening a section", "local", "[x]", "v"},
        {"comment key", "local", ";x", "v"},
        {"blank around key", "local", "user ", "v"},
        {"bracket in section", "lo]cal", "k", "v"},
        {"line break in section", "lo\ncal", "k", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so that one wrongly accepted write cannot spoil the cases
        // after it.
        utils::Configuration conf("unused.ini");
        ASSERT_TRUE(conf.load("[local]\nuser=bob\n"));
        qvtest::LogCapture log;
        EXPECT_FALSE(conf.write(c.section, c.key, c.value));
        EXPECT_EQ(conf.toText(), "[local]\nuser=bob\n");
        EXPECT_TRUE(log.containsPart("[utils::Configuration::write] refused", 30000));
    }
}

TEST(Configuration, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("multiclientsetting").toStdString();
    ASSERT_TRUE(utils::FileHelper::write(path, "[local]\nstarttype=1\n"));

    utils::Configuration c(path);
    ASSERT_TRUE(c.load());
    ASSERT_TRUE(c.write("local", "big", std::string(100000, 'b')));
    {
        // The value of 100000 bytes cannot fit under a limit of 4096, so the save fails while
        // writing, not when opening the file. The block keeps the limit to this one call.
        qvtest::FileSizeLimit limit(4096);
        EXPECT_FALSE(c.save());
    }
    EXPECT_EQ(fileText(path), "[local]\nstarttype=1\n");
    // Hidden names are included so that a leftover temporary file starting with a dot would be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"multiclientsetting"});

    // A folder where the file should be cannot be loaded.
    utils::Configuration folder(dir.path().toStdString());
    EXPECT_FALSE(folder.load());
}

TEST(Configuration, OwnerOnlySaveIsPrivateFromTheStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Uses lstat because stat would follow a symbolic link: the check on "linkMini" below would
    // then see the regular target file and pass even if the link were still there.
    auto modeOf = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
        return st.st_mode;
    };
    // An older file open to everyone: its permissions are not carried over,
    // and with no umask to help the new file is still 0600.
    const std::string path = dir.filePath("linkPdr").toStdString();
    ASSERT_TRUE(utils::FileHelper::write(path, "[local]\nuser=old\n"));
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    // The mask belongs to the whole process, so it is put back directly after the save.
    const mode_t oldMask = umask(0);
    utils::Configuration c(path);
    ASSERT_TRUE(c.load());
    ASSERT_TRUE(c.write("local", "pwd", "secret"));
    EXPECT_TRUE(c.save(utils::Configuration::SaveMode::OwnerOnly));
    umask(oldMask);
    // The mask 07777 removes the file type bits from st_mode and leaves the permissions with the
    // set-id and sticky bits.
    EXPECT_EQ(modeOf(path) & 07777, 0600u);
    EXPECT_EQ(fileText(path), "[local]\nuser=old\npwd=secret\n");

    // A symbolic link at the path is replaced; its target stays as it was.
    const std::string target = dir.filePath("target").toStdString();
    ASSERT_TRUE(utils::FileHelper::write(target, "untouched"));
    const std::string linked = dir.filePath("linkMini").toStdString();
    ASSERT_EQ(symlink(target.c_str(), linked.c_str()), 0);
    // Nothing is loaded here, so the saved file holds just the key written below and none of the
    // target's text.
    utils::Configuration viaLink(linked);
    ASSERT_TRUE(viaLink.write("local", "user", "bob"));
    EXPECT_TRUE(viaLink.save(utils::Configuration::SaveMode::OwnerOnly));
    EXPECT_TRUE(S_ISREG(modeOf(linked)));
    EXPECT_EQ(fileText(target), "untouched");

    // A failed write keeps the old file and leaves no temporary file.
    ASSERT_TRUE(c.write("local", "big", std::string(100000, 'b')));
    {
        qvtest::FileSizeLimit limit(4096);
        EXPECT_FALSE(c.save(utils::Configuration::SaveMode::OwnerOnly));
    }
    // The text is that of the last successful save; the large value did not reach the file even in
    // part.
    EXPECT_EQ(fileText(path), "[local]\nuser=old\npwd=secret\n");
    // Exactly the three names this test created. QDir::System is added so that broken links and
    // special files would be listed as well.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"linkMini", "linkPdr", "target"}));
}

} // namespace
