/*
 * Checks the start and end of a trading day, as computed by the manager against a fake engine with
 * fixed sessions. Without a night session the window is the calendar day. With one it opens on the
 * previous trade date and closes on the day itself, except for YSWP, which opens on the day and
 * closes on the next trade date. Dates go in as seconds and windows come out as milliseconds, both
 * in local time.
 */
#include "formula_fixture.h"

#include <QDateTime>

#include "hubcore/tradercenter.h"
#include "market/tradeopenclosetimemanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "support/qvtest.h"

namespace {

// Start and end of a window; the end of a calendar day is 23:59:59.
typedef QPair<qint64, qint64> Window;

// Local midnight in seconds since the epoch, which fits an int until January 2038.
int day(int y, int m, int d)
{
    return static_cast<int>(QDateTime(QDate(y, m, d), QTime(0, 0)).toSecsSinceEpoch());
}

qint64 at(int y, int m, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s)).toMSecsSinceEpoch();
}

// Prepares process-wide singletons for each test and resets them afterwards.
class TradingDayTest : public formulatest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Set before init(), so that anything init() reads from this folder is test data.
        KQ::setAppFolder(KQ::EAppFolder::IndexConfig, qvtest::dataPath("formula/tradingday"));
        utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::instance()->init();
        // Sessions 21:00-23:00, 09:00-10:15, 13:30-15:00 (the day of the
        // times does not matter, only their time of day).
        engine()->setAnswer("getOpenCloseTime",
                            se::FormulaDispatch::TimePairs{{at(2020, 1, 1, 21, 0), at(2020, 1, 1, 23, 0)},
                                                           {at(2020, 1, 2, 9, 0), at(2020, 1, 2, 10, 15)},
                                                           {at(2020, 1, 2, 13, 30), at(2020, 1, 2, 15, 0)}});
    }
    // The singletons outlive a test. Without this cleanup, trade dates, instruments or folders of
    // one test would change the results of the next.
    void TearDown() override
    {
        utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::release();
        mwservice::TraderCenter::instance()->clear();
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->clear();
        KQ::resetAppFolders();
        EngineFixture::TearDown();
    }

    // Wed 28 Feb, Thu 29 Feb, Fri 1 Mar, Mon 4 Mar 2024.
    const std::vector<int> m_dates = {day(2024, 2, 28), day(2024, 2, 29), day(2024, 3, 1), day(2024, 3, 4)};
};

