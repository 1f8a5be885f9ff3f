// Trading calendar and market times: what reaches the engine and the
// exchange client, and the validity rule of data times.
#include <gtest/gtest.h>

#include "formula_fixture.h"
#include "mktinfo/exchangeclient.h"

namespace {

using namespace formulatest;
using KQ::CFormulaManager;
typedef std::vector<std::string> Texts;
typedef std::vector<std::pair<int64_t, int64_t>> Sessions;

const int kLastDay = 1704124800; // 2024-01-02 00:00 at UTC+8

class FormulaCalendarTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        tagCodeConversions();
        // Cleared first, then given the last trading day under the exchange codes that the tests
        // pass in. The validity rule and getLastTradingDay depend on these entries.
        exchange()->clear();
        exchange()->setLastTradingDay("SH", kLastDay);
        exchange()->setLastTradingDay("SHFE", kLastDay);
    }
    void TearDown() override
    {
        exchange()->clear();
        EngineFixture::TearDown();
    }
    static KQ::CExchangeClient* exchange() { return utils::CManualSingletonT<KQ::CExchangeClient>::instance(); }
};

TEST_F(FormulaCalendarTest, MembersReachTheirEngineOperation)
{
    CFormulaManager* m = manager();
    std::map<std::string, std::vector<int64_t>> dates;
    std::map<std::string, Sessions> sessions;
    Sessions one;
    std::string market = "CZCE";
    std::string code = "SR2409";
    struct Case
    {
        const char* name;
        std::function<void()> call;
        Texts expected;
    };
    // The conversion differs by member: isTradingTime passes "SHFE" on as "SF", while
    // getLastMarketTime and getMarketTimeLast keep it. Times are in milliseconds, so 1704157200000
    // is 09:00 on kLastDay. The last trading day comes from the exchange client, hence its empty
    // list of engine calls.
    const Case cases[] = {
        {"trade dates", [&] { m->requestTradeDataList(dates); }, {"queryTradeDateList()"}},
        {"sessions of every market", [&] { m->requestMarketOpenCloseTime(sessions); }, {"queryMarketOpenCloseTime()"}},
        {"sessions of one instrument", [&] { m->getOpenCloseTime(one, market, code); },
         {"getOpenCloseTime(ZF, SR2409@ZF)"}},
        {"trading time", [&] { m->isTradingTime("SHFE", 1704157200000LL); }, {"isTradingTime(SF, 1704157200000)"}},
        {"last market time", [&] { m->getLastMarketTime("SHFE"); }, {"getLastMarketTime(SHFE)"}},
        {"market time last", [&] { m->getMarketTimeLast("SHFE"); }, {"getMarketTimeLast(SHFE)"}},
        {"trade date change", [&] { m->handleTradeDateChange("SH", 20240102); }, {"handleTradeDateChange(SH, 20240102)"}},
        {"last trading day", [&] { EXPECT_EQ(m->getLastTradingDay("SH"), kLastDay); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine()->clearCalls();
        c.call();
        EXPECT_EQ(engineCalls(), c.expected);
    }
    // Both strings were handed over as variables, so a conversion in place would leave "ZF" and
    // "SR2409@ZF" here.
    EXPECT_EQ(market, "CZCE");
    EXPECT_EQ(code, "SR2409");
}

TEST_F(FormulaCalendarTest, AnswersComeBackFilled)
{
    const std::map<std::string, std::vector<int64_t>> dates = {{"SH", {1, 2}}};
    // Keyed by the engine's name "SF" on purpose: the comparison below expects the same key, so
    // market names in an answer are not turned back into exchange codes.
    const std::map<std::string, Sessions> sessions = {{"SF", {{3, 4}}}};
    engine()->setAnswer("queryTradeDateList", dates);
    engine()->setAnswer("queryMarketOpenCloseTime", sessions);
    engine()->setAnswer("getOpenCloseTime", Sessions{{5, 6}, {7, 8}});
    engine()->setAnswer("isTradingTime", true);
    engine()->setAnswer("getLastMarketTime", int64_t(11));
    engine()->setAnswer("getMarketTimeLast", int64_t(12));

    CFormulaManager* m = manager();
    std::map<std::string, std::vector<int64_t>> outDates;
    std::map<std::string, Sessions> outSessions;
    Sessions outOne;
    std::string market = "SHFE", code = "cu2409";
    m->requestTradeDataList(outDates);
    m->requestMarketOpenCloseTime(outSessions);
    m->getOpenCloseTime(outOne, market, code);
    EXPECT_EQ(outDates, dates);
    EXPECT_EQ(outSessions, sessions);
    EXPECT_EQ(outOne, (Sessions{{5, 6}, {7, 8}}));
    EXPECT_TRUE(m->isTradingTime("SH", 0));
    EXPECT_EQ(m->getLastMarketTime("SH"), 11);
    EXPECT_EQ(m->getMarketTimeLast("SH"), 12);
}

// For stocks, data counts from 09:15 of the last trading day, and earlier data is refused even
// when the engine reports trading. For futures, it counts from the start of that day, and earlier
// data still passes if the engine says the market was trading then.
TEST_F(FormulaCalendarTest, DataTimeValidity)
{
    struct Case
    {
        const char* name;
        const char* market;
        int time;
        // Set to the opposite of the expected result in several cases, so a rule that simply
        // followed the engine would fail.
        bool engineSaysTrading;
        bool valid;
        Texts engineAsked;
    };
    // Data times are in seconds but the engine is asked in milliseconds: 1704124799 becomes
    // 1704124799000. The cast comes before the multiplication because the product does not fit in
    // an int.
    const std::string before = std::to_string((int64_t(kLastDay) - 1) * 1000);
    // 33300 seconds is 9 h 15 min, so the first two cases sit on either side of the stock limit.
    // On the last day itself the engine is not asked. When it is, the market goes out as "SHFE",
    // not as the "SF" that the manager's own isTradingTime sends.
    const Case cases[] = {
        {"stock at 09:15 of the last day", "SH", kLastDay + 33300, false, true, {}},
        {"stock one second before 09:15", "SH", kLastDay + 33299, true, false, {}},
        {"stock before the last day, trading", "SH", kLastDay - 1, true, false, {"isTradingTime(SH, " + before + ")"}},
        {"futures on the last day", "SHFE", kLastDay, false, true, {}},
        {"futures before it, trading", "SHFE", kLastDay - 1, true, true, {"isTradingTime(SHFE, " + before + ")"}},
        {"futures before it, not trading", "SHFE", kLastDay - 1, false, false,
         {"isTradingTime(SHFE, " + before + ")"}},
    };
    CFormulaManager* m = manager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine()->setAnswer("isTradingTime", c.engineSaysTrading);
        engine()->clearCalls();
        // The argument order is time, then market, the reverse of isTradingTime.
        EXPECT_EQ(m->isValidData(c.time, c.market), c.valid);
        EXPECT_EQ(engineCalls(), c.engineAsked);
    }
}

} // namespace
