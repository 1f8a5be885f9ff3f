/*
 * Exercises the per-sector code cache and the set that hands caches out, using real files below
 * the fixture's temporary root. A cache reads comma-separated codes with load(), collects edits in
 * memory and writes them when it is saved or destroyed. The tests therefore put caches in inner
 * blocks and look at the file once the block has ended. The set shares each cache with its
 * callers, so dropping an entry does not write it while someone still holds it. Failed writes and
 * refused names are checked through the captured log.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

#include "runsite/appfolders.h"
#include "sector/sectorlrucache.h"
#include "sector/sectortypes.h"
#include "sector_fixture.h"
#include "support/logcapture.h"

namespace {

using namespace sectortest;
using KQ::SecotrCache;

class SecotrCacheTest : public SectorFixture
{
protected:
    // Asks the production code for the path, so the tests follow its mapping from type to folder;
    // type 3 lies in the folder 我的.
    QString memberFile(const char* name, int type = 3) { return KQ::getSectorCacheFile(QString::fromUtf8(name), type); }
    std::vector<std::string> codesOf(SecotrCache& cache)
    {
        std::vector<std::string> out;
        cache.getCodes(out);
        return out;
    }
};

// Empty fields are kept: "a,,b" gives three codes and "a," gives two, the last one empty. An empty
// file is the exception and gives no code, not one empty code.
TEST_F(SecotrCacheTest, LoadSplitsAtEveryComma)
{
    struct Case
    {
        const char* bytes;
        std::vector<std::string> codes;
    } cases[] = {
        {"600000.SH,000001.SZ", {"600000.SH", "000001.SZ"}},
        {"a,,b", {"a", "", "b"}},
        {"", {}},
        {"a,", {"a", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        writeFile(QStringLiteral("externaldata/Sector/我的/S"), QByteArray(c.bytes));
        SecotrCache cache("S", 3);
        cache.load();
        EXPECT_EQ(codesOf(cache), c.codes);
        // Loading is not an edit; a dirty cache here would rewrite its file at destruction.
        EXPECT_FALSE(cache.isDirty());
    }
    // A file that does not exist loads as an empty cache.
    SecotrCache missing("MISSING", 3);
    missing.load();
    EXPECT_EQ(missing.size(), 0);
}

TEST_F(SecotrCacheTest, AddAndRemoveCodes)
{
    SecotrCache cache("S", 3);
    // The result tells whether the set of codes changed. The repeated "a" is stored once, and
    // adding it again below returns false.
    EXPECT_TRUE(cache.addCodes({"a", "a"}));
    EXPECT_EQ(codesOf(cache), std::vector<std::string>{"a"});
    EXPECT_TRUE(cache.isDirty());
    EXPECT_FALSE(cache.addCodes({"a"}));
    // New codes are appended in the order given and known ones keep their place: "b", "a", "c"
    // onto "a" gives a, b, c.
    EXPECT_TRUE(cache.addCodes({"b", "a", "c"}));
    EXPECT_EQ(codesOf(cache), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(cache.removeCodes({"x"}));
    // One hit is enough for true; the unknown "x" is ignored.
    EXPECT_TRUE(cache.removeCodes({"b", "x"}));
    EXPECT_EQ(codesOf(cache), (std::vector<std::string>{"a", "c"}));
    cache.removeAll();
    EXPECT_FALSE(QFile::exists(cache.filePath()));
}

// The steps build on each other through the same file S: each block starts from what the one
// before left on disk.
TEST_F(SecotrCacheTest, WriteBackAtDestruction)
{
    const QString path = memberFile("S");
    {
        SecotrCache cache("S", 3);
        cache.addCodes({"a", "b"});
        EXPECT_FALSE(QFile::exists(path)) << "edits do not write";
    }
    EXPECT_EQ(readFile(path), QByteArray("a,b")) << "exact bytes, the missing folders made";

    { // removed: deleted now, not written back
        SecotrCache cache("S", 3);
        cache.load();
        // The edit makes the cache dirty before removeAll(), so this also shows that removal
        // cancels a pending write; otherwise the destructor would bring the file back.
        cache.addCodes({"c"});
        cache.removeAll();
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));

    { // removed, then added again: written again
        // An edit after removeAll() makes the cache live again, with just the new code "d".
        SecotrCache cache("S", 3);
        cache.removeAll();
        cache.addCodes({"d"});
    }
    EXPECT_EQ(readFile(path), QByteArray("d"));

    { // cleared: an empty file
        SecotrCache cache("S", 3);
        cache.load();
        // clear() differs from removeAll(): the sector stays and its emptiness is saved, so the
        // file exists with zero bytes. readFile() returns the same for a file it cannot open,
        // hence the separate existence check.
        cache.clear();
    }
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(readFile(path), QByteArray());

    { // unchanged: the file is not touched
        writeFile(QStringLiteral("externaldata/Sector/我的/S"), "kept");
        SecotrCache cache("S", 3);
        cache.load();
    }
    EXPECT_EQ(readFile(path), QByteArray("kept"));
}

TEST_F(SecotrCacheTest, FailedWriteIsLoggedAtError)
{
    // A file where the type folder should be: the folder cannot be made.
    writeFile(QStringLiteral("externaldata/Sector/我的"), "not a folder");
    // Capturing begins before the cache exists and outlasts its block, because the write fails in
    // the destructor.
    qvtest::LogCapture log;
    {
        SecotrCache cache("S", 3);
        cache.addCodes({"a"});
    }
    EXPECT_TRUE(log.containsPart("[SecotrCache::save]", log4cxx::Level::ERROR_INT));
}

// A name that cannot serve as a file name yields a cache with an empty path. It still holds codes,
// but saving and removing touch no file.
TEST_F(SecotrCacheTest, RefusedNamesStayInMemoryAndLogOnce)
{
    const QString tooLong(300, QLatin1Char('x'));
    // The explicit length 3 keeps the embedded null character; a plain literal would end at "A".
    // The 300 characters exceed the usual limit of 255 for one file name.
    const std::string names[] = {"A/B", "..\\X", "..", ".", "", std::string("A\0B", 3), "/ETC/PASSWD",
                                 tooLong.toStdString()};
    const QString before = root();
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        qvtest::LogCapture log;
        {
            KQ::CSectorLruCache caches;
            auto cache = caches.getCache(QString::fromStdString(name), 3);
            EXPECT_TRUE(cache->filePath().isEmpty());
            EXPECT_TRUE(cache->addCodes({"600000.SH"}));
            EXPECT_EQ(cache->size(), 1);
            // Saving, removing, editing again and finally destroying the cache are four more
            // occasions to log, yet the total must stay at one line per name.
            cache->save();
            cache->removeAll();
            cache->addCodes({"x"});
        }
        EXPECT_EQ(log.lines().size(), 1u);
    }
    // Nothing was written anywhere below the root but the (empty) folders.
    QStringList files;
    // A std::function, since a lambda stored with auto could not call itself by name.
    std::function<void(const QString&)> walk = [&](const QString& dir) {
        for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isDir())
                walk(info.filePath());
            else
                files << info.filePath();
        }
    };
    walk(before);
    EXPECT_TRUE(files.isEmpty()) << files.join(QLatin1Char(' ')).toStdString();
}

TEST_F(SecotrCacheTest, CacheSetHandsOutOneObjectPerName)
{
    writeFile(QStringLiteral("externaldata/Sector/我的/S"), "a,b");
    KQ::CSectorLruCache caches;
    auto first = caches.getCache(QStringLiteral("S"), 3);
    // The name alone is the key: asking with type 8 returns the existing object of type 3.
    auto again = caches.getCache(QStringLiteral("S"), 8);
    EXPECT_EQ(first, again);
    EXPECT_EQ(again->type(), 3) << "the type counts only at creation";
    EXPECT_EQ(first->size(), 2) << "read once";
    EXPECT_EQ(caches.size(), 1);
    first->addCodes({"c"});
    // Drops only the set's own reference. `first` and `again` still hold the cache, so the added
    // "c" reaches the disk when the second of them is reset.
    caches.removeCache(QStringLiteral("S"));
    EXPECT_EQ(caches.size(), 0);
    EXPECT_EQ(readFile(first->filePath()), QByteArray("a,b")) << "still held: not written yet";
    // Taken now because `first` is null after the reset.
    const QString path = first->filePath();
    first.reset();
    again.reset();
    EXPECT_EQ(readFile(path), QByteArray("a,b,c"));

    caches.getCache(QStringLiteral("T"), 3)->addCodes({"t"});
    caches.saveAll();
    EXPECT_EQ(caches.size(), 0);
    EXPECT_EQ(readFile(KQ::getSectorCacheFile(QStringLiteral("T"), 3)), QByteArray("t"));
}

// A cache whose file cannot be written stays in the set, still dirty, and
// the next save writes it; a removed sector's emptied cache of another type
// gives way to the type asked for.
TEST_F(SecotrCacheTest, SaveAllKeepsWhatCouldNotBeWritten)
{
    writeFile(QStringLiteral("externaldata/Sector/我的"), "a file where the folder belongs");
    KQ::CSectorLruCache caches;
    // The plain file blocks only the folder of type 3; T has type 4 and goes to another folder, so
    // one save succeeds and one fails.
    caches.getCache(QStringLiteral("S"), 3)->addCodes({"600000.SH"});
    caches.getCache(QStringLiteral("T"), 4)->addCodes({"000001.SZ"});
    std::vector<std::string> failed;
    EXPECT_FALSE(caches.saveAll(&failed));
    EXPECT_EQ(failed, std::vector<std::string>{"S"});
    ASSERT_EQ(caches.size(), 1) << "the written one goes, the other stays";
    EXPECT_TRUE(caches.getCache(QStringLiteral("S"), 3)->isDirty());

    // With the obstacle gone the retained cache is saved by the same call, without its code being
    // added again.
    QFile::remove(root() + QStringLiteral("/externaldata/Sector/我的"));
    EXPECT_TRUE(caches.saveAll());
    EXPECT_EQ(caches.size(), 0);
    EXPECT_EQ(readFile(KQ::getSectorCacheFile(QStringLiteral("S"), 3)), QByteArray("600000.SH"));

    auto removed = caches.getCache(QStringLiteral("S"), 3);
    // retire() only marks the cache. The file goes when removeFile() is called, and until then a
    // request for the same type returns the retired object.
    removed->retire();
    EXPECT_TRUE(removed->isRemovePending());
    EXPECT_TRUE(QFile::exists(removed->filePath())) << "retiring deletes nothing";
    EXPECT_TRUE(caches.saveAll());
    EXPECT_EQ(caches.getCache(QStringLiteral("S"), 3), removed) << "its deletion is still due";
    // A different type replaces the retired entry, while `removed` keeps the old cache alive and
    // still able to delete its own file.
    auto other = caches.getCache(QStringLiteral("S"), 4);
    EXPECT_NE(other, removed);
    EXPECT_EQ(other->type(), 4);
    EXPECT_TRUE(removed->removeFile());
    EXPECT_FALSE(QFile::exists(removed->filePath()));
}

} // namespace
