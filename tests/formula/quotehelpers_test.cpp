/*
 * Checks the free functions that read quotes from the data centre and derive a price, a
 * suspension, a trading status or a connection kind from them. Most tests are tables: each row
 * clears the data centre, stores at most one quote and compares the outcome. Rows depend on that
 * order, because the data centre is a singleton and "no quote" holds only after the previous row's
 * quote is gone. The last two tests cover the conversion of depth snapshots and the creation of
 * quote stores.
 */
#include <gtest/gtest.h>

#include "feedhub/datacenter.h"
#include "formula/quotehelpers.h"

#include <string>
#include <vector>

namespace {

constexpr double NOP = quoter::INVALID_DOUBLE; // a missing price
constexpr int64_t NOV = quoter::INVALID_INT64; // a missing volume

constexpr int64_t kToday = 1718150400000;        // 2024-06-12 00:00 UTC+8, epoch ms
// One day earlier in milliseconds, which makes a quote older than the latest trade date.
constexpr int64_t kYesterday = kToday - 86400000;

// The fields of a full quote these helpers look at.
struct QuoteSpec
{
    // The tables fill this struct by position, as time, last, bid, ask, volume, previous close.
    // Changing the order of the members would shift the numbers in the rows without a compile
    // error wherever the types convert.
    int64_t time = kToday;
    double last = NOP;
    double bid1 = NOP;
    double ask1 = NOP;
    int64_t volume = NOV;
    double preClose = NOP;
};

// Fills the first level of the book alone; deeper levels keep the defaults of a new quote.
quoter::QuoterAllDataPtr makeQuote(const QuoteSpec& s)
{
    quoter::QuoterAllDataPtr q(new quoter::QuoterAllData);
    q->m_time = s.time;
    q->m_dLastPrice = s.last;
    q->m_dBidPrice[0] = s.bid1;
    q->m_dAskPrice[0] = s.ask1;
    q->m_nVolume = s.volume;
    q->m_dPreClose = s.preClose;
    return q;
}

// Names in the tables contain Chinese characters, hence the conversion from UTF-8. Prices and
// limits are left for the test to set.
KQ::CStockDetail makeDetail(const char* market, const char* code, const char* name = "")
{
    KQ::CStockDetail d;
    d.m_strMarket = QString::fromUtf8(market);
    d.m_strCode = QString::fromUtf8(code);
    d.m_strName = QString::fromUtf8(name);
    return d;
}

class QuoteHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dc = utils::CSingletonT<se::DataCenter>::instance();
        // Another suite in the same process may have left quotes behind, so the data centre is
        // cleared before a test as well as after it.
        dc->clear();
    }
    void TearDown() override { dc->clear(); }
    // The singleton is kept between the tests of this suite and released once at the end.
    static void TearDownTestSuite() { utils::CSingletonT<se::DataCenter>::release(); }

    se::DataCenter* dc = nullptr;
};

