// The kit's zip writer and reader: round trips, name encodings, the path
// rule, and hostile archives (links, escaping names, bombs, corruption).
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "strkit/zipkit.h"
#include "support/zipcraft.h"

namespace {

// A file that can't be opened reads as empty, just like an empty file. Where the difference
// matters, test for the file itself, as the round trip does for empty.txt.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Lists folders as well as files, hidden and special ones included, so a leftover temporary file
// or a created link shows up in the comparisons. Sorting is needed because QDirIterator promises
// no order.
QStringList filesBelow(const QString& root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

using qvtest::craft;
using qvtest::RawEntry;

// Each test gets its own fixture object and so a fresh temporary folder, which is removed along
// with it.
class ZipKit : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.path() + "/" + name; }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ZipKit, PathRule)
{
    struct Case
    {
        const char* path;
        bool ok;
        const char* normalized;
    };
    // Backslashes count as separators and come back as slashes. A single trailing separator marks
    // a folder and is kept, while empty parts are refused. Dots matter only when they make up a
    // whole part: "a..b/c.d" passes, "a/../x" does not.
    const Case cases[] = {
        {"a.txt", true, "a.txt"},          {"a/b.txt", true, "a/b.txt"},   {"a\\b.txt", true, "a/b.txt"},
        {"dir/", true, "dir/"},            {"dir\\", true, "dir/"},        {"中文/名.DAT2", true, "中文/名.DAT2"},
        {"a..b/c.d", true, "a..b/c.d"},    {"", false, ""},                {"/abs", false, ""},
        {"\\abs", false, ""},              {"C:x", false, ""},             {"c:/x", false, ""},
        {"../x", false, ""},               {"a/../x", false, ""},          {"a\\..\\x", false, ""},
        {"./x", false, ""},                {"a//b", false, ""},            {"a/./b", false, ""},
        {"..", false, ""},                 {"dir//", false, ""},           {"/", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QString normalized;
        EXPECT_EQ(c.ok, IsSafeZipPath(QString::fromUtf8(c.path), &normalized));
        // The output is compared for accepted paths only, so its content after a refusal is left
        // open.
        if (c.ok) {
            EXPECT_EQ(QString::fromUtf8(c.normalized), normalized);
        }
    }
    // The length of 3 carries the NUL into the string; without it the path would be a harmless
    // "a".
    EXPECT_FALSE(IsSafeZipPath(QString::fromUtf8("a\0b", 3)));
    EXPECT_FALSE(IsSafeZipPath("a\nb"));
}

TEST_F(ZipKit, RoundTripWithUtf8Names)
{
    writeAll(path("src.bin"), QByteArray(300000, 'q'));
    HZIP zip = CreateZip(path("out.zip"));
    ASSERT_NE(nullptr, zip);
    EXPECT_EQ(ZR_OK, ZipAdd(zip, QString::fromUtf8("净值.DAT2"), path("src.bin")));
    EXPECT_EQ(ZR_OK, ZipAdd(zip, "n.info", QByteArray("{ }")));
    EXPECT_EQ(ZR_OK, ZipAdd(zip, "empty.txt", QByteArray()));
    // The next three adds fail, each with its own code: a name already used, a path that would
    // escape, and a source that doesn't exist. They neither spoil the archive nor take an index,
    // so three entries remain.
    EXPECT_EQ(ZR_ARGS, ZipAdd(zip, "n.info", QByteArray("twice")));
    EXPECT_EQ(ZR_REFUSED, ZipAdd(zip, "../escape", QByteArray("x")));
    EXPECT_EQ(ZR_NOFILE, ZipAdd(zip, "missing", path("missing.bin")));
    ASSERT_EQ(ZR_OK, CloseZipZ(zip));

    zip = OpenZip(path("out.zip"));
    ASSERT_NE(nullptr, zip);
    ZIPENTRY entry;
    // Index -1 asks for the archive as a whole, and entry.index then holds the number of entries.
    // Valid indexes here are 0 to 2, which is why 3 is rejected below.
    ASSERT_EQ(ZR_OK, GetZipItem(zip, -1, &entry));
    EXPECT_EQ(3, entry.index);
    ASSERT_EQ(ZR_OK, GetZipItem(zip, 0, &entry));
    EXPECT_EQ(QString::fromUtf8("净值.DAT2"), entry.name);
    EXPECT_EQ("净值.DAT2", entry.rawName);
    EXPECT_TRUE(entry.utf8);
    EXPECT_TRUE(entry.isFile);
    EXPECT_EQ(300000, entry.size);
    EXPECT_EQ(ZR_ARGS, GetZipItem(zip, 3, &entry));
    // Nothing can be unpacked before SetUnzipBaseDir has been called.
    EXPECT_EQ(ZR_NOBASE, UnzipItem(zip, 0, "x", -1));
    ASSERT_EQ(ZR_OK, SetUnzipBaseDir(zip, path("base")));
    // The target name comes from the caller and need not match the name in the archive; the
    // missing folder "sub" is created on the way. The last number caps the unpacked size in bytes,
    // and -1 means no cap.
    EXPECT_EQ(ZR_OK, UnzipItem(zip, 0, "sub/series.DAT2", -1));
    EXPECT_EQ(ZR_OK, UnzipItem(zip, 1, "d.info", 3));  // exactly at the cap
    // A cap of 0 still lets an empty entry through.
    EXPECT_EQ(ZR_OK, UnzipItem(zip, 2, "empty.txt", 0));
    EXPECT_EQ(ZR_OK, CloseZipU(zip));
    EXPECT_EQ(QByteArray(300000, 'q'), readAll(path("base/sub/series.DAT2")));
    EXPECT_EQ(QByteArray("{ }"), readAll(path("base/d.info")));
    EXPECT_TRUE(QFileInfo(path("base/empty.txt")).isFile());

    // From memory, the same.
    zip = OpenZip(readAll(path("out.zip")));
    ASSERT_NE(nullptr, zip);
    ASSERT_EQ(ZR_OK, GetZipItem(zip, 1, &entry));
    EXPECT_EQ(QString("n.info"), entry.name);
    EXPECT_EQ(ZR_OK, CloseZipU(zip));
}

TEST_F(ZipKit, AFailedWriteKeepsTheOldArchive)
{
    writeAll(path("out.zip"), "old");
    writeAll(path("src.bin"), "data");
    // The old file must survive until CloseZipZ has a complete replacement, so a failure there
    // leaves "old" in place.
    HZIP zip = CreateZip(path("out.zip"));
    ASSERT_NE(nullptr, zip);
    ASSERT_EQ(ZR_OK, ZipAdd(zip, "a", path("src.bin")));
    QFile::remove(path("src.bin")); // read only when the archive is written
    EXPECT_EQ(ZR_WRITE, CloseZipZ(zip));
    EXPECT_EQ(QByteArray("old"), readAll(path("out.zip")));
    // A target in a folder that doesn't exist fails at creation, not at closing.
    EXPECT_EQ(nullptr, CreateZip(path("no/such/folder/x.zip")));
}

TEST_F(ZipKit, GbkNamesWithoutTheFlag)
{
    const std::string gbk = "\xbe\xbb\xd6\xb5.info"; // 净值.info in GBK
    // The CP437 flag makes craft store the names without the UTF-8 mark. The reader then has to
    // find out by itself that the bytes are GBK, while rawName keeps them unchanged.
    craft(path("gbk.zip"), {{gbk, "x", ZIP_FL_ENC_CP437}, {"plain.txt", "y", ZIP_FL_ENC_CP437}});
    HZIP zip = OpenZip(path("gbk.zip"));
    ASSERT_NE(nullptr, zip);
    ZIPENTRY entry;
    ASSERT_EQ(ZR_OK, GetZipItem(zip, 0, &entry));
    EXPECT_EQ(gbk, entry.rawName);
    EXPECT_FALSE(entry.utf8);
    EXPECT_EQ(QString::fromUtf8("净值.info"), entry.name);
    ASSERT_EQ(ZR_OK, GetZipItem(zip, 1, &entry));
    EXPECT_EQ(QString("plain.txt"), entry.name);
    CloseZipU(zip);
}

TEST_F(ZipKit, HostileEntriesWriteNothingOutsideTheBase)
{
    // The order matters: the checks below address these entries by index, 0 to 7.
    craft(path("bad.zip"), {{"../escape.txt", "e"},
                            {"/abs.txt", "a"},
                            {"..\\win.txt", "w"},
                            {"link", "/etc/passwd", ZIP_FL_ENC_UTF_8, S_IFLNK | 0777},
                            {"fifo", "", ZIP_FL_ENC_UTF_8, S_IFIFO | 0644},
                            {"big.bin", QByteArray(200000, 'b')},
                            {"folder/", ""},
                            {"ok.txt", "fine"}});
    HZIP zip = OpenZip(path("bad.zip"));
    ASSERT_NE(nullptr, zip);
    ASSERT_EQ(ZR_OK, SetUnzipBaseDir(zip, path("base")));
    // The entry's own name is passed as the target here, as a simple caller would do, so the
    // refusal has to come from UnzipItem.
    for (int i = 0; i < 3; ++i) {
        ZIPENTRY entry;
        ASSERT_EQ(ZR_OK, GetZipItem(zip, i, &entry));
        EXPECT_FALSE(IsSafeZipPath(entry.name)) << entry.rawName;
        EXPECT_EQ(ZR_REFUSED, UnzipItem(zip, i, entry.name, -1)) << entry.rawName;
    }
    // The target name "link" is acceptable in itself; the entry is refused for its file type, and
    // so is the fifo after it.
    ZIPENTRY link;
    ASSERT_EQ(ZR_OK, GetZipItem(zip, 3, &link));
    EXPECT_TRUE(link.isLink);
    EXPECT_FALSE(link.isFile);
    EXPECT_EQ(ZR_REFUSED, UnzipItem(zip, 3, "link", -1));
    EXPECT_EQ(ZR_REFUSED, UnzipItem(zip, 4, "fifo", -1));
    // A cap counted while inflating; nothing is left of the file.
    EXPECT_EQ(ZR_TOOBIG, UnzipItem(zip, 5, "big.bin", 100000));
    EXPECT_EQ(ZR_OK, UnzipItem(zip, 6, "folder/", -1));
    // A trailing slash asks for a folder, which doesn't fit an entry that is a file.
    EXPECT_EQ(ZR_REFUSED, UnzipItem(zip, 7, "ok.txt/", -1));
    EXPECT_EQ(ZR_OK, UnzipItem(zip, 7, "ok.txt", 100));
    CloseZipU(zip);
    EXPECT_EQ(QStringList({"folder", "ok.txt"}), filesBelow(path("base")));
    // The second listing covers the parent of the base, where "../escape.txt" would have landed.
    EXPECT_EQ(QStringList({"bad.zip", "base", "base/folder", "base/ok.txt"}), filesBelow(m_dir.path()));
}

TEST_F(ZipKit, NotAZipTruncatedAndCorrupt)
{
    writeAll(path("text.zip"), "not a zip at all");
    EXPECT_EQ(nullptr, OpenZip(path("text.zip")));
    EXPECT_EQ(nullptr, OpenZip(path("missing.zip")));
    // This starts with the signature of a zip end record but is too short to hold one.
    EXPECT_EQ(nullptr, OpenZip(QByteArray("PK\x05\x06 short")));
    EXPECT_EQ(nullptr, OpenZip(QByteArray()));

    craft(path("good.zip"), {{"a.txt", QByteArray(50000, 'a')}});
    const QByteArray good = readAll(path("good.zip"));
    // A zip keeps its directory at the end, so the first half has lost it.
    EXPECT_EQ(nullptr, OpenZip(good.left(good.size() / 2)));

    // Damage the compressed data: the CRC check fails and no file is left.
    QByteArray bad = good;
    // The first "a.txt" is in the local header in front of the data, and adding 5 skips the name.
    // Ten bytes are flipped from there on. The directory at the end stays intact, so opening still
    // succeeds and the damage shows only while unpacking.
    const int data = bad.indexOf("a.txt") + 5;
    for (int i = data + 2; i < data + 12; ++i)
        bad[i] = char(bad[i] ^ 0x5a);
    HZIP zip = OpenZip(bad);
    ASSERT_NE(nullptr, zip);
    ASSERT_EQ(ZR_OK, SetUnzipBaseDir(zip, path("base")));
    // No particular code is expected, since the damage may stop the inflating before the checksum
    // is compared.
    EXPECT_NE(ZR_OK, UnzipItem(zip, 0, "a.txt", -1));
    CloseZipU(zip);
    EXPECT_TRUE(filesBelow(path("base")).isEmpty());
}

TEST_F(ZipKit, UnpackingWithoutFlushLeavesOnlyCompleteFiles)
{
    craft(path("nf.zip"), {{"a.txt", "new"}, {"big.bin", QByteArray(5000, 'b')}});
    HZIP zip = OpenZip(path("nf.zip"));
    ASSERT_NE(nullptr, zip);
    ASSERT_EQ(ZR_OK, SetUnzipBaseDir(zip, path("base")));
    // QFile creates no folders, so these files can be written only after SetUnzipBaseDir has made
    // the base.
    writeAll(path("base/old.txt"), "old");
    writeAll(path("base/kept.bin"), "kept");
    EXPECT_EQ(ZR_OK, UnzipItem(zip, 0, "a.txt", -1, false));
    EXPECT_EQ(ZR_OK, UnzipItem(zip, 0, "old.txt", -1, false));  // an existing file replaced
    // Both calls exceed the cap of 100 with 5000 bytes. The new name must leave no file, and the
    // existing one must keep its old content.
    EXPECT_EQ(ZR_TOOBIG, UnzipItem(zip, 1, "big.bin", 100, false));
    EXPECT_EQ(ZR_TOOBIG, UnzipItem(zip, 1, "kept.bin", 100, false));
    CloseZipU(zip);
    EXPECT_EQ(QByteArray("new"), readAll(path("base/a.txt")));
    EXPECT_EQ(QByteArray("new"), readAll(path("base/old.txt")));
    EXPECT_EQ(QByteArray("kept"), readAll(path("base/kept.bin")));
    EXPECT_EQ(QStringList({"a.txt", "kept.bin", "old.txt"}), filesBelow(path("base")));
}
