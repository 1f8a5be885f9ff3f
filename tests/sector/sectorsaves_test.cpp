// The sector tree's saves against a kill at every step, a full and a
// read-only disk, linked type folders, and moves between file types.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include <functional>

#include "msgbox/dialogseam.h"
#include "runsite/appfolders.h"
#include "sector/indexmanager.h"
#include "sectorindustry_fixture.h"
#include "strkit/zipkit.h"
#include "support/logcapture.h"
#include "support/scratchfs.h"
#include "support/stepsnapshot.h"

namespace {

using namespace sectortest;
using KQ::CSectorDetail;
using Ptr = mwservice::CInstrumentDetailPtr;

/** Reaches the loader of the typed groups (it takes "Sector.zip"). */
struct SavesAccess : public KQ::CSectorManager
{
    // The member pointer is named through this derived class because the loader is not public, and
    // is then applied to the ordinary manager.
    static void loadIndexAll(KQ::CSectorManager* m) { (m->*(&SavesAccess::loadIndexAllSector))(); }
};

// A file that is missing or cannot be opened gives the same empty result as an empty one. Where
// the difference matters, the tests also check that the file exists.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/** Every file below a folder (links as "-> target"), by relative path. */
QMap<QString, QByteArray> filesBelow(const QString& folder)
{
    QMap<QString, QByteArray> out;
    // Hidden and System are asked for so that dot files and broken links are listed too. Links are
    // not followed into other folders, because FollowSymlinks is not set.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        out.insert(QDir(folder).relativeFilePath(path),
                   info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : bytesOf(path));
    }
    return out;
}

/** The temporary files a commit leaves when it is stopped ("name.XXXXXX"). */
QStringList temporaries(const QString& folder)
{
    // Matches a dot and exactly six letters or digits at the end of the path: "A.Ab12Cd" is a
    // temporary file, "sectorConfig.xml" is not, as just three characters follow its dot.
    static const QRegularExpression pattern(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    QStringList found;
    for (const QString& path : filesBelow(folder).keys()) {
        if (pattern.match(path).hasMatch() && !path.endsWith(QLatin1String(".ballast")))
            found << path;
    }
    return found;
}

// Builds a real archive in a folder of its own and returns its bytes. The folder is deleted on
// return, so the bytes must be read before that. EXPECT is used because ASSERT needs a function
// that returns void.
QByteArray zipOf(const QList<QPair<QString, QByteArray>>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sector.zip"));
    HZIP zip = CreateZip(path);
    EXPECT_NE(zip, nullptr);
    for (const auto& entry : entries)
        EXPECT_EQ(ZipAdd(zip, entry.first, entry.second), ZR_OK);
    // Closing writes the archive's directory at its end, so reading the file before this would
    // give an incomplete zip.
    EXPECT_EQ(CloseZipZ(zip), ZR_OK);
    return bytesOf(path);
}

/** A state text with its sectors in order (see `SectorSaves::state`). */
QString sorted(const QString& state)
{
    // Splits at blanks, so a sector name used in a state text must not contain one. The
    // hand-written expected texts and the computed ones go through the same order, which lets them
    // be compared as plain strings.
    QStringList parts = state.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    parts.sort();
    return parts.join(QLatin1Char(' '));
}

// The smallest tree file with one sector: a folder item holding one leaf. The name is put in
// without escaping, so it must not contain a quote or an XML sign.
QByteArray typedTree(const char* sector)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><CustomSector><Item name='top' type='0'>"
                          "<Item name='%1' type='2' authority='3'/></Item></CustomSector>")
        .arg(QString::fromUtf8(sector))
        .toUtf8();
}

class SectorSaves : public SectorFixture
{
protected:
    void SetUp() override
    {
        SectorFixture::SetUp();
        KQ::ensureBsonDriver();
        // The four instruments whose keys the tests put into sectors and look for again after a
        // start.
        install({inst("SH", "600000", "浦发银行"), inst("SH", "600036", "招商银行"), inst("SZ", "000001", "平安银行"),
                 inst("SZ", "300750", "宁德时代")});
        // This date comes back as the first line of IndustryData.txt in the disk test, so both
        // have to change together.
        m_dataCenter->setCurrentTradeDate("20240614");
        ASSERT_TRUE(m_copies.isValid());
    }

    static QStringList messageTexts()
    {
        QStringList texts;
        for (const KQ::CMsgService::Message& message : KQ::getMsgService()->messages())
            texts << message.text;
        return texts;
    }

    /** A new manager on the folders below `folder`, as the next start of the host. */
    void restartIn(const QString& folder)
    {
        // The old manager goes before the root changes, so that the new one builds its tree from
        // the files below the folder and not from memory. Sector pointers taken earlier must not
        // be used after this; look them up again with node().
        KQ::CSectorManager::release();
        KQ::setRootDir(folder);
        sectors()->init();
    }
    /** A new manager on an empty external-data folder. */
    void freshStart()
    {
        // Sets the root again because a test may have left it on a copy. Both folders are removed,
        // since a tree file or vendor table left from the previous road would change the next
        // start.
        KQ::CSectorManager::release();
        KQ::setRootDir(root());
        QDir(root() + QStringLiteral("/externaldata")).removeRecursively();
        QDir(root() + QStringLiteral("/config")).removeRecursively();
        sectors()->init();
    }

