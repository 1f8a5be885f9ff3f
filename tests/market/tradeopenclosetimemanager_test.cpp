/*
 * Checks a table of trading hours, looked up by market and code, together with the open or closed
 * flag kept for a market. A test chooses the IndexConfig folder, calls init(), then either queries
 * the table or inspects the rows that the engine recorded for setNightOpenCloseTime. Both init()
 * and isMarketOpen() depend on the time service, so the clock is set before the one and often
 * moved before the other. An open answer can come from the stored flag or from the clock having
 * passed the market's threshold, and several tests pick a time before that threshold so that the
 * flag alone decides.
 */
#include "market_fixture.h"

#include <QDateTime>
#include <QTemporaryDir>

#include "market/tradeopenclosetimemanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "runsite/timeservice.h"
#include "support/qvtest.h"

namespace KQ {
// Passes the moment of the call as an argument, so a test can choose it separately from the
// service clock that isMarketOpen() goes by.
class TradeOpenCloseTimeManagerTestAccess
{
public:
    static void setLastestTradeTimeAt(CTradeOpenCloseTimeManager& table, int value, const QTime& now)
    {
        table.setLastestTradeTimeAt(value, now);
    }
};
} // namespace KQ

namespace {

using KQ::CTradeOpenCloseTimeManager;
// Start and end as HHMM integers without leading zeros: 900 is 09:00. An end may be smaller than
// its start, as in {600, 500}, and an end left out in the file reads as 0, as in {2100, 0}.
typedef QVector<QPair<int, int>> Ranges;

class TradeTimeTest : public markettest::MarketFixture
{
protected:
    static CTradeOpenCloseTimeManager* table()
    {
        return utils::CSingletonT<CTradeOpenCloseTimeManager>::instance();
    }
    // Call this before init(): changing the folder does not alter what an earlier init() has read.
    static void useFixtureFolder()
    {
        KQ::setAppFolder(KQ::EAppFolder::IndexConfig, qvtest::dataPath("market/sessions"));
    }
    // The clock stands still at the given time until the next call, so bounds can be tested to the
    // millisecond.
    static void setTime(const QTime& t)
    {
        KQ::getTimeService()->setClock([t] { return QDateTime(QDate(2024, 3, 1), t); });
    }
    // Looks at the latest call alone; after several init() calls the earlier tables show up just
    // in callCount().
    static std::vector<se::RPCOpenCloseTimeData> nightTable()
    {
        return engine()->lastCall("setNightOpenCloseTime").value<std::vector<se::RPCOpenCloseTimeData>>(0);
    }
};

// SHFE "rb2410" and SF "RB00" must reach the same record: both market notations lead to one key,
// the contract digits are dropped and letter case in the code does not matter. Codes with a dot
// keep their suffix in the key, so "ES2412.CME" is found and "ES2412.SGX" is not.
TEST_F(TradeTimeTest, ProductsAreFoundThroughTheirKeys)
{
    useFixtureFolder();
    table()->init();

    struct Case
    {
        const char* market;
        const char* code;
        bool found;
        int value;
        Ranges times;
    };
    const Ranges rb = {{2100, 2300}, {900, 1015}, {1030, 1130}, {1330, 1500}};
    const Case cases[] = {
        {"SHFE", "rb2410", true, 3, rb},        // exchange notation, contract digits dropped
        {"SF", "RB00", true, 3, rb},
        {"SF", "cu2409", false, 0, {}},         // the file's product is lower case: never matched
        {"CME", "ES2412.CME", true, 2, {{600, 500}}},
        {"WP", "ESmain.CME", true, 2, {{600, 500}}}, // "main" ending dropped
        {"WP", "ES2412.SGX", false, 0, {}},     // suffix is part of the key
        {"WP", "CN2409.SGX", true, 5, {{1700, 500}}},
        {"WP", "main.NYM", true, 4, {{600, 500}}},   // a head of exactly "main" stays
        {"WP", "main12.NYM", true, 4, {{600, 500}}},
        {"WP", "ABC", true, 9, {{100, 200}}},   // no dot: empty suffix and product
        {"DCE", "m2409", true, 0, {}},          // a line of three fields
        {"DF", "p2409", true, 2, {{2100, 0}, {900, 1130}}}, // "a-b-c" and "x" skipped, "2100-" kept
        {"SF", "au2412", true, 7, {{2100, 2400}, {900, 1130}}}, // the later line of a key wins
        {"SF", "zn2409", false, 0, {}},         // kinds 3 and "x" are ignored
        {"SH", "600000", false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.market) + " " + c.code);
        // Marker values that no record holds. A failed lookup must leave both outputs as they
        // were, and a successful one must replace the marker pair instead of adding to it; "m2409"
        // shows this best, as its record has no times and the vector must come back empty.
        Ranges times = {{-1, -1}};
        int value = -1;
        EXPECT_EQ(table()->getTradeTime(c.market, c.code, times, value), c.found);
        EXPECT_EQ(table()->hasNightQuoter(c.market, c.code), c.found);
        if (c.found) {
            EXPECT_EQ(times, c.times);
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_EQ(times, Ranges({{-1, -1}}));
            EXPECT_EQ(value, -1);
        }
    }
}

