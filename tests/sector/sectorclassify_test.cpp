/*
 * Checks how instruments are sorted into the system lists by market, code, name and contract data.
 * One classification goes through the whole instrument list during init() or
 * loadSystemStockList(), the other takes a map of records; their rules differ in places, and they
 * may run in turn over the same lists. Tests install records and authorise markets first, then run
 * a classification and read the lists back as keys of market and code. The closing tests cover the
 * removal of empty foreign folders and the separate lists of expired contracts.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "hubcore/tradercenter.h"
#include "hubdata/datahelper.h"
#include "market/stockmanager.h"
#include "market/tradeopenclosetimemanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/config.h"
#include "seatcfg/userconfig.h"
#include "sector_fixture.h"

namespace {

using namespace sectortest;
using KQ::CSectorDetail;
using Ptr = mwservice::CInstrumentDetailPtr;

class SectorClassify : public SectorFixture
{
protected:
    // Goes through the public lookup, which serves system lists and other sectors alike.
    QStringList members(const char* sector) { return keysOf(sectors()->getSectorStockList(QString::fromUtf8(sector))); }
    // The system lists that hold a key.
    QStringList listsOf(const QString& key)
    {
        QStringList names;
        for (const QString& name : allLists()) {
            if (keysOf(sectors()->getSectorStockList(name)).contains(key))
                names << name;
        }
        // Sorted, like the expected values through sorted(), because only membership counts here,
        // not the order of the map's names.
        names.sort();
        return names;
    }
    QStringList allLists()
    {
        return SectorAccess::systemListNames(sectors());
    }
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }
};

// One code for each branch of the prefix rules. A record is filed in its narrow list and in the
// wider ones: SH688001 lands in 科创板, 上证A股 and 沪深A股.
TEST_F(SectorClassify, ShanghaiAndShenzhenBoards)
{
    setMarkets({"SH", "SZ"});
    install({inst("SH", "688001"), inst("SH", "689009"), inst("SH", "609001"), inst("SH", "600000"),
             inst("SH", "510300"), inst("SH", "501000"), inst("SH", "204001"), inst("SH", "000001"),
             inst("SZ", "000002"), inst("SZ", "300750"), inst("SZ", "159915"), inst("SZ", "131810"),
             inst("SZ", "200011")});
    sectors()->init();
    EXPECT_EQ(listsOf("SH688001"), sorted({"科创板", "上证A股", "沪深A股"}));
    EXPECT_EQ(listsOf("SH689009"), sorted({"上证A股", "沪深A股"})) << "a technology-board CDR";
    // 609001 counts as a CDR and as an A share, while 689009 above is neither in the CDR lists nor
    // in 科创板.
    EXPECT_EQ(listsOf("SH609001"), sorted({"沪深CDR", "上证CDR", "上证A股", "沪深A股"}));
    EXPECT_EQ(listsOf("SH510300"), sorted({"沪市基金", "沪深基金", "沪市ETF", "沪深ETF"}));
    // Both 510300 and 501000 are funds, but only the first is also filed as an ETF.
    EXPECT_EQ(listsOf("SH501000"), sorted({"沪市基金", "沪深基金"}));
    EXPECT_EQ(listsOf("SH204001"), sorted({"上证回购", "沪深回购"}));
    EXPECT_EQ(listsOf("SH000001"), sorted({"沪市指数", "沪深指数"}));
    EXPECT_EQ(listsOf("SZ000002"), sorted({"深证A股", "沪深A股", "深证主板"}));
    EXPECT_EQ(listsOf("SZ300750"), sorted({"深证A股", "沪深A股", "创业板"}));
    EXPECT_EQ(listsOf("SZ159915"), sorted({"深市基金", "沪深基金", "深市ETF", "沪深ETF"}));
    EXPECT_EQ(listsOf("SZ131810"), sorted({"深证回购", "沪深回购"}));
    EXPECT_EQ(listsOf("SZ200011"), sorted({"深证B股", "沪深B股"}));
    // Sorted by (market, code) after the run.
    EXPECT_EQ(members("沪深A股"), (QStringList{"SH600000", "SH609001", "SH688001", "SH689009", "SZ000002", "SZ300750"}));
}

TEST_F(SectorClassify, FuturesNightArbitrageOptionsAndContinuous)
{
    // Gives product RB of market SF a night session. The file has to be there before the time
    // manager's init() reads it, and that before the classification.
    writeFile(QStringLiteral("config/indexConfig/tradeTime.txt"), "1|SF|RB|1|2100-2300\n");
    utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::instance()->init();
    setMarkets({"SH", "IF"});
    Ptr rb = inst("SF", "rb2410");
    Ptr spread = inst("SF", "rb2410&rb2501");
    Ptr continuous = inst("SF", "rb00");
    // The product is set explicitly here, as this code ends in "00" rather than in a delivery
    // month.
    continuous->ProductID = "rb";
    Ptr named = inst("DF", "m2409", "豆粕连续");
    Ptr option = inst("DF", "m2409-C-3000");
    option->UnderlyingMarket = "DF";
    option->UnderlyingCode = "m2409";
    Ptr ioOption = inst("IF", "IO2406-C-3500");
    ioOption->UnderlyingMarket = "IF";
    // The two underlying fields disagree on purpose: the market says IF, but the index is traded
    // on SH, as the suffix of the code tells.
    ioOption->UnderlyingCode = "000300.SH";
    Ptr energySpread = inst("INE", "sc2409&sc2412");
    install({rb, spread, continuous, named, option, ioOption, energySpread, inst("DF", "m2409-x"),
             inst("SH", "000300")});
    // The underlying of the commodity option is an instrument of its own.
    install({inst("DF", "m2409")});
    sectors()->init();

    EXPECT_EQ(listsOf("SFrb2410"), sorted({"上期所", "夜市"}));
    EXPECT_EQ(listsOf("SFrb2410&rb2501"), sorted({"夜市", "套利合约"})) << "night and arbitrage, not 上期所";
    EXPECT_EQ(listsOf("SFrb00"), sorted({"上期所", "连续合约", "夜市"}));
    EXPECT_EQ(listsOf("DFm2409-C-3000"), sorted({"期货期权", "大商所"})) << "options are not continuous";
    EXPECT_EQ(listsOf("IFIO2406-C-3500"), sorted({"期货期权", "中金所"}));
    // Not in 夜市, because the time file names only SF; being a spread it still goes to 套利合约.
    EXPECT_EQ(listsOf("INEsc2409&sc2412"), sorted({"能源中心", "套利合约"}));
    // The option board holds the underlyings: the commodity future by its
    // own market and code, the index by the market after the point.
    EXPECT_EQ(members("T型报价板"), (QStringList{"DFm2409", "SH000300"}));
}

// Calls the option step alone to see the keys it collects. A commodity option joins market and
// code. An index option splits its underlying at the point and puts the suffix first:
// "IF2406.CFFEX" gives CFFEXIF2406. Without a point, as in "000300", no key is added, and a plain
// future adds none either.
TEST_F(SectorClassify, UnderlyingKeysOfFuturesOptions)
{
    sectors()->init();
    struct Case
    {
        const char* market;
        const char* code;
        const char* underlyingMarket;
        const char* underlyingCode;
        std::set<std::string> keys;
    } cases[] = {
        {"DF", "m2409-C-3000", "DF", "m2409", {"DFm2409"}},
        {"IF", "IO2406-C-3500", "IF", "000300.SH", {"SH000300"}},
        {"CFFEX", "IO2406-C-3500", "", "IF2406.CFFEX", {"CFFEXIF2406"}},
        {"IF", "IO2406-C-3500", "IF", "000300", {}},
        {"SF", "rb2410", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Ptr record = inst(c.market, c.code);
        record->UnderlyingMarket = c.underlyingMarket;
        record->UnderlyingCode = c.underlyingCode;
        std::set<std::string> board;
        // The result is false even when a key was added, so it must not be read as "not an
        // option"; the board set tells that.
        EXPECT_FALSE(SectorAccess::callTryAddNightFutureOption(sectors(), c.market, c.code, record, board));
        EXPECT_EQ(board, c.keys);
    }
}

// Sector indices are told apart by name, regardless of case: "SW1" and "sw3" give the level, "HK"
// the Hong Kong list and 加权 the weighted one. A concept index is known by the name prefix "gn" or,
// as with 120006, by its code.
TEST_F(SectorClassify, ConnectSectorIndicesAndForeignMarkets)
{
    setMarkets({"SH", "HGT", "SGT", "BKZS", "WP"});
    Ptr sw1 = inst("BKZS", "880001", "SW1银行");
    Ptr hk2 = inst("BKZS", "880002", "SW2HK地产");
    Ptr weighted = inst("BKZS", "880003", "sw3化工加权");
    Ptr jy = inst("BKZS", "880004", "jy指数");
    Ptr plain = inst("BKZS", "880005", "新能源");
    Ptr concept = inst("BKZS", "120006", "储能");
    Ptr gn = inst("BKZS", "880007", "gn芯片");
    // 00700 is in both connect markets, which the combined list must reduce to one entry. The
    // foreign codes carry their exchange after the point.
    install({inst("HGT", "00700"), inst("SGT", "00700"), inst("SGT", "00005"), sw1, hk2, weighted, jy, plain, concept,
             gn, inst("WP", "ES.CME"), inst("WP", "CA.LME"), inst("WP", "GC.COMEX")});
    sectors()->init();

    // The shared 00700 is kept as the HGT record; 00005 exists only in SGT and comes from there.
    EXPECT_EQ(members("沪深港通"), (QStringList{"HGT00700", "SGT00005"})) << "each code once";
    // This list keeps just the codes present in both connect markets.
    EXPECT_EQ(SectorAccess::hsgtCodes(sectors()), QList<std::string>{"00700"});
    EXPECT_EQ(members("Qv一级行业板块指数"), QStringList{"BKZS880001"});
    EXPECT_EQ(members("港股Qv二级行业板块指数"), QStringList{"BKZS880002"});
    EXPECT_EQ(members("Qv三级行业板块加权指数"), QStringList{"BKZS880003"});
    EXPECT_EQ(members("板块指数"), QStringList{"BKZS880005"});
    EXPECT_EQ(members("概念指数"), (QStringList{"BKZS120006", "BKZS880007"}));
    EXPECT_EQ(listsOf("BKZS880004"), QStringList()) << "jy names are not filed";
    // Kept by full name, so a sector index can be found from its name later.
    EXPECT_EQ(SectorAccess::bkzsCodes(sectors()).value(QStringLiteral("SW1银行")), QStringLiteral("BKZS880001"));
    EXPECT_EQ(members("芝加哥商业(CME)"), QStringList{"WPES.CME"});
    // LME has no list of its own in this classification and falls into the one for other foreign
    // contracts.
    EXPECT_EQ(members("外盘其它"), QStringList{"WPCA.LME"});
    EXPECT_EQ(members("纽约商业(COMEX)"), QStringList{"WPGC.COMEX"});
}

TEST_F(SectorClassify, EmptyInputStillRunsTheClosingSteps)
{
    install({inst("SH", "600000"), inst("SZ", "000001")});
    // The file holds an empty field, a code that is not installed and a repetition; two members
    // must remain, in file order.
    writeFile(QStringLiteral("externaldata/Sector/系统/可转债正股等权"), "600000.SH,,999999.SH,000001.SZ,600000.SH");
    // init() is not called, so the list can only come from the steps that follow the loop over the
    // records, which must run for an empty list too.
    QList<Ptr> none;
    sectors()->addStockListToSector(none);
    EXPECT_EQ(members("沪深可转债正股"), (QStringList{"SH600000", "SZ000001"}))
        << "unknown codes left out, a repeated one listed once";
    EXPECT_TRUE(SectorAccess::callIsSystemSector(sectors(), "沪深可转债正股"));
}

// Goes from a filled file to an empty one and then to none. Each load replaces the list, so
// members of an earlier load must not survive.
TEST_F(SectorClassify, ConvertibleStocksWithTheFileEmptyOrMissing)
{
    install({inst("SH", "600000")});
    writeFile(QStringLiteral("externaldata/Sector/系统/可转债正股等权"), "600000.SH");
    sectors()->loadConvertibleASector();
    EXPECT_EQ(members("沪深可转债正股"), QStringList{"SH600000"});
    writeFile(QStringLiteral("externaldata/Sector/系统/可转债正股等权"), "");
    sectors()->loadConvertibleASector();
    EXPECT_TRUE(members("沪深可转债正股").isEmpty());
    // The list stays registered as a system sector although it has no members.
    EXPECT_TRUE(SectorAccess::callIsSystemSector(sectors(), "沪深可转债正股"));
    QFile::remove(root() + QStringLiteral("/externaldata/Sector/系统/可转债正股等权"));
    sectors()->loadConvertibleASector();
    EXPECT_TRUE(members("沪深可转债正股").isEmpty());
}

// The two classifications share their target lists, so each must recognise records the other has
// filed; otherwise every refresh would lengthen the lists.
TEST_F(SectorClassify, BothClassificationsTwiceNeverRepeatAKey)
{
    setMarkets({"SH", "SZ", "IF"});
    Ptr a = inst("SH", "600000");
    Ptr index = inst("SH", "000300");
    Ptr suspended = inst("SZ", "000001");
    suspended->IsSuspended = true;
    Ptr future = inst("SF", "rb2410");
    // The code has neither "00" nor 连续 in the name; the contract kind alone marks it as
    // continuous.
    future->ContractKind = 1;
    install({a, index, suspended, future});
    sectors()->init();
    const QStringList before = members("沪深A股");

    // Within a round the order is list, map, list, so both changeovers are covered, and the second
    // round starts on lists that are already full.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        SectorAccess::callLoadSystemStockList(sectors());
        sectors()->updateSystemSectorList();
        SectorAccess::callLoadSystemStockList(sectors());
        for (const QString& name : allLists()) {
            const QStringList keys = members(name.toUtf8().constData());
            QStringList unique = keys;
            unique.removeDuplicates();
            // Equal only if removing duplicates changed nothing, so a failure prints the repeated
            // key.
            EXPECT_EQ(keys, unique) << name.toStdString();
        }
    }
    // Sorted on both sides: the members must be the same, their order may have changed.
    EXPECT_EQ(sorted(members("沪深A股")), sorted(before));
    EXPECT_EQ(members("沪深停盘"), QStringList{"SZ000001"});
    EXPECT_EQ(members("沪深指数"), QStringList{"SH000300"});
    EXPECT_EQ(members("连续合约"), QStringList{"SFrb2410"}) << "continuous by kind in the map classification";
}

// Filing a new record under a known key must swap the stored pointer. Appending would show the
// share twice, and keeping the old one would show outdated data.
TEST_F(SectorClassify, RefilingReplacesTheRecordInPlace)
{
    Ptr old = inst("SH", "600000", "old");
    install({old});
    sectors()->init();
    Ptr fresh = inst("SH", "600000", "fresh");
    std::map<std::string, Ptr> all{{"SH600000", fresh}};
    // The map overload selects the classification that updates records, unlike the list overload
    // used for an empty list above.
    sectors()->addStockListToSector(all);
    const auto list = sectors()->getSectorStockList(QStringLiteral("上证A股"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first()->InstrumentName, "fresh");
}

TEST_F(SectorClassify, MapClassificationRules)
{
    // The code has no "&" that would show a spread, so the mark in DataHelper is what makes it an
    // arbitrage contract.
    mwservice::DataHelper::markArbitrage("m2409xm2501");
    Ptr etf = inst("SH", "510300");
    Ptr arbitrage = inst("DF", "m2409xm2501");
    Ptr option = inst("DF", "m2409-C-3000");
    Ptr privateFund = inst("OF", "QV0001");
    Ptr nasdaq = inst("NASDAQ", "NDX");
    Ptr sehk = inst("SEHK", "HSI");
    Ptr wp = inst("WP", "CL2409");
    wp->ProductID = "CL";
    wp->ForeignMarketID = "NYMEX";
    // The lists of foreign contracts carry display names: product CL is looked up as 原油 and market
    // NYMEX as 芝商所, so one record is filed under both.
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setOutterProducts({{"CL", "原油"}});
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setOutterMarkets({{"NYMEX", "芝商所"}});
    // The map's keys are arbitrary here; the lists follow the market and code in the records. The
    // null record at the end must be skipped.
    std::map<std::string, Ptr> all{{"1", etf}, {"2", arbitrage}, {"3", option}, {"4", privateFund},
                                   {"5", nasdaq}, {"6", sehk},      {"7", wp},     {"8", Ptr()}};
    sectors()->addStockListToSector(all);
    // Differs from the classification in init(), which puts the same code into the ETF lists as
    // well.
    EXPECT_EQ(listsOf("SH510300"), sorted({"沪市基金", "沪深基金"})) << "an ETF that is a fund is filed as a fund";
    EXPECT_TRUE(listsOf("DFm2409xm2501").isEmpty());
    EXPECT_TRUE(listsOf("DFm2409-C-3000").isEmpty()) << "options are skipped outside the Dova edition";
    EXPECT_EQ(members("私募基金"), QStringList{"OFQV0001"});
    EXPECT_EQ(members("纳斯达克指数"), QStringList{"NASDAQNDX"});
    EXPECT_EQ(members("香港联交所指数"), QStringList{"SEHKHSI"});
    EXPECT_EQ(members("原油"), QStringList{"WPCL2409"});
    EXPECT_EQ(members("芝商所"), QStringList{"WPCL2409"});
}

// In the Dova edition foreign exchanges and products without contracts lose their folders. Three
// contracts are set up so that one survives and the others drop out for different reasons.
TEST_F(SectorClassify, DovaRemovesEmptyForeignExchangeAndProductSectors)
{
    KQ::getConfig()->setValue(QStringLiteral("dovaClient"), true);
    KQ::CExchangeClient* client = utils::CManualSingletonT<KQ::CExchangeClient>::instance();
    client->setOutterMarkets({{"CME", "芝商所"}, {"ICE", "洲际"}});
    client->setOutterProducts({{"CL", "原油"}, {"GC", "黄金"}, {"SI", "白银"}});
    setMarkets({"WP", "HGT"});
    sectors()->init();
    CSectorDetail* global = sectors()->getSector(QStringLiteral("全球市场"));
    ASSERT_NE(global, nullptr);
    // Builds a folder for each of the two exchanges and three products first, so that there is
    // something to remove later.
    sectors()->initGlobalMarketSector(global);

    Ptr cl = inst("WP", "CL2409");
    cl->ProductID = "CL";
    cl->ForeignMarketID = "CME";
    cl->ContractKind = 1;
    Ptr gc = inst("WP", "GC2409");
    gc->ProductID = "GC";
    gc->ForeignMarketID = "ICE";
    gc->ContractKind = 0; // not continuous: dropped in the Dova edition
    Ptr si = inst("WP", "SI2409");
    si->ProductID = "SI";
    si->ForeignMarketID = "ICE";
    si->ContractKind = 1;
    // Set only after the folders were built: SI already has one, and the classification has to
    // empty and remove it.
    mwservice::TraderCenter::instance()->setDovaHiddenProduct(2, "SI", true);
    KQ::getUserConfig()->setDovaUserType(2);
    {
        // The classification alone: the manager's reaction to the changed
        // foreign list (which rebuilds these folders itself) is kept out.
        QSignalBlocker quiet(client);
        install({cl, gc, si});
    }
    // Created after the installation, so it counts only the signals of the classification.
    QSignalSpy changed(sectors(), &KQ::CSectorManager::sigSectorChanged);
    SectorAccess::callLoadSystemStockList(sectors());
    // CL alone is kept: GC is not continuous and SI is hidden for user type 2. Both belong to ICE,
    // so that exchange is empty too.
    EXPECT_EQ(childNames(sectors()->getSector(QStringLiteral("交易所"))), QStringList{"芝商所"});
    EXPECT_EQ(childNames(sectors()->getSector(QStringLiteral("品种"))), QStringList{"原油"});
    int removals = 0;
    // A first argument of 1 announces a removal; the comparison adds 1 or 0.
    for (const auto& args : changed)
        removals += args.at(0).toInt() == 1;
    // One exchange (洲际) and two products (黄金 and 白银).
    EXPECT_EQ(removals, 3);
}

// Expired contracts follow similar code rules but go to lists of their own with the prefix 过期. The
// BKZS record and the null pointer at the end of the input must do no harm.
TEST_F(SectorClassify, ExpiredContracts)
{
    std::vector<Ptr> expired{inst("SH", "688001"), inst("SH", "600001"), inst("SH", "900901"), inst("SH", "110001"),
                             inst("SZ", "000003"), inst("SZ", "128001"), inst("SF", "rb2001"), inst("INE", "sc2001"),
                             inst("SHO", "10000001"), inst("SZO", "90000001"), inst("BKZS", "1"), Ptr()};
    sectors()->addHistoryListToSector(expired);
    const auto history = SectorAccess::historyLists(sectors());
    EXPECT_EQ(keysOf(history.value(QStringLiteral("过期科创板"))), QStringList{"SH688001"});
    // 688001 is in the technology-board list and again here. The order is that of the input, not
    // sorted by code: 688001 precedes 600001.
    EXPECT_EQ(keysOf(history.value(QStringLiteral("过期沪深A股"))), (QStringList{"SH688001", "SH600001", "SZ000003"}));
    EXPECT_EQ(keysOf(history.value(QStringLiteral("过期上证B股"))), QStringList{"SH900901"});
    EXPECT_EQ(keysOf(history.value(QStringLiteral("过期上期所"))), QStringList{"SFrb2001"});
    EXPECT_EQ(keysOf(history.value(QStringLiteral("过期能源中心"))), QStringList{"INEsc2001"});
    EXPECT_EQ(keysOf(history.value(QStringLiteral("过期上证期权"))), QStringList{"SHO10000001"});
    EXPECT_EQ(keysOf(history.value(QStringLiteral("过期深证期权"))), QStringList{"SZO90000001"});
    // Convertibles are the exception: they are kept among the system lists, so code that walks
    // only the history map will not find them.
    EXPECT_FALSE(history.contains(QStringLiteral("过期沪深转债")));
    EXPECT_EQ(members("过期沪深转债"), (QStringList{"SH110001", "SZ128001"})) << "expired convertibles are system lists";
    QList<Ptr> out;
    // The public lookup also finds history lists and reports success, so callers need not know
    // which map holds a name.
    EXPECT_TRUE(sectors()->getSectorStockList(QStringLiteral("过期上期所"), out));
    EXPECT_EQ(keysOf(out), QStringList{"SFrb2001"});
}

} // namespace