    CSectorDetail* node(const char* name) { return sectors()->getSector(QString::fromUtf8(name)); }
    CSectorDetail* mine() { return sectors()->getUserSector(); }
    // Names are kept in upper case, so "old" is later found as OLD and its member file is named
    // OLD. If the name is already in the tree, addSector moves that sector here instead of making
    // a second one.
    CSectorDetail* sector(CSectorDetail* parent, const char* name, int fileType, const char* key = nullptr)
    {
        CSectorDetail* made = sectors()->addSector(parent, QString::fromUtf8(name), 2, 2, fileType);
        if (key) {
            EXPECT_TRUE(sectors()->addStockToSector(made, QString::fromUtf8(key)));
        }
        return made;
    }
    // Gives the keys in member order, as in "SZ000001,SH600000", so a changed order counts as a
    // difference. An unknown sector and an empty one both give an empty text.
    QString membersOf(const QString& name)
    {
        QList<Ptr> out;
        sectors()->getSectorStockList(name, out);
        return keysOf(out).join(QLatin1Char(','));
    }
    /** The sectors below the named groups: "PARENT/NAME=KEY,KEY" in name order, one group missing as "GROUP-". */
    QString state(const QStringList& groups)
    {
        QStringList out;
        for (const QString& group : groups) {
            // A missing group is written down instead of skipped, so that a lost group cannot look
            // the same as a group without sectors.
            CSectorDetail* top = sectors()->getSector(group);
            if (!top) {
                out << group + QLatin1Char('-');
                continue;
            }
            QMap<QString, CSectorDetail*> below;
            sectors()->getSectorsByRoot(top, below);
            // The parent is read from the sector itself, so one inside a subfolder appears as
            // FOLDER/IN1 and not under the group. The map is keyed by name, which relies on names
            // being unique in the tree.
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                out << it.value()->parent()->sectorName() + QLatin1Char('/') + it.key() + QLatin1Char('=') +
                           membersOf(it.key());
        }
        out.sort();
        return out.join(QLatin1Char(' '));
    }
    /** Files of a type folder that no sector of the tree is named after. */
    QStringList unnamedFiles(int type)
    {
        // Asks the whole tree for the name, not just the sectors of this type. Hidden files are
        // listed as well, so the temporary file of a stopped commit is reported too.
        QStringList out;
        for (const QString& name :
             QDir(KQ::getSectorTypePath(type)).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
            if (name != QLatin1String("sectorConfig.xml") && !sectors()->getSector(name))
                out << name;
        }
        return out;
    }

    // Holds one copy of the root per road and step. It lies outside the root, so freshStart() does
    // not delete it and the watched folder does not contain its own copies.
    QTemporaryDir m_copies;
};

// --- a kill at every step ----------------------------------------------------------------------

/**
 * One edit of the tree: `prepare` makes and saves the old state (after a
 * start), `act` is the edit with its save. A kill just before any of the
 * edit's disk steps is followed by a start on a copy of the folder, which
 * must find one of the `accepted` states (the first the old one, the second
 * the new one) and no member file the tree does not name.
 */
struct Road
{
    const char* what;
    std::function<void()> prepare;
    std::function<void()> act;
    // The groups that state() reads for this road. Changes elsewhere in the tree are not compared.
    QStringList groups;
    // Entries after the second are mixed states that are allowed as well; the road with the staged
    // sectors has one.
    QStringList accepted;
    // File types whose folders are searched for member files without a sector.
    QList<int> folders;
};

