/*
 * Checks the stock manager singleton against a scripted engine, the trader centre's instrument
 * index and two sources of trade dates. Delivered stock lists feed the lookups by name, while
 * lookups by key go to the index, which is filled from an installed data centre, or to a separate
 * map for user-defined ZDY keys. Sector constituents come from the engine and are completed from
 * the index. The last part turns dates into trading days, and those into the cached day bar that
 * gives a last close. Construction, installation and release are order-sensitive, so several tests
 * depend on when the manager is first touched.
 */
#include "market_fixture.h"

#include <QDateTime>
#include <QSignalSpy>

#include <limits>

#include "calcor/authcenter.h"
#include "calcor/enginehooks.h"
#include "feedhub/datacenter.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "market/tradeopenclosetimemanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "tickbase/klinedata.h"
#include "tickbase/quoteralldata.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace {

using KQ::CStockManager;
using markettest::inst;
typedef mwservice::CInstrumentDetailPtr Ptr;
typedef QMap<QString, QVector<Ptr>> Lists;

// Shared access to the manager and the index behind it. The helpers are static, so each call
// fetches the current singleton, even after a test has released and rebuilt it.
class StockManagerTest : public markettest::MarketFixture
{
protected:
    // The first call builds the manager, so its place in a test matters: whatever must exist at
    // construction has to be set up before it.
    static CStockManager* manager() { return utils::CSingletonT<CStockManager>::instance(); }
    static mwservice::InstrumentCenter* index()
    {
        // An unchecked downcast to the concrete index, needed for reset() and resetCount(). The
        // raw pointer is borrowed from the trader centre and must not be deleted.
        return static_cast<mwservice::InstrumentCenter*>(
            mwservice::TraderCenter::instance()->getInstrumentCenter().get());
    }
    /** Installs the records in a new data centre and hands it to the manager. */
    static mwservice::DataCenterPtr install(const std::vector<Ptr>& records)
    {
        // The records go in before the hand-over, because the manager indexes the centre at that
        // moment. The returned pointer lets a test compare the centre or change it later. When a
        // centre is already installed, the new one is ignored.
        mwservice::DataCenterPtr dc(new mwservice::DataCenter);
        dc->addInstruments(records);
        manager()->initInstrumentsToDataCenter(dc);
        return dc;
    }
    static bool hookInstalled()
    {
        // The hook list is global, so it is read under its mutex. A true result says that some
        // hook is registered, not whose it is.
        std::lock_guard<std::mutex> lock(se::engineHookMutex());
        return !se::s_updateInstrumentDetailDatas.empty();
    }
};

// --- Installation and completion ---------------------------------------------------

TEST_F(StockManagerTest, DeliveryIndexesOnlyRealMarkets)
{
    // Four lists are skipped for their market key: the empty one, "cd", and "Ed" in both
    // spellings. In the SH list the null record and the one without a code must be passed over
    // without losing the valid one beside them.
    Lists lists;
    lists[""] = {inst("", "1", "NoMarket")};
    lists["cd"] = {inst("CD", "2", "Series")};
    lists["Ed"] = {inst("ED", "3", "External")};
    lists["ED"] = {inst("ED", "4", "External2")};
    lists["SH"] = {inst("SH", "600000", "浦发银行"), Ptr(), inst("SH", "", "NoCode")};
    manager()->stockListCallBack(lists, bson::BSONObj());

    for (const char* name : {"NoMarket", "Series", "External", "External2", "NoCode"}) {
        Ptr out;
        EXPECT_FALSE(manager()->getStockDetailByName(QString::fromUtf8(name), out)) << name;
    }
    Ptr out;
    ASSERT_TRUE(manager()->getStockDetailByName(QString::fromUtf8("浦发银行"), out));
    EXPECT_EQ(out->InstrumentID, "600000");
}

TEST_F(StockManagerTest, NameLookups)
{
    const Ptr fund = inst("SH", "510050", "50ETF");
    const Ptr index = inst("SH", "000300", "Same");
    const Ptr stock = inst("SZ", "000002", "Same");
    const Ptr indexA = inst("SH", "000016", "Twin");
    const Ptr indexB = inst("SZ", "399005", "Twin");
    // Both Pair records are stocks, so delivery order decides. The map is walked in key order, SH
    // before SZ, which makes the SZ record the last one.
    const Ptr shStock = inst("SH", "600001", "Pair");
    const Ptr szStock = inst("SZ", "000003", "Pair");
    Lists lists;
    lists["SH"] = {fund, index, indexA, shStock};
    lists["SZ"] = {stock, indexB, szStock};
    manager()->stockListCallBack(lists, bson::BSONObj());

    struct Case
    {
        // One name under test with the outcome of both lookups. The index lookup wants exactly one
        // record under the name; the other can also choose a stock among several.
        const char* name;
        Ptr byName;  // empty: not found
        bool single; // getStockDetailIndexByName finds it
    };
    const Case once[] = {
        {"50ETF", fund, true},    // a lone fund is found whatever its kind
        {"Same", stock, false},   // index and stock: the stock
        {"Twin", Ptr(), false},   // two indices: nothing
        {"Pair", szStock, false}, // two stocks: the one delivered last
        {"Unknown", Ptr(), false},
    };
    for (const Case& c : once) {
        SCOPED_TRACE(c.name);
        // A failed lookup must leave the caller's variable alone. Starting from a recognisable
        // record shows that, where starting from null could not tell untouched from cleared.
        const Ptr sentinel = inst("XX", "sentinel");
        Ptr out = sentinel;
        EXPECT_EQ(manager()->getStockDetailByName(c.name, out), bool(c.byName));
        EXPECT_EQ(out, c.byName ? c.byName : sentinel);
        out = sentinel;
        EXPECT_EQ(manager()->getStockDetailIndexByName(c.name, out), c.single);
        EXPECT_EQ(out, c.single ? c.byName : sentinel);
    }

    // The same delivery again: every name is held twice.
    manager()->stockListCallBack(lists, bson::BSONObj());
    Ptr out;
    // Lists add up instead of replacing each other. 50ETF now has two entries, neither of them a
    // stock, so both lookups fail, while Same still resolves because a stock is among its entries.
    EXPECT_FALSE(manager()->getStockDetailIndexByName("50ETF", out));
    EXPECT_FALSE(manager()->getStockDetailByName("50ETF", out));
    EXPECT_TRUE(manager()->getStockDetailByName("Same", out));
    EXPECT_EQ(out, stock);
}

