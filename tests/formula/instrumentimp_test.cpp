/*
 * Checks that instrument lookups are answered from the trader centre and that code notation is
 * translated through the exchange client. Both sources are process-wide singletons which the tests
 * fill directly, so the object under test needs no setup of its own.
 */
#include <gtest/gtest.h>

#include "formula/instrumentimp.h"
#include "hubcore/tradercenter.h"
#include "mktinfo/exchangeclient.h"

namespace {

mwservice::CInstrumentDetailPtr inst(const std::string& market, const std::string& code)
{
    return mwservice::CInstrumentDetailPtr(new mwservice::CInstrumentDetail(market, code));
}

class InstrumentImpTest : public ::testing::Test
{
protected:
    // Empties both singletons, or one test's instruments would show up in the next.
    void TearDown() override
    {
        mwservice::TraderCenter::instance()->clear();
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->clear();
    }
    KQ::CInstrumentImp m_imp;
};

TEST_F(InstrumentImpTest, AnswersFromTheTraderCentre)
{
    const auto a = inst("SH", "600000"), b = inst("SZ", "000001"), c = inst("SH", "600036");
    mwservice::TraderCenter::instance()->installInstruments({a, b, c});

    const auto all = m_imp.getAllInstruments();
    EXPECT_EQ(all.size(), 3u);
    // This map is keyed by market and code joined, the per-market map below by the code alone.
    EXPECT_EQ(all.at("SH600000").get(), a.get());
    const auto sh = m_imp.getMarketInstruments("SH");
    EXPECT_EQ(sh.size(), 2u);
    EXPECT_EQ(sh.at("600036").get(), c.get());
    EXPECT_TRUE(m_imp.getMarketInstruments("BJ").empty());
    EXPECT_EQ(m_imp.getInstrument("SZ", "000001").get(), b.get());
    // The code exists, but under SH: both parts must match.
    EXPECT_FALSE(m_imp.getInstrument("SZ", "600000"));
}

TEST_F(InstrumentImpTest, WithoutADataCentreEverythingIsEmpty)
{
    mwservice::TraderCenter::instance()->clear();
    EXPECT_TRUE(m_imp.getAllInstruments().empty());
    EXPECT_TRUE(m_imp.getMarketInstruments("SH").empty());
    EXPECT_FALSE(m_imp.getInstrument("SH", "600000"));
}

TEST_F(InstrumentImpTest, CodeNotationComesFromTheExchangeClient)
{
    auto sr = inst("ZF", "SR409");
    // The exchange writes SR2409 where the instrument's own code is SR409; an unknown code comes
    // back unchanged.
    sr->ExchangeInstrumentID = "SR2409";
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments({sr});
    EXPECT_EQ(m_imp.getKwplCode("SR2409"), "SR409");
    EXPECT_EQ(m_imp.getKwplCode("unknown"), "unknown");
}

} // namespace