// Runs each road once under watch to learn its disk steps, then replays it once per step and
// copies the folder just before that step. A start on the copy shows what a user would find after
// a kill at that moment.
TEST_F(SectorSaves, AKillAtAnyStepLeavesTheOldOrTheNewTree)
{
    const QString sw1 = KQ::getSectorTypeName(10);
    // The actions look their sectors up when they run, because each replay has a new manager and
    // pointers from an earlier round would be dead.
    const std::vector<Road> roads = {
        {"a rename",
         [&] {
             // The edit of this road has no separate save: renameSector writes the new member file
             // and the tree file and removes the old file itself.
             sector(mine(), "old", 3, "SH600000");
             sector(mine(), "other", 3, "SZ000001");
             sectors()->saveSettings();
         },
         [&] { EXPECT_TRUE(sectors()->renameSector(QStringLiteral("old"), QStringLiteral("new"))); },
         {QStringLiteral("我的")},
         {QStringLiteral("我的/OLD=SH600000 我的/OTHER=SZ000001 我的/我的自选="),
          QStringLiteral("我的/NEW=SH600000 我的/OTHER=SZ000001 我的/我的自选=")},
         {3}},
        {"a sector made between two saves",
         [&] {
             sector(mine(), "keep", 3, "SH600000");
             sectors()->saveSettings();
         },
         [&] {
             // The member file has to be on disk before the tree file names the sector. In the
             // other order a kill between the two would show 我的/MADE= without members, which is
             // neither accepted state.
             sector(mine(), "made", 3, "SZ000001");
             sectors()->saveSettings();
         },
         {QStringLiteral("我的")},
         {QStringLiteral("我的/KEEP=SH600000 我的/我的自选="),
          QStringLiteral("我的/KEEP=SH600000 我的/MADE=SZ000001 我的/我的自选=")},
         {3}},
        {"a folder removed with its sectors",
         [&] {
             // Here the order is reversed: the tree file must drop the sectors before their files
             // are deleted. Otherwise a stop in between would leave IN1 in the tree with its
             // members lost.
             CSectorDetail* folder = sectors()->addSector(mine(), QStringLiteral("folder"), 2, 0, 3);
             sector(folder, "in1", 3, "SH600000");
             sector(folder, "in2", 3, "SH600036");
             sector(mine(), "keep", 3, "SZ000001");
             sectors()->saveSettings();
         },
         [&] { sectors()->removeSector(node("folder")); },
         {QStringLiteral("我的")},
         {QStringLiteral("FOLDER/IN1=SH600000 FOLDER/IN2=SH600036 我的/KEEP=SZ000001 我的/我的自选="),
          QStringLiteral("我的/KEEP=SZ000001 我的/我的自选=")},
         {3}},
        {"a sector moved to another file type",
         [&] {
             sector(mine(), "moved", 3, "SH600000");
             sectors()->saveSettings();
         },
         [&] {
             // Adding a name that already exists under another parent moves the sector with its
             // members. The two groups have separate tree files, so the new one must be written
             // first; a kill between them would otherwise lose the sector from both.
             sectors()->addSector(node("D概念"), QStringLiteral("moved"), 2, 2, 4);
             sectors()->saveSettings();
         },
         {QStringLiteral("我的"), QStringLiteral("D概念")},
         {QStringLiteral("我的/MOVED=SH600000 我的/我的自选="), QStringLiteral("D概念/MOVED=SH600000 我的/我的自选=")},
         {3, 4}},
        {"a sector moved from an industry group to 我的",
         [&] {
             // The same kind of move in the other direction, out of a group of type 10 into the
             // user's folder.
             sectors()->addSector(node(sw1.toUtf8().constData()), QStringLiteral("银行"), 3, 2, 10);
             sectors()->addStockToSector(node("银行"), QStringLiteral("SH600036"));
             sectors()->saveSettings();
         },
         [&] {
             sectors()->addSector(mine(), QStringLiteral("银行"), 2, 2, 3);
             sectors()->saveSettings();
         },
         {sw1, QStringLiteral("我的")},
         {sw1 + QStringLiteral("/银行=SH600036 我的/我的自选="), QStringLiteral("我的/我的自选= 我的/银行=SH600036")},
         {3, 10}},
        {"the staged sectors reloaded",
         [&] {
             // The reload brings the group in line with the staged folder: OLDA is not staged and
             // disappears, KEPT takes its staged members, NEWB is new.
             CSectorDetail* other = node("其他");
             sectors()->addSector(other, QStringLiteral("olda"), 3, 2, 15);
             sectors()->addSector(other, QStringLiteral("kept"), 3, 2, 15);
             sectors()->addStockToSector(node("olda"), QStringLiteral("SH600000"));
             sectors()->addStockToSector(node("kept"), QStringLiteral("SZ000001"));
             sectors()->saveSettings();
             // Files hold members as code.market, so "600036.SH" here is the key SH600036 in the
             // expected states.
             writeFile(QStringLiteral("externaldata/Sector/Temple/其他/KEPT"), "600036.SH");
             writeFile(QStringLiteral("externaldata/Sector/Temple/其他/NEWB"), "000001.SZ");
         },
         [&] { sectors()->reloadOtherSector(); },
         {QStringLiteral("其他")},
         {QStringLiteral("其他/KEPT=SZ000001 其他/OLDA=SH600000"), QStringLiteral("其他/KEPT=SH600036 其他/NEWB=SZ000001"),
          // Each sector is its own file: a kept name takes its new members
          // before the group's tree file names the new sectors.
          QStringLiteral("其他/KEPT=SH600036 其他/OLDA=SH600000")},
         {15}},
        {"the vendor tables taken over at a start",
         [&] {
             writeFile(QStringLiteral("externaldata/Sector/T行业/sectorConfig.xml"), typedTree("旧行业"));
             writeFile(QStringLiteral("externaldata/Sector/T行业/旧行业"), "600036.SH");
             // This start reads the old tree while no vendor table exists yet. The table is
             // written afterwards, so that the take-over happens in the watched edit and not
             // already here.
             restartIn(root());
             writeFile(QStringLiteral("config/additionalSectors/同花顺行业.csv"), "h,h,h\n600000.SH,a,银行\n");
         },
         [&] { restartIn(root()); },
         {QStringLiteral("T行业")},
         // The take-over replaces the folder's files, its tree file too. Stopped
         // anywhere, the tables are still there: the next start takes them over again.
         {QStringLiteral("T行业/旧行业=SH600036"), QStringLiteral("T行业/银行=SH600000")},
         {6}},
    };

    int roadIndex = 0;
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        ++roadIndex;
        freshStart();
        road.prepare();
        // From a wrong starting point the replays would prove nothing, so the road is reported and
        // left, and the other roads still run.
        if (state(road.groups) != sorted(road.accepted.at(0))) {
            ADD_FAILURE() << "the old state as saved: " << state(road.groups).toStdString();
            continue;
        }
        QStringList steps;
        {
            // The inner block ends the watch before the restart below, whose own disk steps do not
            // belong to the edit.
            qvtest::StepSnapshot watch(root());
            road.act();
            steps = watch.steps();
        }
        if (state(road.groups) != sorted(road.accepted.at(1))) {
            ADD_FAILURE() << "the new state in memory: " << state(road.groups).toStdString();
            continue;
        }
        SCOPED_TRACE(steps.join(QStringLiteral(" | ")).toStdString());
        // First the plain case without a kill: after all steps, a start must read back exactly the
        // new state from disk.
        restartIn(root());
        EXPECT_EQ(state(road.groups), sorted(road.accepted.at(1))) << "the next start after the whole road";
        for (int type : road.folders)
            EXPECT_EQ(unnamedFiles(type), QStringList()) << type;

        // Relies on the road taking the same steps in each replay, so that number k means the same
        // step as in the recorded list.
        for (int k = 0; k < steps.size(); ++k) {
            SCOPED_TRACE("killed before step " + std::to_string(k) + ": " + steps.at(k).toStdString());
            freshStart();
            road.prepare();
            // Road and step form the folder name, so the copy for step 4 of the third road is
            // "3-4" and no two replays share a folder.
            const QString copy = m_copies.filePath(QStringLiteral("%1-%2").arg(roadIndex).arg(k));
            {
                qvtest::StepSnapshot watch(root());
                // The edit itself runs on to its end; the kill exists just in the copy, which
                // lacks step k and everything after it.
                watch.snapshotBefore(k, copy);
                road.act();
                // If the replay had fewer steps than the recorded run, no copy would exist and the
                // start below would test an empty folder.
                ASSERT_TRUE(watch.snapshotTaken());
            }
            restartIn(copy);
            QStringList accepted;
            for (const QString& one : road.accepted)
                accepted << sorted(one);
            // Any accepted state will do, because whether a kill at this step shows the old or the
            // new tree depends on whether the tree file was already committed.
            EXPECT_TRUE(accepted.contains(state(road.groups))) << state(road.groups).toStdString();
            for (int type : road.folders)
                EXPECT_EQ(unnamedFiles(type), QStringList()) << type;
            KQ::setRootDir(root());
        }
    }
}