TEST_F(StockManagerTest, CompletesWhenBothConditionsAreMetInEitherOrder)
{
    Lists lists;
    lists["SH"] = {inst("SH", "600000", "浦发银行")};
    {
        QSignalSpy finished(manager(), &CStockManager::sigStockListFinish);
        // The list alone is not enough: no signal goes out until the second condition is set, and
        // then exactly one does.
        manager()->stockListCallBack(lists, bson::BSONObj());
        EXPECT_FALSE(manager()->finish());
        EXPECT_EQ(finished.count(), 0);
        manager()->setSecondCompletionBit();
        EXPECT_TRUE(manager()->finish());
        EXPECT_EQ(finished.count(), 1);
    }
    // Releasing drops the completion state, so the next block begins with a new manager and can
    // try the reverse order. The first spy has already gone out of scope with its block and does
    // not outlive the object it watches.
    utils::CSingletonT<CStockManager>::release();
    {
        QSignalSpy finished(manager(), &CStockManager::sigStockListFinish);
        manager()->setSecondCompletionBit();
        EXPECT_FALSE(manager()->finish());
        EXPECT_EQ(finished.count(), 0);
        manager()->stockListCallBack(lists, bson::BSONObj());
        EXPECT_TRUE(manager()->finish());
        EXPECT_EQ(finished.count(), 1);

        // Each later passing test announces the list again.
        manager()->stockListCallBack(lists, bson::BSONObj());
        EXPECT_EQ(finished.count(), 2);

        // After clear both conditions are needed anew.
        manager()->clear();
        EXPECT_FALSE(manager()->finish());
        // A list delivered after clear() satisfies just its own half again. Had the second
        // condition survived, this call would have raised the signal count to 3 too early.
        manager()->stockListCallBack(lists, bson::BSONObj());
        EXPECT_FALSE(manager()->finish());
        EXPECT_EQ(finished.count(), 2);
        manager()->setSecondCompletionBit();
        EXPECT_TRUE(manager()->finish());
        EXPECT_EQ(finished.count(), 3);
    }
}

TEST_F(StockManagerTest, ReinstallAfterClearFindsEveryNameAgain)
{
    const Ptr fund = inst("SH", "510050", "50ETF");
    Lists lists;
    lists["SH"] = {fund};
    manager()->stockListCallBack(lists, bson::BSONObj());
    // clear() must empty the name index too. If it did not, the second delivery would leave two
    // 50ETF entries and both lookups below would fail, as they do for a list delivered twice.
    manager()->clear();
    manager()->stockListCallBack(lists, bson::BSONObj());

    Ptr out;
    EXPECT_TRUE(manager()->getStockDetailIndexByName("50ETF", out));
    EXPECT_TRUE(manager()->getStockDetailByName("50ETF", out));
    EXPECT_EQ(out, fund);
}

TEST_F(StockManagerTest, FirstDataCentreStaysAndIsIndexed)
{
    const Ptr a = inst("SH", "600000");
    EXPECT_FALSE(manager()->getInstrumentDetail(QString("SH600000")));
    // The index counts its resets over its whole life, so the test compares with a starting number
    // rather than with an absolute one.
    const int resets = index()->resetCount();
    const mwservice::DataCenterPtr first = install({a});
    EXPECT_EQ(mwservice::TraderCenter::instance()->getDataCenter(), first);
    EXPECT_EQ(index()->resetCount(), resets + 1);
    EXPECT_EQ(engine()->callCount("getAllSectorStock"), 1u);
    EXPECT_EQ(manager()->getInstrumentDetail(QString("SH600000")), a);

    // The second centre changes neither the trader centre nor the index, and its stock stays
    // unknown. The engine is still asked for sector constituents again, which is why the call
    // count reaches 2.
    install({inst("SZ", "000001")});
    EXPECT_EQ(mwservice::TraderCenter::instance()->getDataCenter(), first);
    EXPECT_FALSE(manager()->getInstrumentDetail(QString("SZ000001")));
    EXPECT_EQ(engine()->callCount("getAllSectorStock"), 2u);
}

