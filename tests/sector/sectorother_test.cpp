// The typed groups read from the member-cache folders, the sector archive
// (good and hostile ones) and the reload from the staging folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTextCodec>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runsite/appfolders.h"
#include "runsite/config.h"
#include "sector/sectorarchive.h"
#include "sector_fixture.h"
#include "support/logcapture.h"
#include "support/zipcraft.h"

namespace {

using namespace sectortest;
using KQ::CSectorDetail;
using Ptr = mwservice::CInstrumentDetailPtr;

using qvtest::craft;
using qvtest::RawEntry;

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** Bytes that do not compress. */
QByteArray noise(int size)
{
    QByteArray bytes(size, '\0');
    // The fixed seed makes the same bytes in every run, so the archives built from them do not
    // vary.
    quint32 state = 12345;
    for (int i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes the top eight bits, because the low bits of such a generator repeat after short
        // periods. The unsigned state simply wraps on overflow.
        bytes[i] = char(state >> 24);
    }
    return bytes;
}

// Encodes an entry name as GBK bytes, for archives whose names are not stored as UTF-8.
std::string gbkName(const QString& text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text).toStdString();
}

/** Every entry below a folder: relative path to content ("<dir>" for folders, "-> target" for links). */
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    // Hidden entries are needed to notice a leftover .sectorzip- folder, and QDir::System to
    // notice broken links and fifos.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray content;
        // Links are tested first, because isDir() follows a link and would report one to a folder
        // as a folder.
        if (info.isSymLink())
            content = "-> " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            content = "<dir>";
        else
            content = readAll(path);
        out.insert(QDir(folder).relativeFilePath(path), content);
    }
    return out;
}

/** Reaches the manager's loaders. */
struct OtherAccess : public KQ::CSectorManager
{
    // The member pointer is named through the derived class to pass the access check, yet it is
    // applied to the fixture's ordinary manager.
    static void loadIndexAll(KQ::CSectorManager* m) { (m->*(&OtherAccess::loadIndexAllSector))(); }
    static void loadCustomSelect(KQ::CSectorManager* m) { (m->*(&OtherAccess::loadCustomSelectSector))(); }
};

// Gives each test two SH and two SZ instruments, plus helpers that write files below externaldata
// and turn the resulting nodes into short strings, so that a missing node fails a comparison
// instead of being dereferenced.
class SectorOther : public SectorFixture
{
protected:
    void SetUp() override
    {
        SectorFixture::SetUp();
        // SH matters here: with SZ alone the catalogue has no 指数板块, the parent of the typed
        // groups. Two tests call setMarkets again to get exactly that state.
        setMarkets({"SH", "SZ"});
        install({inst("SH", "600000", "浦发银行"), inst("SH", "600036", "招商银行"), inst("SZ", "000001", "平安银行"),
                 inst("SZ", "300750", "宁德时代")});
    }
    QString ext(const QString& relative = QString()) const
    {
        return root() + QStringLiteral("/externaldata") + (relative.isEmpty() ? QString() : "/" + relative);
    }
    QString archive() const { return ext(QStringLiteral("Sector.zip")); }
    // Unlike the overload with one argument, which only builds a path, this one writes the file.
    // It returns the bytes unchanged.
    QByteArray ext(const char* relative, const QByteArray& bytes) const
    {
        writeFile(QStringLiteral("externaldata/") + QString::fromUtf8(relative), bytes);
        return bytes;
    }
    CSectorDetail* node(const QString& name) { return sectors()->getSector(name); }
    // Joins authority, sector type and file type, so a group of file type 15 reads "3,0,15".
    QString props(const QString& name)
    {
        const CSectorDetail* n = node(name);
        return n ? QStringLiteral("%1,%2,%3").arg(n->sectorAuthority()).arg(n->sectorType()).arg(n->fileType())
                 : QStringLiteral("missing");
    }
    // Gives "-" both for an unknown sector and for one without a parent.
    QString parentOf(const QString& name)
    {
        const CSectorDetail* n = node(name);
        return n && n->parent() ? n->parent()->sectorName() : QStringLiteral("-");
    }
    // The lookup's return value is ignored, so a test sees only the keys that were put into the
    // list.
    QStringList membersOf(const QString& name)
    {
        QList<Ptr> out;
        sectors()->getSectorStockList(name, out);
        return keysOf(out);
    }
    // Builds a group holding one sector. Both names go in through a single arg() call, so a
    // percent sign in the first cannot be taken for a placeholder of the second.
    static QByteArray config(const char* group, const char* sector)
    {
        // The top item stands for the group that reads the file.
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><CustomSector><Item name='top' type='0'>"
                              "<Item name='%1' type='0' authority='3'><Item name='%2' type='2' authority='3'/></Item>"
                              "</Item></CustomSector>")
            .arg(QString::fromUtf8(group), QString::fromUtf8(sector))
            .toUtf8();
    }
    // Lists unpacking folders left behind; the leading dot makes them hidden, hence the filter.
    QStringList privateFolders() const
    {
        return QDir(ext()).entryList({QStringLiteral(".sectorzip-*")}, QDir::AllEntries | QDir::Hidden);
    }
};

} // namespace