// The engine receives the fields as text, so "0900" keeps its zero and a missing end stays "",
// where getTradeTime() gives 900 and 0. The first two rows are equal and both must arrive: equal
// rows are not merged.
TEST_F(TradeTimeTest, EngineGetsTheNightRowsInFileOrder)
{
    useFixtureFolder();
    table()->init();

    ASSERT_EQ(engine()->callCount("setNightOpenCloseTime"), 1u);
    const std::vector<se::RPCOpenCloseTimeData> rows = nightTable();
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(rows[i].m_strName, "night1");
        EXPECT_EQ(rows[i].m_vecProducts, std::vector<std::string>({"rb", "hc"}));
        EXPECT_EQ(rows[i].m_vecTimes, (std::vector<std::pair<std::string, std::string>>{{"2100", "2300"},
                                                                                          {"0900", "1015"}}));
    }
    // A row without a product carries one empty string, not an empty list.
    EXPECT_EQ(rows[2].m_strName, "night2");
    EXPECT_EQ(rows[2].m_vecProducts, std::vector<std::string>({""}));
    EXPECT_EQ(rows[2].m_vecTimes, (std::vector<std::pair<std::string, std::string>>{{"2100", ""}}));
}

// The engine is called on every init() here, file or no file, so a missing file gives it an empty
// table. Lookups behave differently and go on answering from what an earlier init() read.
TEST_F(TradeTimeTest, MissingFileHandsAnEmptyTableAndKeepsEarlierRecords)
{
    QTemporaryDir empty;
    KQ::setAppFolder(KQ::EAppFolder::IndexConfig, empty.path());
    table()->init();
    ASSERT_EQ(engine()->callCount("setNightOpenCloseTime"), 1u);
    EXPECT_TRUE(nightTable().empty());
    EXPECT_FALSE(table()->hasNightQuoter("SF", "rb2410"));

    useFixtureFolder();
    table()->init();
    KQ::setAppFolder(KQ::EAppFolder::IndexConfig, empty.path());
    table()->init();
    EXPECT_EQ(engine()->callCount("setNightOpenCloseTime"), 3u);
    EXPECT_TRUE(nightTable().empty());
    EXPECT_TRUE(table()->hasNightQuoter("SF", "rb2410"));
}

TEST_F(TradeTimeTest, WithoutInitNothingHasARecordAndEveryMarketIsOpen)
{
    // Inside the window in which init() would close markets and before the thresholds of both, so
    // an open answer shows that the flags start out open.
    setTime(QTime(8, 30));
    Ranges times;
    int value = 0;
    EXPECT_FALSE(table()->getTradeTime("SF", "rb2410", times, value));
    EXPECT_TRUE(table()->isMarketOpen("SH"));
    EXPECT_TRUE(table()->isMarketOpen("SHFE"));
}

