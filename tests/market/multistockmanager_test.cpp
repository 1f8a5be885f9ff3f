/*
 * Drives the sorting manager through its public calls and checks the order, the accounts and the
 * change signal it publishes. A test installs instruments with quotes, picks a field with
 * setSortField and calls run(), which starts one recalculation and waits for the strand; after
 * that the getters hold the result. The manager is a singleton that keeps its last published list,
 * so the tables of cases release it before each case. The last part checks random lists against a
 * plain model of the run, carrying state from round to round on both sides.
 */
#include "marketviews_fixture.h"

#include <boost/asio/error.hpp>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "seatcfg/userconfig.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace {

using KQ::CMultiStockManager;
using KQ::CMultiStockManagerTestAccess;
using markettest::SignalCounter;
// An instrument is written as its two-letter market followed directly by its code, as in
// "SH600000".
typedef QList<QString> Keys;

// Marks a price that is absent; an instrument whose sort key equals it is left out of the order.
const double kInvalid = std::numeric_limits<double>::max();

struct Listing
{
    std::string key; // "SH600000"
    double last;
    // Fields 10 and 64 divide by this, so 0 leaves the instrument without a usable key there.
    double preClose;
};

class MultiStockManagerTest : public markettest::MarketViewsFixture
{
protected:
    void SetUp() override
    {
        // The base class unsets the sorting switch, so it has to run before the switch is turned
        // on below.
        MarketViewsFixture::SetUp();
        formulaManager();
        // With this switch off a recalculation publishes nothing and the getters stay empty.
        KQ::getUserConfig()->setSwitchValue("multiStockSort", true);
    }

    // Looked up anew at each call, because several tests release the singleton midway and a
    // pointer kept across the release would dangle.
    static CMultiStockManager* manager() { return utils::CSingletonT<CMultiStockManager>::instance(); }

    /**
     * Installs the instruments, caches their quotes and lets their markets
     * trade.
     */
    static void list(const std::vector<Listing>& listings)
    {
        std::vector<mwservice::CInstrumentDetailPtr> records;
        for (const Listing& l : listings) {
            // "SZ000001" splits into market "SZ" and code "000001".
            const std::string market = l.key.substr(0, 2), code = l.key.substr(2);
            records.push_back(markettest::inst(market, code));
            quoter::QuoterAllDataPtr q = markettest::quote(l.last, l.preClose);
            engine()->setCachedQuote(market, code, q);
            engine()->setMarketTrading(market, true);
        }
        // Installing makes a new data centre, so all the records go in with one call.
        installInstruments(records);
    }

    /** One untimed run over the keys (replacing the stock list). */
    static void run(const Keys& keys)
    {
        // The work runs on the strand, so the getters may be read only after the drain below. A
        // failed ASSERT leaves just this helper, and the calling test goes on.
        manager()->recalculate(keys, true);
        ASSERT_TRUE(CMultiStockManagerTestAccess::drain(manager()));
    }
    /** Runs again over the published order. */
    static void rerun() { run(manager()->getStockList()); }
    /** Replaces an instrument's cached quote (a run may be reading the old one). */
    static void reprice(const std::string& key, double last, double preClose = 9)
    {
        engine()->setCachedQuote(key.substr(0, 2), key.substr(2), markettest::quote(last, preClose));
    }
};

// The last prices 10, 12 and 11 are distinct, so field 4 gives one order without ties: SH600000,
// SH600036, SZ000001.
const std::vector<Listing> kThree = {{"SH600000", 10, 9}, {"SZ000001", 12, 9}, {"SH600036", 11, 9}};
// This order (10, 12, 11) is neither ascending nor descending, so a sort by last price has to move
// something, and a run publishes only when it changes the list.
const Keys kThreeKeys = {"SH600000", "SZ000001", "SH600036"};

