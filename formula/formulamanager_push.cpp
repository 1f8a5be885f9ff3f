// Whole-market and push-quote tables of the formula manager: engine threads
// only emit; the slots fan each table out to the key's subscribers on the GUI
// thread.
#include "formula/formulamanager.h"

#include "calcor/formuladispatch.h"
#include "common/textutil.h"
#include "common/log.h"
#include "common/callbackguard.h"
#include "records/marketmaps.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// Process-wide subscription ids, read and advanced under the manager's mutex.
int s_nWholeMarketId = 0;
int32_t s_nPushId = 0;

std::string pushText(const char* head, const se::PushQuoteParam& param)
{
    return utils::bfmt(std::string(head) + "sector: %1%, m_startTag: %2%, m_mode: %3%, m_ascOrDsc: %4%",
                       param.m_strSector, param.m_startTag, param.m_mode, param.m_ascOrDsc ? 1 : 0);
}

void tracePush(const void* manager, const char* function, const se::PushQuoteParam& param)
{
    // Straight to the logger, never through the log centre's queue.
    QV_LOG_DIRECT(g_MWStdLogger, ::log4cxx::Level::getTrace(),
                  utils::logPrefix(manager, function) + pushText("[pushquoter]. ", param));
}

// The parameter as the engine receives it: sector and markets in its notation.
se::PushQuoteParam toEnginePush(se::PushQuoteParam param)
{
    param.m_strSector = getMarketInKwpl(param.m_strSector);
    for (std::string& market : param.m_vecMarkets)
        market = getMarketInKwpl(market);
    return param;
}

QVector<QString> toQStrings(const std::vector<std::string>& texts)
{
    QVector<QString> out;
    out.reserve(static_cast<int>(texts.size()));
    for (const std::string& text : texts)
        out.append(ZB::sToQs(text));
    return out;
}

} // namespace

// --- Whole-market tables ------------------------------------------------------

int CFormulaManager::requestWholeMarketQuoter(QString market, WholeMarketQuoterCallback callback)
{
    const std::string key = toUtf8(market);
    const std::string engineMarket = getMarketInKwpl(key);
    int id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        id = s_nWholeMarketId++;
        m_mapWholeMarketQuoter[key].push_back(WholeMarketQuoterFunc{id, callback});
    }
    const detail::CallbackGuardPtr guard = m_pGuard;
    m_pFormulaDispatch->subscribeWholeMarketQuoter(
        engineMarket, [this, guard](std::string delivered, std::vector<std::string> codes, se::RPCFormulaMetaResult meta,
                                    std::vector<se::RPCFormulaInstantResult> rows) {
            guard->run([&] { wholeMarketCallback(std::move(delivered), codes, meta, rows); });
        });
    return id;
}

void CFormulaManager::unrequestWholeMarketQuoter(int id, QString market)
{
    const std::string key = toUtf8(market);
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto entry = m_mapWholeMarketQuoter.find(key);
    if (entry == m_mapWholeMarketQuoter.end())
        return;
    std::vector<WholeMarketQuoterFunc>& funcs = entry->second;
    for (auto it = funcs.begin(); it != funcs.end(); ++it) {
        if (it->m_nId == id) {
            funcs.erase(it); // an emptied entry stays
            return;
        }
    }
}

void CFormulaManager::wholeMarketCallback(std::string market, const std::vector<std::string>& codes,
                                          const se::RPCFormulaMetaResult& meta,
                                          const std::vector<se::RPCFormulaInstantResult>& rows)
{
    emit sig_pushWholeMarketQuoter(market, codes, meta, rows);
}

void CFormulaManager::slot_pushWholeMarketQuoter(string market, const vector<string>& codes,
                                                 const se::RPCFormulaMetaResult& meta,
                                                 const vector<se::RPCFormulaInstantResult>& rows)
{
    // The lock covers the lookup only; the code conversions ask the engine
    // and are made after it, and only when someone is listening.
    //
    // The table is delivered for the engine's market. Every subscriber key
    // whose engine form is that market gets it, which is the stream the key
    // subscribed: converting the engine's market back is not enough, since
    // several keys map to one engine market (every foreign exchange and
    // "WP") and some keys do not come back as themselves ("HKEX" goes out
    // as "HKIF", "HKIF" as "WP"), and those would never be served.
    const std::string exchangeMarket = getMarketInExchange(market);
    std::vector<WholeMarketQuoterFunc> funcs;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& entry : m_mapWholeMarketQuoter) {
            if (getMarketInKwpl(entry.first) == market)
                funcs.insert(funcs.end(), entry.second.begin(), entry.second.end());
        }
    }
    if (funcs.empty())
        return;

    QVector<QString> exchangeCodes;
    exchangeCodes.reserve(static_cast<int>(codes.size()));
    for (const std::string& code : codes)
        exchangeCodes.append(ZB::sToQs(getStockCodeInExchange(market, code, true)));
    const QString qsMarket = ZB::sToQs(exchangeMarket);
    const QVector<se::RPCFormulaInstantResult> qRows(rows.begin(), rows.end());
    for (const WholeMarketQuoterFunc& func : funcs) {
        if (func.m_callback)
            func.m_callback(qsMarket, exchangeCodes, meta, qRows);
    }
}

