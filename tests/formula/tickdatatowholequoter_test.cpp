/*
 * Checks how a list of ticks turns into one row of 36 numbers. The last tick supplies the quote
 * columns and the row's time, while earlier ticks matter for the last trade volume in column 18.
 * The third argument scales the volume in the average of column 35. When the last tick is null or
 * no full quote, the row stays as it was.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "formula/tickdatatowholequoter.h"
#include "tickbase/quoteralldata.h"
#include "tickbase/quoterdepthdata.h"

namespace {

using KQ::tickDataToWholeQuoter;

// All ticks share one time, so the volume is what sets them apart.
quoter::QuoterAllDataPtr tick(int64_t volume)
{
    quoter::QuoterAllDataPtr t(new quoter::QuoterAllData);
    t->m_time = 1704159000000LL;
    t->m_nVolume = volume;
    return t;
}

quoter::QuoterAllDataPtr fullTick()
{
    quoter::QuoterAllDataPtr t = tick(1000);
    t->m_dLastPrice = 11.0;
    t->m_dAmount = 110000.0;
    t->m_nI1 = 77;
    t->m_nI2 = 88;
    t->m_dP2 = 10.8;  // average
    t->m_dP3 = 10.5;  // open
    t->m_dP4 = 11.2;  // high
    t->m_dP5 = 10.4;  // low
    t->m_dPreClose = 10.0;
    // Asks rise and bids fall by 0.01 per level; the volumes sum to 150 for the asks and 450 for
    // the bids.
    for (int i = 0; i < 5; ++i) {
        t->m_dAskPrice[i] = 11.01 + i * 0.01;
        t->m_dBidPrice[i] = 10.99 - i * 0.01;
        t->m_nAskVolume[i] = 10 * (i + 1);
        t->m_nBidVolume[i] = 30 * (i + 1);
    }
    return t;
}

TEST(TickDataToWholeQuoter, FillsThe36Columns)
{
    se::RPCFormulaInstantResult row;
    // Any column left unwritten would keep its -1.
    row.m_vecValues.assign(40, -1.0); // a longer list is cut to 36
    row.m_vecTexts = {"kept"};
    tickDataToWholeQuoter(row, {fullTick()}, 10);

    ASSERT_EQ(row.m_vecValues.size(), 36u);
    EXPECT_EQ(row.m_time, quoter::TimeSeq(1704159000000LL, 0));
    EXPECT_EQ(row.m_vecTexts, std::vector<std::string>{"kept"});
    const std::vector<double>& v = row.m_vecValues;
    // Column 7 is (11 - 10) / 10 = 0.1, column 14 is 300 * 100 / 600 = 50, and column 35 is 110000
    // / (10 * 1000) = 11.
    const double expected[36] = {
        10.5, 11.0, 11.2, 10.4, 110000.0, 1000.0, 10.0, 0.1, 1.0, 77.0,
        10.99, 30.0, 11.01, 10.0,
        (450.0 - 150.0) * 100 / (150.0 + 450.0), // bids 30..150, asks 10..50
        10.8, 88.0, 1000.0, 1000.0,
        10.98, 10.97, 10.96, 10.95, 60.0, 90.0, 120.0, 150.0,
        11.02, 11.03, 11.04, 11.05, 20.0, 30.0, 40.0, 50.0,
        110000.0 / (10.0 * 1000.0),
    };
    for (int i = 0; i < 36; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[i], expected[i], 1e-9);
    }
}

// Volumes are cumulative, so the last trade is the difference at the most recent step: 100, 100,
// 150, 150 gives 50. Without a step the whole volume counts.
TEST(TickDataToWholeQuoter, LastTradeVolume)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> volumes; // -1: a tick that is no full quote
        double lastTrade;
    };
    const Case cases[] = {
        {"one tick", {150}, 150},
        {"step in the middle", {100, 100, 150, 150}, 50},
        {"no step at all", {150, 150, 150}, 150},
        {"step right before", {120, 150}, 30},
        {"another record kind counts as volume 0", {100, -1, 150}, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<quoter::QuoterBasePtr> ticks;
        for (int64_t volume : c.volumes) {
            if (volume < 0)
                ticks.push_back(quoter::QuoterBasePtr(new quoter::QuoterDepthData));
            else
                ticks.push_back(tick(volume));
        }
        se::RPCFormulaInstantResult row;
        tickDataToWholeQuoter(row, ticks, 1);
        ASSERT_EQ(row.m_vecValues.size(), 36u);
        EXPECT_EQ(row.m_vecValues[18], c.lastTrade);
    }
}

// Floating-point division by zero does not trap: 0 / 0 gives NaN and 1 / 0 gives infinity, and
// both reach the row.
TEST(TickDataToWholeQuoter, UnguardedDivisionsAndRowsLeftAlone)
{
    quoter::QuoterAllDataPtr t = tick(0);
    for (int i = 0; i < 5; ++i)
        t->m_nAskVolume[i] = t->m_nBidVolume[i] = 0;
    t->m_dPreClose = 0.0;
    t->m_dLastPrice = 1.0;
    t->m_dAmount = 0.0;
    se::RPCFormulaInstantResult row;
    tickDataToWholeQuoter(row, {t}, 1);
    EXPECT_TRUE(std::isnan(row.m_vecValues[14])); // empty book
    EXPECT_TRUE(std::isinf(row.m_vecValues[7]));  // zero previous close
    EXPECT_TRUE(std::isnan(row.m_vecValues[35])); // zero volume and turnover

    // In the third list a full quote comes first, but only the last entry decides.
    const std::vector<std::vector<quoter::QuoterBasePtr>> untouched = {
        {}, {quoter::QuoterBasePtr()}, {tick(5), quoter::QuoterBasePtr(new quoter::QuoterDepthData)}};
    for (const auto& ticks : untouched) {
        se::RPCFormulaInstantResult r;
        r.m_vecValues = {1.0};
        r.m_time = quoter::TimeSeq(9, 9);
        tickDataToWholeQuoter(r, ticks, 1);
        EXPECT_EQ(r.m_vecValues, std::vector<double>{1.0});
        EXPECT_EQ(r.m_time, quoter::TimeSeq(9, 9));
    }
}

} // namespace
