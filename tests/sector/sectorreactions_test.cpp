/*
 * Drives the sector manager with the events it has to answer, such as a changed instrument list, a
 * new trading day, positions, accounts and edited custom sectors, and checks the tree, member
 * lists, signals and engine calls that result. The fixture supplies the manager, an engine that
 * records calls and returns prepared answers, and helpers that make records. Markets and records
 * the tree is built from go in before init(), and signal spies are attached after it, so that
 * signals sent during the start are not counted. Lists are compared with their order, so a changed
 * order fails a test too.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <memory>

#include "mktinfo/exchangeclient.h"
#include "runsite/config.h"
#include "seatcfg/userconfig.h"
#include "sector_fixture.h"
#include "support/qvtest.h"

namespace {

using namespace sectortest;
using Ptr = mwservice::CInstrumentDetailPtr;

// Opens a non-public member of the manager to the tests. C++ allows the member's address to be
// taken through the derived class, and the resulting pointer works on a plain manager, so no
// object of this type is ever made.
struct ReactionAccess : public KQ::CSectorManager
{
    static void reset(KQ::CSectorManager* m) { (m->*(&ReactionAccess::resetComponentStocks))(); }
};

class SectorReactions : public SectorFixture
{
protected:
    // An unknown sector and one without a parent both give an empty string, so a comparison with a
    // parent's name fails as a normal test failure instead of reading through null.
    static QString parentOf(const QString& name)
    {
        const KQ::CSectorDetail* node = sectors()->getSector(name);
        return node && node->parent() ? node->parent()->sectorName() : QString();
    }
    // The type decides the position group an account goes to. In the tests below type 1 lands in
    // 期货持仓, type 2 in 股票持仓 and type 7 in 沪港通持仓.
    static KQ::CAccountPtr account(const QString& key, int type)
    {
        KQ::CAccountPtr a(new KQ::CAccount);
        a->accountKey = key;
        a->accountType = type;
        return a;
    }
    static QStringList members(const QString& sector)
    {
        QList<Ptr> out;
        sectors()->getSectorStockList(sector, out);
        return keysOf(out);
    }
    /** The codes and operation of the latest engine call for a changed custom sector. */
    static void lastSent(std::string& name, std::vector<std::string>& codes, se::SectorOP& op)
    {
        // Arguments are read by their position in the recorded call: 0 is the name, 1 the codes, 2
        // the operation. A change to the engine call's parameter order has to be followed here.
        const se::CallRecord call = engine()->lastCall("customerSectorListChanged");
        name = call.value<std::string>(0);
        codes = call.value<std::vector<std::string>>(1);
        op = call.value<se::SectorOP>(2);
    }
};

// The length of 36 is 32 hex digits and four hyphens, so a GUID in braces (38) would fail. The
// second getGuid() must return the same text, not a newly made one.
TEST_F(SectorReactions, GuidIsMadeOnceAndCutAtTheFirstMarker)
{
    KQ::CSectorManager* m = sectors();
    const QString guid = m->getGuid();
    EXPECT_EQ(guid.size(), 36);
    EXPECT_EQ(m->getGuid(), guid);

    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"plain text", "plain text"},
        {"GUID_SPLIT_POINTrest", ""},
        {"headGUID_SPLIT_POINTmiddleGUID_SPLIT_POINTtail", "head"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromUtf8(c.text);
        // parseGuid works in place and keeps what stands before the first marker: the third case
        // has two markers and leaves "head", not "headGUID_SPLIT_POINTmiddle". A marker at the
        // start leaves nothing, and text without a marker stays whole.
        KQ::CSectorManager::parseGuid(text);
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
    }
}