// --- Push-quote tables --------------------------------------------------------

int64_t CFormulaManager::requestPushQuoter(se::PushQuoteParam param, PushQuoterCallback callback)
{
    int64_t id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        id = static_cast<int64_t>(s_nPushId++);
        m_mapPushQuoter[param].push_back(PushQuoterFunc{id, callback});
    }
    const se::PushQuoteParam engineParam = toEnginePush(param);

    const detail::CallbackGuardPtr guard = m_pGuard;
    m_pFormulaDispatch->subscribePushQuoter(
        engineParam, id,
        [this, guard, param, engineParam](std::vector<std::string> markets, std::vector<std::string> codes,
                                          se::RPCFormulaMetaResult meta, std::vector<se::RPCFormulaInstantResult> rows) {
            guard->run([&] { pushCallback(param, engineParam, markets, codes, meta, rows); });
        });
    return id;
}

void CFormulaManager::pushCallback(const se::PushQuoteParam& param, const se::PushQuoteParam& engineParam,
                                   const std::vector<std::string>& markets, const std::vector<std::string>& codes,
                                   const se::RPCFormulaMetaResult& meta,
                                   const std::vector<se::RPCFormulaInstantResult>& rows)
{
    tracePush(this, "KQ::CFormulaManager::pushCallback", engineParam);
    emit sig_pushQuoter(param, markets, codes, meta, rows);
}

void CFormulaManager::slot_pushQuoter(se::PushQuoteParam param, const vector<string>& markets,
                                      const vector<string>& codes, const se::RPCFormulaMetaResult& meta,
                                      const vector<se::RPCFormulaInstantResult>& rows)
{
    // `param` is the parameter of the subscription the engine called; the
    // delivered markets and codes are in the engine's notation. The engine
    // runs one stream per parameter in its own notation, so the delivery is
    // the stream of every key with the same engine form (sector "SHFE" and
    // sector "SF" are one stream, delivered to one of them): each such key's
    // subscribers get it, with their own parameter. As above, the lock
    // covers the lookup only.
    const se::PushQuoteParam engineParam = toEnginePush(param);
    std::vector<std::pair<se::PushQuoteParam, std::vector<PushQuoterFunc>>> keys;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        for (const auto& entry : m_mapPushQuoter) {
            if (entry.first == param || toEnginePush(entry.first) == engineParam)
                keys.emplace_back(entry.first, entry.second);
        }
    }
    if (keys.empty())
        return;

    const bool engineNotation = param.m_bEngineNotation && param.m_mode == 1;
    auto convertCode = [&](const std::string& market, const std::string& code) {
        return engineNotation ? getStockCodeInKwpl(market, code) : getStockCodeInExchange(market, code, true);
    };
    std::vector<std::string> outMarkets(markets.size());
    std::vector<std::string> outCodes(codes.size());
    if (markets.empty()) {
        const std::string engineSector = getMarketInKwpl(param.m_strSector);
        for (size_t i = 0; i < codes.size(); ++i)
            outCodes[i] = convertCode(engineSector, codes[i]);
    } else {
        for (size_t i = 0; i < markets.size() && i < codes.size(); ++i) {
            outCodes[i] = convertCode(markets[i], codes[i]);
            outMarkets[i] = engineNotation ? getMarketInKwpl(markets[i]) : getMarketInExchange(markets[i]);
        }
    }

    const QVector<QString> qsMarkets = toQStrings(outMarkets);
    const QVector<QString> qsCodes = toQStrings(outCodes);
    const CFormulaMetaResult metaResult(meta);
    QVector<CFormulaInstantResult> results;
    results.reserve(static_cast<int>(rows.size()));
    for (const se::RPCFormulaInstantResult& row : rows)
        results.append(CFormulaInstantResult(row));
    for (auto& key : keys) {
        se::PushQuoteParam& keyParam = key.first; // one object for all subscribers of the key
        for (const PushQuoterFunc& func : key.second) {
            if (!func.m_callback)
                continue;
            tracePush(this, "KQ::CFormulaManager::slot_pushQuoter", keyParam);
            func.m_callback(keyParam, qsMarkets, qsCodes, metaResult, results);
        }
    }
}

void CFormulaManager::unrequestPushQuoter(int64_t id, se::PushQuoteParam param)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        auto entry = m_mapPushQuoter.find(param);
        if (entry == m_mapPushQuoter.end()) {
            QV_INFO(g_MWStdLogger,
                    pushText("[CFormulaManager::unrequestPushQuoter]no find param in m_mapPushQuoter. ", param));
        } else {
            QV_INFO(g_MWStdLogger, pushText("[CFormulaManager::unrequestPushQuoter] erase funcList. ", param));
            std::vector<PushQuoterFunc>& funcs = entry->second;
            for (auto it = funcs.begin(); it != funcs.end(); ++it) {
                if (it->m_nId == id) {
                    funcs.erase(it);
                    break;
                }
            }
            if (funcs.empty())
                m_mapPushQuoter.erase(entry);
        }
    }
    m_pFormulaDispatch->unsubPushQuoter(param, id);
}

} // namespace KQ