// The price is tried in steps: the last price, then the first bid, then a final fallback. A step
// is passed over when its value is missing or practically zero, so 0.000001 as last price gives
// way to a bid of 10.5.
TEST_F(QuoteHelpersTest, LastPriceFallsBackToFirstBidThenToZeroOrReferencePrice)
{
    struct Case
    {
        const char* name;
        bool hasQuote;
        double last;
        double bid1;
        // The two overloads differ in the final fallback: with a quote alone it is 0.0, with a
        // stock detail it is the detail's reference price.
        double expectedFromQuote;
        double expectedFromDetail; // reference price 7.77
    };
    const Case cases[] = {
        {"last price", true, 10.2, 10.1, 10.2, 10.2},
        {"zero last, bid", true, 0.0, 10.5, 10.5, 10.5},
        {"missing last, bid", true, NOP, 10.5, 10.5, 10.5},
        {"last below tolerance, bid", true, 0.000001, 10.5, 10.5, 10.5},
        {"both zero", true, 0.0, 0.0, 0.0, 7.77},
        {"both missing", true, NOP, NOP, 0.0, 7.77},
        {"no quote", false, 0, 0, 0.0, 7.77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dc->clear();
        // Stays null in the row without a quote, which the quote overload must accept and answer
        // with 0.0.
        quoter::QuoterAllDataPtr quote;
        if (c.hasQuote) {
            QuoteSpec s;
            s.last = c.last;
            s.bid1 = c.bid1;
            quote = makeQuote(s);
            dc->setQuoter("SH", "600000", quote);
        }
        EXPECT_DOUBLE_EQ(KQ::getLastPrice(quote), c.expectedFromQuote);
        // Carries no quote itself; the overload finds it in the data centre by market and code.
        KQ::CStockDetail d = makeDetail("SH", "600000");
        d.m_dRefPrice = 7.77;
        EXPECT_DOUBLE_EQ(KQ::getLastPrice(d), c.expectedFromDetail);
    }
}

TEST_F(QuoteHelpersTest, LatestQuoteComesFromTheDataCentreOnEveryCall)
{
    // The lookup hands out the stored object, so the checks compare pointers. Both quotes here
    // have equal contents and would be indistinguishable by value.
    const quoter::QuoterAllDataPtr quote = makeQuote(QuoteSpec());
    dc->setQuoter("SZ", "000001", quote);

    EXPECT_EQ(KQ::getLastQuoterAllDataPtr("SZ", "000001"), quote);
    EXPECT_EQ(KQ::getLastQuoterAllDataPtr(makeDetail("SZ", "000001")), quote);
    EXPECT_FALSE(KQ::getLastQuoterAllDataPtr("SZ", "000002"));
    EXPECT_FALSE(KQ::getLastQuoterAllDataPtr("sz", "000001")); // texts are passed unchanged

    // Nothing is cached: a replaced quote is seen by the next call.
    const quoter::QuoterAllDataPtr newer = makeQuote(QuoteSpec());
    dc->setQuoter("SZ", "000001", newer);
    EXPECT_EQ(KQ::getLastQuoterAllDataPtr(makeDetail("SZ", "000001")), newer);
}

TEST_F(QuoteHelpersTest, SuspensionNeedsAQuoteWithTradingDataOfTheLatestTradeDate)
{
    struct Case
    {
        const char* name;
        const char* market;
        bool hasQuote;
        QuoteSpec quote;
        bool expected;
    };
    // A quote counts as trading when it has a volume or a price on either side of the book, and is
    // not older than the latest trade date. A volume of 0 is outweighed by a bid of 10.0, while an
    // ask of 0.0 counts as no ask. One hour past the trade date is fine; one day before it is not,
    // for stocks and futures alike.
    const Case cases[] = {
        {"no quote", "SH", false, {}, true},
        {"volume", "SH", true, {kToday, 10.0, NOP, NOP, 1000, 9.9}, false},
        {"ask only", "SH", true, {kToday, NOP, NOP, 10.1, NOV, 9.9}, false},
        {"bid only", "SH", true, {kToday, NOP, 10.0, NOP, 0, 9.9}, false},
        {"zero volume, no book", "SH", true, {kToday, 10.0, NOP, 0.0, 0, 9.9}, true},
        {"missing volume, no book", "SH", true, {kToday, 10.0, NOP, NOP, NOV, 9.9}, true},
        {"later than the trade date", "SH", true, {kToday + 3600000, 10.0, NOP, NOP, 1000, 9.9}, false},
        {"stale stock quote", "SH", true, {kYesterday, 10.0, NOP, NOP, 1000, 9.9}, true},
        {"stale futures quote", "SF", true, {kYesterday, 3800, NOP, NOP, 1000, 3790}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dc->clear();
        dc->setLatestTradeDate(c.market, kToday);
        if (c.hasQuote)
            dc->setQuoter(c.market, "X1", makeQuote(c.quote));
        EXPECT_EQ(KQ::isSuspend(c.market, "X1"), c.expected);
        // Both overloads have to agree on each row.
        EXPECT_EQ(KQ::isSuspend(makeDetail(c.market, "X1")), c.expected);
    }
}

// The expected codes are 0 for not trading, 1 for at the upper limit, 2 for at the lower limit and
// 3 for trading. A stale quote gives 0 for a stock but not for futures, although isSuspend answers
// true for both, so the status cannot simply repeat that answer.
TEST_F(QuoteHelpersTest, TradingStatusFromQuoteAndLimits)
{
    struct Case
    {
        const char* name;
        const char* market;
        const char* instrumentName;
        bool hasQuote;
        QuoteSpec quote;
        // Sets the rounding of the lower limit and the tolerance at a limit, a tenth of a step:
        // with 0.01, a price of 11.0009 still meets 11.0, while 10.99 does not.
        double step;
        // The upper limit is given, while the lower one is derived from the quote's previous
        // close.
        double upperLimit;
        double refPrice;
        int expected;
    };
    // The lower limit is 10% below the previous close, or 5% for a risk-warning name, rounded to
    // the step: 10.05 * 0.9 = 9.045 gives 9.05, 10.01 * 0.95 = 9.5095 gives 9.51, and 3867 * 0.9 =
    // 3480.3 gives 3480. For 10.35 the exact product 9.315 lies on a rounding border, where a tiny
    // binary error would yield 9.31. A price under the limit is not at it: 9.04 against 9.05 gives
    // 3.
    const Case cases[] = {
        {"no quote", "SH", "", false, {}, 0.01, 11.0, 10.0, 0},
        {"no volume and no book", "SH", "", true, {kToday, 10.0, NOP, NOP, 0, 10.0}, 0.01, 11.0, 10.0, 0},
        {"stale stock quote", "SH", "", true, {kYesterday, 10.5, NOP, NOP, 100, 10.0}, 0.01, 11.0, 10.0, 0},
        {"stale futures quote still priced", "SF", "", true, {kYesterday, 3800, NOP, NOP, 100, 3790}, 1.0, 4169, 0, 3},
        {"trading", "SH", "", true, {kToday, 10.5, NOP, NOP, 100, 10.0}, 0.01, 11.0, 10.0, 3},
        {"at the upper limit", "SH", "", true, {kToday, 11.0, NOP, NOP, 100, 10.0}, 0.01, 11.0, 10.0, 1},
        {"within a tenth of a step of it", "SH", "", true, {kToday, 11.0009, NOP, NOP, 100, 10.0}, 0.01, 11.0, 10.0, 1},
        {"one step below it", "SH", "", true, {kToday, 10.99, NOP, NOP, 100, 10.0}, 0.01, 11.0, 10.0, 3},
        {"upper limit by reference price", "SH", "", true, {kToday, NOP, NOP, NOP, 100, 10.0}, 0.01, 11.0, 11.0, 1},
        {"bid at the lower limit", "SH", "", true, {kToday, NOP, 9.0, NOP, NOV, 10.0}, 0.01, 11.0, 10.0, 2},
        {"10% down", "SH", "", true, {kToday, 9.0, NOP, NOP, 100, 10.0}, 0.01, 11.0, 10.0, 2},
        {"risk warning 5% down", "SH", "ST华仪", true, {kToday, 9.5, NOP, NOP, 100, 10.0}, 0.01, 10.5, 10.0, 2},
        {"risk warning 10% down", "SH", "*ST大集", true, {kToday, 9.0, NOP, NOP, 100, 10.0}, 0.01, 10.5, 10.0, 3},
        // The lower limit is rounded half up to the price step.
        {"10.05 down to 9.05", "SZ", "", true, {kToday, 9.05, NOP, NOP, 100, 10.05}, 0.01, 11.06, 10.0, 2},
        {"10.05 one step above", "SZ", "", true, {kToday, 9.06, NOP, NOP, 100, 10.05}, 0.01, 11.06, 10.0, 3},
        {"10.05 one step below", "SZ", "", true, {kToday, 9.04, NOP, NOP, 100, 10.05}, 0.01, 11.06, 10.0, 3},
        {"10.01 down to 9.01", "SZ", "", true, {kToday, 9.01, NOP, NOP, 100, 10.01}, 0.01, 11.01, 10.0, 2},
        {"10.04 down to 9.04", "SZ", "", true, {kToday, 9.04, NOP, NOP, 100, 10.04}, 0.01, 11.04, 10.0, 2},
        {"10.35 down to 9.32 despite binary error", "SZ", "", true, {kToday, 9.32, NOP, NOP, 100, 10.35}, 0.01, 11.39, 10.0, 2},
        {"risk warning 10.01 down to 9.51", "SZ", "ST长油", true, {kToday, 9.51, NOP, NOP, 100, 10.01}, 0.01, 10.51, 10.0, 2},
        {"coarse step 3867 down to 3480", "SF", "", true, {kToday, 3480, NOP, NOP, 100, 3867}, 1.0, 4254, 0, 2},
        // No limit known (upper 0.0, previous close missing) and no price: not at a limit.
        {"no limits, no price", "SH", "", true, {kToday, NOP, NOP, NOP, 100, NOP}, 0.01, 0.0, 0.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dc->clear();
        dc->setLatestTradeDate(c.market, kToday);
        if (c.hasQuote)
            dc->setQuoter(c.market, "X1", makeQuote(c.quote));
        KQ::CStockDetail d = makeDetail(c.market, "X1", c.instrumentName);
        d.m_dPriceStep = c.step;
        d.m_dUpperLimitPrice = c.upperLimit;
        d.m_dRefPrice = c.refPrice;
        // In the last row the price falls back to the reference price 0.0, which equals the upper
        // limit of 0.0. A plain comparison would report 1, so a zero limit has to be taken as
        // unknown.
        EXPECT_EQ(KQ::getStockStatus(d), c.expected);
    }
}

// Market texts are compared with their case: HGT has a connection kind of its own, while hgt falls
// under the same kind as SH and the empty text. The quote connection is the same for each market
// listed.
TEST_F(QuoteHelpersTest, ConnectionKindsByMarket)
{
    struct Case
    {
        const char* market;
        se::EProxyType trade;
    };
    const Case cases[] = {
        {"SH", se::EProxyType_Trade},
        {"SZ", se::EProxyType_Trade},
        {"BJ", se::EProxyType_Trade},
        {"", se::EProxyType_Trade},
        {"hgt", se::EProxyType_Trade},
        {"SF", se::EProxyType_Ctp},
        {"CFFEX", se::EProxyType_Ctp},
        {"INE", se::EProxyType_Ctp},
        {"WP", se::EProxyType_Ctp},
        {"HKEX", se::EProxyType_Ctp},
        {"SHO", se::EProxyType_StockOption},
        {"SZO", se::EProxyType_StockOption},
        {"SGT", se::EProxyType_Sgt},
        {"HGT", se::EProxyType_Hgt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.market);
        EXPECT_EQ(KQ::tradeProxyType(c.market), c.trade);
        EXPECT_EQ(KQ::proxyType(c.market), se::EProxyType_Quote);
    }
}

TEST_F(QuoteHelpersTest, FullQuoteFromDepthSnapshotKeepsFiveLevelsAndDefaultTime)
{
    quoter::QuoterDepthDataPtr depth(new quoter::QuoterDepthData);
    // A nonzero time, so that the 0 expected below shows it is not carried over.
    depth->m_time = kToday + 34200000;
    depth->m_dLastPrice = 10.5;
    depth->m_dAmount = 1.25e7;
    depth->m_nVolume = 1234567;
    depth->m_nI1 = -7; // widened with its sign
    depth->m_nN1 = 42;
    depth->m_dP1 = 0.5;
    // The smallest 32-bit integer, written as a difference because 2147483648 does not fit an int.
    // Widening without the sign would turn it into a positive number.
    depth->m_nI2 = -2147483647 - 1;
    depth->m_dP2 = 10.4;
    depth->m_dP3 = 10.1;
    depth->m_dP4 = 10.9;
    depth->m_dP5 = 10.0;
    depth->m_dP6 = 0.25;
    depth->m_dPreClose = 10.2;
    // Ten levels with different numbers on each level and side: asks rise from 10.51, bids fall
    // from 10.49. A swapped side or a shifted level would show.
    for (int i = 0; i < 10; ++i) {
        depth->m_dAskPrice[i] = 10.51 + 0.01 * i;
        depth->m_nAskVolume[i] = 100 + i;
        depth->m_dBidPrice[i] = 10.49 - 0.01 * i;
        depth->m_nBidVolume[i] = 200 + i;
    }

    const quoter::QuoterAllDataPtr q = KQ::getQuoterDatafromDepthData(depth);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->m_time, 0);
    // Exact comparison is right for these prices, since they are copied without arithmetic.
    EXPECT_EQ(q->m_dLastPrice, 10.5);
    EXPECT_EQ(q->m_dAmount, 1.25e7);
    EXPECT_EQ(q->m_nVolume, 1234567);
    EXPECT_EQ(q->m_nI1, -7);
    EXPECT_EQ(q->m_nN1, 42);
    EXPECT_EQ(q->m_dP1, 0.5);
    EXPECT_EQ(q->m_nI2, int64_t(-2147483647) - 1);
    EXPECT_EQ(q->m_dP2, 10.4);
    EXPECT_EQ(q->m_dP3, 10.1);
    EXPECT_EQ(q->m_dP4, 10.9);
    EXPECT_EQ(q->m_dP5, 10.0);
    EXPECT_EQ(q->m_dP6, 0.25);
    EXPECT_EQ(q->m_dPreClose, 10.2);
    // The snapshot has ten levels, of which the full quote takes the first five.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(q->m_dAskPrice[i], depth->m_dAskPrice[i]);
        EXPECT_EQ(q->m_nAskVolume[i], depth->m_nAskVolume[i]);
        EXPECT_EQ(q->m_dBidPrice[i], depth->m_dBidPrice[i]);
        EXPECT_EQ(q->m_nBidVolume[i], depth->m_nBidVolume[i]);
    }

    // A null snapshot gives a new default quote, never null.
    const quoter::QuoterAllDataPtr empty = KQ::getQuoterDatafromDepthData(quoter::QuoterDepthDataPtr());
    ASSERT_TRUE(empty);
    EXPECT_NE(empty, q);
    EXPECT_EQ(empty->m_time, 0);
    // Prices and volumes of the default quote carry the missing markers, not zero, so the price
    // helpers treat them as absent.
    EXPECT_EQ(empty->m_dLastPrice, NOP);
    EXPECT_EQ(empty->m_nVolume, NOV);
    EXPECT_EQ(empty->m_nI1, NOV);
    EXPECT_EQ(empty->m_dBidPrice[0], NOP);
}

// Two calls give two separate stores on one folder, so a caller does not share its store object
// with others. The folder is a relative path and thus depends on the working directory.
TEST_F(QuoteHelpersTest, EveryQuoteStoreIsNewOnTheDataFolder)
{
    const quoter::QuoterPersistPtr a = KQ::getQuoterPersistPtr();
    const quoter::QuoterPersistPtr b = KQ::getQuoterPersistPtr();
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->folder(), "../datadir");
    EXPECT_EQ(b->folder(), "../datadir");
}

} // namespace