// The global-market sectors follow instrument-list changes only in the Dova
// edition and only when the foreign futures changed.
TEST_F(SectorReactions, StockListChangeRebuildsGlobalMarketsOnlyForDovaAndForeignFutures)
{
    setMarkets({"SH", "HGT", "WP"});
    KQ::CExchangeClient* client = utils::CManualSingletonT<KQ::CExchangeClient>::instance();
    client->setOutterMarkets({{"NYMEX", "纽约商业"}});
    client->setOutterProducts({{"CL", "原油"}});
    Ptr crude = inst("WP", "CL00", "原油连续");
    crude->ProductID = "CL";
    crude->ForeignMarketID = "NYMEX";
    crude->ContractKind = 1;
    install({inst("SH", "600000"), crude});
    KQ::CSectorManager* m = sectors();
    m->init();
    QSignalSpy inited(m, &KQ::CSectorManager::sigSectorInited);

    // Each row lacks one condition. The first has the foreign futures market WP but not the
    // edition; the other two have the edition but no WP, one with other markets and one with an
    // empty set.
    const struct
    {
        bool dova;
        std::set<std::string> markets;
    } ignored[] = {{false, {"WP"}}, {true, {"SH", "HGT"}}, {true, {}}};
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.dova);
        KQ::getConfig()->setValue(QStringLiteral("dovaClient"), c.dova);
        m->slotStockListChange(c.markets);
        EXPECT_EQ(m->getSector(QStringLiteral("交易所")), nullptr);
        EXPECT_EQ(inited.count(), 0);
    }

    // Through the exchange client's signal.
    KQ::getConfig()->setValue(QStringLiteral("dovaClient"), true);
    // GC has no entry in the product table set above, which names just CL. That is why 品种 is
    // expected to hold 原油 alone, although gold is a foreign future on a listed market.
    Ptr gold = inst("WP", "GC00", "黄金连续");
    gold->ProductID = "GC";
    gold->ForeignMarketID = "NYMEX";
    gold->ContractKind = 1;
    client->addInstruments({gold});
    // The count is read straight after addInstruments, with no event loop in between, so the
    // rebuild has to run inside that call.
    EXPECT_EQ(inited.count(), 1);
    EXPECT_EQ(childNames(m->getSector(QStringLiteral("全球市场"))), QStringList({"沪港通", "交易所", "品种"}));
    EXPECT_EQ(childNames(m->getSector(QStringLiteral("交易所"))), QStringList({"纽约商业"}));
    EXPECT_EQ(childNames(m->getSector(QStringLiteral("品种"))), QStringList({"原油"}));
    EXPECT_EQ(members(QStringLiteral("原油")), QStringList({"WPCL00"}));
    EXPECT_TRUE(m->isInited());

    // Again with other foreign markets: both folders are replaced, not added to.
    client->setOutterMarkets({{"CME", "芝加哥商业"}});
    // Gold still names NYMEX, but the market table now holds CME alone. The 纽约商业 folder must
    // therefore go, which shows that the rebuild follows the table and drops folders made earlier.
    crude->ForeignMarketID = "CME";
    m->slotStockListChange({"WP"});
    EXPECT_EQ(inited.count(), 2);
    EXPECT_EQ(childNames(m->getSector(QStringLiteral("全球市场"))), QStringList({"沪港通", "交易所", "品种"}));
    EXPECT_EQ(childNames(m->getSector(QStringLiteral("交易所"))), QStringList({"芝加哥商业"}));
    EXPECT_EQ(m->getSector(QStringLiteral("纽约商业")), nullptr);
}

