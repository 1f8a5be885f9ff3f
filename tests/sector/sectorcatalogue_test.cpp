/*
 * Builds the sector tree under different markets, rights and editions and checks which folders
 * appear, where they hang and in what order. A test sets its conditions first and then calls
 * init(), which reads them and replaces the tree, so one test can go through several
 * configurations. Most checks look a sector up by name and compare its parent or its children.
 * Others cover the signals, the foreign exchange and product folders and the thread the manager
 * belongs to.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "support/qvtest.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/config.h"
#include "scripthost/luamodulectrl.h"
#include "seatcfg/userconfig.h"
#include "sector_fixture.h"
#include "support/logcapture.h"

namespace {

using namespace sectortest;
using KQ::CSectorDetail;

// The tree as text: one line per node, indented by depth, with its
// authority, type and file type.
void dump(const CSectorDetail* node, int depth, QStringList& out)
{
    // Parents come before their children and siblings keep their order, so two equal dumps mean
    // the same shape, order and attributes.
    for (const CSectorDetail* child : node->getChilds()) {
        out << QStringLiteral("%1%2 (%3,%4,%5)")
                   .arg(QString(depth * 2, QLatin1Char(' ')), child->sectorName())
                   .arg(child->sectorAuthority())
                   .arg(child->sectorType())
                   .arg(child->fileType());
        dump(child, depth + 1, out);
    }
}

QStringList treeOf(KQ::CSectorManager* m)
{
    QStringList out;
    dump(m->getRootSector(), 0, out);
    return out;
}

class SectorCatalogue : public SectorFixture
{
protected:
    // Gives an empty string both for an unknown sector and for one without a parent.
    QString parentOf(const char* name)
    {
        CSectorDetail* node = sectors()->getSector(QString::fromUtf8(name));
        return node && node->parent() ? node->parent()->sectorName() : QString();
    }
};

// Without SZ there is no Shenzhen folder, so 创业板 hangs below the combined folder 沪深板块. 上证GDR is
// absent because LSE is not authorised.
TEST_F(SectorCatalogue, ShanghaiOnly)
{
    setMarkets({"SH"});
    sectors()->init();
    EXPECT_EQ(parentOf("创业板"), QStringLiteral("沪深板块"));
    EXPECT_EQ(sectors()->getSector(QStringLiteral("深市板块")), nullptr);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("上证GDR")), nullptr);
    EXPECT_NE(sectors()->getSector(QStringLiteral("指数板块")), nullptr);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("内盘期货板块")), nullptr);
}

// With SZ authorised 创业板 moves to the Shenzhen folder and must no longer appear under 沪深板块. LSE
// adds 上证GDR directly behind 科创板.
TEST_F(SectorCatalogue, ShanghaiShenzhenAndLondon)
{
    setMarkets({"SH", "SZ", "LSE"});
    sectors()->init();
    EXPECT_EQ(parentOf("创业板"), QStringLiteral("深市板块"));
    EXPECT_EQ(parentOf("上证GDR"), QStringLiteral("沪市板块"));
    const QStringList shanghai = childNames(sectors()->getSector(QStringLiteral("沪市板块")));
    EXPECT_EQ(shanghai.indexOf(QStringLiteral("上证GDR")), shanghai.indexOf(QStringLiteral("科创板")) + 1);
    EXPECT_FALSE(childNames(sectors()->getSector(QStringLiteral("沪深板块"))).contains(QStringLiteral("创业板")));
}

TEST_F(SectorCatalogue, DovaEditionHasNoStockExchangeFolders)
{
    setMarkets({"SH", "SZ", "BJ"});
    // Set before init(), which chooses the folders by edition. SH and SZ are authorised, so their
    // absence comes from the edition and not from the rights; the Beijing folder stays.
    KQ::getConfig()->setValue(QStringLiteral("dovaClient"), true);
    sectors()->init();
    for (const char* name : {"沪深板块", "沪市板块", "深市板块"})
        EXPECT_EQ(sectors()->getSector(QString::fromUtf8(name)), nullptr) << name;
    EXPECT_NE(sectors()->getSector(QStringLiteral("京市板块")), nullptr);
}

TEST_F(SectorCatalogue, GlobalMarketsAndHongKong)
{
    setMarkets({"HK"});
    sectors()->init();
    EXPECT_EQ(sectors()->getSector(QStringLiteral("全球市场")), nullptr) << "HK counts only inside the folder";

    // Rights are read anew at each init(), so the same manager can be rebuilt for other markets.
    setMarkets({"SEHK"});
    sectors()->init();
    EXPECT_EQ(childNames(sectors()->getSector(QStringLiteral("全球市场"))),
              (QStringList{"香港联交所股票", "香港联交所指数"}));

    setMarkets({"HGT", "SGT", "NASDAQ", "GI"});
    sectors()->init();
    // The order is that of the catalogue: the rights are a std::set, which would put GI first, yet
    // 全球指数板块 comes last.
    EXPECT_EQ(childNames(sectors()->getSector(QStringLiteral("全球市场"))),
              (QStringList{"沪港通", "深港通", "沪深港通", "纳斯达克股票", "纳斯达克指数", "全球指数板块"}));
}

TEST_F(SectorCatalogue, RightsDecidePositionAndCustomFolders)
{
    // Both rights are denied before init(). The first removes the futures entry from the position
    // folder, the second the whole custom folder.
    luawrapper::LuaModuleCtrl::setAllowed("mdl_tradetype", "mdl_tradetype_future", false);
    luawrapper::LuaModuleCtrl::setAllowed("mdl_auth", "mdl_auth_custom_stock", false);
    sectors()->init();
    CSectorDetail* positions = sectors()->getSector(QStringLiteral("持仓板块"));
    ASSERT_NE(positions, nullptr);
    EXPECT_EQ(positions->sectorAuthority(), 3);
    EXPECT_EQ(childNames(positions),
              (QStringList{"股票持仓", "融资融券持仓", "股票期权持仓", "沪港通持仓", "深港通持仓"}));
    EXPECT_EQ(positions->getChild(0)->sectorType(), 3);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("自定义板块")), nullptr);
    // The recorded queries show that the custom-stock right was really asked, so the absent folder
    // is not merely a result of the authorised markets.
    const auto asked = luawrapper::LuaModuleCtrl::calls();
    EXPECT_NE(std::find(asked.begin(), asked.end(), std::make_pair(std::string("mdl_auth"),
                                                                    std::string("mdl_auth_custom_stock"))),
              asked.end());
}

TEST_F(SectorCatalogue, TopLevelOrderAndTheLastSector)
{
    setMarkets({"SH", "SZ", "BJ", "IF", "WP", "SHO", "SZO", "OF", "HGT", "BKZS"});
    // Connected before init(), since the spies see only signals sent after their creation.
    QSignalSpy finished(sectors(), &KQ::CSectorManager::sigAllSectorInitFinsihed);
    QSignalSpy changed(sectors(), &KQ::CSectorManager::sigSectorChanged);
    sectors()->init();
    EXPECT_EQ(childNames(sectors()->getRootSector()),
              (QStringList{"我的", "沪深板块", "沪市板块", "深市板块", "京市板块", "内盘期货板块", "外盘期货板块",
                           "期权板块", "指数板块", "持仓板块", "OF基金板块", "自定义板块", "全球市场", "扩展数据",
                           "板块指数板块", "WIND数据库", "关联指数", "过期合约"}))
        << "关联指数 is the last folder of the catalogue; the loaders add 过期合约 after it";
    CSectorDetail* linked = sectors()->getSector(QStringLiteral("关联指数"));
    EXPECT_EQ(linked->sectorType(), 2);
    EXPECT_EQ(linked->fileType(), 1);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("WIND数据库"))->fileType(), 18);
    CSectorDetail* mine = sectors()->getUserSector();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->sectorName(), QStringLiteral("我的"));
    EXPECT_EQ(mine->sectorAuthority(), 3);
    EXPECT_EQ(mine->fileType(), 3);
    EXPECT_EQ(childNames(mine), QStringList{"我的自选"});
    EXPECT_EQ(finished.count(), 1);
    // The build announces itself once by the finished signal; a change signal per added node would
    // make listeners refresh many times.
    EXPECT_TRUE(changed.isEmpty()) << "the build is silent";
    EXPECT_TRUE(sectors()->isInited());

    // This table links the name of an index list to the name of the sector type it belongs to,
    // with separate entries for the plain, weighted and Hong Kong lists.
    const QMap<QString, QString> types = SectorAccess::indexSectorTypes(sectors());
    EXPECT_EQ(types.value(QStringLiteral("Qv二级行业板块加权指数")), KQ::getSectorTypeName(11));
    EXPECT_EQ(types.value(QStringLiteral("港股Qv三级行业板块指数")), KQ::getSectorTypeName(17));
    EXPECT_EQ(types.size(), 9);
}

// A second build must not append to the first. The old node is not freed either, so a pointer held
// by a view across init() can still be read.
TEST_F(SectorCatalogue, InitTwiceGivesTheSameTreeAndKeepsOldPointers)
{
    setMarkets({"SH", "SZ", "IF", "BKZS"});
    sectors()->init();
    const QStringList first = treeOf(sectors());
    CSectorDetail* oldNode = sectors()->getSector(QStringLiteral("沪深A股"));
    sectors()->init();
    EXPECT_EQ(treeOf(sectors()), first);
    // The addresses must differ because the old node still occupies its memory while the new one
    // exists.
    EXPECT_NE(sectors()->getSector(QStringLiteral("沪深A股")), oldNode);
    EXPECT_EQ(oldNode->sectorName(), QStringLiteral("沪深A股")) << "a dropped node stays readable";
}

TEST_F(SectorCatalogue, GlobalMarketFoldersHideProductsOfDovaUsers)
{
    sectors()->init();
    KQ::CExchangeClient* client = utils::CManualSingletonT<KQ::CExchangeClient>::instance();
    client->setOutterMarkets({{"CME", "芝商所"}, {"ICE", "洲际"}});
    client->setOutterProducts({{"CL", "原油"}, {"GC", "黄金"}});
    // Hides product GC for user type 1 only; the user gets that type in the next line, before the
    // folders are built.
    mwservice::TraderCenter::instance()->setDovaHiddenProduct(1, "GC", true);
    KQ::getUserConfig()->setDovaUserType(1);

    // Added by hand because the fixture's default markets contain no foreign market that would
    // bring the folder.
    CSectorDetail* parent = sectors()->addSector(sectors()->getRootSector(), QStringLiteral("全球市场"), 1, 0, 0);
    qvtest::LogCapture log;
    // Both exchanges appear, but of the two products only 原油 (CL) is left; the log line lists the
    // same selection.
    sectors()->initGlobalMarketSector(parent);
    EXPECT_EQ(childNames(parent), (QStringList{"交易所", "品种"}));
    EXPECT_EQ(childNames(sectors()->getSector(QStringLiteral("交易所"))), (QStringList{"芝商所", "洲际"}));
    EXPECT_EQ(childNames(sectors()->getSector(QStringLiteral("品种"))), QStringList{"原油"});
    EXPECT_TRUE(log.contains("load global sector.market= 芝商所,洲际, product = 原油. "));

    KQ::getUserConfig()->setDovaUserType(0);
    // Type 0 has no hidden product, so 黄金 returns. The exact list also shows that a second call on
    // the same parent replaces the product folder's entries instead of doubling them.
    sectors()->initGlobalMarketSector(parent);
    EXPECT_EQ(childNames(sectors()->getSector(QStringLiteral("品种"))), (QStringList{"原油", "黄金"}));

    log.clear();
    // A null parent is accepted: the opening message is logged and nothing after it. The log was
    // cleared so that the count covers this call alone.
    sectors()->initGlobalMarketSector(nullptr);
    EXPECT_TRUE(log.contains("init global sector."));
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(SectorCatalogue, ManagerMadeOffTheGuiThreadMovesToIt)
{
    KQ::CSectorManager::release();
    // Created on the test's thread beforehand, so that only the sector manager is first made on
    // the foreign thread.
    KQ::CStockManager::instance();
    KQ::CSectorManager* made = nullptr;
    ASSERT_TRUE(qvtest::runOnForeignThread([&made] { made = KQ::CSectorManager::instance(); }));
    // A QObject belongs to the thread that made it, and its queued slots run there. Left on the
    // short-lived foreign thread, the manager would get no events.
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
}

} // namespace
