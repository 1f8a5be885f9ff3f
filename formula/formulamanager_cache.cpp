// History supplement, server downloads and cached quotes of the formula manager.
#include "formula/formulamanager.h"

#include <boost/asio/post.hpp>

#include "basekit/markets.h"
#include "calcor/enginehooks.h"
#include "calcor/formuladispatch.h"
#include "feedhub/datacenter.h"
#include "common/callbackguard.h"
#include "records/marketmaps.h"

namespace KQ {

namespace {

// A fetch request in the engine's notation: the market first, then every
// code with the converted market.
se::RPCFetchCacheDataParam toEngineFetch(CFormulaManager* manager, const se::RPCFetchCacheDataParam& request)
{
    // Work on a copy: the public overloads take the request by non-const reference, and the
    // caller's object must keep its own notation.
    se::RPCFetchCacheDataParam copy = request;
    // The order matters: the loop below passes this converted market to every code conversion, so
    // converting the codes first would look them up under the caller's market name.
    copy.m_strMarket = getMarketInKwpl(copy.m_strMarket);
    for (std::string& code : copy.m_vecCodes)
        code = manager->getStockCodeInKwpl(copy.m_strMarket, code);
    return copy;
}

} // namespace

// Converts the request to the engine's notation on the calling thread, then posts the fetch and
// returns at once. The result reaches `callback` later, through the guard and
// `transferSuppleDataCallBack`, together with the name given here, so that the caller can match
// answer and request.
void CFormulaManager::suppleDataFromServer(QString name, const CHistoryDataParam& request,
                                           const boost::function<void(bson::BSONObj&)>& /*bsonCallback*/,
                                           boost::function<void(int, int, QString, QString)> callback)
{
    se::RPCHistoryDataParam engineRequest = request.toRPCHistoryDataParam();
    // Entry i of the markets belongs to code list i, so the loop stops at the shorter vector. With
    // three markets and two code lists, indices 0 and 1 are converted and the third market goes on
    // as it came.
    const size_t pairs = std::min(engineRequest.m_vecMarkets.size(), engineRequest.m_vecCodes.size());
    for (size_t i = 0; i < pairs; ++i) {
        // A reference, so that the converted name replaces the entry in the request and also
        // serves the code conversions below.
        std::string& market = engineRequest.m_vecMarkets[i];
        market = getMarketInKwpl(market);
        for (std::string& code : engineRequest.m_vecCodes[i])
            code = getStockCodeInKwpl(market, code);
    }

    // The byte array needs a name of its own: `constData()` points into it and must stay valid
    // while the string is built.
    const QByteArray nameBytes = name.toUtf8();
    const std::string nameUtf8(nameBytes.constData(), static_cast<size_t>(nameBytes.size()));
    // The completion carries its own copy of the guard pointer, so it reaches the guard without
    // going through `this`.
    const detail::CallbackGuardPtr guard = m_pGuard;
    // The lambda is mutable because `transferSuppleDataCallBack` takes the captured callback by
    // non-const reference.
    boost::function<void(int, int, std::string)> completion =
        [this, guard, nameUtf8, callback](int a, int b, std::string text) mutable {
            guard->run([&] { transferSuppleDataCallBack(a, b, std::move(text), nameUtf8, callback); });
        };
    // Request and completion are captured by value, since this method has returned by the time the
    // strand runs them. `downloadDataFromServer` posts to the same strand, so the two engine calls
    // never overlap.
    boost::asio::post(*m_pQuoterStrand1, [engineRequest, completion] { se::getHistoryData(engineRequest, completion); });
}

void CFormulaManager::transferSuppleDataCallBack(int a, int b, std::string text, std::string name,
                                                 boost::function<void(int, int, QString, QString)>& callback)
{
    // Read up to the first NUL, as the engine's C texts are.
    const QString qsName = QString::fromUtf8(name.c_str());
    const QString qsText = QString::fromUtf8(text.c_str());
    // Calling an empty boost::function throws, so a caller who wants no answer may pass an empty
    // callback.
    if (callback)
        callback(a, b, qsName, qsText);
}

void CFormulaManager::stopSupleData(int id)
{
    // The id -1 means every history request and goes to the engine's free function; any other id,
    // such as 7, is stopped through the dispatcher. Both calls run directly on the calling thread,
    // not on the strand.
    if (id == -1)
        se::stopGetHistoryData();
    else
        m_pFormulaDispatch->stopSupleData(id);
}

void CFormulaManager::downloadDataFromServer(int n)
{
    // Copying the pointer keeps `this` out of the lambda. The dispatcher itself must still exist
    // when the strand runs the work.
    se::FormulaDispatch* engine = m_pFormulaDispatch;
    boost::asio::post(*m_pQuoterStrand1, [engine, n] { engine->downloadDataFromServer(n); });
}

void CFormulaManager::requestLonghubangData(
    std::string first, std::string second,
    boost::function<void(std::string, std::string, std::map<int64_t, std::vector<std::string>>)> callback)
{
    se::FormulaDispatch* engine = m_pFormulaDispatch;
    // This uses the second strand, so it does not queue behind the history and download work
    // posted to the first one. The arguments are copied into the handler because it outlives this
    // call.
    boost::asio::post(*m_pQuoterStrand2, [engine, first, second, callback] {
        engine->requestLonghubangData(first, second, callback);
    });
}

void CFormulaManager::fetchCacheData(
    se::RPCFetchCacheDataParam& request,
    boost::function<void(std::map<std::string, std::vector<quoter::QuoterBasePtr>>)> callback)
{
    m_pFormulaDispatch->fetchCacheData(toEngineFetch(this, request), callback);
}

// Same conversion as the callback overload, but the records go into the caller's vector.
void CFormulaManager::fetchCacheData(se::RPCFetchCacheDataParam& request, std::vector<quoter::QuoterBasePtr>& out)
{
    m_pFormulaDispatch->fetchCacheData(toEngineFetch(this, request), out);
}

void CFormulaManager::removeMeta(quoter::TSMetaInfo& meta)
{
    // The caller's meta stays unchanged; only the copy takes the engine's notation.
    quoter::TSMetaInfo copy = meta;
    copy.m_strMarket = getMarketInKwpl(copy.m_strMarket);
    // Needs the market converted on the line before, as the code is looked up under the engine's
    // market.
    copy.m_strCode = getStockCodeInKwpl(copy.m_strMarket, copy.m_strCode);
    m_pFormulaDispatch->removeMeta(copy);
}

void CFormulaManager::writeCacheData(const quoter::TSMetaInfo& meta, const std::vector<quoter::QuoterBasePtr>& records)
{
    // Without a persist object nothing is written, and the caller is not told.
    if (m_pQuoterPersist)
        m_pQuoterPersist->writeData(meta, records, "wb");
}

void CFormulaManager::readCacheData(const quoter::TSMetaInfo& meta, std::vector<quoter::QuoterBasePtr>& out)
{
    // Without a persist object `out` keeps whatever it held before the call.
    if (m_pQuoterPersist)
        m_pQuoterPersist->readData(meta, out);
}

void CFormulaManager::requestClosedQuote(const mwservice::CInstrumentDetailPtr& instrument,
                                         boost::function<void(int, int, const std::vector<quoter::QuoterBasePtr>&)>
                                             callback,
                                         ESubscribeType type)
{
    // With a null instrument the callback is never called, so a caller must not wait for it.
    if (!instrument)
        return;
    // A snapshot subscription asks for 3000 and every other type for 1010, while the last argument
    // is 6000 for both. Market and code are taken from the instrument unconverted.
    const quoter::TSMetaInfo meta(instrument->ExchangeID, instrument->InstrumentID,
                                  type == ESubscribeType_Snapshot ? 3000 : 1010, 6000);
    utils::CSingletonT<se::DataCenter>::instance()->getCloseQuote(meta, callback);
}

void CFormulaManager::requestHistoryQuote(const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                                          boost::function<void(int, int, const std::vector<quoter::QuoterBasePtr>&)>
                                              callback)
{
    quoter::TSMetaInfo copy = meta;
    // Only the market is converted here; the code goes to the data center as the caller wrote it.
    copy.m_strMarket = getMarketInKwpl(copy.m_strMarket);
    utils::CSingletonT<se::DataCenter>::instance()->requestHistoryQuote(copy, region, callback);
}

void CFormulaManager::requestSync(const quoter::TSMRequest& request, quoter::FieldTable& out)
{
    m_pFormulaDispatch->requestSync(request, out);
}

int64_t CFormulaManager::requestIndexLast(boost::function<void(int64_t)> idCallback, std::string code,
                                          boost::function<void(quoter::QuoterBasePtr)> callback)
{
    m_pFormulaDispatch->requestIndexLast(idCallback, code, callback);
    return 0;
}

void CFormulaManager::requestWindData(se::RPCWindRequestParam& request,
                                      boost::function<void(se::RPCWindDataParam, utils::MWError)> callback)
{
    m_pFormulaDispatch->requestWindData(request, callback);
}

void CFormulaManager::requestDefaultQuoterMeta(CFormulaMetaResult& out)
{
    se::RPCFormulaMetaResultPtr meta;
    m_pFormulaDispatch->getDefaultQuoterMeta(meta);
    // A null result leaves `out` as it was, so the caller can preset a fallback.
    if (meta)
        out = CFormulaMetaResult(*meta);
}

se::RPCFormulaMetaResultPtr CFormulaManager::getMetaResult(int id, const std::string& name)
{
    return m_pFormulaDispatch->getMetaResult(id, name);
}

double CFormulaManager::getRtCacheData(std::string first, std::string second, int64_t time, int n)
{
    return m_pFormulaDispatch->getRtCacheData(first, second, time, n);
}

// Only futures markets are converted; the two branches differ in nothing but the names they hand
// to the engine.
quoter::QuoterAllDataPtr CFormulaManager::getQuoterAllDataFromCache(const std::string& market,
                                                                    const std::string& code)
{
    if (!isFutureMarket(market)) // the engine names other markets and codes as the exchanges do
        return m_pFormulaDispatch->getQuoterAllDataFromCache(market, code);
    const std::string engineMarket = getMarketInKwpl(market);
    // Note: the code is converted under the engine's market, like every
    // other conversion toward the engine; converting it under the exchange
    // code gave the engine a code it could not find.
    const std::string engineCode = getStockCodeInKwpl(engineMarket, code);
    return m_pFormulaDispatch->getQuoterAllDataFromCache(engineMarket, engineCode);
}

int64_t CFormulaManager::getLatestQuoteTime(const std::string& market)
{
    return m_pFormulaDispatch->getLatestQuoteTime(market);
}

} // namespace KQ