// A new trading day reloads every system list: running it twice leaves
// every list the size it had, and announces each reload.
TEST_F(SectorReactions, TradingDayResetTwiceKeepsEverySystemListSize)
{
    setMarkets({"SH", "SZ", "IF", "SF"});
    std::vector<Ptr> records;
    // Makes SH 600000 to 600019 and SZ 000001 to 000020, which are the 40 stocks expected in 沪深A股.
    // The index 000300 and the future cu2409 added after the loop must not raise that number.
    for (int i = 0; i < 20; ++i) {
        records.push_back(inst("SH", std::to_string(600000 + i)));
        records.push_back(inst("SZ", QString::number(i + 1).rightJustified(6, QLatin1Char('0')).toStdString()));
    }
    records.push_back(inst("SH", "000300", "沪深300"));
    records.push_back(inst("SHFE", "cu2409"));
    install(records);
    // Three component stocks answered under the index key SH000300, hence the size 3 expected of
    // 沪深300 after a reset.
    std::vector<se::RPCSectorStock> weights(3);
    for (int i = 0; i < 3; ++i) {
        weights[i].m_strMarket = "SH";
        weights[i].m_strCode = std::to_string(600000 + i);
    }
    engine()->setAnswer("getAllSectorStock",
                        std::map<std::string, std::vector<se::RPCSectorStock>>{{"SH000300", weights}});
    engine()->setAnswer("getIndustrySectorStock",
                        std::map<std::string, std::vector<std::string>>{{"SW1银行", {"SH600000", "SH600001"}}});
    KQ::CSectorManager* m = sectors();
    m->init();
    // This member comes from neither the instrument list nor an engine answer, so a reload cannot
    // fetch it again. The size 1 checked after the reset shows that the reset keeps position
    // lists.
    m->addPositionToSector(QStringLiteral("股票持仓"), inst("SH", "600003"));

    // Takes the size of each system list by name, so that one map comparison covers them all and a
    // failure shows which list grew or shrank.
    auto sizes = [m] {
        QMap<QString, int> out;
        for (const QString& name : SectorAccess::systemListNames(m))
            out.insert(name, m->getSectorStockList(name).size());
        return out;
    };
    QSignalSpy inited(m, &KQ::CSectorManager::sigSectorInited);
    ReactionAccess::reset(m);
    // The reference is taken after the first reset, not after init(). A reload that adds to old
    // members instead of replacing them would give larger numbers the second time.
    const QMap<QString, int> first = sizes();
    EXPECT_EQ(first.value(QStringLiteral("沪深A股")), 40);
    EXPECT_EQ(first.value(QStringLiteral("沪深300")), 3);
    EXPECT_EQ(first.value(QStringLiteral("股票持仓")), 1);
    EXPECT_EQ(m->getStockSizeBySector(QStringLiteral("SW1银行")), 2);
    // The second reload goes through the trading-day handler instead of the reset method, and the
    // two together account for the two announcements counted below.
    m->handleTradeDateChange();
    EXPECT_EQ(sizes(), first);
    EXPECT_EQ(m->getStockSizeBySector(QStringLiteral("SW1银行")), 2);
    EXPECT_EQ(inited.count(), 2);
    EXPECT_TRUE(m->isInited());
}

// Duplicates are recognised by key and not by record: a second record with the key SH600000 adds
// nothing. A null record is ignored, and the same stock may be in two sectors at once.
TEST_F(SectorReactions, PositionMembersAreAddedOncePerSector)
{
    KQ::CSectorManager* m = sectors();
    m->init();
    const Ptr stock = inst("SH", "600000");
    m->addPositionToSector(QStringLiteral("股票持仓"), stock);
    m->addPositionToSector(QStringLiteral("股票持仓"), inst("SH", "600000")); // same key, other record
    m->addPositionToSector(QStringLiteral("A1"), stock);
    m->addPositionToSector(QStringLiteral("A1"), Ptr());
    EXPECT_EQ(members(QStringLiteral("股票持仓")), QStringList({"SH600000"}));
    EXPECT_EQ(members(QStringLiteral("A1")), QStringList({"SH600000"}));
}