// A tree file that cannot be written holds back the deletions that wait for
// it, and no other edit's files.
TEST_F(SectorSaves, ATreeFileThatCannotBeWrittenHoldsBackOnlyItsOwnEdits)
{
    freshStart();
    sectors()->addSector(node("地域"), QStringLiteral("福建"), 3, 2, 7);
    sectors()->addStockToSector(node("福建"), QStringLiteral("SZ000001"));
    sector(mine(), "old", 3, "SH600000");
    sectors()->saveSettings();
    // The two edits belong to different type folders, 地域 and 我的, each with its own tree file. Just
    // the first one is blocked.
    const QString regionTree = KQ::getSectorTypePath(7) + QStringLiteral("/sectorConfig.xml");
    const QString region = KQ::getSectorCacheFile(QStringLiteral("福建"), 7);
    ASSERT_TRUE(QFile::remove(regionTree));
    // A file cannot replace a folder of the same name, so each attempt to write this tree file
    // fails until the folder is taken away.
    ASSERT_TRUE(QDir().mkpath(regionTree));  // a folder where the tree file goes

    sectors()->removeSector(node("福建"));
    EXPECT_TRUE(QFile::exists(region)) << "its tree file was not written: the member file stays";
    // The rename goes through at once: NEW is written and OLD is deleted, although the removal in
    // the other folder is still waiting.
    EXPECT_TRUE(sectors()->renameSector(QStringLiteral("old"), QStringLiteral("new")));
    EXPECT_FALSE(QFile::exists(KQ::getSectorCacheFile(QStringLiteral("OLD"), 3)));
    EXPECT_EQ(readFile(KQ::getSectorCacheFile(QStringLiteral("NEW"), 3)), QByteArray("600000.SH"));
    // Another save with the obstacle in place must keep holding the deletion back and not forget
    // or force it.
    sectors()->saveSettings();
    EXPECT_TRUE(QFile::exists(region));

    // With the way free, one ordinary save writes the tree file and then carries out the waiting
    // deletion; nobody has to repeat the edit.
    ASSERT_TRUE(QDir(regionTree).removeRecursively());
    sectors()->saveSettings();
    EXPECT_FALSE(QFile::exists(region));
    restartIn(root());
    EXPECT_EQ(node("福建"), nullptr);
    EXPECT_EQ(membersOf(QStringLiteral("NEW")), QStringLiteral("SH600000"));
}

// Edits that could not reach the disk wait; the next save writes a moved
// sector's new tree file before the old one, also when an earlier edit
// waits for the old one too.
TEST_F(SectorSaves, WaitingTreeFilesGoInTheirEditsOrder)
{
    freshStart();
    sector(mine(), "gone", 3, "SH600036");
    sector(mine(), "moved", 3, "SH600000");
    sectors()->saveSettings();
    // A step hook that returns false makes each disk step fail, so both edits stay in memory. The
    // hook is global and must be taken off again before the save that is meant to succeed.
    utils::FileHelper::setStepHook([](utils::FileHelper::Step, const QString&, const QString&) { return false; });
    // This removal makes the tree file of 我的 wait first. The move after it needs the tree file of
    // D概念 written before that one, so saving in plain order of arrival would be wrong.
    sectors()->removeSector(node("gone"));
    sectors()->addSector(node("D概念"), QStringLiteral("moved"), 2, 2, 4);
    utils::FileHelper::setStepHook(nullptr);
    EXPECT_TRUE(QFile::exists(KQ::getSectorCacheFile(QStringLiteral("GONE"), 3)));
    EXPECT_TRUE(QFile::exists(KQ::getSectorCacheFile(QStringLiteral("MOVED"), 3)));

    QStringList steps;
    {
        qvtest::StepSnapshot watch(root());
        sectors()->saveSettings();
        steps = watch.steps();
    }
    const int member = steps.indexOf(QStringLiteral("commit externaldata/Sector/D概念/MOVED"));
    const int newTree = steps.indexOf(QStringLiteral("commit externaldata/Sector/D概念/sectorConfig.xml"));
    const int oldTree = steps.indexOf(QStringLiteral("commit externaldata/Sector/我的/sectorConfig.xml"));
    const int gone = steps.indexOf(QStringLiteral("remove externaldata/Sector/我的/GONE"));
    const int oldMember = steps.indexOf(QStringLiteral("remove externaldata/Sector/我的/MOVED"));
    // indexOf gives -1 for a missing step. Testing member alone against 0 is enough: the other
    // four must be greater than an earlier one in the chain, so a missing one breaks it as well.
    EXPECT_TRUE(member >= 0 && member < newTree && newTree < oldTree && oldTree < gone && oldTree < oldMember)
        << steps.join(QStringLiteral(" | ")).toStdString();
    restartIn(root());
    EXPECT_EQ(state({QStringLiteral("我的"), QStringLiteral("D概念")}),
              sorted(QStringLiteral("D概念/MOVED=SH600000 我的/我的自选=")));
}

// --- moves between file types -------------------------------------------------------------------

