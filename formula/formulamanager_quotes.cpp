// Quote subscriptions of the formula manager: the subscriber's function goes
// to the engine and is called there, on the engine's threads.
#include "formula/formulamanager.h"

#include "calcor/formuladispatch.h"
#include "feedhub/proxytypes.h"
#include "common/callbackguard.h"
#include "records/marketmaps.h"
#include "formula/quotehelpers.h"
#include "tickbase/quoterdepthdata.h"

namespace KQ {

namespace {

// Turns the caller's market and code into the engine's notation and opens, closes or fetches quote
// streams through `m_pFormulaDispatch`. A plain subscription hands the subscriber's function
// straight to the engine, while a mirror subscription wraps it so that each delivery is reduced to
// one `QuoterAllData` record. The id returned on subscribing, together with the same market and
// code, is what the matching unsubscribe call needs. For mirrors that id may also be one of the
// negative values below, which choose the way back or report that nothing was subscribed.
const int32_t kFullQuoteKind = 3000;
const int64_t kMirrorStart = 631123200000LL;   // 1990-01-01 00:00 at UTC+8
const int64_t kMirrorEnd = 2147483632000LL;    // (2^31 - 16) s
// Returned in place of an id for a stream opened by `subscribeCtpQuoter`. `unsubMirrorQuoter`
// compares against it, so it must not coincide with an id given out by the engine.
const int kCtpMirrored = -2;
// Returned in place of an id when the proxy is not connected; no subscription exists then.
const int kNotConnected = -100;

} // namespace

// The subscriptions convert the code under the market as the caller names it
// (the engine's code conversion knows both notations of a market);
// `fetchTickData` converts it under the engine's market.

int64_t CFormulaManager::subscribeQuoter(se::EProxyType proxy, const quoter::TSMetaInfo& meta,
                                         const quoter::TRegionInfo& region, quoter::DataDemand demand, bool flag1,
                                         bool flag2, QuoteDataCallback callback)
{
    quoter::TSMetaInfo copy = meta;
    const std::string engineMarket = getMarketInKwpl(meta.m_strMarket);
    // Converted from `meta` and not from `copy`, so the code is looked up under the caller's
    // market.
    const std::string engineCode = getStockCodeInKwpl(meta.m_strMarket, meta.m_strCode);
    // Trade proxies keep the caller's notation in `m_strMarket` and `m_strCode`. The engine fields
    // below are filled for both sorts of proxy.
    if (!se::isTradeProxyType(proxy)) {
        copy.m_strMarket = engineMarket;
        copy.m_strCode = engineCode;
    }
    copy.m_strEngineMarket = engineMarket;
    copy.m_strEngineCode = engineCode;
    return m_pFormulaDispatch->subDataByMeta(proxy, copy, region, demand, flag1, flag2, callback);
}

void CFormulaManager::unsubQuoter(int64_t id, const quoter::TSMetaInfo& meta)
{
    // The proxy is not passed in but derived from the caller's market, so that market has to be
    // the original one and not the engine's form.
    const se::EProxyType proxy = se::getQuoteProxyType(meta.m_strMarket);
    quoter::TSMetaInfo copy = meta;
    copy.m_strEngineMarket = getMarketInKwpl(meta.m_strMarket);
    copy.m_strEngineCode = getStockCodeInKwpl(meta.m_strMarket, meta.m_strCode);
    m_pFormulaDispatch->unsubDataByMeta(proxy, id, copy, false);
}

int64_t CFormulaManager::subscribeMirrorQuoter(se::EProxyType proxy, const std::string& market,
                                               const std::string& code, bool flag, MirrorQuoteCallback callback)
{
    const quoter::TSMetaInfo meta(market, code, kFullQuoteKind, 0);
    quoter::TRegionInfo region;
    region.m_startTime.m_nTime = kMirrorStart;
    region.m_startTime.m_nSeq = 0;
    region.m_endTime.m_nTime = kMirrorEnd;
    region.m_endTime.m_nSeq = 0;
    region.m_nFlag = 1;

    const detail::CallbackGuardPtr guard = m_pGuard;
    // Market and code go to this stream unconverted, and `unsubMirrorQuoter` passes the same raw
    // pair. `region` and `flag` play no part on this path. A CTP proxy for which `isCtpConnect` is
    // false falls through to the general connection check.
    if (proxy == se::EProxyType_Ctp && m_pFormulaDispatch->isCtpConnect()) {
        m_pFormulaDispatch->subscribeCtpQuoter(
            market, code, [this, guard, market, code, callback](quoter::QuoterAllDataPtr quote) {
                guard->run([&] { onQuoterDataCallBack(std::move(quote), market, code, callback); });
            });
        return kCtpMirrored;
    }
    if (!m_pFormulaDispatch->isConnected(proxy))
        return kNotConnected;
    // `subscribeQuoter` does the conversion, so `meta` is passed in the caller's notation. The
    // mirror's `flag` becomes the second of its two flags.
    return subscribeQuoter(proxy, meta, region, quoter::DataDemand_Subscribe, false, flag,
                           [this, guard, callback](int a, int b, std::vector<quoter::QuoterBasePtr> records) {
                               guard->run([&] { onPriceDataCallBack(a, b, std::move(records), callback); });
                           });
}

void CFormulaManager::onPriceDataCallBack(int /*a*/, int /*b*/, std::vector<quoter::QuoterBasePtr> records,
                                          MirrorQuoteCallback callback)
{
    if (records.empty())
        return;
    // Only the newest position in the batch counts: of five records the first four are dropped. A
    // last record that is neither full nor depth data leads to no call, even if an earlier one
    // would have fitted.
    const quoter::QuoterBasePtr& last = records.back();
    if (quoter::QuoterAllDataPtr all = boost::dynamic_pointer_cast<quoter::QuoterAllData>(last)) {
        if (callback)
            callback(all);
    } else if (auto depth = boost::dynamic_pointer_cast<quoter::QuoterDepthData>(last)) {
        quoter::QuoterAllDataPtr quote = getQuoterDatafromDepthData(depth);
        if (quote && callback)
            callback(quote);
    }
}

void CFormulaManager::onQuoterDataCallBack(quoter::QuoterAllDataPtr quote, std::string /*market*/,
                                           std::string /*code*/, MirrorQuoteCallback callback)
{
    if (quote && callback)
        callback(quote);
}

void CFormulaManager::unsubMirrorQuoter(se::EProxyType proxy, int64_t id, const std::string& market,
                                        const std::string& code, bool flag)
{
    // Has to come before the general path, since the sentinel is not an id that `unsubDataByMeta`
    // could look up.
    if (id == kCtpMirrored) {
        m_pFormulaDispatch->unsubCtpQuoter(market, code);
        return;
    }
    quoter::TSMetaInfo meta(market, code, kFullQuoteKind, 0);
    meta.m_strEngineMarket = getMarketInKwpl(market);
    meta.m_strEngineCode = getStockCodeInKwpl(market, code);
    m_pFormulaDispatch->unsubDataByMeta(proxy, id, meta, flag);
}

void CFormulaManager::subScribeQuoterSync(const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                                          std::vector<quoter::QuoterBasePtr>& out, bool flag)
{
    quoter::TSMetaInfo copy = meta;
    copy.m_strEngineMarket = getMarketInKwpl(meta.m_strMarket);
    copy.m_strEngineCode = getStockCodeInKwpl(meta.m_strMarket, meta.m_strCode);
    m_pFormulaDispatch->subDataByMetaSync(copy, region, out, flag);
}

void CFormulaManager::fetchTickData(se::RPCFetchCacheDataParam& request, int startSeconds,
                                    const std::vector<int>& /*unused*/, TickDataCallback callback)
{
    se::RPCFetchCacheDataParam copy = request;
    // Replaces any start time in the request. The widening comes before the multiplication because
    // the product does not fit 32 bits: 1700000000 s becomes 1700000000000 ms.
    copy.m_nStartTime = static_cast<int64_t>(startSeconds) * 1000;
    copy.m_strMarket = getMarketInKwpl(copy.m_strMarket);
    for (std::string& code : copy.m_vecCodes)
        code = getStockCodeInKwpl(copy.m_strMarket, code);
    m_pFormulaDispatch->fetchTickData(copy, callback);
}

} // namespace KQ