// --- the loaders ------------------------------------------------------------------------------

TEST_F(SectorOther, TheLoadersMakeTheirGroupsFoldersAndReadTheirSectors)
{
    ext("Sector/T概念/sectorConfig.xml", config("概念组", "锂电池"));
    ext("Sector/T概念/锂电池", "300750.SZ");
    ext("Sector/我的/sectorConfig.xml", config("我的组", "我的股票"));
    ext("Sector/WIND数据库/sectorConfig.xml", config("万得组", "万得股票"));
    sectors()->init();

    // Types 18 to 20 are left out of the list; 20 is checked after the loop for having no folder.
    for (int type : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21, 22, 23, 24, 25, 26, 27}) {
        const QString name = KQ::getSectorTypeName(type);
        EXPECT_TRUE(QFileInfo(KQ::getSectorTypePath(type)).isDir()) << type;
        EXPECT_EQ(QStringLiteral("3,0,%1").arg(type), props(name)) << type;
        EXPECT_EQ(QStringLiteral("指数板块"), parentOf(name)) << type;
    }
    EXPECT_FALSE(QFileInfo(KQ::getSectorTypePath(20)).isDir());

    EXPECT_EQ(QStringLiteral("T概念"), parentOf(QStringLiteral("概念组")));
    // Member files write the code before the market, 300750.SZ, while the keys read back have the
    // market first.
    EXPECT_EQ(QStringList{"SZ300750"}, membersOf(QStringLiteral("锂电池")));
    EXPECT_EQ(QStringLiteral("我的"), parentOf(QStringLiteral("我的组")));
    EXPECT_EQ(QStringLiteral("WIND数据库"), parentOf(QStringLiteral("万得组")));
    EXPECT_EQ(QStringLiteral("我的"), parentOf(QStringLiteral("我的自选")));
    // Without an archive no folder lost a file.
    EXPECT_EQ(QByteArray("300750.SZ"), readFile(ext(QStringLiteral("Sector/T概念/锂电池"))));
}

TEST_F(SectorOther, MissingUserFoldersAreMadeAndAMissingIndexGroupStopsTheTypedGroups)
{
    setMarkets({"SZ"});  // no "指数板块" in the catalogue
    ext("Sector/T概念/x", "600000.SH");
    craft(archive(), {{"Sector/T概念/y", "600036.SH"}});
    sectors()->init();
    EXPECT_EQ(QStringLiteral("missing"), props(QStringLiteral("T概念")));
    EXPECT_TRUE(QFile::exists(archive())) << "the archive is left alone";
    EXPECT_TRUE(QFile::exists(ext(QStringLiteral("Sector/T概念/x"))));

    // The user's folders are made again when the catalogue lost them.
    sectors()->removeSector(node(QStringLiteral("我的")));
    // Removing the parent has to take this child along, otherwise the loader call below would
    // prove nothing.
    ASSERT_EQ(nullptr, node(QStringLiteral("我的自选")));
    // Calls this one loader instead of init(), so the two sectors checked next can only have come
    // from it.
    OtherAccess::loadCustomSelect(sectors());
    EXPECT_EQ(QStringLiteral("3,0,3"), props(QStringLiteral("我的")));
    EXPECT_EQ(QStringLiteral("2,2,0"), props(QStringLiteral("我的自选")));
    EXPECT_EQ(QStringLiteral("我的"), parentOf(QStringLiteral("我的自选")));
}