TEST_F(SectorSaves, AMovedSectorKeepsItsMembersInItsNewFileType)
{
    // Sectors of this group are kept in the index configuration and not in a type folder's tree
    // file, so they need their own save and load calls below.
    const QString cffex = QStringLiteral("中金所指数");
    const QString sw1 = KQ::getSectorTypeName(10);
    struct Move
    {
        QString from;  // a group, or "" for the root
        int fromType;
        QString to;
        int toType;
        bool queried;  // the cache was opened by a query before the move
    };
    // The pairs cover moves to the root, between type folders and in and out of the index group.
    // Some are queried first, because a member cache already opened for the old file type must
    // follow the move as well.
    const Move moves[] = {
        {QStringLiteral("我的"), 3, QString(), 0, false},
        {QStringLiteral("我的"), 3, QString(), 0, true},
        {QStringLiteral("我的"), 3, QStringLiteral("D概念"), 4, false},
        {QStringLiteral("我的"), 3, sw1, 10, true},
        {QStringLiteral("D概念"), 4, QStringLiteral("我的"), 3, true},
        {sw1, 10, QStringLiteral("D概念"), 4, false},
        {cffex, 0, QStringLiteral("我的"), 3, false},
        {QStringLiteral("我的"), 3, cffex, 0, true},
    };
    auto place = [&](const QString& name) {
        return name.isEmpty() ? sectors()->getRootSector() : sectors()->getSector(name);
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(QStringLiteral("%1 (%2) to %3 (%4)%5")
                         .arg(move.from)
                         .arg(move.fromType)
                         .arg(move.to.isEmpty() ? QStringLiteral("the root") : move.to)
                         .arg(move.toType)
                         .arg(move.queried ? QStringLiteral(", queried first") : QString())
                         .toStdString());
        freshStart();
        // freshStart() leaves neither this group nor the config folder, so both are made here for
        // each move.
        sectors()->addSector(sectors()->getRootSector(), cffex, 1, 0, 20);
        QDir().mkpath(KQ::getIndexConfigDir());
        // The members go in as SZ first and SH second, which is not their alphabetical order, so a
        // move that sorts or rebuilds them is noticed.
        CSectorDetail* abc = sector(place(move.from), "abc", move.fromType, "SZ000001");
        sectors()->addStockToSector(abc, QStringLiteral("SH600000"));
        if (move.queried) {
            EXPECT_EQ(membersOf(QStringLiteral("ABC")), QStringLiteral("SZ000001,SH600000"));
        }
        // Must return the very node made above: it is moved, not copied, and pointers to it stay
        // valid.
        EXPECT_EQ(sectors()->addSector(place(move.to), QStringLiteral("abc"), 2, 2, move.toType), abc);
        // The sector may have left or entered either kind of storage, so both saves run for each
        // move.
        sectors()->saveSettings();
        sectors()->saveIndexSector();
        EXPECT_EQ(membersOf(QStringLiteral("ABC")), QStringLiteral("SZ000001,SH600000")) << "after the save";
        const QString oldFile = KQ::getSectorCacheFile(QStringLiteral("ABC"), move.fromType);
        EXPECT_FALSE(QFileInfo::exists(oldFile)) << "the old type's file is gone";

        if (move.to.isEmpty())
            continue;  // the root's sectors are the host's settings, not a tree file
        restartIn(root());
        // A start alone does not bring the index group back. It has to be added again before
        // loadIndexSector can fill it from its file.
        if (move.to == cffex) {
            sectors()->addSector(sectors()->getRootSector(), cffex, 1, 0, 20);
            sectors()->loadIndexSector();
        }
        ASSERT_NE(node("abc"), nullptr);
        EXPECT_EQ(node("abc")->parent()->sectorName(), move.to);
        EXPECT_EQ(membersOf(QStringLiteral("ABC")), QStringLiteral("SZ000001,SH600000")) << "after a start";
    }
}

// --- the start-up sweep ---------------------------------------------------------------------------

TEST_F(SectorSaves, TheStartRemovesMemberFilesNoSectorNames)
{
    freshStart();
    // Each folder below shows one rule of the sweep. It deletes just where a readable tree file
    // tells which names are in use, and it leaves subfolders alone.
    writeFile(QStringLiteral("externaldata/Sector/我的/sectorConfig.xml"), typedTree("A"));
    writeFile(QStringLiteral("externaldata/Sector/我的/A"), "600000.SH");
    writeFile(QStringLiteral("externaldata/Sector/我的/ORPHAN"), "600036.SH");
    writeFile(QStringLiteral("externaldata/Sector/我的/A.Ab12Cd"), "600036.SH");  // a stopped commit
    writeFile(QStringLiteral("externaldata/Sector/我的/sub/kept"), "x");
    writeFile(QStringLiteral("externaldata/Sector/系统/sectorConfig.xml"), typedTree("B"));
    writeFile(QStringLiteral("externaldata/Sector/系统/可转债正股等权"), "000001.SZ");  // read by its path
    writeFile(QStringLiteral("externaldata/Sector/D概念/NOTREE"), "600000.SH");      // no tree file read
    // A tree file cut off in the middle. It cannot tell which sectors exist, so deleting by it
    // could destroy members the user still needs.
    writeFile(QStringLiteral("externaldata/Sector/地域/sectorConfig.xml"), "<CustomSector><Item");
    writeFile(QStringLiteral("externaldata/Sector/地域/BROKEN"), "600000.SH");       // a tree file not readable
    // Capturing starts before the restart because the sweep and its log line belong to the start.
    qvtest::LogCapture log;
    restartIn(root());
    const QString folder = root() + QStringLiteral("/externaldata/Sector/");
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("我的/A")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("我的/ORPHAN")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("我的/A.Ab12Cd")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("我的/sub/kept")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("系统/可转债正股等权")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("D概念/NOTREE")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("地域/BROKEN")));
    EXPECT_EQ(membersOf(QStringLiteral("A")), QStringLiteral("SH600000"));
    // The file 可转债正股等权 has no sector in the tree but feeds this system list. Deleting it as
    // unnamed would leave the list empty.
    EXPECT_EQ(keysOf(sectors()->getSectorStockList(QStringLiteral("沪深可转债正股"))), QStringList{"SZ000001"});
    EXPECT_TRUE(log.containsPart("member files no sector names removed from"));
    // A new sector of an old name starts empty.
    EXPECT_EQ(membersOf(sector(mine(), "orphan", 3)->sectorName()), QString());
}