TEST_F(StockManagerTest, ConstructionTakesAnInstalledDataCentre)
{
    const Ptr a = inst("SH", "600000");
    // Must come before the first manager() call: the constructor looks for a centre that is
    // already there and indexes it, with no initInstrumentsToDataCenter call needed.
    mwservice::TraderCenter::instance()->installInstruments({a});
    EXPECT_EQ(manager()->getInstrumentDetail(QString("SH600000")), a);
    EXPECT_EQ(manager()->getInstrumentDetail(std::string("SH"), std::string("600000")), a);
}

TEST_F(StockManagerTest, EngineHookReindexesUntilTheManagerGoes)
{
    // Called for its side effect: building the manager registers the engine hook.
    manager();
    EXPECT_TRUE(hookInstalled());
    const int resets = index()->resetCount();
    // The call is waited for before the count is read, since the reindexing would otherwise still
    // be under way. delivered() then tells whether a hook received it.
    se::Delivery called = engine()->callUpdateInstrumentHook(1);
    ASSERT_TRUE(called.wait());
    EXPECT_TRUE(called.delivered());
    EXPECT_EQ(index()->resetCount(), resets + 1);

    // The manager has to take its hook out when it goes. A hook left behind would be called on a
    // destroyed object at the next engine update.
    utils::CSingletonT<CStockManager>::release();
    EXPECT_FALSE(hookInstalled());
    called = engine()->callUpdateInstrumentHook(1);
    ASSERT_TRUE(called.wait());
    EXPECT_FALSE(called.delivered());
    EXPECT_EQ(index()->resetCount(), resets + 1);
}

TEST_F(StockManagerTest, TradeDateChangeReindexesOneMarket)
{
    const std::string line = utils::logPrefix(manager(), "KQ::CStockManager::onTradeDateChanged")
                           + "[tradedate change] trade dataCenter reset instruments";
    {
        qvtest::LogCapture log;
        const int resets = index()->resetCount();
        // Without a data centre there is nothing to reindex from, so the date change is ignored:
        // no reset and no log line.
        manager()->onTradeDateChanged("SH");
        EXPECT_EQ(index()->resetCount(), resets);
        EXPECT_FALSE(log.contains(line));
    }

    const mwservice::DataCenterPtr dc = install({inst("SH", "600000"), inst("SZ", "000001")});
    const Ptr fresh = inst("SH", "600036");
    // Changes the data centre behind the index's back. The new stock becomes findable once the
    // date change makes the manager read that market again.
    dc->setMarketInstruments("SH", {fresh});
    qvtest::LogCapture log;
    // SH is replaced as a whole: 600036 appears and 600000 is gone. SZ was not named and keeps its
    // record.
    manager()->onTradeDateChanged("SH");
    EXPECT_TRUE(log.contains(line, 20000));
    EXPECT_EQ(manager()->getInstrumentDetail(QString("SH600036")), fresh);
    EXPECT_FALSE(manager()->getInstrumentDetail(QString("SH600000")));
    EXPECT_TRUE(manager()->getInstrumentDetail(QString("SZ000001"))) << "other markets stay";
}

TEST_F(StockManagerTest, ResetInstrumentReplacesTheNamedMarkets)
{
    install({inst("SH", "600000"), inst("SZ", "000001"), inst("BJ", "830799")});
    const Ptr a = inst("SH", "600036"), b = inst("SZ", "000002");
    // Each named market loses its old records and takes the given ones, so 600000 goes. The null
    // entry in the SZ list is skipped, and BJ, which is not named, keeps its stock.
    manager()->resetInstrument({{"SH", {a}}, {"SZ", {b, Ptr()}}});
    EXPECT_EQ(manager()->getInstrumentDetail(QString("SH600036")), a);
    EXPECT_EQ(manager()->getInstrumentDetail(QString("SZ000002")), b);
    EXPECT_FALSE(manager()->getInstrumentDetail(QString("SH600000")));
    EXPECT_TRUE(manager()->getInstrumentDetail(QString("BJ830799")));
}

TEST_F(StockManagerTest, SmallAnnouncements)
{
    QSignalSpy dates(manager(), &CStockManager::sigCurrentTradeDate);
    // The date travels as a plain number in year, month, day order and reaches listeners unchanged
    // as the signal's one checked argument.
    manager()->setCurrentTradeDate(20240301);
    ASSERT_EQ(dates.count(), 1);
    EXPECT_EQ(dates.at(0).at(0).toInt(), 20240301);

    qvtest::LogCapture log;
    manager()->updateStockList();
    EXPECT_TRUE(log.contains("CStockManager::updateStockList******************************", 40000));
    manager()->clear();
    EXPECT_TRUE(log.contains("[CStockManager::clear] clear", 20000));
}

// --- Sector constituents -------------------------------------------------------------