// --- "Sector.zip" -----------------------------------------------------------------------------

TEST_F(SectorOther, TheArchiveReplacesTheFourFoldersAndKeepsExistingFilesElsewhere)
{
    // The archive replaces the folders of these first three files, so the files must be gone
    // afterwards. Those in 其他 and 申万一级行业板块 must survive.
    ext("Sector/T概念/旧概念", "600000.SH");
    ext("Sector/D概念/旧", "600000.SH");
    ext("Sector/地域/旧地域", "600000.SH");
    ext("Sector/其他/已有", "600000.SH");
    ext("Sector/申万一级行业板块/银行", "600036.SH");
    ext(".sectorzip-AbC123/Sector/T概念/半截", "600");  // left by an interrupted run
    craft(archive(), {{"Sector/T概念/sectorConfig.xml", config("概念组", "新概念")},
                      {"Sector/T概念/新概念", "600036.SH,000001.SZ"},
                      {"Sector/D概念/abc", "300750.SZ"},  // a lower-case member file
                      {"Sector/D概念/ABC", "600000.SH"},  // lands on the same file: the first one is kept
                      {"Sector/D概念/sub/lower", "x"},    // not directly in the type folder
                      {"Sector/T行业/", "", ZIP_FL_ENC_UTF_8, 0, true},
                      {gbkName(QStringLiteral("Sector/地域/福建")), "000001.SZ", ZIP_FL_ENC_CP437},
                      {"Sector/其他/已有", "300750.SZ"}});  // exists: not unpacked again

    sectors()->init();

    EXPECT_FALSE(QFile::exists(archive()));
    EXPECT_FALSE(QFile::exists(archive() + ".bad"));
    EXPECT_TRUE(privateFolders().isEmpty());
    // 旧概念 is absent: the folder now holds just what the archive brought.
    EXPECT_EQ(QStringList({"sectorConfig.xml", "新概念"}),
              QDir(ext("Sector/T概念")).entryList(QDir::Files, QDir::Name));
    // Only a file directly in the type folder gets an upper-case name: abc becomes ABC, while
    // sub/lower keeps its spelling.
    EXPECT_EQ(QStringList({"ABC", "sub"}), QDir(ext("Sector/D概念")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name));
    // Both abc and ABC map to this path. The content is that of abc, which comes first in the
    // archive.
    EXPECT_EQ(QByteArray("300750.SZ"), readFile(ext("Sector/D概念/ABC")));
    EXPECT_TRUE(QFile::exists(ext("Sector/D概念/sub/lower")));
    EXPECT_TRUE(QFileInfo(ext("Sector/T行业")).isDir());
    // An entry for a folder alone is enough to replace T行业, leaving it empty.
    EXPECT_TRUE(QDir(ext("Sector/T行业")).isEmpty());
    // The name was stored as GBK bytes without the UTF-8 mark and still has to come out readable.
    EXPECT_EQ(QStringList({"福建"}), QDir(ext("Sector/地域")).entryList(QDir::Files));
    EXPECT_EQ(QByteArray("600000.SH"), readFile(ext("Sector/其他/已有")));
    EXPECT_EQ(QByteArray("600036.SH"), readFile(ext("Sector/申万一级行业板块/银行")));
    EXPECT_FALSE(QFileInfo(KQ::getSectorTypePath(18)).exists()) << "no folder for the Wind database";

    // 概念组 is named only in the archive's own configuration, so unpacking has to come before the
    // groups are read within the same init().
    EXPECT_EQ(QStringLiteral("概念组"), parentOf(QStringLiteral("新概念")));
    EXPECT_EQ(QStringList({"SH600036", "SZ000001"}), membersOf(QStringLiteral("新概念")));
    // A second load finds no archive and keeps what is there.
    sectors()->init();
    EXPECT_EQ(QStringList({"SH600036", "SZ000001"}), membersOf(QStringLiteral("新概念")));
}

