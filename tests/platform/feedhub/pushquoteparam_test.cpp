/*
 * Checks that push parameters work as map keys that tell every changed field apart, and that proxy
 * kinds are classified and can be set per market. The key test alters one field at a time on a
 * common base and stores each variant in a std::map.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "feedhub/proxytypes.h"
#include "feedhub/pushquoteparam.h"

namespace {

se::PushQuoteParam base()
{
    se::PushQuoteParam p;
    p.m_strSector = "SHFE";
    p.m_startTag = 0;
    p.m_mode = 1;
    p.m_vecMarkets = {"SHFE", "DCE"};
    return p;
}

TEST(PushQuoteParam, EveryFieldTellsKeysApart)
{
    const std::function<void(se::PushQuoteParam&)> changes[] = {
        [](se::PushQuoteParam& p) { p.m_bEngineNotation = true; },
        [](se::PushQuoteParam& p) { p.m_strSector = "SF"; },
        [](se::PushQuoteParam& p) { p.m_startTag = 20; },
        [](se::PushQuoteParam& p) { p.m_mode = 2; },
        [](se::PushQuoteParam& p) { p.m_ascOrDsc = true; },
        [](se::PushQuoteParam& p) { p.m_vecMarkets.push_back("CZCE"); },
        [](se::PushQuoteParam& p) { p.m_vecCodes = {"cu2409"}; },
    };
    std::map<se::PushQuoteParam, int> keys;
    keys[base()] = -1;
    int i = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(i);
        se::PushQuoteParam p = base();
        change(p);
        // A map treats two keys as equal when neither is less than the other, so a field left out
        // of operator< would merge its variant with the base.
        EXPECT_TRUE(p < base() || base() < p); // never equivalent to the base
        EXPECT_NE(p, base());
        keys[p] = i++;
    }
    // The base plus seven variants make eight entries; fewer would mean that two keys collided.
    EXPECT_EQ(keys.size(), 8u);
    // An equal copy finds the same entry.
    EXPECT_EQ(keys.at(base()), -1);
    EXPECT_FALSE(base() < base());
}

TEST(ProxyTypes, TradeKindsAndQuoteKindPerMarket)
{
    EXPECT_FALSE(se::isTradeProxyType(se::EProxyType_Quote));
    EXPECT_FALSE(se::isTradeProxyType(static_cast<se::EProxyType>(10)));
    EXPECT_TRUE(se::isTradeProxyType(se::EProxyType_Trade));
    EXPECT_TRUE(se::isTradeProxyType(se::EProxyType_Ctp));
    EXPECT_TRUE(se::isTradeProxyType(se::EProxyType_Max));
    EXPECT_EQ(se::getQuoteProxyType("WP"), se::EProxyType_Quote);
    se::setQuoteProxyType("WP", se::EProxyType_ForeignQuote);
    EXPECT_EQ(se::getQuoteProxyType("WP"), se::EProxyType_ForeignQuote);
    // The per-market choice outlives the call that set it, so it is cleared here and WP falls back
    // to Quote.
    se::clearQuoteProxyTypes();
    EXPECT_EQ(se::getQuoteProxyType("WP"), se::EProxyType_Quote);
}

} // namespace