TEST_F(StockManagerTest, ReloadFillsConstituentsAndAlwaysHoldsHs300)
{
    const Ptr pingan = inst("SZ", "000001", "平安银行");
    pingan->PreClosePrice = 10.5;
    // Installing already asks the engine for constituents, before the answer below is set. The
    // explicit reload further down is what picks that answer up.
    install({pingan});
    engine()->setAnswer("getAllSectorStock",
                        std::map<std::string, std::vector<se::RPCSectorStock>>{
                            {"SZ399001", {{"SZ", "000001", "engine", 0.5, 1.0}, {"SZ", "999999", "gone", 0.5, 2.0}}}});
    qvtest::LogCapture log;
    manager()->reloadSectorStock();
    EXPECT_TRUE(log.contains("[CStockManager::reloadSectorStock] hs300 size: 0", 20000));

    // The stale entry shows that the result is cleared first: SH000300 is known but empty, so the
    // call succeeds and hands back an empty list.
    std::vector<se::RPCSectorStock> out = {{"x", "x", "x", 0, 0}};
    ASSERT_TRUE(manager()->getSectorStock("SH000300", out));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(manager()->getSectorStock("SZ399001", out));
    ASSERT_EQ(out.size(), 2u);
    // The index knows SZ000001, so its name and previous close of 10.5 replace the engine's
    // "engine" and 1.0, while the 0.5 is kept. SZ999999 is unknown there and keeps what the engine
    // sent.
    EXPECT_EQ(out[0], (se::RPCSectorStock{"SZ", "000001", "平安银行", 0.5, 10.5}));
    EXPECT_EQ(out[1], (se::RPCSectorStock{"SZ", "999999", "gone", 0.5, 2.0}));
    EXPECT_EQ(manager()->getWeightSectorList(), QList<QString>({"SH000300", "SZ399001"}));
    EXPECT_EQ(manager()->getSectorStockList().size(), 2u);

    // A known sector takes new constituents, filled; an unknown one is never added.
    EXPECT_TRUE(manager()->setSectorStock("SH000300", {{"SZ", "000001", "", 1.0, 0.0}}));
    ASSERT_TRUE(manager()->getSectorStock("SH000300", out));
    EXPECT_EQ(out, std::vector<se::RPCSectorStock>({{"SZ", "000001", "平安银行", 1.0, 10.5}}));
    EXPECT_FALSE(manager()->setSectorStock("SH000905", {{"SZ", "000001", "", 1.0, 0.0}}));
    out.clear();
    EXPECT_FALSE(manager()->getSectorStock("SH000905", out));
    EXPECT_TRUE(out.empty());

    manager()->clear();
    EXPECT_FALSE(manager()->getSectorStock("SZ399001", out));
    EXPECT_TRUE(manager()->getSectorStockList().empty());
}

TEST_F(StockManagerTest, IndustrySectorsComeFromTheEngine)
{
    const std::map<std::string, std::vector<std::string>> industries{{"银行", {"SH600000", "SZ000001"}}};
    // The engine's answer is passed on unchanged. It does not feed the lookup of a sector code by
    // name, which stays empty even for a name the engine has just delivered.
    engine()->setAnswer("getIndustrySectorStock", industries);
    std::map<std::string, std::vector<std::string>> out;
    manager()->getIndustrySectorStock(out);
    EXPECT_EQ(out, industries);
    EXPECT_TRUE(manager()->getSectorCodeByName("银行").isEmpty());
}

// --- Lookups ---------------------------------------------------------------------------