TEST_F(SectorOther, ArchiveLimitsComeFromTheConfiguration)
{
    // The rows cover unset keys, usable values and unusable ones. The text "100" counts as the
    // number 100, whereas "many" and -1 fall back to the defaults of 20000 entries and 512 MiB.
    struct Case
    {
        QVariant entries;
        QVariant bytes;
        long long wantEntries;
        long long wantBytes;
    };
    const Case cases[] = {
        {QVariant(), QVariant(), 20000, 512LL * 1024 * 1024},
        {QVariant(5), QVariant(QStringLiteral("100")), 5, 100},
        {QVariant(QStringLiteral("many")), QVariant(-1), 20000, 512LL * 1024 * 1024},
    };
    for (const Case& c : cases) {
        // Clears what the previous row set; an invalid QVariant then leaves its key absent, which
        // is how the defaults are reached.
        KQ::getConfig()->clear();
        if (c.entries.isValid())
            KQ::getConfig()->setValue(QStringLiteral("sectorZipMaxEntries"), c.entries);
        if (c.bytes.isValid())
            KQ::getConfig()->setValue(QStringLiteral("sectorZipMaxBytes"), c.bytes);
        const KQ::CSectorArchive::Limits limits = KQ::CSectorArchive::configuredLimits();
        EXPECT_EQ(c.wantEntries, limits.maxEntries) << c.entries.toString().toStdString();
        EXPECT_EQ(c.wantBytes, limits.maxBytes) << c.bytes.toString().toStdString();
    }
}