TEST_F(TradingDayTest, WindowsOfOneTradingDay)
{
    // A Friday. It limits the SF row dated Monday 4 March to 1 March, while 29 February lies
    // before it and stays unchanged.
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setLastTradingDay("SH", day(2024, 3, 1));
    struct Case
    {
        const char* name;
        const char* market;
        const char* code;
        // Seconds, possibly with a time of day: the row with 15 * 3600 added still yields the
        // whole day from midnight.
        int date;
        // The neighbouring trade date comes from this list, so Monday 4 March goes back to Friday
        // 1 March. If the date is not listed or has no neighbour there, the next calendar day in
        // that direction is used: 28 February goes back to the 27th.
        std::vector<int> dates;
        Window expected;
    };
    const std::vector<int> none;
    const Case cases[] = {
        {"no night session: the calendar day", "SH", "600000", day(2024, 3, 1), m_dates,
         {at(2024, 3, 1, 0, 0), at(2024, 3, 1, 23, 59, 59)}},
        {"no night session, date not at midnight", "SZ", "000001", day(2024, 3, 1) + 15 * 3600, m_dates,
         {at(2024, 3, 1, 0, 0), at(2024, 3, 1, 23, 59, 59)}},
        {"SF clamped to the last trading day of SH", "SF", "zn2409", day(2024, 3, 4), m_dates,
         {at(2024, 3, 1, 0, 0), at(2024, 3, 1, 23, 59, 59)}},
        {"SF before that day", "SF", "zn2409", day(2024, 2, 29), m_dates,
         {at(2024, 2, 29, 0, 0), at(2024, 2, 29, 23, 59, 59)}},
        {"only the text SF is clamped", "SHFE", "zn2409", day(2024, 3, 4), m_dates,
         {at(2024, 3, 4, 0, 0), at(2024, 3, 4, 23, 59, 59)}},
        {"night session: from the previous trade date", "SF", "rb2410", day(2024, 3, 1), m_dates,
         {at(2024, 2, 29, 21, 0), at(2024, 3, 1, 15, 0)}},
        {"night session over a weekend", "SHFE", "rb2410", day(2024, 3, 4), m_dates,
         {at(2024, 3, 1, 21, 0), at(2024, 3, 4, 15, 0)}},
        {"night session, first date of the list", "SF", "rb2410", day(2024, 2, 28), m_dates,
         {at(2024, 2, 27, 21, 0), at(2024, 2, 28, 15, 0)}},
        {"night session, date not listed", "SF", "rb2410", day(2024, 3, 2), m_dates,
         {at(2024, 3, 1, 21, 0), at(2024, 3, 2, 15, 0)}},
        {"night session, empty list", "SF", "rb2410", day(2024, 3, 1), none,
         {at(2024, 2, 29, 21, 0), at(2024, 3, 1, 15, 0)}},
        {"YSWP: to the next trade date", "YSWP", "CL2405", day(2024, 3, 1), m_dates,
         {at(2024, 3, 1, 21, 0), at(2024, 3, 4, 15, 0)}},
        {"YSWP, last date of the list", "YSWP", "CL2405", day(2024, 3, 4), m_dates,
         {at(2024, 3, 4, 21, 0), at(2024, 3, 5, 15, 0)}},
        {"YSWP, empty list", "YSWP", "CL2405", day(2024, 2, 28), none,
         {at(2024, 2, 28, 21, 0), at(2024, 2, 29, 15, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manager()->getStartEndTimeByDate(c.market, c.code, c.date, c.dates), c.expected);
    }
}

// The engine is asked with its own market and code, here ZF and SR409 for CZCE and SR2409.
TEST_F(TradingDayTest, EngineSessionsAreAskedInEngineNotation)
{
    // Drops calls recorded earlier, so only those of the next line are compared.
    engine()->clearCalls();
    manager()->getStartEndTimeByDate("CZCE", "SR2409", day(2024, 3, 1), m_dates);
    EXPECT_EQ(callsAmong({"getOpenCloseTime"}), std::vector<std::string>({"getOpenCloseTime(ZF, SR409)"}));

    engine()->clearCalls();
    manager()->getStartEndTimeByDate("SH", "600000", day(2024, 3, 1), m_dates);
    EXPECT_EQ(engine()->callCount("getOpenCloseTime"), 0u) << "no night session, no engine question";
}

// Without sessions there are no times of day to add, so both ends fall on midnight. The start
// still moves to the previous trade date.
TEST_F(TradingDayTest, NightSessionWithoutEngineSessionsRunsMidnightToMidnight)
{
    // Replaces the sessions set in SetUp() for this test.
    engine()->setAnswer("getOpenCloseTime", se::FormulaDispatch::TimePairs());
    EXPECT_EQ(manager()->getStartEndTimeByDate("SF", "rb2410", day(2024, 3, 1), m_dates),
              Window(at(2024, 2, 29, 0, 0), at(2024, 3, 1, 0, 0)));
}

// Here the trade dates are not passed in but looked up by the instrument's market.
TEST_F(TradingDayTest, InstrumentWindowUsesTheDataCentreDates)
{
    // Without an instrument, both ends are the date exactly as passed, still in seconds.
    EXPECT_EQ(manager()->getStartEndTime(mwservice::CInstrumentDetailPtr(), day(2024, 3, 1)),
              Window(day(2024, 3, 1), day(2024, 3, 1)));

    const mwservice::CInstrumentDetailPtr rb(new mwservice::CInstrumentDetail("SF", "rb2410"));
    // No data centre: no dates, one calendar day back.
    EXPECT_EQ(manager()->getStartEndTime(rb, day(2024, 3, 4)), Window(at(2024, 3, 3, 21, 0), at(2024, 3, 4, 15, 0)));

    // Has to follow the check above, which relies on no data centre being installed. With the
    // dates known, the window for Monday opens on Friday 1 March instead of Sunday 3 March.
    const mwservice::DataCenterPtr dc = mwservice::TraderCenter::instance()->installInstruments({rb});
    dc->setTradeDates("SF", m_dates);
    EXPECT_EQ(manager()->getStartEndTime(rb, day(2024, 3, 4)), Window(at(2024, 3, 1, 21, 0), at(2024, 3, 4, 15, 0)));
}

} // namespace