TEST_F(StockManagerTest, LookupsByKeyRouteUserDefinedKeys)
{
    const Ptr stock = inst("SH", "600000");
    const Ptr zdyInCentre = inst("SH", "ZDY001");
    install({stock, zdyInCentre});
    const Ptr custom = inst("SH", "ZDY002");
    const Ptr underRealKey = inst("SH", "600000", "mine");
    // Two inserts under one key, to show that the later replaces the earlier. The third insert,
    // under SH600000, can be read back through getCustomDetail but does not hide the real stock.
    manager()->insertCustomDetail("SHZDY002", inst("SH", "ZDY002", "replaced"));
    manager()->insertCustomDetail("SHZDY002", custom);
    manager()->insertCustomDetail("SH600000", underRealKey);

    struct Case
    {
        const char* key;
        Ptr expected;
    };
    const Case cases[] = {
        {"SH600000", stock},    // the custom record under a real key is never reached this way
        {"SHZDY001", Ptr()},    // the trader centre knows it, but ZDY keys ask the custom map only
        {"SHZDY002", custom},   // the second insert won
        {"SZ999999", Ptr()},
        {"", Ptr()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(manager()->getInstrumentDetail(QString(c.key)), c.expected);
        EXPECT_EQ(manager()->isExist(c.key), bool(c.expected));
    }
    // Market and code given as QString are routed like a joined key, so a ZDY code reaches the
    // custom map.
    EXPECT_EQ(manager()->getInstrumentDetail(QString("SH"), QString("ZDY002")), custom);
    EXPECT_EQ(manager()->getInstrumentDetail(QString("SH"), QString("600000")), stock);
    EXPECT_EQ(manager()->getCustomDetail("SH600000"), underRealKey);
    EXPECT_FALSE(manager()->getCustomDetail("SHZDY001"));
    EXPECT_EQ(manager()->getInstrumentDetail(std::string("SH"), std::string("600000")), stock);
    // The std::string form does no such routing. It asks the trader centre alone, so it finds
    // ZDY001, which is installed there, and misses the custom ZDY002. Changing a caller's string
    // type can therefore change the result.
    EXPECT_EQ(manager()->getInstrumentDetail(std::string("SH"), std::string("ZDY001")), zdyInCentre);
    EXPECT_FALSE(manager()->getInstrumentDetail(std::string("SH"), std::string("ZDY002")));
}

TEST_F(StockManagerTest, BeforeInstallationTraderLookupsAreEmpty)
{
    // The index holds a record, but no data centre is installed.
    index()->reset({"SH"}, {inst("SH", "600000")});
    // Custom records need no data centre, so this one is found while the trader centre lookups
    // around it come back empty.
    manager()->insertCustomDetail("SHZDY002", inst("SH", "ZDY002"));
    EXPECT_FALSE(manager()->getInstrumentDetail(std::string("SH"), std::string("600000")));
    EXPECT_FALSE(manager()->getInstrumentDetail(QString("SH600000")));
    EXPECT_TRUE(manager()->getInstrumentDetail(QString("SHZDY002")));
    QVector<Ptr> out;
    EXPECT_FALSE(manager()->getMultiStockDetail("600000", out));
    // The list is emptied even though there is nothing to fill it with, so a caller does not keep
    // old entries.
    QList<Ptr> all = {inst("XX", "1")};
    manager()->getStockList(all);
    EXPECT_TRUE(all.isEmpty());
}

TEST_F(StockManagerTest, BareCodesAndTheirKeys)
{
    // The same code exists twice on purpose: 000001 is an index in SH and a stock in SZ. 000300 is
    // an index with no stock beside it.
    const Ptr shIndex = inst("SH", "000001"), szStock = inst("SZ", "000001"), pufa = inst("SH", "600000");
    const Ptr hs300 = inst("SH", "000300");
    install({shIndex, szStock, pufa, hs300});

    struct Case
    {
        const char* code;
        std::vector<Ptr> found;
    };
    const Case cases[] = {
        {"1", {shIndex, szStock}},  // padded to six digits, both markets
        {"000001", {shIndex, szStock}},
        {"600000", {pufa}},
        {"SH600000", {pufa}},       // a key itself
        {"SH1", {}},                // holds "SH": only "SZ000SH1" is tried
        {"999999", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        QVector<Ptr> out;
        EXPECT_EQ(manager()->getMultiStockDetail(c.code, out), !c.found.empty());
        EXPECT_EQ(std::vector<Ptr>(out.begin(), out.end()), c.found);
    }
    // The result says whether the list holds anything after the call, not whether something was
    // found. A caller who needs the latter has to pass an empty list.
    QVector<Ptr> kept = {pufa};
    EXPECT_TRUE(manager()->getMultiStockDetail("999999", kept)) << "entries already in out count";
    EXPECT_EQ(kept.size(), 1);

    // When no stock matches, the code comes back as given. The result may therefore lack a market,
    // and a caller cannot take it for a full key unchecked.
    EXPECT_EQ(manager()->getStockKeyByCode("000001"), "SZ000001"); // the stock over the index
    EXPECT_EQ(manager()->getStockKeyByCode("600000"), "SH600000");
    EXPECT_EQ(manager()->getStockKeyByCode("000300"), "000300");    // an index only: no market
    EXPECT_EQ(manager()->getStockKeyByCode("1"), "1");               // "1" itself is no stock code
}

TEST_F(StockManagerTest, RecordsListsAndFlags)
{
    const Ptr a = inst("SH", "600000"), b = inst("SZ", "000001"), c = inst("SH", "510050");
    install({b, a, c});

    // The market is split off by its known name, here four letters long, and not by a fixed width
    // of two. The record is just built, not registered, so a lookup by the same key finds nothing.
    const Ptr made = manager()->createStockDetail("SHFErb2405");
    EXPECT_EQ(made->ExchangeID, "SHFE");
    EXPECT_EQ(made->InstrumentID, "rb2405");
    EXPECT_FALSE(manager()->getInstrumentDetail(QString("SHFErb2405")));
    // Each call makes a new empty record, so a caller can fill one in without altering another's.
    EXPECT_NE(manager()->getDefaultDetail(), manager()->getDefaultDetail());
    EXPECT_TRUE(manager()->getDefaultDetail()->InstrumentID.empty());

    QList<Ptr> list = {inst("XX", "stale")};
    manager()->getStockList(list);
    EXPECT_EQ(list, QList<Ptr>({c, a, b})); // key order: SH510050, SH600000, SZ000001
    manager()->getStockList("SH", list);
    EXPECT_EQ(list, QList<Ptr>({c, a}));
    manager()->getStockList("BJ", list);
    EXPECT_TRUE(list.isEmpty());

    // Margin trading needs a flag string of exactly eight characters with a 1 in one of the last
    // two places. "0000001" ends in 1 but has seven characters, and "000000010" has nine, so both
    // give false.
    struct Case
    {
        const char* flags;
        bool margin;
    };
    for (const Case& k : {Case{"00000010", true}, Case{"00000001", true}, Case{"00000011", true},
                          Case{"00000000", false}, Case{"0000001", false}, Case{"000000010", false},
                          Case{"", false}}) {
        // The index holds this same object, so the change is seen by the lookup through the key as
        // well as by the call with the record.
        a->TradingFlag = k.flags;
        EXPECT_EQ(manager()->canMarginTrading(a), k.margin) << k.flags;
        EXPECT_EQ(manager()->canMarginTrading(QString("SH600000")), k.margin) << k.flags;
    }
    EXPECT_FALSE(manager()->canMarginTrading(Ptr()));
    EXPECT_FALSE(manager()->canMarginTrading(QString("SH999999")));

    EXPECT_FALSE(manager()->getHistoryContracts("SH600000"));
    EXPECT_FALSE(manager()->getHistoryContracts("rb2405"));
    EXPECT_FALSE(manager()->getHistoryContracts("SF", "rb2405"));
    EXPECT_TRUE(manager()->getGDRCode("600000").empty());
}

// --- Trade dates, defaults and last closes ---------------------------------------------

int day(int y, int m, int d)
{
    // Midnight in the machine's local time zone, in seconds. The expected days hold in any zone as
    // long as the code under test also reckons in local time.
    return static_cast<int>(QDateTime(QDate(y, m, d), QTime(0, 0)).toSecsSinceEpoch());
}

// Seconds to milliseconds. The widening comes before the multiplication, because a day in 2024 is
// about 1.7 billion seconds and a thousand times that overflows a 32-bit int.
std::vector<int64_t> millis(const std::vector<int>& days)
{
    std::vector<int64_t> ms;
    for (int d : days)
        ms.push_back(static_cast<int64_t>(d) * 1000);
    return ms;
}

// Holds the trade date lists that the manager's own calendar reads. The exchange client below
// keeps separate dates and last trading days, so a test has to fill the one its method consults.
se::DataCenter* quotes()
{
    return utils::CSingletonT<se::DataCenter>::instance();
}

KQ::CExchangeClient* exchange()
{
    return utils::CManualSingletonT<KQ::CExchangeClient>::instance();
}

class StockManagerDatesTest : public StockManagerTest
{
protected:
    // Four trading days in a row, from a Wednesday to the Monday after. They cross a leap day, a
    // month end and a weekend, so adding 86400 seconds does not always lead to the next one.
    const int d1 = day(2024, 2, 28), d2 = day(2024, 2, 29), d3 = day(2024, 3, 1), d4 = day(2024, 3, 4);
};

TEST_F(StockManagerDatesTest, TradeDateListsAppendSecondsInEngineMarkets)
{
    // SHFE is looked up under the engine's name SF. Milliseconds are cut down to whole seconds, so
    // the extra 999 vanishes, and the second call appends to the list, giving four entries.
    quotes()->setTraderDateList("SF", {int64_t(d1) * 1000, int64_t(d2) * 1000 + 999});
    QList<int> out;
    manager()->getTradeDateList(QString("SHFE"), out);
    manager()->getTradeDateList(std::string("SF"), out);
    EXPECT_EQ(out, QList<int>({d1, d2, d1, d2}));
}

TEST_F(StockManagerDatesTest, ShiftTradeDates)
{
    quotes()->setTraderDateList("SH", millis({d1, d2, d3}));
    // Noon on d1 is not in the list, as entries stand at midnight. Let p be the position of the
    // first listed day after an unlisted date. A positive shift gives p + shift - 1, a negative
    // one p + shift, and 0 gives p - 1, all kept within the list. Here p is 1, so +1 gives d2, +2
    // gives d3, and both 0 and -1 give d1.
    const int between = d1 + 3600 * 12;
    const int after = d4;
    const int before = d1 - 86400;
    struct Case
    {
        const char* name;
        int date;
        int shift;
        int expected;
    };
    const Case cases[] = {
        {"listed +1", d2, 1, d3},
        {"listed -1", d2, -1, d1},
        {"listed 0", d2, 0, d2},
        {"listed beyond the end", d3, 5, d3},
        {"listed before the start", d1, -5, d1},
        {"between, 0: the day before it", between, 0, d1},
        {"between, -1: the day before it", between, -1, d1},
        {"between, -2: clamped", between, -2, d1},
        {"between, +1: the day after it", between, 1, d2},
        {"between, +2", between, 2, d3},
        {"after the list, -1: the last day", after, -1, d3},
        {"after the list, -2", after, -2, d2},
        {"after the list, 0", after, 0, d3},
        {"after the list, +1: clamped", after, 1, d3},
        {"before the list, 0: clamped", before, 0, d1},
        {"before the list, +2", before, 2, d2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager()->getShiftTradeDate("SH", c.date, c.shift), c.expected);
    }
}

TEST_F(StockManagerDatesTest, ShiftFallsBackToSfAndThenToTheLastTradingDay)
{
    const mwservice::DataCenterPtr dc(new mwservice::DataCenter);
    dc->setCurrentTradeDate("20240304");
    manager()->initInstrumentsToDataCenter(dc);
    // DF has no dates and neither does SF, so the shift is dropped and the centre's current trade
    // date is returned. Once SF has a list, d2 plus one day gives d3.
    EXPECT_EQ(manager()->getShiftTradeDate("DF", d2, 1), d4) << "no dates anywhere";
    quotes()->setTraderDateList("SF", millis({d1, d2, d3}));
    EXPECT_EQ(manager()->getShiftTradeDate("DF", d2, 1), d3);
}

TEST_F(StockManagerDatesTest, LastTradingDay)
{
    const int now = static_cast<int>(QDateTime::currentSecsSinceEpoch());
    // A tolerance of 5 seconds, because the clock runs on between the two readings.
    EXPECT_NEAR(manager()->getLastTradingDay(), now, 5) << "no data centre: now";

    // Both entries differ from the data centre's date on purpose. If the calls without a market,
    // or with an empty one, asked the exchange client, they would return d2 or d1 instead of d3.
    exchange()->setLastTradingDay("SF", d2);
    exchange()->setLastTradingDay("", d1);
    const mwservice::DataCenterPtr dc(new mwservice::DataCenter);
    manager()->initInstrumentsToDataCenter(dc);
    EXPECT_NEAR(manager()->getLastTradingDay(), now, 5) << "no current trade date: now";
    // The centre is already installed when its date is set, so the manager must read the date at
    // each call and not keep a copy from installation.
    dc->setCurrentTradeDate("20240301");
    EXPECT_EQ(manager()->getLastTradingDay(), d3);
    EXPECT_EQ(manager()->getLastTradingDay(QString()), d3) << "an empty market asks the data centre";
    EXPECT_EQ(manager()->getLastTradingDay(QString("SHFE")), d2);
    EXPECT_TRUE(manager()->isLatestTradingDay("SF", d2));
    EXPECT_FALSE(manager()->isLatestTradingDay("SF", d3));
}

TEST_F(StockManagerDatesTest, DefaultCodeIsTheFirstKnownCandidate)
{
    QString out = "kept";
    // Nothing is known yet, and the caller's value must survive. It works as the caller's own
    // fallback.
    manager()->getDefaultCode(out);
    EXPECT_EQ(out, "kept");

    // The candidates are keys as the trader centre holds them ("a00" whole).
    index()->reset({"SZ", ""}, {inst("SZ", "000001"), inst("", "a00")});
    manager()->getDefaultCode(out);
    EXPECT_EQ(out, "SZ000001");
    // Emptying SZ removes the earlier candidate and leaves the record in the empty market, so the
    // choice falls to a00. Adding SH600000 next puts a candidate ahead of it again.
    index()->reset({"SZ"}, {});
    manager()->getDefaultCode(out);
    EXPECT_EQ(out, "a00");
    index()->reset({"SH"}, {inst("SH", "600000")});
    manager()->getDefaultCode(out);
    EXPECT_EQ(out, "SH600000");
}

TEST_F(StockManagerDatesTest, CustomTradeDates)
{
    // Zero stands for no date. The two inserts below use one key, and the later value replaces the
    // earlier; both are in milliseconds and need 64 bits.
    EXPECT_EQ(manager()->getCustomTradeDate("SHZDY001"), 0);
    manager()->insertCustomTradeDate("SHZDY001", 1709222400000LL);
    manager()->insertCustomTradeDate("SHZDY001", 1709481600000LL);
    EXPECT_EQ(manager()->getCustomTradeDate("SHZDY001"), 1709481600000LL);
    EXPECT_EQ(manager()->getCustomTradeDate("SHZDY002"), 0);
}

TEST_F(StockManagerDatesTest, LastCloseReadsTheCachedBarOfTheDayBefore)
{
    const Ptr pufa = inst("SH", "600000", "浦发银行");
    pufa->ExchangeInstrumentID = "600000.XSHG";
    pufa->PreClosePrice = 7.5;
    // The stock is given to the exchange client and not installed in the trader centre:
    // getLastClose takes the record, the trade dates and the last trading day from there.
    exchange()->setInstruments({pufa});
    exchange()->setTradeDates("SH", {d1, d2, d3});
    exchange()->setLastTradingDay("SH", d3);
    quoter::KLineDataPtr bar(new quoter::KLineData);
    bar->m_dClose = 7.12;
    engine()->setAnswer("fetchCacheDataSync", std::vector<quoter::QuoterBasePtr>{bar});

    EXPECT_EQ(manager()->getLastClose("SH600000", d3), 7.5);
    EXPECT_EQ(manager()->getLastClose("SH600000", d4), 7.5);
    EXPECT_EQ(engine()->callCount("fetchCacheDataSync"), 0u) << "on or after the last trading day: no cache read";

    // d2 lies before the last trading day, so the bar of the trading day before it, d1, is fetched
    // and its close of 7.12 returned. The request starts and ends on d1, so it covers that single
    // day, and it uses the exchange's own instrument code.
    EXPECT_EQ(manager()->getLastClose("SH600000", d2), 7.12);
    const std::string ms = std::to_string(int64_t(d1) * 1000); // beyond 32 bits
    EXPECT_EQ(engine()->lastCall("fetchCacheDataSync").text(),
              "fetchCacheDataSync(SH|[600000.XSHG]|" + ms + "|" + ms + "|86400000|3001|1)");

    // An answer of another data type must not be read as a day bar. It counts as no bar, and the
    // record's previous close of 7.5 is used, just as when the engine answers nothing.
    engine()->setAnswer("fetchCacheDataSync",
                        std::vector<quoter::QuoterBasePtr>{quoter::QuoterBasePtr(new quoter::QuoterAllData)});
    EXPECT_EQ(manager()->getLastClose(pufa, d2), 7.5) << "no day bar: the record's own";
    engine()->clearAnswers("fetchCacheDataSync");
    EXPECT_EQ(manager()->getLastClose(pufa, d2), 7.5);

    // With no record there is no price to fall back on, so the largest double marks the failure.
    // Callers must test for it before calculating with the result.
    EXPECT_EQ(manager()->getLastClose("SH999999", d2), std::numeric_limits<double>::max());
    EXPECT_EQ(manager()->getLastClose(Ptr(), d2), std::numeric_limits<double>::max());
}

TEST_F(StockManagerDatesTest, CurrentDateLastCloseUsesTheManagersCalendar)
{
    const Ptr pufa = inst("SH", "600000", "浦发银行");
    pufa->ExchangeInstrumentID = "600000.XSHG";
    pufa->PreClosePrice = 7.5;
    // Unlike getLastClose, this variant takes the record from the trader centre, so the stock is
    // installed there. The exchange client supplies just the last trading day.
    install({pufa});
    exchange()->setLastTradingDay("SH", d4);
    quotes()->setTraderDateList("SH", millis({d1, d2})); // d3 not listed yet
    quoter::KLineDataPtr bar(new quoter::KLineData);
    bar->m_dClose = 7.3;
    engine()->setAnswer("fetchCacheDataSync", std::vector<quoter::QuoterBasePtr>{bar});

    EXPECT_EQ(manager()->getCurrentDateLastClose("SH600000", d4), 7.5);
    // d3 is before d4, so the cache is asked. Going back one day from the unlisted d3 leads to d2,
    // the last entry of the list.
    EXPECT_EQ(manager()->getCurrentDateLastClose("SH600000", d3), 7.3);
    // The day before an unlisted date is the last listed one, not the first.
    const std::string ms = std::to_string(int64_t(d2) * 1000);
    // The request names the plain code 600000 although the record also has an exchange code, which
    // is where it differs from the getLastClose request.
    EXPECT_EQ(engine()->lastCall("fetchCacheDataSync").text(),
              "fetchCacheDataSync(SH|[600000]|" + ms + "|" + ms + "|86400000|3001|1)");
    EXPECT_EQ(manager()->getCurrentDateLastClose("SH999999", d3), std::numeric_limits<double>::max());
}

TEST_F(StockManagerDatesTest, DayWindowsUseTheManagersTradeDates)
{
    KQ::setAppFolder(KQ::EAppFolder::IndexConfig, qvtest::dataPath("market/sessions"));
    utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::instance()->init();
    // A clock hour on a given day, in milliseconds. The sum still fits an int; the cast before the
    // last multiplication keeps the result from overflowing.
    auto at = [](int d, int h) { return static_cast<qint64>(d + h * 3600) * 1000; };
    engine()->setAnswer("getOpenCloseTime", se::FormulaDispatch::TimePairs{{at(d1, 21), at(d1, 23)},
                                                                            {at(d1, 9), at(d1, 15)}});
    quotes()->setTraderDateList("SF", millis({d1, d2, d3}));
    int date = d3;
    // The engine's times are dated d1, yet the window belongs to d3, so what counts is the time of
    // day. The evening session opens at 21:00 on the trade date before, d2, and the day session
    // closes at 15:00 on d3.
    const QPair<qint64, qint64> expected(at(d2, 21), at(d3, 15));
    EXPECT_EQ(manager()->getStartEndTime(QString("SHFE"), QString("rb2410"), date), expected);
    EXPECT_EQ(manager()->getStartEndTime(std::string("SHFE"), std::string("rb2410"), date), expected);
    EXPECT_EQ(manager()->getStartEndTime(inst("SF", "rb2410"), date), expected);
    EXPECT_EQ(date, d3);
    // A null record gives a window of zeros, which a caller can tell from a real one.
    EXPECT_EQ(manager()->getStartEndTime(Ptr(), date), qMakePair(qint64(0), qint64(0)));
}

TEST_F(StockManagerDatesTest, MarketsAndTheListsNothingFills)
{
    EXPECT_EQ(manager()->getMarketList(), QList<QString>({"DF", "GF", "IF", "SF", "SH", "SZ", "ZF"}));
    // The market list follows the authorised markets and comes back sorted, so HKIF precedes SZ
    // whatever the order given.
    utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets({"SZ", "HKIF"});
    EXPECT_EQ(manager()->getMarketList(), QList<QString>({"HKIF", "SZ"}));
    // Puts back the markets that the first check expected, because the authorisation centre is a
    // singleton shared across the process.
    utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets({"DF", "GF", "IF", "SF", "SH", "SZ", "ZF"});

    // isPortfolio is called through a const and a non-const pointer, so that both ways of calling
    // it are checked and agree.
    const CStockManager* constManager = manager();
    EXPECT_FALSE(constManager->isPortfolio("SH600000"));
    EXPECT_FALSE(manager()->isPortfolio("SH600000"));
    EXPECT_TRUE(manager()->getPortfolioList().isEmpty());
    EXPECT_FALSE(manager()->isCustomIndex("SH600000"));
    // The entry put in beforehand survives and nothing is added: the call neither clears nor fills
    // the list. Callers cannot read session times from it.
    std::vector<std::pair<qint64, qint64>> sessions = {{1, 2}};
    manager()->getOpenTimeByMarket("SH", sessions);
    EXPECT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(manager()->isTradeingTime("SH600000", 1709254800000LL));
}

} // namespace