TEST_F(SectorOther, HostileArchivesChangeNoFolderAndAreSetAside)
{
    // Makes the folders before any snapshot is taken, so that later differences can only come from
    // the archive.
    sectors()->init();
    ext("Sector/T概念/旧概念", "600000.SH");
    ext("Sector/地域/旧地域", "600000.SH");
    // The process id keeps runs at the same time from seeing each other's file.
    const QString outside = QStringLiteral("/tmp/qv-sectorzip-absolute-%1").arg(::getpid());
    const std::string absolute = outside.toStdString();

    struct Case
    {
        const char* what;
        std::vector<RawEntry> entries;
        int maxEntries;  // 0: default
        int maxBytes;    // 0: default
        int damage;      // 1: only the first half of the archive; 2: the last entry's data garbled
        const char* why; // part of the log line
    };
    // Stands first in most rows. If entries were unpacked into place before a later one was
    // refused, this file would show up in the snapshot.
    const RawEntry good{"Sector/T概念/好", "600036.SH"};
    // The limits apply to the whole archive: the good entry and three more make 4, over the limit
    // of 3, and two entries of 600 bytes make 1200, over 1000, though each alone would fit.
    const std::vector<Case> cases = {
        {"escaping", {good, {"../../escaped", "x"}}, 0, 0, 0, "entry path refused"},
        {"escaping inside", {good, {"Sector/../../escaped", "x"}}, 0, 0, 0, "entry path refused"},
        {"absolute", {good, {absolute, "x"}}, 0, 0, 0, "entry path refused"},
        {"backslash traversal", {good, {"..\\..\\escaped", "x"}}, 0, 0, 0, "entry path refused"},
        {"drive letter", {good, {"C:\\escaped", "x"}}, 0, 0, 0, "entry path refused"},
        {"link", {good, {"Sector/T概念/link", "/etc/passwd", ZIP_FL_ENC_UTF_8, S_IFLNK | 0777}}, 0, 0, 0, "neither file nor folder"},
        {"fifo", {good, {"Sector/T概念/fifo", "", ZIP_FL_ENC_UTF_8, S_IFIFO | 0644}}, 0, 0, 0, "neither file nor folder"},
        {"too many entries", {good, {"Sector/地域/a", "1"}, {"Sector/地域/b", "2"}, {"Sector/地域/c", "3"}}, 3, 0, 0, "4 entries, more than 3"},
        {"too many bytes together", {{"Sector/地域/a", QByteArray(600, 'a')}, {"Sector/地域/b", QByteArray(600, 'b')}},
         0, 1000, 0, "unpacks to more than 1000 bytes"},
        {"no file", {{"Sector/T概念/", "", ZIP_FL_ENC_UTF_8, 0, true}}, 0, 0, 0, "holds no file"},
        {"truncated", {good, {"Sector/地域/big", noise(40000)}}, 0, 0, 1, "not a readable zip archive"},
        {"garbled data", {good, {"Sector/地域/big", noise(40000)}}, 0, 0, 2, "Sector/地域/big"},
    };
    QByteArray previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KQ::getConfig()->clear();
        if (c.maxEntries)
            KQ::getConfig()->setValue(QStringLiteral("sectorZipMaxEntries"), c.maxEntries);
        if (c.maxBytes)
            KQ::getConfig()->setValue(QStringLiteral("sectorZipMaxBytes"), c.maxBytes);
        QByteArray bytes = craft(archive(), c.entries);
        // A zip keeps its directory at the end, so half the file has none and cannot be opened as
        // an archive.
        if (c.damage == 1)
            bytes = bytes.left(bytes.size() / 2);
        if (c.damage == 2) {
            // The local header of the last entry, its name, then its data.
            const int data = bytes.indexOf(QByteArray("Sector/\xe5\x9c\xb0\xe5\x9f\x9f/big")) + 19;
            // Flips 40 bytes well inside the entry's data. The directory stays intact, so the
            // archive opens and the damage shows only when this entry is read, after the good one.
            for (int i = data + 100; i < data + 140; ++i)
                bytes[i] = char(bytes[i] ^ 0x5a);
        }
        // craft() has already written the intact archive to disk, so the damaged bytes must be
        // written over it.
        if (c.damage)
            ext("Sector.zip", bytes);
        if (!previous.isEmpty()) {
            ASSERT_EQ(previous, readFile(archive() + ".bad"));
        }
        QFile::remove(archive() + ".bad");
        // An existing .bad file makes the step harder, since a plain QFile::rename refuses a
        // target that exists.
        ext("Sector.zip.bad", "an older refused archive");
        QMap<QString, QByteArray> expected = snapshot(root());
        // These two paths are meant to change: the archive moves away and the .bad file gets its
        // content. Everything else must match.
        expected.remove(QStringLiteral("externaldata/Sector.zip"));
        expected.remove(QStringLiteral("externaldata/Sector.zip.bad"));

        // Made anew for each row and before the load, so a message from an earlier row cannot
        // satisfy the checks.
        qvtest::LogCapture log;
        OtherAccess::loadIndexAll(sectors());

        EXPECT_TRUE(log.containsPart("archive refused"));
        // Ties the refusal to its expected cause; otherwise a row could pass because the archive
        // was refused for some other reason.
        EXPECT_TRUE(log.containsPart(c.why));
        EXPECT_FALSE(QFile::exists(archive()));
        EXPECT_EQ(bytes, readFile(archive() + ".bad")) << "the archive replaced the older refused one";
        QMap<QString, QByteArray> after = snapshot(root());
        after.remove(QStringLiteral("externaldata/Sector.zip.bad"));
        EXPECT_EQ(expected, after) << "no folder changed, nothing was left behind";
        EXPECT_FALSE(QFileInfo::exists(outside));
        // From a private folder below externaldata, ../../escaped would land in the root, which
        // the snapshot covers. From externaldata itself it would land one level higher, which is
        // checked here.
        EXPECT_FALSE(QFileInfo::exists(root() + "/../escaped"));
        previous = bytes;
    }
}

