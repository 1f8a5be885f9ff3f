/*
 * Checks how the exchange client answers from data the tests feed it: trade dates, an explicit
 * last trading day and instrument lists. The client is a process-wide singleton, so the fixture
 * empties it around each test and removes the injected clock afterwards. Instrument tests first
 * install a list and then look records up by key, by market and code, or by text, and also watch
 * the change signal.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "mktinfo/exchangeclient.h"
#include "runsite/timeservice.h"

namespace {

using mwservice::CInstrumentDetail;
using mwservice::CInstrumentDetailPtr;

class ExchangeClientTest : public ::testing::Test
{
protected:
    void SetUp() override { m_client->clear(); }
    void TearDown() override
    {
        m_client->clear();
        KQ::getTimeService()->setClock(nullptr);
    }
    KQ::CExchangeClient* m_client = utils::CManualSingletonT<KQ::CExchangeClient>::instance();
};

TEST_F(ExchangeClientTest, ShiftTradeDate)
{
    const int d1 = 1000, d2 = 2000, d3 = 3000;
    // The dates go in unsorted on purpose; the expected shifts below follow ascending order, 1000,
    // 2000, 3000.
    m_client->setTradeDates("SH", {d3, d1, d2});
    struct Case { int date; int shift; int expected; };
    const Case cases[] = {
        {d2, 1, d3}, {d2, -1, d1}, {d3, 5, d3}, {d1, -5, d1}, {d2, 0, d2},
        // unlisted dates count from where they would stand
        {1500, 0, d1}, {1500, -1, d1}, {1500, 1, d2}, {1500, 2, d3},
        {4000, 0, d3}, {4000, -1, d3}, {4000, -2, d2}, {500, 0, d1}, {500, 1, d1},
    };
    // Shifts stop at the ends of the list, so 3000 shifted by 5 stays 3000. From an unlisted date
    // the first step lands on the neighbour in that direction: 1500 with 1 gives 2000, and 4000
    // with -1 gives 3000, with -2 gives 2000.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " " << c.shift);
        EXPECT_EQ(m_client->getShiftTradeDate(std::string("SH"), c.date, c.shift), c.expected);
    }
    // SZ was given no dates, so the date comes back unshifted.
    EXPECT_EQ(m_client->getShiftTradeDate(QString("SZ"), 1234, -1), 1234);
}

TEST_F(ExchangeClientTest, LastTradingDay)
{
    // The sources are tried in turn as the test adds them: with no dates the clock's day at
    // midnight is used, then the latest listed date, 200, and last an explicitly set day, 150,
    // which wins over the list.
    KQ::getTimeService()->setClock([] { return QDateTime(QDate(2024, 3, 1), QTime(14, 0)); });
    const int today = int(QDateTime(QDate(2024, 3, 1), QTime(0, 0)).toSecsSinceEpoch());
    EXPECT_EQ(m_client->getLastTradingDay(std::string("SH")), today);
    m_client->setTradeDates("SH", {100, 200});
    EXPECT_EQ(m_client->getLastTradingDay(QString("SH")), 200);
    m_client->setLastTradingDay("SH", 150);
    EXPECT_EQ(m_client->getLastTradingDay(std::string("SH")), 150);
}

TEST_F(ExchangeClientTest, InstrumentsCodesAndChangeSignal)
{
    // The spy has to be connected before the install, or the signal would be missed. Four records
    // in one call give a single signal carrying their set of markets.
    QSignalSpy spy(m_client, &KQ::CExchangeClient::sigStockListChange);
    auto cu = CInstrumentDetailPtr(new CInstrumentDetail("SF", "cu2409", "沪铜2409"));
    auto sr = CInstrumentDetailPtr(new CInstrumentDetail("ZF", "SR409", "白糖409"));
    // Gives this record a second code that differs from its own, which getKwplCode below maps back
    // to SR409. An unknown code is returned as it came.
    sr->ExchangeInstrumentID = "SR2409";
    auto idx = CInstrumentDetailPtr(new CInstrumentDetail("SH", "000001", "上证指数"));
    auto stk = CInstrumentDetailPtr(new CInstrumentDetail("SZ", "000001", "平安银行"));
    m_client->setInstruments({cu, sr, idx, stk});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<std::set<std::string>>(), (std::set<std::string>{"SF", "SH", "SZ", "ZF"}));

    EXPECT_EQ(m_client->getInstrument(std::string("SFcu2409")), cu);
    EXPECT_EQ(m_client->getInstrument(QString("ZF"), QString("SR409")), sr);
    EXPECT_FALSE(m_client->getInstrument(std::string("SF"), std::string("cu2410")));
    EXPECT_EQ(m_client->getMarkets(), (std::set<std::string>{"SF", "SH", "SZ", "ZF"}));

    QList<CInstrumentDetailPtr> found;
    EXPECT_TRUE(m_client->getCodeInstruments("000001", found));
    EXPECT_EQ(found, (QList<CInstrumentDetailPtr>{idx, stk}));
    EXPECT_TRUE(m_client->getCodeInstruments("平安银行", found));
    // Matches are appended to the caller's list, not put in place of it: two from the code search
    // plus one from the name search make three.
    EXPECT_EQ(found.size(), 3);
    EXPECT_FALSE(m_client->getCodeInstruments("999999", found));

    EXPECT_EQ(m_client->getKwplCode("SR2409"), "SR409");
    EXPECT_EQ(m_client->getKwplCode("unknown"), "unknown");

    // Cleaned forms match too ("cu2409" is known as "CU2409"), and a
    // replaced record leaves its old texts.
    found.clear();
    EXPECT_TRUE(m_client->getCodeInstruments("CU2409", found));
    EXPECT_TRUE(m_client->getCodeInstruments("cu2409", found));
    // Both spellings reach the same record and each call appends it, so it appears twice.
    EXPECT_EQ(found, (QList<CInstrumentDetailPtr>{cu, cu}));
    // Same market and code as stk, so this record replaces it. Its name cleans to the old one's
    // text, which is why both spellings still match.
    m_client->addInstruments({CInstrumentDetailPtr(new CInstrumentDetail("SZ", "000001", "平安 银行"))});
    found.clear();
    EXPECT_FALSE(m_client->getCodeInstruments("平安银行x", found));
    EXPECT_TRUE(m_client->getCodeInstruments("平安银行", found));
    EXPECT_TRUE(m_client->getCodeInstruments("平安 银行", found));
    // One match from each of the two successful calls. Had the old record stayed indexed, the
    // search without the space would have found it as well.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found.at(0)->InstrumentName, "平安 银行");
    m_client->clear();
    EXPECT_FALSE(m_client->getCodeInstruments("000001", found));

    // A string connection by the unqualified signature reaches the signal.
    QObject receiver;
    EXPECT_TRUE(QObject::connect(m_client, SIGNAL(sigStockListChange(const set<string>&)), &receiver,
                                 SLOT(deleteLater())));
}

} // namespace
