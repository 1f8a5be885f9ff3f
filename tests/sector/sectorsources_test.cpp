/*
 * Checks how the sector manager builds its sector tree and its code look-ups from engine answers,
 * local files and the instrument list. A test first installs instruments, writes files or sets an
 * engine answer, then runs init() or a single load, and finally reads the tree back by sector
 * name. That order matters, because a load sees just what is in place when it runs. Several tests
 * repeat a load with the same or a changed source to show what is replaced and what is kept.
 * Instruments, sectors and stock details live in shared managers, so later steps of a test build
 * on earlier ones.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTextCodec>

#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "sector_fixture.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace {

using namespace sectortest;
using KQ::CSectorDetail;
using Ptr = mwservice::CInstrumentDetailPtr;
// Industry name to instrument keys, each key being market and code joined, such as "SH600000". The
// map sorts by name, so the order in which industries arrive does not depend on how a test writes
// them.
typedef std::map<std::string, std::vector<std::string>> IndustryTable;
// Index key to its constituents. Sorting puts "SH000300" before "SZ399300", which decides the
// winner when two indices share one name.
typedef std::map<std::string, std::vector<se::RPCSectorStock>> WeightTable;

// Sets market and code alone; the other fields of the row keep their defaults, so no test here may
// rely on them.
se::RPCSectorStock member(const char* market, const char* code)
{
    se::RPCSectorStock s;
    s.m_strMarket = market;
    s.m_strCode = code;
    return s;
}

// Reaches protected members of the manager. C++ lets a derived class form a pointer to a protected
// base member only when it is named through the derived class, hence &SourcesAccess::x. The
// pointer still has the base's type, so it can be applied to the real manager, and no
// SourcesAccess object is ever created.
struct SourcesAccess : public KQ::CSectorManager
{
    static void doLoadIndustry(KQ::CSectorManager* m) { (m->*(&SourcesAccess::doLoadIndustrySectorStock))(); }
    static void fillIndustry(KQ::CSectorManager* m) { (m->*(&SourcesAccess::fillIndustrySectorCodeMap))(); }
    // Rebuilds the three code maps in one go, for tests that query them after changing the
    // industries.
    static void codeMaps(KQ::CSectorManager* m)
    {
        (m->*(&SourcesAccess::updateCode2Sector))();
        (m->*(&SourcesAccess::updateOftenCode2Sector))(false);
        (m->*(&SourcesAccess::updateOftenCode2Index))();
    }
    // The codes vector is an in-out argument: what it held before the call is replaced, also when
    // the sector is unknown.
    static void center(KQ::CSectorManager* m, const std::string& name, std::vector<std::string>& codes)
    {
        (m->*(&SourcesAccess::centerGetSectorStocksCallBack))(name, codes);
    }
};

// Shared starting point and short read-back helpers. Sectors are looked up by name on each call
// instead of being kept, since a reload may replace the nodes.
class SectorSources : public SectorFixture
{
protected:
    void SetUp() override
    {
        SectorFixture::SetUp();
        // "HGT" and "SGT" are left out although instruments of both are installed below. The
        // catalogue therefore has no sector for those markets, which the fall-back to the Hong
        // Kong industries depends on.
        setMarkets({"SH", "SZ", "BKZS"});
        // Two instruments are named "沪深300" on purpose, to test indices that share a name. A later
        // install() in a test adds to this list: the Shanghai A shares 600000, 600036 and 601398
        // are still found afterwards.
        install({inst("SH", "600000", "浦发银行"), inst("SH", "600036", "招商银行"), inst("SZ", "000001", "平安银行"),
                 inst("SH", "000300", "沪深300"), inst("SZ", "399300", "沪深300"), inst("SH", "000905", "中证500"),
                 inst("SH", "000016", "上证50"), inst("SH", "000688", "Star50"), inst("HGT", "00700", "腾讯"),
                 inst("SGT", "01398", "工商银行H"), inst("SH", "601398", "工商银行")});
    }
    // The result of the look-up is dropped, so an empty list does not tell a missing sector from
    // one without members. Use node() where that difference matters.
    QStringList membersOf(const QString& name)
    {
        QList<Ptr> out;
        sectors()->getSectorStockList(name, out);
        return keysOf(out);
    }
    CSectorDetail* node(const char* name) { return sectors()->getSector(QString::fromUtf8(name)); }
    // Gives an empty string both for a missing sector and for one without a parent, so a failed
    // load shows up as a failed comparison and not as a null dereference.
    QString parentName(const char* name)
    {
        CSectorDetail* n = node(name);
        return n && n->parent() ? n->parent()->sectorName() : QString();
    }
    void writeIndexConfig(const char* name, const QByteArray& bytes)
    {
        writeFile(QStringLiteral("config/indexConfig/") + QString::fromUtf8(name), bytes);
    }
};

// --- index constituents ------------------------------------------------------------------------

TEST_F(SectorSources, ConstituentsFromTheWeightedTableBySeries)
{
    // The second field names the series and the third the index. "short,line" has too few fields
    // and adds nothing. "中证500" is listed twice on purpose, and "Star50" not at all, so it must
    // land in the group for other series.
    writeIndexConfig("sectorstockinfo.csv", "x,宽基指数,沪深300\r\nshort,line\nx,规模指数,中证500\r\nx,另一系列,中证500\r\n");
    // SH000300 and SZ399300 carry the same name, SH999999 is no installed instrument as an index
    // or as a member, and the rest are plain cases.
    engine()->setAnswer("getAllSectorStock",
                        WeightTable{{"SH000300", {member("SH", "600000"), member("SH", "999999")}},
                                    {"SZ399300", {member("SZ", "000001")}},
                                    {"SH000905", {member("SH", "600036")}},
                                    {"SH000688", {member("SH", "600000")}},
                                    {"SH999999", {member("SH", "600000")}}});
    sectors()->init();
    ASSERT_TRUE(SectorAccess::callInitWeightShares(sectors()));
    // The spy is created after init(), so the count of 1 belongs to the constituent load alone.
    QSignalSpy inited(sectors(), &KQ::CSectorManager::sigSectorInited);
    sectors()->loadIndexSectorStock();
    EXPECT_EQ(inited.count(), 1);
    EXPECT_TRUE(sectors()->isInited());
    EXPECT_EQ(parentName("沪深300"), QStringLiteral("宽基指数")) << "a CRLF line matches its index";
    EXPECT_EQ(parentName("中证500"), QStringLiteral("另一系列")) << "a later line wins";
    EXPECT_EQ(parentName("宽基指数"), QStringLiteral("指数成分股板块"));
    EXPECT_EQ(parentName("STAR50"), QStringLiteral("其它系列指数"));
    EXPECT_EQ(membersOf(QStringLiteral("沪深300")), QStringList{"SH600000"})
        << "same-name indices: the first in key order; unknown members left out";
    EXPECT_EQ(membersOf(QStringLiteral("star50")), QStringList{"SH600000"}) << "found under the upper-cased name";

    // Rebuilt: the lists keep their sizes.
    sectors()->loadIndexSectorStock();
    // With members appended instead of replaced, three loads would leave 3 entries in each list;
    // the expected size is still 1.
    sectors()->loadIndexSectorStock();
    EXPECT_EQ(membersOf(QStringLiteral("沪深300")).size(), 1);
    EXPECT_EQ(membersOf(QStringLiteral("Star50")).size(), 1);
    // The three groups are "宽基指数", "另一系列" and "其它系列指数". "规模指数" gets no node, because its one index
    // was claimed by a later line.
    EXPECT_EQ(childNames(node("指数成分股板块")).size(), 3);
}

TEST_F(SectorSources, ConstituentsFromTheInstrumentListIntoMemberCaches)
{
    writeIndexConfig("sectorstockinfo.csv", "x,宽基指数,沪深300\n");
    engine()->setAnswer("getAllSectorStock",
                        WeightTable{{"SH000300", {member("SH", "600000"), member("SH", "600036")}},
                                    {"SZ399300", {member("SZ", "000001")}},
                                    {"SH000016", {member("SH", "600036")}}});
    // This path takes the constituents from the stock manager, so that one has to read the
    // engine's answer before the sectors are loaded from it.
    KQ::CStockManager::instance()->reloadSectorStock();
    sectors()->init();
    qvtest::LogCapture log;
    sectors()->reLoadSectorStock();
    // The 2 counts the members under SH000300. SZ399300 has the same name but one member, so this
    // also shows which of the two was taken.
    EXPECT_TRUE(log.contains("[CSectorManager::loadSectorStock] hs300 size: 2"));
    CSectorDetail* group = node("指数成分股板块");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->fileType(), 8);
    EXPECT_EQ(parentName("沪深300"), QStringLiteral("宽基指数"));
    EXPECT_EQ(parentName("上证50"), QStringLiteral("其它系列指数"));
    EXPECT_EQ(node("沪深300")->fileType(), 8);
    EXPECT_EQ(membersOf(QStringLiteral("沪深300")), (QStringList{"SH600000", "SH600036"}));
    // "星空图指数" holds the sector codes the instrument list knows.
    CSectorDetail* starry = node("星空图指数");
    ASSERT_NE(starry, nullptr);
    EXPECT_EQ(starry->fileType(), 19);
    // The three keys of the engine's answer, all of them installed instruments, here listed as
    // members and not as sectors of their own.
    EXPECT_EQ(membersOf(QStringLiteral("星空图指数")), (QStringList{"SH000016", "SH000300", "SZ399300"}));
}

TEST_F(SectorSources, SectorIndexConstituents)
{
    // Installed before init(), so that the sector indices are already in the catalogue when their
    // constituents are built. Each constituent sector is named after its index with "成分" added.
    install({inst("BKZS", "880001", "新能源"), inst("BKZS", "880002", "半导体")});
    sectors()->init();
    ASSERT_TRUE(sectors()->isInited());
    sectors()->loadSectorIndexConstituents();
    // The second call must reuse or replace the group made by the first; the count of 1 below
    // would otherwise be 2.
    sectors()->loadSectorIndexConstituents();
    CSectorDetail* constituents = node("板块指数成分");
    ASSERT_NE(constituents, nullptr);
    EXPECT_EQ(constituents->parent(), node("板块指数板块"));
    EXPECT_EQ(constituents->sectorType(), 3);
    EXPECT_EQ(childNames(constituents), (QStringList{"新能源成分", "半导体成分"})) << "in the members' key order";
    // Counts by adding the bool of each comparison, because a look-up by name could not reveal a
    // duplicate.
    int groups = 0;
    for (CSectorDetail* n : sectors()->getAllSectorList())
        groups += n->sectorName() == QStringLiteral("板块指数成分");
    EXPECT_EQ(groups, 1);
    QList<Ptr> out;
    EXPECT_TRUE(sectors()->getSectorStockList(QStringLiteral("新能源成分"), out)) << "an empty other list";
    EXPECT_TRUE(sectors()->isInited()) << "restored";

    // Without "板块指数" the chain is made empty and the flag restored too.
    KQ::CSectorManager::release();
    sectors()->loadSectorIndexConstituents();
    EXPECT_FALSE(sectors()->isInited());
    EXPECT_EQ(parentName("板块指数"), QStringLiteral("板块指数板块"));
}

TEST_F(SectorSources, ReloadOfTheConstituentsRunsLaterOnTheManagersThread)
{
    install({inst("BKZS", "880001", "新能源")});
    sectors()->init();
    std::thread::id ranOn;
    QObject::connect(sectors(), &KQ::CSectorManager::sigSectorChanged, sectors(),
                     [&ranOn](int, QString, QString) { ranOn = std::this_thread::get_id(); });
    ASSERT_TRUE(qvtest::runOnForeignThread([] { KQ::CSectorManager::instance()->reloadSectorIndexConstituents(); }));
    // Nothing happened on the foreign thread: the work is queued.
    ASSERT_TRUE(qvtest::waitFor([this] { return node("新能源成分") != nullptr; }));
    EXPECT_EQ(node("新能源成分")->parent()->sectorName(), QStringLiteral("板块指数成分"));
}

// --- industries -------------------------------------------------------------------------------

TEST_F(SectorSources, IndustrySectorsFromTheEngine)
{
    // The name's prefix picks the group: "SW2股份行" goes to SW level 2, "HKSW2地产" to its Hong Kong
    // counterpart, and "SWX其他", without a level digit, to level 1. Names containing "加权" and names
    // without a known prefix get no sector.
    engine()->setAnswer("getIndustrySectorStock",
                        IndustryTable{{"SW1银行", {"SH600000", "SZ000001"}},
                                      {"SW2股份行", {"SH600036"}},
                                      {"SWX其他", {"SH600000"}},
                                      {"HKSW2地产", {"HGT00700"}},
                                      {"CSRC2金融", {"SH600000"}},
                                      {"SW1银行加权", {"SH600000"}},
                                      {"XX无组", {"SH600000"}}});
    sectors()->init();
    QSignalSpy reinit(sectors(), &KQ::CSectorManager::sigReInitIndustry);
    sectors()->reLoadIndustrySectorStock();
    EXPECT_EQ(reinit.count(), 1);
    EXPECT_EQ(parentName("SW1银行"), QStringLiteral("申万一级行业板块"));
    EXPECT_EQ(parentName("SWX其他"), QStringLiteral("申万一级行业板块"));
    EXPECT_EQ(parentName("SW2股份行"), QStringLiteral("申万二级行业板块"));
    EXPECT_EQ(parentName("HKSW2地产"), QStringLiteral("申万二级行业板块(港股)"));
    EXPECT_EQ(parentName("CSRC2金融"), QStringLiteral("证监会二级行业板块"));
    EXPECT_EQ(node("SW1银行加权"), nullptr);
    EXPECT_EQ(node("XX无组"), nullptr);
    EXPECT_EQ(node("申万一级行业板块")->fileType(), 10);
    EXPECT_EQ(node("SW1银行")->fileType(), 10);
    EXPECT_EQ(membersOf(QStringLiteral("SW1银行")), (QStringList{"SH600000", "SZ000001"}));

    // The code maps follow the new industries: SW level 1 first.
    EXPECT_EQ(sectors()->getOftenStockSectorList(QStringLiteral("SH600000")).first()->sectorName(),
              QStringLiteral("SW1银行"));
    EXPECT_EQ(sectors()->getSWSectorByStock(QStringLiteral("SH600036"), 2), QStringLiteral("SW2股份行"));
    // Levels run from 1 to 3; the values just outside, 0 and 4, give an empty name.
    EXPECT_EQ(sectors()->getSWSectorByStock(QStringLiteral("SH600036"), 0), QString());
    EXPECT_EQ(sectors()->getSWSectorByStock(QStringLiteral("SH600036"), 4), QString());

    // A second load rebuilds the five groups; the Hong Kong ones stay.
    engine()->setAnswer("getIndustrySectorStock", IndustryTable{{"SW1保险", {"SH601398"}}});
    sectors()->reLoadIndustrySectorStock();
    EXPECT_EQ(node("SW1银行"), nullptr);
    EXPECT_EQ(parentName("SW1保险"), QStringLiteral("申万一级行业板块"));
    EXPECT_NE(node("HKSW2地产"), nullptr);
    // The new answer no longer lists SH600000, so its entry has to vanish from the code map
    // together with the old sectors.
    EXPECT_EQ(sectors()->getOftenStockSectorList(QStringLiteral("SH600000")).size(), 0);
}

TEST_F(SectorSources, IndustryCodeMapAndItsReverseLookUp)
{
    // Codes such as SH1 and SH2 are not installed, yet their industries are expected in the map:
    // it takes the engine's codes without asking the instrument list. "SW1加权" and "ABC" are
    // dropped, which leaves three groups.
    engine()->setAnswer("getIndustrySectorStock",
                        IndustryTable{{"SW1银行", {"SH600000"}},
                                      {"SW1保险", {"SH600000", "SH601398"}},
                                      {"SWX其他", {"SH1"}},
                                      {"CSRC2金融", {"SH2"}},
                                      {"HKSW2地产", {"HGT00700"}},
                                      {"SW1加权", {"SH3"}},
                                      {"ABC", {"SH4"}}});
    sectors()->init(); // the whole-catalogue load fills the map
    QMap<QString, QMap<QString, QVector<QString>>> map;
    sectors()->getIndustrySectorStock(map);
    EXPECT_EQ(map.value(QStringLiteral("申万一级行业板块")).keys(), (QStringList{"SW1保险", "SW1银行", "SWX其他"}));
    EXPECT_EQ(map.value(QStringLiteral("证监会二级行业板块")).keys(), QStringList{"CSRC2金融"});
    EXPECT_EQ(map.value(QStringLiteral("申万二级行业板块(港股)")).keys(), QStringList{"HKSW2地产"});
    EXPECT_EQ(map.size(), 3);
    // The first industry in name order that lists the code.
    EXPECT_EQ(sectors()->getSectorByIndustry(QStringLiteral("申万一级行业板块"), QStringLiteral("SH600000")),
              QStringLiteral("SW1保险"));
    EXPECT_EQ(sectors()->getSectorByIndustry(QStringLiteral("申万一级行业板块"), QStringLiteral("SH9")), QString());
    EXPECT_EQ(sectors()->getSectorByIndustry(QStringLiteral("none"), QStringLiteral("SH600000")), QString());
    // A refill is seen by the reverse look-up.
    engine()->setAnswer("getIndustrySectorStock", IndustryTable{{"SW1保险", {"SH601398"}}});
    // A refill overwrites the industries it receives and keeps the others. "SW1保险" now holds
    // SH601398 alone, while "SW1银行" still has SH600000 from init() and becomes the first match.
    SourcesAccess::fillIndustry(sectors());
    EXPECT_EQ(sectors()->getSectorByIndustry(QStringLiteral("申万一级行业板块"), QStringLiteral("SH600000")),
              QStringLiteral("SW1银行"));
}

TEST_F(SectorSources, LocalIndustryFileStackRule)
{
    // Indentation sets the parent. The "Gamma" line is skipped whole because of its "//", so it
    // never reaches the stack; "Beta" is still on top when "Deep" arrives and becomes its parent.
    // Names are stored in upper case, which is how they meet the engine's "ALPHA" and "EPSILON".
    writeIndexConfig("localSectorInfo.txt",
                     "申万一级行业板块\n    Alpha\n        Beta\n    Gamma // dropped\n            Deep\n    Delta\n"
                     "\n证监会行业板块\r\n    Epsilon\r\n        Orphan\n");
    engine()->setAnswer("getIndustrySectorStock",
                        IndustryTable{{"ALPHA", {"SH600000"}}, {"EPSILON", {"SH600036"}}, {"OTHER", {"SH1"}}});
    sectors()->init();
    SourcesAccess::doLoadIndustry(sectors());
    EXPECT_EQ(parentName("申万一级行业板块"), QStringLiteral("指数板块"));
    EXPECT_EQ(childNames(node("申万一级行业板块")), (QStringList{"ALPHA", "DELTA"}));
    EXPECT_EQ(childNames(node("ALPHA")), QStringList{"BETA"});
    EXPECT_EQ(childNames(node("BETA")), QStringList{"DEEP"}) << "two levels deeper: under the top of the stack";
    EXPECT_EQ(childNames(node("证监会行业板块")), QStringList{"EPSILON"});
    EXPECT_EQ(childNames(node("EPSILON")), QStringList{"ORPHAN"}) << "a CRLF file reads like an LF one";
    QMap<QString, QMap<QString, QVector<QString>>> map;
    sectors()->getIndustrySectorStock(map);
    EXPECT_EQ(map.value(QStringLiteral("申万一级行业板块")).value(QStringLiteral("ALPHA")), QVector<QString>{"SH600000"});
    EXPECT_EQ(map.value(QStringLiteral("证监会行业板块")).value(QStringLiteral("EPSILON")), QVector<QString>{"SH600036"});
    // "DELTA" has no entry in the engine's answer, but an industry named in the file is still kept
    // in the map.
    EXPECT_TRUE(map.value(QStringLiteral("申万一级行业板块")).contains(QStringLiteral("DELTA")));
    EXPECT_EQ(membersOf(QStringLiteral("ALPHA")), QStringList{"SH600000"});

    // A first line that is indented is a top-level entry.
    writeIndexConfig("localSectorInfo.txt", "        申万一级行业板块\n    Omega\n");
    SourcesAccess::doLoadIndustry(sectors());
    EXPECT_EQ(parentName("申万一级行业板块"), QStringLiteral("指数板块"));
}

// Plain TEST without the fixture: these functions work on their argument alone and need no
// manager, markets or files.
TEST(SectorFreeFunctions, IndustryLevelsAndMarketNames)
{
    struct Level
    {
        // The prefix is case-sensitive and needs a digit from 1 to 3 right after "SW"; what
        // follows the digit is ignored, and anything else gives -1.
        const char* name;
        int level;
    } levels[] = {{"SW1银行", 1}, {"SW2", 2}, {"SW3anything", 3}, {"SW", -1}, {"SW4x", -1}, {"sw1", -1}, {"", -1}};
    for (const Level& l : levels)
        EXPECT_EQ(KQ::swIndustryLevel(l.name), l.level) << l.name;
    EXPECT_EQ(KQ::stockTraderName2MarketName("600000.SH"), "600000.SH");
    EXPECT_EQ(KQ::stockTraderName2MarketName("600000"), "600000");
    // Only some market suffixes are translated: SHFE becomes SF and CZCE becomes ZF, while SH, or
    // a code without a point, comes back unchanged.
    EXPECT_EQ(KQ::stockTraderName2MarketName("rb2410.SHFE"), "rb2410.SF");
    EXPECT_EQ(KQ::stockTraderName2MarketName("a.b.CZCE"), "a.b.ZF") << "only after the last point";
}

// --- code maps ------------------------------------------------------------------------------------

TEST_F(SectorSources, CodeMapsAndTheirQueries)
{
    // HGT01398 is listed here but not installed as an instrument; the look-up for SGT01398 at the
    // end relies on that entry.
    engine()->setAnswer("getIndustrySectorStock",
                        IndustryTable{{"SW1银行", {"SH600000"}}, {"HKSW1传媒", {"HGT00700", "HGT01398"}}});
    install({inst("BKZS", "880001", "SW1银行JY"), inst("BKZS", "880002", "SW1银行加权"),
             inst("BKZS", "880003", "SW1银行加权JY")});
    sectors()->init();
    sectors()->reLoadIndustrySectorStock();
    // Run after the industries are loaded, since the index map joins the instruments named after
    // an industry with that industry's members.
    SourcesAccess::codeMaps(sectors());
    // Main market sectors first, in their order.
    EXPECT_EQ(sectors()->getStockSectorNames(QStringLiteral("SH600000")), (QStringList{"沪深A股", "上证A股"}));
    // "沪港通" is no sector of this catalogue (no "HGT" market): the key
    // falls back to the Hong Kong industry map.
    EXPECT_EQ(sectors()->getStockSectorNames(QStringLiteral("HGT00700")), QStringList{"HKSW1传媒"});
    EXPECT_TRUE(sectors()->getStockSectorNames(QStringLiteral("XX1")).isEmpty());
    // The industry index instruments map the members of their industry.
    // "JY", "加权" and "加权" then "JY" after the industry's name all name it.
    EXPECT_EQ(sectors()->getStockIndexCodes(QStringLiteral("SH600000")),
              (QStringList{"BKZS880001", "BKZS880002", "BKZS880003"}));
    EXPECT_TRUE(sectors()->getStockIndexCodes(QStringLiteral("SZ000001")).isEmpty());
    // A Shenzhen-Hong Kong instrument without an entry takes the one under "HGT".
    QStringList names;
    for (CSectorDetail* n : sectors()->getOftenStockSectorList(QStringLiteral("SGT01398")))
        names << n->sectorName();
    EXPECT_EQ(names, QStringList{"HKSW1传媒"});
}

// Needs no instruments or files of its own: init() alone creates these folders. The lists are
// compared in order, so moving a folder fails the test as well.
TEST_F(SectorSources, ExpiredContractFolders)
{
    sectors()->init();
    EXPECT_EQ(childNames(node("过期合约")),
              (QStringList{"过期沪深板块", "过期沪市板块", "过期深市板块", "过期期货板块", "过期期权板块"}));
    EXPECT_EQ(childNames(node("过期沪市板块")), (QStringList{"过期上证A股", "过期上证B股", "过期上证转债", "过期科创板"}));
    EXPECT_EQ(node("过期能源中心")->sectorType(), 2);
}

// --- A/H pairs and member answers ---------------------------------------------------------------------

TEST_F(SectorSources, AHPairs)
{
    install({inst("HGT", "00939", "建设银行H"), inst("SH", "601939", "建设银行")});
    // The first line is a header. A Hong Kong code is padded to five digits and then looked up
    // under both connect markets: HK1398 becomes 01398, found under SGT, and HK939 becomes 00939,
    // found under HGT. A row whose A or H share is not installed, or with too few fields, makes no
    // pair, so two of the five rows remain.
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(
        QStringLiteral("名称,A股,H股\n工商银行,SH601398,HK1398\n建设银行,SH601939,HK939\n无H,SH600000,HK9999\n"
                       "无A,SH699999,HK00700\n短,行\n"));
    writeFile(QStringLiteral("externaldata/Sector/AH股.csv"), gbk);
    sectors()->init();
    EXPECT_EQ(sectors()->getHStockByAStock(QStringLiteral("SH601398")), QStringLiteral("SGT01398"))
        << "known only under SGT";
    EXPECT_EQ(sectors()->getHStockByAStock(QStringLiteral("SH601939")), QStringLiteral("HGT00939"));
    EXPECT_EQ(sectors()->getAStockByHStock(QStringLiteral("SGT01398")), QStringLiteral("SH601398"));
    EXPECT_TRUE(sectors()->getHStockByAStock(QStringLiteral("SH600000")).isEmpty());
    EXPECT_EQ(membersOf(QStringLiteral("AH股")), (QStringList{"SH601398", "SH601939"}));
    const Ptr a = KQ::CStockManager::instance()->getInstrumentDetail(QStringLiteral("SH601398"));
    const Ptr h = KQ::CStockManager::instance()->getInstrumentDetail(QStringLiteral("SGT01398"));
    // Loading the pairs also writes to the shared instrument details: each side names the other as
    // its underlying.
    EXPECT_EQ(a->UnderlyingMarket + a->UnderlyingCode, "SGT01398");
    EXPECT_EQ(h->UnderlyingMarket + h->UnderlyingCode, "SH601398");
    EXPECT_TRUE(sectors()->isAHSector(QStringLiteral("AH股")));

    // An LF-only UTF-8 file loads as well; an unreadable one keeps the pairs.
    writeFile(QStringLiteral("externaldata/Sector/AH股.csv"), QStringLiteral("h\nx,SH601939,HK939\n").toUtf8());
    // A successful load replaces the earlier pairs, so SH601398 leaves the sector.
    sectors()->loadAHSectorStock();
    EXPECT_EQ(membersOf(QStringLiteral("AH股")), QStringList{"SH601939"});
    // With the file gone the load must fail before it clears anything; both the member list and
    // the pair look-up are checked for that.
    QFile::remove(root() + QStringLiteral("/externaldata/Sector/AH股.csv"));
    qvtest::LogCapture log;
    sectors()->loadAHSectorStock();
    EXPECT_TRUE(log.containsPart("[CSectorManager] loadAHSectorStock:failed path=,"));
    EXPECT_EQ(membersOf(QStringLiteral("AH股")), QStringList{"SH601939"});
    EXPECT_EQ(sectors()->getHStockByAStock(QStringLiteral("SH601939")), QStringLiteral("HGT00939"));
}

TEST_F(SectorSources, ConnectTestsAndMemberAnswers)
{
    // 00700 is now installed under HGT and SGT, while 01398 exists under SGT alone. That is the
    // difference isHSgtCoincideCode() tests.
    install({inst("SHFE", "rb2410", "螺纹"), inst("SGT", "00700", "腾讯")});
    sectors()->init();
    CSectorDetail* lgt = sectors()->addSector(sectors()->getUserSector(), QStringLiteral("陆港通"), 2, 2, 3);
    // Asked while the sector is still empty, to show that this early miss is not remembered once a
    // stock is added.
    EXPECT_FALSE(sectors()->isLGTSectorStock("SH", "600000"));
    sectors()->addStockToSector(lgt, QStringLiteral("SH600000"));
    // Built on first use after a miss of the sector itself.
    EXPECT_TRUE(sectors()->isLGTSectorStock("SH", "600000"));
    EXPECT_FALSE(sectors()->isLGTSectorStock("SH", "600036"));
    EXPECT_TRUE(sectors()->isHSgtCoincideCode("00700"));
    EXPECT_FALSE(sectors()->isHSgtCoincideCode("01398"));
    EXPECT_TRUE(sectors()->isHSgtTogetherSector(QStringLiteral("沪深港通")));
    EXPECT_TRUE(sectors()->isConvertibleBondSector(QStringLiteral("上证转债")));

    CSectorDetail* user = sectors()->addSector(sectors()->getUserSector(), QStringLiteral("U"), 2, 2, 3);
    // SH688999 is not installed and must be missing from the answer. The other two come back in
    // the order they were added, as code, point and short market name.
    QVector<QString> keys{QStringLiteral("SHFErb2410"), QStringLiteral("SH688999"), QStringLiteral("SH600036")};
    sectors()->addStockListToSector(QStringLiteral("U"), keys);
    // Starts with a leftover entry to show that the call replaces the vector's content. Asking for
    // "u" also finds the sector "U", so case does not matter.
    std::vector<std::string> codes{"stale"};
    SourcesAccess::center(sectors(), "u", codes);
    EXPECT_EQ(codes, (std::vector<std::string>{"rb2410.SF", "600036.SH"})) << "unknown codes left out";
    SourcesAccess::center(sectors(), "上证A股", codes);
    EXPECT_EQ(codes, (std::vector<std::string>{"600000.SH", "600036.SH", "601398.SH"}));
    SourcesAccess::center(sectors(), "nobody", codes);
    EXPECT_TRUE(codes.empty());
    (void)user;

    // The function returns a reference, so a miss needs a list that outlives the call. Equal
    // addresses show that misses share one empty list.
    EXPECT_EQ(&sectors()->getSectorStockListRef(QStringLiteral("nobody")),
              &sectors()->getSectorStockListRef(QStringLiteral("nobody2")));
    EXPECT_TRUE(sectors()->getSectorStockListRef(QStringLiteral("nobody")).isEmpty());
    EXPECT_EQ(sectors()->getSectorStockListRef(QStringLiteral("上证a股")).size(), 3);
    // One entry is put in beforehand: on failure this call leaves the vector as it was, unlike the
    // callback above, which empties it.
    std::vector<se::RPCSectorStock> out(1);
    EXPECT_FALSE(sectors()->getSectorStocks(QStringLiteral("SH000300"), out));
    EXPECT_EQ(out.size(), 1u);
}

} // namespace