TEST_F(SectorOther, RandomBytesAndAnEmptyFileAreSetAside)
{
    sectors()->init();
    ext("Sector/T概念/旧概念", "600000.SH");
    // The first input begins with the signature of a zip entry, which alone must not be enough;
    // the second has no bytes at all.
    for (const QByteArray& bytes : {QByteArray("PK\x03\x04 random bytes, no archive at all"), QByteArray()}) {
        ext("Sector.zip", bytes);
        OtherAccess::loadIndexAll(sectors());
        EXPECT_FALSE(QFile::exists(archive()));
        EXPECT_EQ(bytes, readFile(archive() + ".bad"));
        EXPECT_EQ(QByteArray("600000.SH"), readFile(ext("Sector/T概念/旧概念")));
        EXPECT_TRUE(privateFolders().isEmpty());
    }
}

// --- the staging folders ------------------------------------------------------------------

TEST_F(SectorOther, ReloadTurnsStagedFilesIntoSectorsOfTheirGroups)
{
    sectors()->init();
    CSectorDetail* otherGroup = node(QStringLiteral("其他"));
    ASSERT_NE(nullptr, otherGroup);
    // Has both a node and, from the next line, a member file. The reload must remove the two
    // together, because nothing is staged under this name.
    sectors()->addSector(otherGroup, QStringLiteral("旧板块"), 3, 2, 15);
    ext("Sector/其他/旧板块", "600000.SH");
    ext("Sector/系统/已有", "old");  // a file no sector owns: the staged one stays
    ext("Sector/Temple/其他/行业甲", "600000.SH");
    ext("Sector/Temple/其他/abc", "600036.SH,000001.SZ");
    ext("Sector/Temple/其他/back\\slash", "600000.SH");
    ext("Sector/Temple/系统/已有", "new");
    ext("Sector/Temple/T概念/概念乙", "300750.SZ");

    // Attached after init() and addSector(), so only signals sent by the reload are counted.
    QSignalSpy changed(sectors(), &KQ::CSectorManager::sigSectorChanged);
    sectors()->reloadOtherSector();

    EXPECT_EQ(0, changed.count()) << "the rebuild is silent";
    EXPECT_TRUE(sectors()->isInited());
    EXPECT_EQ(QStringLiteral("missing"), props(QStringLiteral("旧板块")));
    EXPECT_FALSE(QFile::exists(ext("Sector/其他/旧板块")));

    EXPECT_EQ(QStringLiteral("3,2,15"), props(QStringLiteral("行业甲")));
    EXPECT_EQ(QStringLiteral("其他"), parentOf(QStringLiteral("行业甲")));
    // The staged file is moved into the group's folder, as the check of the staging folder further
    // down confirms.
    EXPECT_EQ(QByteArray("600000.SH"), readFile(ext("Sector/其他/行业甲")));
    // A lower-case staged name lands under the sector's name and is found.
    EXPECT_TRUE(QFile::exists(ext("Sector/其他/ABC")));
    EXPECT_EQ(QStringList({"SH600036", "SZ000001"}), membersOf(QStringLiteral("abc")));
    // A name that cannot be a member file name is skipped.
    EXPECT_EQ(nullptr, node(QStringLiteral("BACK\\SLASH")));
    EXPECT_TRUE(QFile::exists(ext("Sector/Temple/其他/back\\slash")));
    // An existing target is never replaced; the sector is still added.
    EXPECT_EQ(QStringLiteral("系统"), parentOf(QStringLiteral("已有")));
    EXPECT_EQ(QByteArray("old"), readFile(ext("Sector/系统/已有")));
    EXPECT_EQ(QByteArray("new"), readFile(ext("Sector/Temple/系统/已有")));
    EXPECT_EQ(QStringLiteral("T概念"), parentOf(QStringLiteral("概念乙")));
    EXPECT_EQ(QStringList{"SZ300750"}, membersOf(QStringLiteral("概念乙")));
    // 行业甲 and abc have left the staging folder; only the skipped name remains.
    EXPECT_EQ(QStringList({"back\\slash"}), QDir(ext("Sector/Temple/其他")).entryList(QDir::Files));

    // Groups without a staging folder come back empty; other groups are untouched.
    for (int type : {21, 22, 23, 25, 26, 27}) {
        EXPECT_EQ(QStringLiteral("指数板块"), parentOf(KQ::getSectorTypeName(type))) << type;
        EXPECT_FALSE(node(KQ::getSectorTypeName(type))->hasChild()) << type;
    }
}