TEST_F(SectorReactions, PositionSectorsFollowTheAccounts)
{
    KQ::CSectorManager* m = sectors();
    m->init();
    KQ::CSectorDetail* mine = m->addSector(m->getUserSector(), QStringLiteral("MINE"), 2, 2, 3);
    m->addStockToSector(mine, inst("SH", "600000"));
    // Besides plain accounts the list holds a type without a group here (X), a null pointer, an
    // empty key, a key that matches the sector MINE apart from case, and a second S1 of another
    // type. None of these may add a sector or move one.
    KQ::getUserConfig()->setAccountDatas({account("S1", 2), account("F1", 1), account("S2", 2), account("X", 4),
                                          KQ::CAccountPtr(), account("", 2), account("mine", 3), account("S1", 3),
                                          account("H1", 7)});
    QSignalSpy changed(m, &KQ::CSectorManager::sigSectorChanged);
    QSignalSpy reinited(m, &KQ::CSectorManager::sigPositionReInited);
    // Two spies can count their signals but not tell which came first, so both signals also write
    // to one list. Listeners must hear of the changed tree before the positions are announced as
    // rebuilt.
    std::vector<QString> order;
    QObject::connect(m, &KQ::CSectorManager::sigSectorChanged, m, [&order] { order.push_back("changed"); });
    QObject::connect(m, &KQ::CSectorManager::sigPositionReInited, m, [&order] { order.push_back("reinited"); });
    m->updatePositionSector();

    EXPECT_EQ(childNames(m->getSector(QStringLiteral("持仓板块"))), QStringList({"股票持仓", "期货持仓", "沪港通持仓"}));
    EXPECT_EQ(childNames(m->getSector(QStringLiteral("股票持仓"))), QStringList({"S1", "S2"}));
    EXPECT_EQ(childNames(m->getSector(QStringLiteral("期货持仓"))), QStringList({"F1"}));
    EXPECT_EQ(m->getSector(QStringLiteral("X")), nullptr);
    // An account named like a sector elsewhere leaves that sector where it is.
    EXPECT_EQ(parentOf(QStringLiteral("MINE")), QStringLiteral("我的"));
    EXPECT_EQ(m->getStockSizeBySector(QStringLiteral("MINE")), 1);
    // Two type 3 accounts are in the list, but "mine" and the second S1 both carry names the tree
    // already has, so this group does not appear at all instead of standing there empty.
    EXPECT_EQ(m->getSector(QStringLiteral("融资融券持仓")), nullptr);
    const KQ::CSectorDetail* s1 = m->getSector(QStringLiteral("S1"));
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->sectorAuthority(), 3);
    EXPECT_EQ(s1->sectorType(), 3);
    EXPECT_EQ(s1->fileType(), 0);

    // One signal covers the whole rebuild, however many accounts there are, and it names the top
    // folder instead of the single groups.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0], QVariantList({3, QStringLiteral("持仓板块"), QStringLiteral("持仓板块")}));
    EXPECT_EQ(reinited.count(), 1);
    EXPECT_EQ(order, std::vector<QString>({"changed", "reinited"}));
    EXPECT_TRUE(m->isInited());

    // The next rebuild replaces the groups.
    KQ::getUserConfig()->setAccountDatas({account("F2", 1)});
    m->updatePositionSector();
    EXPECT_EQ(childNames(m->getSector(QStringLiteral("持仓板块"))), QStringList({"期货持仓"}));
    EXPECT_EQ(childNames(m->getSector(QStringLiteral("期货持仓"))), QStringList({"F2"}));
    EXPECT_EQ(m->getSector(QStringLiteral("S1")), nullptr);
}