// --- a full and a read-only disk ---------------------------------------------------------------

/**
 * One save road on a disk that is full or read-only: `act` must fail
 * without touching the user's files and keep the edit in memory (`kept`),
 * logging one WARN or ERROR line for each of the `failing` files; once the
 * disk takes writes again, `again` (the next save) brings the files in step
 * with memory (`after`), with no temporary file left.
 */
struct DiskRoad
{
    const char* what;
    std::function<void()> prepare;
    std::function<void()> act;
    QStringList failing;  // relative to the root
    // Runs while the disk still refuses writes, so it looks at memory and not at files.
    std::function<void()> kept;
    std::function<void()> again;
    std::function<void()> after;
};

// Each road runs twice, on a full and on a read-only disk, each time on a new small file system.
// The order is prepare, block the disk, act, compare files and log, then free the disk, save again
// and check.
TEST_F(SectorSaves, AFullOrReadOnlyDiskKeepsTheFilesAndTheEdits)
{
    {
        // Mounting may not be possible on the machine at hand, in which case the test is skipped
        // with the reason. The block ends the probe before the real disks are made.
        qvtest::ScratchFileSystem probe(64 * 1024);
        if (!probe.isMounted())
            GTEST_SKIP() << probe.whyNot().toStdString();
    }
    // The export asks for a folder in a dialog. Scripted mode takes the queued answers instead of
    // waiting for a user.
    ZB::CDialogSeam::setScripted(true);
    const QString myFolder = QStringLiteral("externaldata/Sector/我的/");
    // Set anew in each round. The lambdas capture it by reference, so path() always gives a place
    // on the current disk, and the failing files can be listed relative to it.
    QString base;  // the root on the scratch disk
    auto path = [&](const QString& relative) { return base + QLatin1Char('/') + relative; };
    // One record holds a market and its codes: "SH:600000,600001" becomes the keys SH600000 and
    // SH600001 in the saved file.
    const bson::BSONObj reply =
        industryReply({industryRecord("SW1银行", "SH:600000,600001"), industryRecord("SW2证券", "SZ:000001")});

    const std::vector<DiskRoad> roads = {
        {"a member file",
         [&] {
             sector(mine(), "s", 3, "SH600000");
             sectors()->saveSettings();
         },
         [&] {
             sectors()->addStockToSector(node("s"), QStringLiteral("SZ000001"));
             sectors()->saveSettings();
         },
         {myFolder + QStringLiteral("S")},
         [&] { EXPECT_EQ(membersOf(QStringLiteral("S")), QStringLiteral("SH600000,SZ000001")); },
         [&] { sectors()->saveSettings(); },
         [&] { EXPECT_EQ(readFile(path(myFolder + QStringLiteral("S"))), QByteArray("600000.SH,000001.SZ")); }},
        {"a new sector and its tree file",
         [&] {
             sector(mine(), "a", 3, "SH600000");
             sectors()->saveSettings();
         },
         [&] {
             // Two files fail here, the new member file and the tree file that would name it, and
             // each must be logged once.
             sector(mine(), "b", 3, "SZ000001");
             sectors()->saveSettings();
         },
         {myFolder + QStringLiteral("B"), myFolder + QStringLiteral("sectorConfig.xml")},
         [&] { EXPECT_EQ(membersOf(QStringLiteral("B")), QStringLiteral("SZ000001")); },
         [&] { sectors()->saveSettings(); },
         [&] {
             restartIn(base);
             EXPECT_EQ(membersOf(QStringLiteral("B")), QStringLiteral("SZ000001"));
         }},
        {"a rename",
         [&] {
             sector(mine(), "a", 3, "SH600000");
             sectors()->saveSettings();
         },
         [&] { EXPECT_TRUE(sectors()->renameSector(QStringLiteral("a"), QStringLiteral("b"))); },
         {myFolder + QStringLiteral("B")},
         [&] {
             EXPECT_EQ(membersOf(QStringLiteral("B")), QStringLiteral("SH600000"));
             EXPECT_EQ(node("a"), nullptr);
         },
         [&] { sectors()->saveSettings(); },
         [&] {
             // The old file may go once the new member file and the tree are written, so it is
             // gone after the second save and still there after the failed one.
             EXPECT_FALSE(QFile::exists(path(myFolder + QStringLiteral("A"))));
             restartIn(base);
             EXPECT_EQ(membersOf(QStringLiteral("B")), QStringLiteral("SH600000"));
             EXPECT_EQ(node("a"), nullptr);
         }},
        {"a removal",
         [&] {
             sector(mine(), "a", 3, "SH600000");
             sectors()->saveSettings();
         },
         [&] { sectors()->removeSector(node("a")); },
         {myFolder + QStringLiteral("sectorConfig.xml")},
         [&] { EXPECT_EQ(node("a"), nullptr); },
         [&] { sectors()->saveSettings(); },
         [&] {
             EXPECT_FALSE(QFile::exists(path(myFolder + QStringLiteral("A"))));
             restartIn(base);
             EXPECT_EQ(node("a"), nullptr);
         }},
        {"windConfigSector.xml",
         [&] {
             // saveIndexSector writes into this folder, which does not exist yet on a new disk.
             QDir().mkpath(KQ::getIndexConfigDir());
             CSectorDetail* cffex = sectors()->addSector(sectors()->getRootSector(), QStringLiteral("中金所指数"), 1, 0, 20);
             sectors()->addSector(cffex, QStringLiteral("股指"), 3, 0, 20);
             sectors()->saveIndexSector();
         },
         [&] {
             sectors()->addSector(node("中金所指数"), QStringLiteral("商品"), 3, 0, 20);
             sectors()->saveIndexSector();
         },
         {QStringLiteral("config/indexConfig/windConfigSector.xml")},
         [&] { EXPECT_NE(node("商品"), nullptr); },
         [&] { sectors()->saveIndexSector(); },
         [&] {
             EXPECT_TRUE(readFile(path(QStringLiteral("config/indexConfig/windConfigSector.xml")))
                             .contains(QStringLiteral("商品").toUtf8()));
         }},
        {"a user-index export",
         [&] {
             KQ::CIndexDetail* index = KQ::CIndexManager::instance()->addIndex(QStringLiteral("X"), QStringLiteral("指数X"));
             index->marketstock = QStringList{"SH600000"};
             // One weight for the one stock above; the two lists go together by position.
             index->stockweight = {1.0f};
             QDir().mkpath(path(QStringLiteral("export")));
             // An earlier export at the target shows whether a failing one empties or cuts the
             // file. The QFile closes when the lambda ends, so the text is on disk before the disk
             // is blocked.
             QFile old(path(QStringLiteral("export/X.txt")));
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write("the old export");
         },
         [&] {
             ZB::CDialogSeam::queueAnswer(ZB::DialogAnswer::withPath(path(QStringLiteral("export"))));
             KQ::CIndexManager::instance()->exportCustomIndex({QStringLiteral("X")});
         },
         {QStringLiteral("export/X.txt")},
         [&] {},
         [&] {
             // The first export used up its queued answer, so the repeat needs another one.
             ZB::CDialogSeam::queueAnswer(ZB::DialogAnswer::withPath(path(QStringLiteral("export"))));
             KQ::CIndexManager::instance()->exportCustomIndex({QStringLiteral("X")});
         },
         [&] { EXPECT_TRUE(readFile(path(QStringLiteral("export/X.txt"))).startsWith("{")); }},
        {"IndustryData.txt",
         [&] {
             QDir().mkpath(path(QStringLiteral("externaldata/Industry")));
             QFile old(path(QStringLiteral("externaldata/Industry/IndustryData.txt")));
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write("20240101\nSW1旧,SH600036,\n");
         },
         [&] { IndustryAccess::callProcess(sectors(), reply); },
         {QStringLiteral("externaldata/Industry/IndustryData.txt")},
         [&] {
             // The new data must be in use although it could not be saved, and the message has to
             // tell the user both things.
             EXPECT_EQ(sectors()->getIndustryByCode("SH600001", 1), QStringLiteral("SW1银行"));
             EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("行业信息已更新, 但未能保存到本地!")});
         },
         [&] {
             // Drops the message about the failed save, so that the list checked afterwards holds
             // the success message alone.
             KQ::getMsgService()->clear();
             IndustryAccess::callProcess(sectors(), reply);
         },
         [&] {
             // The format in numbers: first the trade date, then one line per industry with its
             // name and keys, each followed by a comma, so two stocks give three commas.
             EXPECT_EQ(readFile(path(QStringLiteral("externaldata/Industry/IndustryData.txt"))),
                       QByteArray("20240614\nSW1银行,SH600000,SH600001,\nSW2证券,SZ000001,\n"));
             EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("更新行业信息成功!")});
         }},
        {"the sector archive",
         [&] {
             QFile old(path(QStringLiteral("externaldata/Sector/T概念/旧")));
             ASSERT_TRUE(old.open(QIODevice::WriteOnly));
             old.write("600000.SH");
             // The check after the failed load wants no Sector.zip.bad: a disk that refuses writes
             // does not make the archive a broken one, and it has to stay for the next attempt.
             QFile archive(path(QStringLiteral("externaldata/Sector.zip")));
             ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
             archive.write(zipOf({{QStringLiteral("Sector/T概念/sectorConfig.xml"), typedTree("新")},
                                  {QStringLiteral("Sector/T概念/新"), QByteArray(3000, 'x')}}));
         },
         [&] { SavesAccess::loadIndexAll(sectors()); },
         {QStringLiteral("externaldata/Sector.zip")},
         [&] { EXPECT_FALSE(QFile::exists(path(QStringLiteral("externaldata/Sector.zip.bad")))); },
         [&] { SavesAccess::loadIndexAll(sectors()); },
         [&] {
             // After a successful load the archive is used up, and the type folder holds its
             // content in place of the old files, not mixed with them.
             EXPECT_FALSE(QFile::exists(path(QStringLiteral("externaldata/Sector.zip"))));
             EXPECT_FALSE(QFile::exists(path(QStringLiteral("externaldata/Sector/T概念/旧"))));
             EXPECT_EQ(readFile(path(QStringLiteral("externaldata/Sector/T概念/新"))), QByteArray(3000, 'x'));
         }},
    };

    for (const DiskRoad& road : roads) {
        for (const bool readOnly : {false, true}) {
            SCOPED_TRACE(std::string(road.what) + (readOnly ? " on a read-only disk" : " on a full disk"));
            qvtest::ScratchFileSystem disk(2 * 1024 * 1024);
            ASSERT_TRUE(disk.isMounted()) << disk.whyNot().toStdString();
            base = disk.path();
            KQ::getMsgService()->clear();
            // Drops the index made in an earlier round, so each round adds it to an empty manager.
            KQ::CIndexManager::release();
            restartIn(base);
            road.prepare();
            // Taken after the preparation and before the disk is blocked, so it is the exact state
            // the failing edit must leave behind.
            const QMap<QString, QByteArray> before = filesBelow(base);
            ASSERT_TRUE(readOnly ? disk.setReadOnly(true) : disk.fill(0));

            qvtest::LogCapture log;
            road.act();
            QMap<QString, QByteArray> now = filesBelow(base);
            // Filling the disk adds this file, which was not there when the first listing was
            // taken.
            now.remove(QStringLiteral(".ballast"));
            EXPECT_EQ(now, before) << "every file as it was, byte for byte";
            for (const QString& file : road.failing) {
                // Exactly one line per file: none would hide the failure from the user's log, and
                // two would report it twice. The path is searched as part of the message, so a
                // longer path beginning with it counts as well.
                int lines = 0;
                for (const qvtest::LogLine& line : log.lines()) {
                    if (line.level >= log4cxx::Level::WARN_INT && line.message.find(path(file).toStdString()) != std::string::npos)
                        ++lines;
                }
                EXPECT_EQ(lines, 1) << file.toStdString();
            }
            road.kept();

            // Both branches need a bool; the comma runs release() and then gives true.
            ASSERT_TRUE(readOnly ? disk.setReadOnly(false) : (disk.release(), true));
            road.again();
            road.after();
            EXPECT_EQ(temporaries(base), QStringList());
            // The scratch disk disappears at the end of this round, so the managers working on it
            // are released and the root is set back while it still exists.
            KQ::CSectorManager::release();
            KQ::CIndexManager::release();
            KQ::setRootDir(root());
        }
    }
    // The dialog settings are shared by the whole program and would otherwise reach later tests.
    ZB::CDialogSeam::clear();
    ZB::CDialogSeam::setScripted(false);
}