TEST_F(SectorOther, ReloadRebuildsTheGroupsInItsOrder)
{
    sectors()->init();
    // The same name staged for two groups ends in the one rebuilt later.
    struct Case
    {
        int first;
        int second;
        int later;
    };
    // Read by pairs, the rows say 15 before 5, 21 before 5, 5 before 24, 15 before 27 and 25
    // before 26. In three of them the type staged first wins, so the order of writing does not
    // decide.
    const Case cases[] = {{5, 15, 5}, {21, 5, 5}, {24, 5, 24}, {15, 27, 27}, {26, 25, 26}};
    int n = 0;
    for (const Case& c : cases) {
        // A new name per row, DUP1 to DUP5, keeps sectors from earlier rows out of the result.
        const QString name = QStringLiteral("DUP%1").arg(++n);
        for (int type : {c.first, c.second})
            writeFile("externaldata/Sector/Temple/" + KQ::getSectorTypeName(type) + "/" + name, "600000.SH");
        sectors()->reloadOtherSector();
        EXPECT_EQ(KQ::getSectorTypeName(c.later), parentOf(name)) << c.first << " " << c.second;
        EXPECT_EQ(c.later, node(name)->fileType());
    }
}

TEST_F(SectorOther, ReloadOfOtherRereadsTheConnectMembersAndTheConvertibleStocks)
{
    sectors()->init();
    ext("Sector/Temple/其他/陆港通", "600000.SH");
    sectors()->reloadOtherSector();
    EXPECT_TRUE(sectors()->isLGTSectorStock("SH", "600000"));
    EXPECT_FALSE(sectors()->isLGTSectorStock("SH", "600036"));

    // The first reload left a file of this name in 其他, and an existing target is not replaced. The
    // new member can therefore appear only if the rebuild first removes the old sector's file.
    ext("Sector/Temple/其他/陆港通", "600036.SH");
    ext("Sector/Temple/系统/可转债正股等权", "000001.SZ");
    sectors()->reloadOtherSector();
    // The membership is replaced, not added to: 600000 has to drop out when 600036 comes in.
    EXPECT_FALSE(sectors()->isLGTSectorStock("SH", "600000"));
    EXPECT_TRUE(sectors()->isLGTSectorStock("SH", "600036"));
    // The list asked for has another name than the staged sector, so this shows that it is filled
    // from 可转债正股等权 during the reload.
    EXPECT_EQ(QStringList{"SZ000001"}, keysOf(sectors()->getSectorStockList(QStringLiteral("沪深可转债正股"))));
}

TEST_F(SectorOther, ReloadWithoutTheIndexGroupDoesNothing)
{
    setMarkets({"SZ"});
    sectors()->init();
    ext("Sector/Temple/其他/行业甲", "600000.SH");
    sectors()->reloadOtherSector();
    EXPECT_EQ(QStringLiteral("missing"), props(QStringLiteral("行业甲")));
    // The staged file stays where it was, so a reload that stops early loses nothing.
    EXPECT_TRUE(QFile::exists(ext("Sector/Temple/其他/行业甲")));
}
