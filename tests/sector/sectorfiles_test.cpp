/*
 * Checks how the sector manager moves its tree between memory and files: vendor tables and block
 * files taken over by init, the settings element, the sectorConfig.xml of a file type and
 * windConfigSector.xml. A test writes its input below the fixture's root, calls the manager, then
 * looks nodes up by name and reads what lies on disk. The manager owns the tree and a further init
 * builds it anew, so node pointers are fetched again after it. Members read from a settings
 * element reach their cache file with saveSettings, so the tests save before they compare it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTextCodec>

#include <unistd.h>

#include "runsite/appfolders.h"
#include "sector_fixture.h"
#include "support/logcapture.h"

namespace {

using namespace sectortest;
using KQ::CSectorDetail;
using Ptr = mwservice::CInstrumentDetailPtr;

// Encodes the text as GBK bytes. Two of the vendor files are written this way and the concept
// table as UTF-8, so one init has to cope with both encodings.
QByteArray gbk(const QString& text)
{
    return QTextCodec::codecForName("GBK")->fromUnicode(text);
}

// Builds a block file: four zero bytes, then one record of 12 bytes per key, filled up with zeros.
// "SZ300750" has 8 characters and gets 4 zeros, so two keys make 4 + 24 = 28 bytes. A key must not
// exceed 12 characters, or the records after it would shift.
QByteArray blk(const std::vector<std::string>& keys)
{
    // The length is given because the literal starts with a zero byte: read as a C string it would
    // be empty.
    QByteArray bytes("\0\0\0\0", 4);
    for (const std::string& key : keys) {
        QByteArray record(key.c_str(), int(key.size()));
        record.append(QByteArray(12 - record.size(), '\0'));
        bytes.append(record);
    }
    return bytes;
}

// The fixture's four instruments are the ones a key can resolve to here. SH999999 and SH688999,
// used further down, are not among them and play the unknown keys.
class SectorFiles : public SectorFixture
{
protected:
    void SetUp() override
    {
        SectorFixture::SetUp();
        setMarkets({"SH", "SZ"});
        install({inst("SH", "600000", "浦发银行"), inst("SH", "600036", "招商银行"), inst("SZ", "000001", "平安银行"),
                 inst("SZ", "300750", "宁德时代")});
    }
    // Gives an absolute path for checks on disk, whereas writeFile takes its path relative to the
    // root.
    QString vendor(const char* name) const
    {
        return root() + QStringLiteral("/config/additionalSectors/") + QString::fromUtf8(name);
    }
    // Lays out two tables and a block folder. In a table the third column holds "group-sector"
    // pairs split by ";", so the row of 600036 asks for three places, two of them below groups
    // named like the existing folders "我的" and "指数板块".
    void writeVendorFiles()
    {
        writeFile(QStringLiteral("config/additionalSectors/同花顺行业.csv"),
                  gbk(QStringLiteral("代码,名称,行业\r\n600000.SH,浦发,银行-国有银行\r\n000001.SZ,平安,银行-股份行\r\n"
                                     "600036.SH,招商,银行-股份行;我的-偷渡;指数板块-X\r\n")));
        // This table has a fourth column, the concept, and it is the one that ends up as a sector:
        // 锂电池 below T概念.
        writeFile(QStringLiteral("config/additionalSectors/同花顺行业概念.csv"),
                  QStringLiteral("代码,名称,行业,概念\n300750.SZ,宁德,电池,锂电池\n").toUtf8());
        // Names in brackets open a group and the lines below them are its blocks; the members of a
        // block come from the .BLK file of the same name.
        writeFile(QStringLiteral("config/additionalSectors/block/BLOCK.DEF"),
                  gbk(QStringLiteral("[大智慧概念]\n储能\n[地区板块]\n福建\n")));
        writeFile(QStringLiteral("config/additionalSectors/block/储能.BLK"), blk({"SZ300750", "SH999999"}));
        writeFile(QStringLiteral("config/additionalSectors/block/福建.BLK"), blk({"SZ300750"}));
    }
    // Returns instruments that were resolved, so a key without an instrument is not seen here.
    // Tests that care about the raw keys compare the cache file instead.
    QStringList membersOf(const char* name)
    {
        QList<Ptr> out;
        sectors()->getSectorStockList(QString::fromUtf8(name), out);
        return keysOf(out);
    }
    // Finds a node by name anywhere in the tree, or gives null. Case does not matter: names from a
    // settings element are stored in upper case, yet "banks" finds BANKS.
    CSectorDetail* node(const char* name) { return sectors()->getSector(QString::fromUtf8(name)); }
    // Puts authority, type and file type into one string, in the order addSector takes them.
    // "1,2,6" is authority 1, type 2, file type 6. A missing node gives a text too, so a
    // comparison fails readably and no null pointer is followed.
    QString props(const char* name)
    {
        const CSectorDetail* n = node(name);
        return n ? QStringLiteral("%1,%2,%3").arg(n->sectorAuthority()).arg(n->sectorType()).arg(n->fileType())
                 : QStringLiteral("missing");
    }
};

// --- init's take-over of the vendor exports -----------------------------------------------

TEST_F(SectorFiles, InitTakesOverTheVendorExports)
{
    writeVendorFiles();
    // Leftovers in the folders of the two typed groups. Both tables are present, so both groups
    // are filled anew and both old files have to go.
    writeFile(QStringLiteral("externaldata/Sector/T概念/旧概念"), "600000.SH");
    writeFile(QStringLiteral("externaldata/Sector/T行业/旧行业"), "600000.SH");
    // The capture must exist before init runs, since the message about the refused group is logged
    // during it.
    qvtest::LogCapture log;
    sectors()->init();

    EXPECT_FALSE(QFile::exists(vendor("同花顺行业.csv")));
    EXPECT_FALSE(QFile::exists(vendor("同花顺行业概念.csv")));
    EXPECT_TRUE(QFile::exists(vendor("block/BLOCK.DEF"))) << "the block folder stays";
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/externaldata/Sector/T概念/旧概念")));
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/externaldata/Sector/T行业/旧行业")));

    // The typed groups of the catalogue load join them, each with its file type.
    EXPECT_EQ(childNames(node("指数板块")).mid(0, 5), (QStringList{"大智慧概念", "地区板块", "D概念", "T概念", "T行业"}))
        << "ordered by file type";
    EXPECT_TRUE(childNames(node("指数板块")).contains(QStringLiteral("星空图指数")));
    // The group node has authority 3, while what the table puts below it has authority 1. Type 0
    // marks a folder and type 2 a sector with members; the file type, 6 here and 5 for concepts,
    // runs down the branch.
    EXPECT_EQ(props("T行业"), QStringLiteral("3,0,6"));
    EXPECT_EQ(props("银行"), QStringLiteral("1,0,6")) << "depth two: the parent's file type";
    EXPECT_EQ(props("国有银行"), QStringLiteral("1,2,6"));
    EXPECT_EQ(props("T概念"), QStringLiteral("3,0,5"));
    EXPECT_EQ(props("锂电池"), QStringLiteral("1,2,5"));
    EXPECT_EQ(props("大智慧概念"), QStringLiteral("1,0,0"));
    EXPECT_EQ(props("储能"), QStringLiteral("1,2,0"));
    // The table writes 600000.SH, the tree answers with the key SH600000.
    EXPECT_EQ(membersOf("国有银行"), QStringList{"SH600000"}) << "a cache code resolved";
    // The order is that of the table's rows: 000001 stands before 600036.
    EXPECT_EQ(membersOf("股份行"), (QStringList{"SZ000001", "SH600036"}));
    EXPECT_EQ(membersOf("储能"), QStringList{"SZ300750"}) << "a key resolved, an unknown one dropped";

    // A category level named like a folder of the catalogue or of the user
    // moves nothing: the group is not imported.
    EXPECT_EQ(node("我的")->parent(), sectors()->getRootSector());
    EXPECT_EQ(node("指数板块")->parent(), sectors()->getRootSector());
    EXPECT_EQ(node("偷渡"), nullptr);
    EXPECT_EQ(node("X"), nullptr);
    EXPECT_TRUE(log.containsPart("an imported group is named like the folder"));

    // The next start takes the blocks over again; the tables are gone, and
    // what they gave was saved before they went.
    sectors()->init();
    EXPECT_EQ(membersOf("储能"), QStringList{"SZ300750"});
    EXPECT_EQ(membersOf("福建"), QStringList{"SZ300750"});
    EXPECT_EQ(membersOf("国有银行"), QStringList{"SH600000"});
    // Still one child, so the second init neither doubles the group nor brings the old 旧行业 back.
    EXPECT_EQ(childNames(node("T行业")), QStringList{"银行"});
}

// Only the industry table is written. Its group is refilled, so the old file there is deleted; the
// concept folder had no table, and deleting its file would lose members that nothing had replaced.
TEST_F(SectorFiles, TypeFoldersLoseTheirFilesOnlyWhenTheTableFilledTheNode)
{
    // The first row is the header and is not read as data. A third column without "-" names a
    // sector directly below the group.
    writeFile(QStringLiteral("config/additionalSectors/同花顺行业.csv"), "h,h,h\n600000.SH,a,银行\n");
    writeFile(QStringLiteral("externaldata/Sector/T概念/旧概念"), "600000.SH");
    writeFile(QStringLiteral("externaldata/Sector/T行业/旧行业"), "600000.SH");
    sectors()->init();
    EXPECT_TRUE(QFile::exists(root() + QStringLiteral("/externaldata/Sector/T概念/旧概念")));
    EXPECT_FALSE(QFile::exists(root() + QStringLiteral("/externaldata/Sector/T行业/旧行业")));
}

// Covers what may be deleted after the take-over: the .xls is left alone, and of a symbolic link
// only the link itself goes.
TEST_F(SectorFiles, SpreadsheetsStayAndLinksGoAsLinks)
{
    const QString sheet = writeFile(QStringLiteral("config/additionalSectors/同花顺行业.xls"),
                                    QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    // The target lies outside the vendor folder, so its survival shows that the link was not
    // followed when deleting.
    const QString target = writeFile(QStringLiteral("elsewhere/table.csv"), "h,h,h\n600000.SH,a,银行\n");
    const QString link = vendor("同花顺行业.csv");
    ASSERT_EQ(::symlink(target.toUtf8().constData(), link.toUtf8().constData()), 0);
    sectors()->init();
    EXPECT_TRUE(QFile::exists(sheet)) << "not a text export: kept";
    // Both tests are needed. exists() follows a link and is false for a dangling one, so a link
    // left behind without its target would be caught by isSymLink() alone.
    EXPECT_FALSE(QFileInfo(link).isSymLink() || QFileInfo::exists(link));
    EXPECT_TRUE(QFile::exists(target)) << "what the link pointed to stays";
    // The table was read through the link before the link was removed.
    EXPECT_EQ(membersOf("银行"), QStringList{"SH600000"});
}

// --- the settings element ---------------------------------------------------------------------

TEST_F(SectorFiles, LoadSettingsWithoutTheTargetSector)
{
    sectors()->init();
    // Created after init, so the count covers loadSettings alone.
    QSignalSpy inited(sectors(), &KQ::CSectorManager::sigSectorInited);
    QDomDocument doc;
    doc.setContent(QStringLiteral("<S><CustomSector><Item name='x' type='2'/></CustomSector></S>"));
    QDomElement root = doc.documentElement();
    sectors()->loadSettings(root);
    // The document does not name this sector, yet it is there after the load.
    EXPECT_EQ(props("我的自选"), QStringLiteral("2,2,3"));
    EXPECT_EQ(node("X"), nullptr) << "read only into 自选板块";
    // The signal comes even though no item was taken into the tree; a listener waiting for it is
    // not left hanging.
    EXPECT_EQ(inited.count(), 1);
    EXPECT_TRUE(sectors()->isInited());
}

TEST_F(SectorFiles, SettingsElementReading)
{
    sectors()->init();
    // The items are read into this folder, so it must be there before loadSettings runs.
    CSectorDetail* target = sectors()->addSector(sectors()->getUserSector(), QStringLiteral("自选板块"), 2, 0, 3);
    CSectorDetail* industry = sectors()->addSector(sectors()->getRootSector(), QStringLiteral("行业"), 1, 0, 10);
    QDomDocument doc;
    // Odd input in one document: an unknown key, an empty entry between two bars, an item without
    // a type, an element not called Item, a type that is no number, and a second CustomSector
    // deeper down that repeats "banks".
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<S><CustomSector>"
        "<Item name='banks' type='2' stocks='SH600000|SH688999||SZ000001'/>"
        "<Item name='folder'><Item name='inner' type='2' authority='3'/></Item>"
        "<Other name='bad' type='x'/>"
        "</CustomSector><deeper><CustomSector><Item name='banks' type='2' stocks='SH600000|SH600036'/></CustomSector>"
        "</deeper></S>")));
    QSignalSpy inited(sectors(), &KQ::CSectorManager::sigSectorInited);
    QDomElement root = doc.documentElement();
    sectors()->loadSettings(root);
    EXPECT_EQ(inited.count(), 1);
    // The later element names "banks" again: the node moves to the end.
    EXPECT_EQ(childNames(target), (QStringList{"FOLDER", "BAD", "BANKS"}));
    EXPECT_EQ(props("banks"), QStringLiteral("2,2,3"));
    EXPECT_EQ(props("folder"), QStringLiteral("2,0,3")) << "no type: a folder; no authority: 2";
    EXPECT_EQ(props("inner"), QStringLiteral("3,2,3"));
    // The tag name is not checked, and the type "x" reads as 0, which makes a folder.
    EXPECT_EQ(props("bad"), QStringLiteral("2,0,3"));
    // The members went to the folder of "我的", unknown keys included, each once.
    EXPECT_EQ(readFile(KQ::getSectorCacheFile(QStringLiteral("BANKS"), 3)), QByteArray());
    // Up to here the members are held in memory and the cache file reads empty; this call writes
    // them.
    sectors()->saveSettings();
    // Traced through: the first list gives 600000.SH, 688999.SH, "." for the empty entry (no code,
    // no market) and 000001.SZ. The second list adds 600036.SH, while its SH600000 is already
    // there and is not repeated.
    EXPECT_EQ(readFile(KQ::getSectorCacheFile(QStringLiteral("BANKS"), 3)),
              QByteArray("600000.SH,688999.SH,.,000001.SZ,600036.SH"));

    // Below a parent of an industry type a weighted name is skipped with all
    // it holds; below "我的" it is read.
    QDomDocument weighted;
    weighted.setContent(QStringLiteral("<CustomSector><Item name='w加权' type='0'><Item name='c' type='2'/></Item>"
                                       "<Item name='plain' type='2'/></CustomSector>"));
    QDomElement list = weighted.documentElement();
    // The same list is read below two parents in turn, so the different outcome can come only from
    // the parent.
    SectorAccess::callRecursiveLoadSettings(sectors(), industry, list);
    EXPECT_EQ(childNames(industry), QStringList{"PLAIN"});
    // No authority is given, so it is 2; the file type 10 is taken from the parent.
    EXPECT_EQ(props("plain"), QStringLiteral("2,2,10"));
    SectorAccess::callRecursiveLoadSettings(sectors(), sectors()->getUserSector(), list);
    EXPECT_NE(node("w加权"), nullptr);
}

// Items nested 200 deep, L0 outermost. L0 to L63 are read, which makes 64 levels, and L64 with all
// below it is left out with a log message, so a deep document cannot drive the recursion without
// end.
TEST_F(SectorFiles, SettingsNestingBeyondTheBoundIsNotRead)
{
    sectors()->init();
    QString xml;
    for (int i = 0; i < 200; ++i)
        xml += QStringLiteral("<Item name='L%1' type='0'>").arg(i);
    // The closing tags match the opening ones, so the document parses and the bound is the only
    // thing that stops the reading.
    for (int i = 0; i < 200; ++i)
        xml += QStringLiteral("</Item>");
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<CustomSector>%1</CustomSector>").arg(xml)));
    QDomElement list = doc.documentElement();
    qvtest::LogCapture log;
    SectorAccess::callRecursiveLoadSettings(sectors(), sectors()->getUserSector(), list);
    EXPECT_NE(node("L63"), nullptr);
    EXPECT_EQ(node("L64"), nullptr);
    EXPECT_TRUE(log.containsPart("are not read"));
}

TEST_F(SectorFiles, SettingsElementWriting)
{
    sectors()->init();
    CSectorDetail* mine = sectors()->getUserSector();
    CSectorDetail* folder = sectors()->addSector(mine, QStringLiteral("F"), 2, 0, 3);
    sectors()->addSector(folder, QStringLiteral("INNER"), 2, 2, 3);
    sectors()->addSector(mine, QStringLiteral("PLAIN"), 2, 2, 3);
    // A user sector below a system folder other than "我的".
    sectors()->addSector(node("沪深板块"), QStringLiteral("UNDER SYSTEM"), 2, 2, 0);
    // A user sector under the name of a system list carries its members.
    sectors()->addSector(mine, QStringLiteral("沪深A股"), 2, 2, 3);
    QDomDocument doc;
    QDomElement element = doc.createElement(QStringLiteral("CustomSector"));
    doc.appendChild(element);
    qvtest::LogCapture log;
    // This overload fills the given element; the call without arguments writes files instead.
    sectors()->saveSettings(element, doc);
    QStringList names;
    // Walks the direct children only. INNER sits below F and must therefore not turn up in the
    // list.
    for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        names << e.attribute(QStringLiteral("name"));
    // "我的" is a system folder (authority 3): its user sectors come out at
    // the top, like the one below "沪深板块".
    EXPECT_EQ(names, (QStringList{"F", "PLAIN", "UNDER SYSTEM"})) << "system nodes are not written";
    const QDomElement f = element.firstChildElement();
    EXPECT_EQ(f.attribute(QStringLiteral("type")), QStringLiteral("0"));
    // A folder carries no "stocks" attribute, while a sector has one even when it holds no
    // members.
    EXPECT_FALSE(f.hasAttribute(QStringLiteral("stocks")));
    EXPECT_EQ(f.firstChildElement().attribute(QStringLiteral("name")), QStringLiteral("INNER"));
    EXPECT_TRUE(f.firstChildElement().hasAttribute(QStringLiteral("stocks")));
    // attribute() gives an empty string for a missing attribute as well, so this check means
    // something only together with hasAttribute above.
    EXPECT_EQ(f.firstChildElement().attribute(QStringLiteral("stocks")), QString());
    EXPECT_TRUE(log.contains("[custom sector] save all:custom sector change:save,PLAIN,"));
    // "沪深A股" is a system name, so the user's re-add returned the system
    // node unchanged: nothing of it is written.
    EXPECT_FALSE(names.contains(QStringLiteral("沪深A股")));
}

// --- "sectorConfig.xml" ----------------------------------------------------------------------

TEST_F(SectorFiles, TypedGroupFilesWriteAndReadBack)
{
    sectors()->init();
    CSectorDetail* index = node("指数板块");
    // Two branches with different file types, 10 and 7, so that saving has to split them into two
    // files.
    CSectorDetail* level1 = sectors()->addSector(index, QStringLiteral("申万一级行业板块"), 3, 0, 10);
    CSectorDetail* sub = sectors()->addSector(level1, QStringLiteral("金融"), 3, 0, 10);
    sectors()->addSector(sub, QStringLiteral("银行"), 3, 2, 10);
    sectors()->addSector(level1, QStringLiteral("化工"), 3, 2, 10);
    CSectorDetail* region = sectors()->addSector(index, QStringLiteral("地域"), 3, 0, 7);
    sectors()->addSector(region, QStringLiteral("银行X"), 3, 2, 7);
    // The outer key is the group's name and the inner one the industry's; the value is the list of
    // keys that "stocks" is written from.
    SectorAccess::industrySectors(sectors())[QStringLiteral("申万一级行业板块")][QStringLiteral("银行")] = {
        QStringLiteral("SH600000"), QStringLiteral("SH600036")};
    // Listed but without keys: no "stocks" attribute results, as the count of 1 below shows.
    SectorAccess::industrySectors(sectors())[QStringLiteral("申万一级行业板块")][QStringLiteral("化工")] = {};
    sectors()->saveSettings();

    const QString path = KQ::getSectorTypePath(10) + QStringLiteral("/sectorConfig.xml");
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CustomSector>\n    <Item "));
    EXPECT_TRUE(bytes.contains(QStringLiteral("stocks=\"SH600000|SH600036\"").toUtf8()));
    EXPECT_EQ(bytes.count("stocks="), 1) << "only the listed industries";
    EXPECT_FALSE(readFile(KQ::getSectorTypePath(7) + QStringLiteral("/sectorConfig.xml")).contains("stocks="));
    EXPECT_TRUE(QFile::exists(KQ::getSectorTypePath(3) + QStringLiteral("/sectorConfig.xml")));

    // Read back into a fresh tree.
    sectors()->init();
    // The loader is called directly with a node, so the group is added by hand first. The file to
    // read follows from the node's file type 10.
    CSectorDetail* fresh = sectors()->addSector(node("指数板块"), QStringLiteral("申万一级行业板块"), 3, 0, 10);
    SectorAccess::callTestLoadCustomSector(sectors(), fresh);
    EXPECT_EQ(childNames(fresh), (QStringList{"金融", "化工"}));
    EXPECT_EQ(childNames(node("金融")), QStringList{"银行"});
    EXPECT_EQ(props("银行"), QStringLiteral("3,2,10"));
    // The members of "stocks" go to the folder of "我的".
    sectors()->saveSettings();
    // The sector has file type 10, yet its members are stored under file type 3.
    EXPECT_EQ(readFile(KQ::getSectorCacheFile(QStringLiteral("银行"), 3)), QByteArray("600000.SH,600036.SH"));
}

// Items of type 2 and 3 directly below the root element are passed over, so the group stays empty.
// Then come the two failures, a file that cannot be opened and one that does not parse, each with
// its own log message.
TEST_F(SectorFiles, TypedGroupFileWithOnlySectorsAtTheTopReadsNothing)
{
    sectors()->init();
    writeFile(QStringLiteral("externaldata/Sector/地域/sectorConfig.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><CustomSector><Item name='A' type='2'/>"
              "<Item name='B' type='3'/></CustomSector>");
    CSectorDetail* region = sectors()->addSector(node("指数板块"), QStringLiteral("地域"), 3, 0, 7);
    SectorAccess::callTestLoadCustomSector(sectors(), region);
    EXPECT_FALSE(region->hasChild());

    qvtest::LogCapture log;
    // No file has been written for file type 15 yet, so this load fails when opening.
    CSectorDetail* other = sectors()->addSector(node("指数板块"), QStringLiteral("其他"), 3, 0, 15);
    SectorAccess::callTestLoadCustomSector(sectors(), other);
    EXPECT_TRUE(log.containsPart("[testLoadCustomSector] file open fail, file:"));
    writeFile(QStringLiteral("externaldata/Sector/其他/sectorConfig.xml"), "<CustomSector><Item");
    // Drops the messages of the first failure, so the next check sees only those of the second.
    log.clear();
    SectorAccess::callTestLoadCustomSector(sectors(), other);
    EXPECT_TRUE(log.containsPart("[testLoadCustomSector] file setContent fail, file:"));
}

// --- "windConfigSector.xml" ----------------------------------------------------------------------

TEST_F(SectorFiles, IndexSectorFileRoundTrip)
{
    sectors()->init();
    const QString path = root() + QStringLiteral("/config/indexConfig/windConfigSector.xml");
    QDir().mkpath(QFileInfo(path).path());
    // A marker text: if it is still there after the save, nothing was written.
    writeFile(QStringLiteral("config/indexConfig/windConfigSector.xml"), "old");
    sectors()->saveIndexSector();
    EXPECT_EQ(readFile(path), QByteArray("old")) << "no 中金所指数: the old file stays";

    CSectorDetail* cffex = sectors()->addSector(sectors()->getRootSector(), QStringLiteral("中金所指数"), 1, 0, 20);
    CSectorDetail* group = sectors()->addSector(cffex, QStringLiteral("股指"), 3, 0, 20);
    CSectorDetail* sector = sectors()->addSector(group, QStringLiteral("沪深300成分"), 1, 2, 20);
    // The sector gets a member so that the missing "stocks" further down says something: members
    // are not saved in this file.
    sectors()->addStockToSector(sector, QStringLiteral("SH600000"));
    sectors()->saveIndexSector();
    const QByteArray bytes = readFile(path);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UserSectorConfig>\n    <Item"));
    EXPECT_FALSE(bytes.contains("stocks="));

    // What was saved reads back (file type 0 now).
    sectors()->removeSector(group);
    sectors()->loadIndexSector();
    EXPECT_EQ(childNames(cffex), QStringList{"股指"});
    EXPECT_EQ(childNames(node("股指")), QStringList{"沪深300成分"});
    EXPECT_EQ(props("股指"), QStringLiteral("3,0,0"));
    // Removed again so that the second file does not merge with nodes of the first.
    sectors()->removeSector(node("股指"));

    // Written by hand because a saved file holds neither "stocks" nor a missing authority. The
    // load does read "stocks" when it is there.
    writeFile(QStringLiteral("config/indexConfig/windConfigSector.xml"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<UserSectorConfig>\n"
                             "<Item name=\"股指\" type=\"0\">"
                             "<Item name=\"沪深300成分\" type=\"2\" authority=\"1\" stocks=\"SH600036|SH999999\"/>"
                             "</Item></UserSectorConfig>\n")
                  .toUtf8());
    sectors()->loadIndexSector();
    EXPECT_EQ(childNames(cffex), QStringList{"股指"});
    EXPECT_EQ(props("股指"), QStringLiteral("0,0,0")) << "missing authority reads 0; file type 0";
    EXPECT_EQ(props("沪深300成分"), QStringLiteral("1,2,0"));
    EXPECT_EQ(membersOf("沪深300成分"), QStringList{"SH600036"}) << "unknown keys dropped";

    // A write that fails keeps what is there.
    QFile::remove(path);
    // A directory of that name makes opening the file for writing fail, whatever rights the test
    // runs with.
    ASSERT_TRUE(QDir().mkpath(path)); // a folder where the file goes
    qvtest::LogCapture log;
    sectors()->saveIndexSector();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(log.containsPart("[CSectorManager::saveIndexSector]", log4cxx::Level::ERROR_INT));
}

// First no file is there, then one cut off in the middle of a tag. Both loads must leave the node
// without children.
TEST_F(SectorFiles, IndexSectorFileMissingOrMalformedChangesNothing)
{
    sectors()->init();
    CSectorDetail* cffex = sectors()->addSector(sectors()->getRootSector(), QStringLiteral("中金所指数"), 1, 0, 20);
    sectors()->loadIndexSector();
    writeFile(QStringLiteral("config/indexConfig/windConfigSector.xml"), "<UserSectorConfig><Item");
    sectors()->loadIndexSector();
    EXPECT_FALSE(cffex->hasChild());
}

} // namespace