// --- linked type folders ---------------------------------------------------------------------------

TEST_F(SectorSaves, TheArchiveNeverWritesThroughALinkedTypeFolder)
{
    freshStart();
    QTemporaryDir outside;
    QTemporaryDir outsideOther;
    ASSERT_TRUE(outside.isValid() && outsideOther.isValid());
    // writeFile takes a path relative to the root, so the outside folder is expressed from there.
    writeFile(QDir(root()).relativeFilePath(outside.filePath(QStringLiteral("外部文件"))), "keep me");
    const QString typeFolders = root() + QStringLiteral("/externaldata/Sector/");
    // The start made real folders with these names; they must go before links can take their
    // place.
    QDir(typeFolders + QStringLiteral("T概念")).removeRecursively();
    QDir(typeFolders + QStringLiteral("其他")).removeRecursively();
    ASSERT_EQ(::symlink(outside.path().toUtf8().constData(), (typeFolders + QStringLiteral("T概念")).toUtf8().constData()), 0);
    ASSERT_EQ(::symlink(outsideOther.path().toUtf8().constData(), (typeFolders + QStringLiteral("其他")).toUtf8().constData()),
              0);
    QFile archive(root() + QStringLiteral("/externaldata/Sector.zip"));
    ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    // T概念 comes with a tree file and a member file, 其他 with a member file alone. The two links are
    // therefore treated differently below.
    archive.write(zipOf({{QStringLiteral("Sector/T概念/sectorConfig.xml"), typedTree("新概念")},
                         {QStringLiteral("Sector/T概念/新概念"), "300750.SZ"},
                         {QStringLiteral("Sector/其他/新其他"), "600000.SH"}}));
    // The data must have left the buffer before the restart opens the archive.
    archive.close();
    const QMap<QString, QByteArray> before = filesBelow(outside.path());

    qvtest::LogCapture log;
    restartIn(root());
    EXPECT_EQ(filesBelow(outside.path()), before) << "the target's file survives, nothing new appears there";
    EXPECT_TRUE(QDir(outsideOther.path()).isEmpty()) << "nothing is written through the other link";
    const QFileInfo typed(typeFolders + QStringLiteral("T概念"));
    // For T概念 the link itself is taken away and a real folder put in its place, while the folder
    // it pointed to keeps its file.
    EXPECT_TRUE(typed.isDir() && !typed.isSymLink()) << "the members land in a real folder";
    EXPECT_EQ(readFile(typeFolders + QStringLiteral("T概念/新概念")), QByteArray("300750.SZ"));
    EXPECT_EQ(membersOf(QStringLiteral("新概念")), QStringLiteral("SZ300750"));
    // For 其他 the link stays and its entry is left out. The archive still counts as used and is
    // removed, so the next start does not try again.
    EXPECT_TRUE(QFileInfo(typeFolders + QStringLiteral("其他")).isSymLink());
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/externaldata/Sector.zip")));
    EXPECT_TRUE(log.containsPart("a link stands where a folder goes", log4cxx::Level::WARN_INT));
}