// Account sectors and group names count as position sectors, while the folder 持仓板块 above them does
// not. 深港通持仓 is accepted by its name, although neither account listed here is meant to fill it.
TEST_F(SectorReactions, PositionSectorTest)
{
    KQ::CSectorManager* m = sectors();
    m->init();
    KQ::getUserConfig()->setAccountDatas({account("H1", 7), account("S1", 2)});
    m->updatePositionSector();
    const struct
    {
        const char* name;
        bool expected;
    } cases[] = {
        {"H1", true},     {"S1", true},         {"沪港通持仓", true}, {"深港通持仓", true},
        {"持仓板块", false}, {"我的自选", false}, {"NOBODY", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m->isPositionSector(QString::fromUtf8(c.name)), c.expected) << c.name;
}

// The engine hears of a changed sector with its members as "market.code" in
// the engine's notation; the caller always hears back.
TEST_F(SectorReactions, ChangedSectorsReachTheEngineAndTheCallerAlwaysHearsBack)
{
    // The key CZCESR2409 reaches the engine as ZF.SR409: the market code is translated and the
    // first digit of the year is dropped.
    Ptr sugar = inst("CZCE", "SR2409");
    install({inst("SH", "600000"), inst("SZ", "000001"), sugar});
    KQ::CSectorManager* m = sectors();
    m->init();
    KQ::CSectorDetail* user = m->addSector(m->getUserSector(), QStringLiteral("TWO"), 2, 2, 3);
    m->addStockToSector(user, QStringLiteral("SH600000"));
    m->addStockToSector(user, QStringLiteral("CZCESR2409"));
    m->addSector(m->getUserSector(), QStringLiteral("EMPTY"), 2, 2, 3);
    m->addPositionToSector(QStringLiteral("股票持仓"), inst("SZ", "000001"));
    engine()->setAnswer("customerSectorListChanged", 0);

    struct Heard
    {
        std::atomic<int> calls{0};
        std::atomic<int> value{-1};
    };
    // The callback shares ownership of the record, so a late call still finds it alive. The value
    // is stored before the counter rises, so whoever sees the new count also reads the matching
    // value.
    auto heard = std::make_shared<Heard>();
    boost::function<void(int)> callback = [heard](int value) {
        heard->value = value;
        heard->calls.fetch_add(1);
    };

    std::string name;
    std::vector<std::string> codes;
    se::SectorOP op = se::SectorOP_Custom;

    // A user sector with two members, its name trimmed in place.
    QString asked = QStringLiteral("  TWO ");
    m->updateSectorListChanged(asked, callback);
    EXPECT_EQ(asked, QStringLiteral("TWO"));
    lastSent(name, codes, op);
    EXPECT_EQ(name, "TWO");
    EXPECT_EQ(codes, std::vector<std::string>({"SH.600000", "ZF.SR409"}));
    EXPECT_EQ(op, se::SectorOP_Custom);
    // The engine's answer arrives some time after updateSectorListChanged returns, so the test
    // waits for the counter instead of reading it at once.
    ASSERT_TRUE(qvtest::waitFor([heard] { return heard->calls.load() == 1; }));
    EXPECT_EQ(heard->value.load(), 0);

    // A sector with an empty member cache: an empty list, and the engine's answer.
    asked = QStringLiteral("EMPTY");
    m->updateSectorListChanged(asked, callback);
    lastSent(name, codes, op);
    EXPECT_EQ(name, "EMPTY");
    EXPECT_TRUE(codes.empty());
    ASSERT_TRUE(qvtest::waitFor([heard] { return heard->calls.load() == 2; }));

    // A position group replaced whole, without a callback.
    asked = QStringLiteral("股票持仓");
    m->updateSectorListChanged(asked, boost::function<void(int)>());
    lastSent(name, codes, op);
    EXPECT_EQ(name, "股票持仓");
    EXPECT_EQ(codes, std::vector<std::string>({"SZ.000001"}));
    EXPECT_EQ(op, se::SectorOP_Position);

    // Not a leaf of the user's folders: 1 at once, the engine is not asked.
    const size_t sent = engine()->callCount("customerSectorListChanged");
    // NOBODY does not exist, 我的 is a folder, and "two" differs from TWO in case: this lookup,
    // unlike the trimming of blanks, does not forgive case.
    for (const char* unknown : {"NOBODY", "我的", "two"}) {
        SCOPED_TRACE(unknown);
        const int before = heard->calls.load();
        asked = QString::fromUtf8(unknown);
        m->updateSectorListChanged(asked, callback);
        // No waiting here: a refused name has to be reported before the call returns.
        EXPECT_EQ(heard->calls.load(), before + 1);
        EXPECT_EQ(heard->value.load(), 1);
    }
    // Calling an empty boost::function throws, so the refusal must check the callback before using
    // it.
    asked = QStringLiteral("NOBODY");
    m->updateSectorListChanged(asked, boost::function<void(int)>());
    EXPECT_EQ(engine()->callCount("customerSectorListChanged"), sent);
}

// init() is not called, so the manager has no built tree yet. The signal must still go out, with
// an empty string as its last argument.
TEST_F(SectorReactions, CustomStockChangeIsAnnouncedAlsoWhileBuilding)
{
    KQ::CSectorManager* m = sectors();
    QSignalSpy changed(m, &KQ::CSectorManager::sigSectorChanged);
    m->customeStockChange();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0], QVariantList({3, QStringLiteral("自定义股票"), QString()}));
    EXPECT_TRUE(KQ::CSectorManager::isSystem(1));
    EXPECT_TRUE(KQ::CSectorManager::isSystem(3));
    EXPECT_FALSE(KQ::CSectorManager::isSystem(2));
}

} // namespace