// The closing window runs from 08:00:00.000 to 08:59:00.000 with both ends included; one
// millisecond outside it the markets stay open. The table is reused from case to case, so the open
// result at 08:59:00.001, right after a closed one, also shows that init() sets the flags back to
// open.
TEST_F(TradeTimeTest, InitClosesTheMarketsOnlyInTheEarlyWindow)
{
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setMarkets({"SH", "SHFE", "CFFEX"});
    struct Case
    {
        QTime at;
        bool open;
    };
    const Case cases[] = {
        {QTime(7, 59, 59, 999), true},
        {QTime(8, 0, 0, 0), false},
        {QTime(8, 30), false},
        {QTime(8, 59, 0, 0), false},
        {QTime(8, 59, 0, 1), true},
        {QTime(9, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at.toString("hh:mm:ss.zzz").toStdString());
        setTime(c.at);
        table()->init();
        // Before every opening threshold, so only the stored flag speaks.
        setTime(QTime(8, 0));
        // SF and IF are not in the client's list, yet must follow the flags of SHFE and CFFEX.
        for (const char* market : {"SH", "SF", "SHFE", "IF", "CFFEX"})
            EXPECT_EQ(table()->isMarketOpen(market), c.open) << market;
        EXPECT_TRUE(table()->isMarketOpen("DCE")); // not listed by the exchange client
    }
}

// One init() at 08:30 closes the listed markets, after which the clock alone opens them: SHFE and
// DCE from 08:55, CFFEX from 09:09, SH and SZ from 09:15, with the threshold itself counted as
// open.
TEST_F(TradeTimeTest, ClosedMarketsOpenAtTheirThresholds)
{
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setMarkets({"SH", "SZ", "SHFE", "CFFEX", "DCE"});
    setTime(QTime(8, 30));
    table()->init();

    struct Case
    {
        const char* market;
        QTime at;
        bool open;
    };
    const Case cases[] = {
        {"SH", QTime(9, 14, 59), false}, {"SH", QTime(9, 15), true}, {"SZ", QTime(9, 14), false},
        {"SZ", QTime(10, 0), true},      {"CFFEX", QTime(9, 8), false}, {"CFFEX", QTime(9, 9), true},
        {"IF", QTime(9, 9), true},       {"SHFE", QTime(8, 54), false}, {"SHFE", QTime(8, 55), true},
        {"SF", QTime(8, 55), true},      {"DCE", QTime(8, 54, 59), false}, {"DF", QTime(13, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.market) + " " + c.at.toString().toStdString());
        setTime(c.at);
        EXPECT_EQ(table()->isMarketOpen(c.market), c.open);
    }
}

// A new trade time value arriving in the morning closes the markets again. The first init() runs
// at 09:00, outside its own closing window, so the flags are open when the calls begin.
TEST_F(TradeTimeTest, NewTradeTimeInTheMorningClearsTheFlags)
{
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setMarkets({"SH", "SHFE"});
    setTime(QTime(9, 0));
    table()->init();
    auto at = [](int value, const QTime& now) {
        KQ::TradeOpenCloseTimeManagerTestAccess::setLastestTradeTimeAt(*table(), value, now);
    };
    // 09:10 is before the 09:15 threshold of SH, so the answer is the stored flag.
    auto shOpenAt0910 = [] {
        setTime(QTime(9, 10));
        return table()->isMarketOpen("SH");
    };

    // Both ends of the window, 08:00 and 09:30, are excluded. These calls must not even remember
    // the value 5, or the call at 09:00 below would count as a repeat and close nothing.
    at(5, QTime(7, 59));
    at(5, QTime(9, 30, 0, 0));
    at(5, QTime(8, 0, 0, 0));
    EXPECT_TRUE(shOpenAt0910()) << "outside the window nothing changes";

    at(5, QTime(9, 0));
    EXPECT_FALSE(shOpenAt0910());
    setTime(QTime(9, 0));
    EXPECT_TRUE(table()->isMarketOpen("SHFE")) << "past its own threshold";
    // Being open at 09:00 did not reset the flag: with the clock put back before 08:55 the market
    // is closed again.
    setTime(QTime(8, 50));
    EXPECT_FALSE(table()->isMarketOpen("SHFE"));

    setTime(QTime(9, 0));
    table()->init(); // flags open again; the value 5 stays
    at(5, QTime(9, 10));
    EXPECT_TRUE(shOpenAt0910()) << "the same value changes nothing";
    // Two conditions meet here: the value differs from the remembered 5, and the time is one
    // millisecond inside the window.
    at(6, QTime(8, 0, 0, 1));
    EXPECT_FALSE(shOpenAt0910());
}

} // namespace