// The take-over normally empties the type folder first. Through a link that would delete files
// outside the data folder, so the link has to be replaced and its target left alone.
TEST_F(SectorSaves, TheVendorTakeOverNeverEmptiesALinkedTypeFolder)
{
    freshStart();
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    QFile file(outside.filePath(QStringLiteral("旧行业")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("600000.SH");
    file.close();
    const QString typed = root() + QStringLiteral("/externaldata/Sector/T行业");
    QDir(typed).removeRecursively();
    ASSERT_EQ(::symlink(outside.path().toUtf8().constData(), typed.toUtf8().constData()), 0);
    // After the header line, the first column gives the stock and the third the sector, so this
    // row puts SH600000 into 银行.
    writeFile(QStringLiteral("config/additionalSectors/同花顺行业.csv"), "h,h,h\n600000.SH,a,银行\n");
    const QMap<QString, QByteArray> before = filesBelow(outside.path());

    qvtest::LogCapture log;
    restartIn(root());
    // Saving after the start also writes through the type folder's path, so the outside folder is
    // compared after both.
    sectors()->saveSettings();
    EXPECT_EQ(filesBelow(outside.path()), before) << "the target's file survives, nothing new appears there";
    EXPECT_TRUE(QFileInfo(typed).isDir() && !QFileInfo(typed).isSymLink());
    EXPECT_EQ(readFile(typed + QStringLiteral("/银行")), QByteArray("600000.SH")) << "the members in a real folder";
    EXPECT_EQ(membersOf(QStringLiteral("银行")), QStringLiteral("SH600000"));
    EXPECT_TRUE(log.containsPart("a link stands where a folder is to be removed", log4cxx::Level::WARN_INT));
}

} // namespace