TEST_F(MultiStockManagerTest, LastPriceAscendingAndDescendingWithOneSignalPerChange)
{
    list(kThree);
    // Connected before the first run, so that no emission is missed.
    SignalCounter sorted(manager(), &CMultiStockManager::sigMultiStockSort);
    manager()->setSortField(4, 0);
    run(kThreeKeys);
    EXPECT_EQ(manager()->getStockList(), (Keys{"SH600000", "SH600036", "SZ000001"}));
    ASSERT_TRUE(sorted.waitFor(1));
    run(manager()->getStockList()); // unchanged: nothing published
    // Spinning the GUI loop gives a wrongly queued second signal the chance to arrive and be
    // counted.
    EXPECT_EQ(sorted.settled(), 1);

    manager()->setSortField(4, 1);
    // Starts from the unsorted list again; descending order differs from it at the first place,
    // which brings the second signal.
    run(kThreeKeys);
    EXPECT_EQ(manager()->getStockList(), (Keys{"SZ000001", "SH600036", "SH600000"}));
    EXPECT_TRUE(sorted.waitFor(2));
}

TEST_F(MultiStockManagerTest, EqualKeysRepeatsAndLeftOutInstruments)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last prices of the first three are equal. SZ000001 has no previous close, and the last
    // two carry prices that cannot serve as keys.
    list({{"SH600000", 10, 9}, {"SZ000001", 10, 0}, {"SH600036", 10, 9}, {"SH601988", kInvalid, 9},
          {"SH601398", nan, 9}});
    struct Case
    {
        const char* name;
        int field;
        int order;
        Keys in;
        Keys out;
    };
    // Field 17 gives the same key to all, so the text of the instrument decides, and descending
    // order reverses that too. An instrument listed twice keeps both places. For fields 10 and 64,
    // SH600000 and SH600036 share the key (10 - 9) / 9, while SZ000001 would divide by 0. Each
    // input starts with another key than its expected output, so each run has a change to publish.
    const std::vector<Case> cases = {
        {"equal keys ascending by text", 17, 0, {"SZ000001", "SH600036", "SH600000"},
         {"SH600000", "SH600036", "SZ000001"}},
        {"equal keys descending by text", 17, 1, {"SH600000", "SZ000001", "SH600036"},
         {"SZ000001", "SH600036", "SH600000"}},
        {"listed twice stands twice", 17, 0, {"SZ000001", "SH600000", "SZ000001"},
         {"SH600000", "SZ000001", "SZ000001"}},
        {"field 10 without a previous close", 10, 0, {"SH600036", "SZ000001", "SH600000"},
         {"SH600000", "SH600036"}},
        {"largest double and NaN left out", 4, 1, {"SH601988", "SH601398", "SH600036", "SH600000"},
         {"SH600036", "SH600000"}},
        {"field 64 without a previous close", 64, 0, {"SZ000001", "SH600036", "SH600000"},
         {"SH600000", "SH600036"}},
        {"no record, no quote: left out", 17, 0, {"SH000000", "SH600036", "SH600000"},
         {"SH600000", "SH600036"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the release, a run that published nothing would leave the list of the case
        // before, and the check would read that.
        utils::CSingletonT<CMultiStockManager>::release();
        manager()->setSortField(c.field, c.order);
        run(c.in);
        EXPECT_EQ(manager()->getStockList(), c.out);
    }
}

TEST_F(MultiStockManagerTest, FieldsWithoutKeysAndClosedMarketsPublishNothing)
{
    list(kThree);
    SignalCounter sorted(manager(), &CMultiStockManager::sigMultiStockSort);
    // None of these numbers yields a sort key. The order then comes out empty, and an empty order
    // does not replace the list.
    std::vector<int> fields = {-1, 0, 1, 2, 43, 44, 45, 65, 1000};
    for (int f = 49; f <= 62; ++f)
        fields.push_back(f);
    for (int field : fields) {
        SCOPED_TRACE(field);
        manager()->setSortField(field, 0);
        run(kThreeKeys);
        EXPECT_TRUE(manager()->getStockList().isEmpty());
    }
    // Every market closed: nothing sorted, whatever the keys say.
    for (const char* market : {"SH", "SZ"})
        engine()->setMarketTrading(market, false);
    // Field 4 does have keys, so from here on the closed markets alone keep the list empty.
    manager()->setSortField(4, 0);
    run(kThreeKeys);
    EXPECT_TRUE(manager()->getStockList().isEmpty());
    // Covers the runs of the loop above as well, since the counter has been connected from the
    // start.
    EXPECT_EQ(sorted.settled(), 0);
    // One trading market is enough; trading is asked once per market per run.
    engine()->setMarketTrading("SZ", true);
    // Resets the record, so that the count below belongs to the next run alone.
    engine()->clearCalls();
    run(kThreeKeys);
    // The SH instruments are sorted along with SZ000001 although their own market is closed.
    EXPECT_EQ(manager()->getStockList(), (Keys{"SH600000", "SH600036", "SZ000001"}));
    // Three instruments but two questions, as SH600000 and SH600036 share the answer for SH.
    EXPECT_EQ(engine()->callCount("isTradingTime"), 2u);
}

// The flat account list follows the sorted instruments: SZ000001 gives B, SH600036 has no account
// and adds nothing, and SH600000 gives its two.
TEST_F(MultiStockManagerTest, AccountsFollowTheOrder)
{
    list(kThree);
    QMultiMap<QString, QString> accounts;
    accounts.insert("SZ000001", "B");
    accounts.insert("SH600000", "A1");
    accounts.insert("SH600000", "A2");
    manager()->setAccountlist(accounts);
    manager()->setSortField(4, 1);
    run(kThreeKeys);
    EXPECT_EQ(manager()->getStockList(), (Keys{"SZ000001", "SH600036", "SH600000"}));
    // A QMultiMap returns the values of one key latest first, so the expected order is taken from
    // the map itself.
    const Keys own = accounts.values("SH600000");
    EXPECT_EQ(manager()->getNoRepetionAccountList(), (Keys{"B", own.at(0), own.at(1)}));
    EXPECT_EQ(manager()->getAccountList().values("SH600000").size(), 2);
    EXPECT_EQ(manager()->getAccountList().value("SZ000001"), "B");
    // Setting the accounts empties the flat list at once; it fills again when a later run
    // publishes.
    manager()->setAccountlist(accounts);
    EXPECT_TRUE(manager()->getNoRepetionAccountList().isEmpty());
}

TEST_F(MultiStockManagerTest, CustomOrderWithAccountsAndDroppedEntries)
{
    list(kThree);
    struct Case
    {
        const char* name;
        int order;
        // Maps a sort key to entries of the form instrument_account; an entry without an
        // underscore has an empty account.
        QMap<double, Keys> custom;
        Keys in;
        Keys out;
        Keys accounts;
    };
    // Descending order walks the map from its largest key and each list from its end: 2.0 gives
    // SH600036 with C, then SH600000 with no account, and 1.0 gives SZ000001 with A1. Entries
    // absent from the input go together with their accounts, so X and Y do not shift the others.
    // "SZ000001_A_B" matches no instrument of the input, so SZ000001 drops out.
    const std::vector<Case> cases = {
        {"ascending", 0, {{1.0, {"SZ000001_A1"}}, {2.0, {"SH600000_A2"}}}, {"SH600000", "SZ000001"},
         {"SZ000001", "SH600000"}, {"A1", "A2"}},
        {"descending, lists from last", 1, {{1.0, {"SZ000001_A1"}}, {2.0, {"SH600000", "SH600036_C"}}},
         {"SH600000", "SZ000001", "SH600036"}, {"SH600036", "SH600000", "SZ000001"}, {"C", "", "A1"}},
        {"unlisted entries dropped, each with its own account", 0,
         {{0.5, {"SH600036_X", "SH600036_Y"}}, {1.0, {"SZ000001_A1"}}, {2.0, {"SH600000_A2"}}},
         {"SH600000", "SZ000001"}, {"SZ000001", "SH600000"}, {"A1", "A2"}},
        {"largest key skipped; three parts make one unknown key", 0,
         {{1.0, {"SZ000001_A_B"}}, {2.0, {"SH600000_A2"}}, {kInvalid, {"SH600036_Z"}}},
         {"SZ000001", "SH600000", "SH600036"}, {"SH600000"}, {"A2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        utils::CSingletonT<CMultiStockManager>::release();
        manager()->setSortField(4, c.order);
        // Must follow setSortField, which would end the custom order again.
        manager()->setCustomFieldSortParam(c.custom);
        manager()->setCustomFieldSortParam({}); // empty: changes nothing
        run(c.in);
        EXPECT_EQ(manager()->getStockList(), c.out);
        // The flat list runs parallel to the order, with an empty text where an entry named no
        // account.
        EXPECT_EQ(manager()->getNoRepetionAccountList(), c.accounts);
        for (int i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(manager()->getAccountList().value(c.out.at(i)), c.accounts.at(i));
    }
    // A sort field ends the custom order.
    manager()->setSortField(4, 0);
    // The custom order of the last case would give SH600000 alone; three entries sorted by price
    // show that it is gone.
    run({"SZ000001", "SH600036", "SH600000"});
    EXPECT_EQ(manager()->getStockList(), (Keys{"SH600000", "SH600036", "SZ000001"}));
}

TEST_F(MultiStockManagerTest, ShareAggregateAndLevelFields)
{
    auto a = markettest::inst("SH", "600000"), b = markettest::inst("SH", "600036"),
         c = markettest::inst("SZ", "000001");
    // Total and float capital differ, so that fields 40 and 41 cannot be mistaken for each other:
    // 100 x 10 = 1000 against 50 x 10 = 500.
    a->TotalShare = 100;
    a->FloatShare = 50;
    b->TotalShare = 50.9; // truncated to 50
    b->FloatShare = 0;
    installInstruments({a, b, c}); // c keeps the invalid share capitals: 0
    auto qa = markettest::quote(10, 9), qb = markettest::quote(30, 29), qc = markettest::quote(20, 5);
    // No trade on SZ000001: its market values use the previous close.
    qc->m_dBidPrice[0] = 0;
    qc->m_dAskPrice[0] = kInvalid;
    qc->m_nVolume = 0;
    // Index 2 is the third price level, which field 23 reads. The values 3, 1, 2 give an order
    // that matches neither the input nor the last prices.
    qa->m_dBidPrice[2] = 3;
    qb->m_dBidPrice[2] = 1;
    qc->m_dBidPrice[2] = 2;
    engine()->setCachedQuote("SH", "600000", qa);
    engine()->setCachedQuote("SH", "600036", qb);
    engine()->setCachedQuote("SZ", "000001", qc);
    // SZ stays closed; one trading market is enough for SZ000001 to be sorted too.
    engine()->setMarketTrading("SH", true);

    struct Case
    {
        int field;
        Keys out;
    };
    // Equal keys fall back to the text, so where both SH600036 and SZ000001 have 0, SH600036 comes
    // first. The input is in text order and differs from each expected result at the first place.
    const std::vector<Case> cases = {
        {40, {"SZ000001", "SH600000", "SH600036"}}, // 0, 1000, 1500
        {41, {"SH600036", "SZ000001", "SH600000"}}, // 0, 0, 500
        {42, {"SH600036", "SZ000001", "SH600000"}}, // 0 (no float), 0, 1000 x 100 / 50
        {23, {"SH600036", "SZ000001", "SH600000"}}, // bid prices 3: 1, 2, 3
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.field);
        utils::CSingletonT<CMultiStockManager>::release();
        manager()->setSortField(cs.field, 0);
        run({"SH600000", "SH600036", "SZ000001"});
        EXPECT_EQ(manager()->getStockList(), cs.out);
    }

    // Aggregates: read only while that manager exists (else every key is 0).
    utils::CSingletonT<CMultiStockManager>::release();
    manager()->setSortField(48, 1);
    // With all keys 0, descending order is the text order reversed.
    run({"SH600036", "SH600000", "SZ000001"});
    EXPECT_EQ(manager()->getStockList(), (Keys{"SZ000001", "SH600036", "SH600000"}));
    KQ::CTemporaryDataManager* aggregates = utils::CSingletonT<KQ::CTemporaryDataManager>::instance();
    aggregates->startOrStopNetBuying(true);
    // Column 1 holds the codes and column 2 the amounts: 5 for SH600000 and -5 for SZ000001.
    // SH600036 gets no row.
    aggregates->onPushData("", markettest::tableMeta({{"代码", 1}, {"净买入", 2}}),
                           markettest::tableResult({1, 2}, {{"600000.SH", "000001.SZ"}, {}}, {{}, {5, -5}}));
    // Runs the update by hand instead of waiting for the 5-second timer; the drain makes sure it
    // is done before the sort reads the amounts.
    KQ::CTemporaryDataManagerTestAccess::tick(aggregates);
    ASSERT_TRUE(KQ::CTemporaryDataManagerTestAccess::drain(aggregates));
    rerun();
    // Descending by 5, 0 and -5; SH600036 counts as 0 and stands in the middle.
    EXPECT_EQ(manager()->getStockList(), (Keys{"SH600000", "SH600036", "SZ000001"}));
}

TEST_F(MultiStockManagerTest, AFailedWaitIsLoggedOnlyWhileAMarketTrades)
{
    list(kThree);
    manager()->setSortField(4, 0);
    manager()->addStockList(kThreeKeys);
    qvtest::LogCapture log;
    // The text comes from the error code itself, because its wording depends on the platform.
    const std::string line = "[CMultiStockManager::checkStockSort] errorMessage: "
        + boost::system::error_code(boost::asio::error::operation_aborted).message();
    manager()->checkStockSort(boost::asio::error::operation_aborted, false);
    // The markets trade and the field has keys, yet a failed wait does not sort; it only logs.
    EXPECT_TRUE(manager()->getStockList().isEmpty());
    EXPECT_EQ(log.find(line, 40000).size(), 1u);
    for (const char* market : {"SH", "SZ"})
        engine()->setMarketTrading(market, false);
    manager()->checkStockSort(boost::asio::error::operation_aborted, false);
    // Still the one line from before: with both markets closed the second failure adds none.
    EXPECT_EQ(log.find(line).size(), 1u);
    // The custom order logs whatever the markets do.
    manager()->setCustomFieldSortParam({{1.0, {"SH600000"}}});
    manager()->checkStockSort(boost::asio::error::operation_aborted, false);
    // The markets are still closed, so the second line is due to the custom order.
    EXPECT_EQ(log.find(line).size(), 2u);
}

TEST_F(MultiStockManagerTest, DisabledSortingNullConfigAndSettings)
{
    list(kThree);
    manager()->setSortField(4, 0);
    KQ::getUserConfig()->setSwitchValue("multiStockSort", false);
    // With sorting enabled this call would start the timer, so the check below also shows that the
    // switch holds back the wait.
    manager()->setStockList(kThreeKeys);
    manager()->recalculate(kThreeKeys, true);
    ASSERT_TRUE(CMultiStockManagerTestAccess::drain(manager()));
    EXPECT_FALSE(CMultiStockManagerTestAccess::waitArmed(manager()));
    EXPECT_TRUE(manager()->getStockList().isEmpty());
    KQ::setUserConfigPresent(false);
    manager()->recalculate(kThreeKeys, true);
    ASSERT_TRUE(CMultiStockManagerTestAccess::drain(manager()));
    EXPECT_TRUE(manager()->getStockList().isEmpty());
    // Put back because the code that follows, such as the next SetUp, calls through
    // getUserConfig().
    KQ::setUserConfigPresent(true);
    manager()->setSector("自选");
    EXPECT_EQ(manager()->getSector(), QString::fromUtf8("自选"));
}

TEST_F(MultiStockManagerTest, TimerStartsAtOnceStopsAndStartsWithAZeroPeriodOfOneSecond)
{
    list(kThree);
    KQ::getUserConfig()->setSwitchValue("multiStockPeriod", 0);
    SignalCounter sorted(manager(), &CMultiStockManager::sigMultiStockSort);
    manager()->setSortField(4, 0);
    manager()->setStockList(kThreeKeys); // starts the timer: an immediate run
    ASSERT_TRUE(sorted.waitFor(1));
    EXPECT_EQ(manager()->getStockList(), (Keys{"SH600000", "SH600036", "SZ000001"}));
    // Polled, since the wait is armed on the strand and the signal may reach the GUI thread
    // earlier.
    EXPECT_TRUE(qvtest::waitFor([] { return CMultiStockManagerTestAccess::waitArmed(manager()); }));

    // Re-armed for 1 s: a change of prices is picked up by the next tick.
    reprice("SH600000", 20);
    // The tick is due after one second; three leave room for a slow machine.
    ASSERT_TRUE(sorted.waitFor(2, 3000));
    // SH600000 went from 10 to 20 and moves behind 11 and 12.
    EXPECT_EQ(manager()->getStockList(), (Keys{"SH600036", "SZ000001", "SH600000"}));

    // Stop: the armed wait still runs once, then nothing re-arms.
    manager()->stopTimer();
    ASSERT_TRUE(qvtest::waitFor([] { return !CMultiStockManagerTestAccess::waitArmed(manager()); }, 3000));
    // Taken after the last wait has run out, so that run cannot raise the count later.
    const int before = sorted.count();
    reprice("SH600000", 1);
    // Watches for longer than the one-second period, so a chain that still lived would sort the
    // new price and be noticed.
    EXPECT_EQ(sorted.settled(1500), before);

    // Start: an immediate run, and the ticks go on.
    manager()->startTimer();
    manager()->startTimer(); // armed already: no second chain
    EXPECT_FALSE(CMultiStockManagerTestAccess::stopRequested(manager()));
    ASSERT_TRUE(sorted.waitFor(before + 1));
    // The price of 1 set while stopped is picked up now: 1, 11, 12.
    EXPECT_EQ(manager()->getStockList(), (Keys{"SH600000", "SH600036", "SZ000001"}));
}

TEST_F(MultiStockManagerTest, ReleasedWithQueuedRunsAndAnArmedTimer)
{
    list(kThree);
    KQ::getUserConfig()->setSwitchValue("multiStockPeriod", 1);
    manager()->setSortField(4, 0);
    manager()->setStockList(kThreeKeys);
    for (int i = 0; i < 100; ++i)
        manager()->recalculate(kThreeKeys, i % 2 == 0);
    // Some of the hundred runs may still be queued and a timed wait may be pending at this point;
    // the release has to cope with both.
    utils::CSingletonT<CMultiStockManager>::release();
    manager()->setSortField(4, 0); // a new manager works as before
    run(kThreeKeys);
    EXPECT_EQ(manager()->getStockList(), (Keys{"SH600000", "SH600036", "SZ000001"}));
}

// --- The run against its literal form on random lists ------------------------

/** What a run leaves behind, as the getters give it. */
struct SortState
{
    Keys stock; // the list the next run sorts
    // Kept apart from the input list, because nothing is published until a run changes the order.
    Keys published;
    QMultiMap<QString, QString> accounts;
    QList<QString> accountList;
    bool operator==(const SortState& o) const
    {
        return published == o.published && accounts == o.accounts && accountList == o.accountList;
    }
};

/** The key of a field that reads the quote only, as the field table gives it. */
bool literalKey(int field, const quoter::QuoterAllData& q, double& out)
{
    switch (field) {
    case 4: out = q.m_dLastPrice; return true;
    case 8: out = static_cast<double>(q.m_nVolume); return true;
    case 10:
        // A previous close this near to zero counts as missing, and the instrument gets no key.
        if (std::fabs(q.m_dPreClose) <= 1e-5)
            return false;
        out = (q.m_dLastPrice - q.m_dPreClose) / q.m_dPreClose;
        return true;
    case 11: out = q.m_dLastPrice - q.m_dPreClose; return true;
    case 13: out = q.m_dBidPrice[0]; return true;
    case 17: out = 0.0; return true;
    case 64:
        // Here a missing close gives the largest double instead of no key; the walk over the keys
        // skips it, so the instrument is left out as with field 10.
        out = std::fabs(q.m_dPreClose) <= 1e-5 ? kInvalid : (q.m_dLastPrice - q.m_dPreClose) / q.m_dPreClose;
        return true;
    default: return false;
    }
}

/**
 * A quote-field run written step by step as the algorithm reads: a map from
 * key to quote, a duplicate list, a map from sort key to lists, membership
 * by `QList::contains`.
 */
SortState literalRun(SortState state, const std::map<QString, quoter::QuoterAllDataPtr>& quotes,
                     const std::set<QString>& records, const std::set<QString>& tradingMarkets, int field,
                     int order)
{
    // Iterates in text order, which is what puts instruments with equal keys in text order later.
    QMap<QString, quoter::QuoterAllDataPtr> collected;
    // Holds one entry for each repeat after the first: an instrument listed three times stands
    // here twice.
    QList<QString> duplicates;
    bool trading = false;
    for (const QString& key : state.stock) {
        if (!records.count(key))
            continue;
        // Comes before the look for a quote, so an instrument without one can still make the run
        // count as trading.
        if (tradingMarkets.count(key.left(2)))
            trading = true;
        auto q = quotes.find(key);
        if (q == quotes.end() || !q->second)
            continue;
        if (collected.contains(key))
            duplicates.append(key);
        collected[key] = q->second;
    }
    if (!trading)
        return state;
    QMap<double, QList<QString>> sortMap;
    for (auto it = collected.constBegin(); it != collected.constEnd(); ++it) {
        double k = 0;
        // NaN has no place in the ordering of a map, so it must not become a key.
        if (literalKey(field, *it.value(), k) && !std::isnan(k))
            sortMap[k].append(it.key());
    }
    QList<QString> work;
    auto visit = [&](const QString& key) {
        if (work.contains(key))
            return;
        // Moves the repeats over next to their instrument: two here plus the append below make
        // three places.
        while (duplicates.contains(key)) {
            duplicates.removeOne(key);
            work.append(key);
        }
        work.append(key);
    };
    if (order == 0) {
        for (auto it = sortMap.constBegin(); it != sortMap.constEnd(); ++it) {
            if (it.key() != kInvalid)
                for (const QString& k : it.value())
                    visit(k);
        }
    } else {
        // Both the keys and each list are walked backwards, so ties come out in reverse text
        // order. Any order other than 0 ends up here.
        for (auto it = sortMap.constEnd(); it != sortMap.constBegin();) {
            --it;
            if (it.key() != kInvalid)
                for (int i = it.value().size() - 1; i >= 0; --i)
                    visit(it.value().at(i));
        }
    }
    // Accounts: every account of each instrument of the order, once per instrument.
    QMultiMap<QString, QString> accounts;
    QList<QString> accountList;
    QList<QString> seen;
    for (const QString& key : work) {
        if (seen.contains(key))
            continue;
        seen.append(key);
        // values() gives the latest account first, so inserting them in that order reverses it:
        // A2, A1 is read back as A1, A2. The next run starts from the reversed order, and the
        // comparison of the maps depends on it.
        for (const QString& account : state.accounts.values(key)) {
            accounts.insert(key, account);
            accountList.append(account);
        }
    }
    QList<QString> filtered;
    for (const QString& key : work) {
        if (state.stock.contains(key))
            filtered.append(key);
    }
    // Compares just the shared length. If A, B, C sorts to A, B, nothing differs and the old list
    // stays, C included.
    const int common = std::min(filtered.size(), state.stock.size());
    for (int i = 0; i < common; ++i) {
        if (filtered.at(i) != state.stock.at(i)) {
            // The shortened list also becomes the next input, so instruments left out by this run
            // are gone from the later ones.
            state.stock = state.published = filtered;
            state.accounts = accounts;
            state.accountList = accountList;
            break;
        }
    }
    return state;
}

TEST_F(MultiStockManagerTest, RandomListsSortAsTheLiteralRun)
{
    // Field 50 has no key, so its rounds must leave everything as it was.
    const int kFields[] = {4, 8, 10, 11, 13, 17, 64, 50};
    // Records for codes 600000 to 600999 of both markets; 700000 on have none.
    std::vector<mwservice::CInstrumentDetailPtr> installed;
    for (const char* market : {"SH", "SZ"}) {
        for (int i = 0; i < 1000; ++i)
            installed.push_back(markettest::inst(market, std::to_string(600000 + i)));
    }
    installInstruments(installed);
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // A universe of instruments, some without a record or a quote; few
        // distinct prices, so that equal keys are common.
        const int universe = 5 + static_cast<int>(rng() % 40);
        std::vector<QString> keys;
        std::set<QString> records;
        std::map<QString, quoter::QuoterAllDataPtr> quotes;
        for (int i = 0; i < 1000; ++i) { // what an earlier seed cached
            engine()->setCachedQuote("SH", std::to_string(600000 + i), nullptr);
            engine()->setCachedQuote("SZ", std::to_string(600000 + i), nullptr);
        }
        engine()->setMarketTrading("SH", false);
        engine()->setMarketTrading("SZ", false);
        for (int i = 0; i < universe; ++i) {
            const std::string market = rng() % 2 ? "SH" : "SZ";
            const bool record = rng() % 10 != 0;
            const std::string code = std::to_string((record ? 600000 : 700000) + rng() % 1000);
            const QString key = QString::fromStdString(market + code);
            // Listed before the checks below, so that instruments without a record or a quote also
            // reach the sorting.
            keys.push_back(key);
            // A key drawn twice keeps its first quote, in the model as in the engine.
            if (!record || !records.insert(key).second)
                continue; // no record, or listed already
            if (rng() % 8 == 0)
                continue; // no quote
            const double prices[] = {1, 2, 3, 3.5, kInvalid};
            const double closes[] = {0, 2, 3};
            quoter::QuoterAllDataPtr q = markettest::quote(prices[rng() % 5], closes[rng() % 3]);
            q->m_nVolume = static_cast<int64_t>(rng() % 4);
            q->m_dBidPrice[0] = prices[rng() % 5];
            // The model and the engine are given the same quote object, so that the price changes
            // after each round reach both.
            quotes[key] = q;
            engine()->setCachedQuote(market, code, q);
        }
        std::set<QString> trading;
        for (const char* market : {"SH", "SZ"}) {
            if (rng() % 5 != 0) {
                trading.insert(market);
                engine()->setMarketTrading(market, true);
            }
        }
        SortState state;
        for (int i = 0, n = static_cast<int>(rng() % 60); i < n; ++i)
            state.stock.append(rng() % 12 == 0 ? QString("SH999999") : keys[rng() % keys.size()]);
        for (int i = 0, n = static_cast<int>(rng() % 30); i < n; ++i)
            state.accounts.insert(keys[rng() % keys.size()], QString("A%1").arg(rng() % 5));

        utils::CSingletonT<CMultiStockManager>::release();
        manager()->setAccountlist(state.accounts);
        // Runs in turn with new fields, orders and prices, each over what
        // the one before left.
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            const int field = kFields[rng() % (sizeof kFields / sizeof kFields[0])];
            // The value 2 checks that orders other than 0 and 1 sort descending.
            const int order = static_cast<int>(rng() % 3);
            manager()->setSortField(field, order);
            if (state.stock.isEmpty())
                break;
            // Must come before the model's step, which replaces the list that both sides are to
            // start from.
            run(state.stock);
            state = literalRun(state, quotes, records, trading, field, order);
            EXPECT_EQ(manager()->getStockList(), state.published);
            EXPECT_EQ(manager()->getAccountList(), state.accounts);
            EXPECT_EQ(manager()->getNoRepetionAccountList(), state.accountList);
            for (auto& q : quotes) {
                // run() has drained the strand, so no run is reading the quotes while they change
                // in place.
                if (rng() % 3 == 0)
                    q.second->m_dLastPrice = 1 + rng() % 4;
            }
        }
    }
}

} // namespace
