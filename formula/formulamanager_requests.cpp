// Single and batch formula requests of the formula manager.
#include "formula/formulamanager.h"

#include "basekit/markets.h"
#include "calcor/formuladispatch.h"
#include "common/log.h"
#include "common/callbackguard.h"
#include "records/marketmaps.h"
#include "strkit/strconv.h"

namespace KQ {

// Sends single and batch formula requests to the engine and routes the answers back to the
// callbacks of whoever asked. `m_formulaCallBackFuncMap`, guarded by `m_mutex`, links a request id
// to its callbacks. The response handler fills the entry; later history and realtime deliveries
// are emitted as signals, and the slots look the id up and call what they find. An id without an
// entry is dropped silently. Market and code are converted before sending, market first, because
// the code is converted under the engine's market. The synchronous variants bypass the map.
se::RPCFormulaParam CFormulaManager::toEngineRequest(const CFormulaParam& param)
{
    se::RPCFormulaParam rpc = param.toRPCFormulaParam();
    rpc.m_strMarket = getMarketInKwpl(rpc.m_strMarket);
    rpc.m_strCode = getStockCodeInKwpl(rpc.m_strMarket, rpc.m_strCode);
    return rpc;
}

// ---------------------------------------------------------------------------
// Single requests

void CFormulaManager::requestFormula(CFormulaParam& param, FormulaResponseCallback response,
                                     FormulaSingleHistoryCallback history, FormulaRealtimeCallback realtime)
{
    const se::RPCFormulaParam rpc = toEngineRequest(param);
    // The handlers capture the guard by value. Fetching `m_pGuard` through `this` at delivery time
    // would touch the manager before the guard had been asked.
    const detail::CallbackGuardPtr guard = m_pGuard;
    // The window's callbacks travel inside the response handler until the
    // engine has given the request its id.
    se::FormulaDispatch::ResponseCallback onResponse = [this, guard, response, history, realtime,
                                                        rpc](std::string id) {
        // The id is known only here, so this is where the callbacks enter the map. `rpc` travels
        // along because the response reports the parameters that were sent.
        guard->run([&] { callbackFormula(std::move(id), response, history, realtime, rpc); });
    };
    se::FormulaDispatch::HistoryCallback onHistory = [this, guard](std::string id, se::RPCFormulaMetaResultPtr meta,
                                                                   se::RPCFormulaResultPtr result) {
        guard->run([&] { historyCallback(std::move(id), meta, result); });
    };
    se::FormulaDispatch::RealtimeCallback onRealtime = [this, guard](std::string id, int index,
                                                                     se::RPCFormulaInstantResultPtr row) {
        guard->run([&] { realtimeCallback(std::move(id), index, row); });
    };
    // `param` itself is not modified: the engine gets the converted copy.
    m_pFormulaDispatch->subscribeFormula(rpc, onResponse, onHistory, onRealtime);
}

void CFormulaManager::callbackFormula(std::string id, FormulaResponseCallback response,
                                      FormulaSingleHistoryCallback history, FormulaRealtimeCallback realtime,
                                      const se::RPCFormulaParam& param)
{
    {
        // The entry is written before `response` is called, so a subscriber that has learned the
        // id can rely on its callbacks being registered. The block ends the lock before that call.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        FormulaCallBackFunc& entry = m_formulaCallBackFuncMap[id];
        // `operator[]` may return an existing entry for the id. A batch callback left in it is
        // cleared, so that an entry written here holds the single kind only.
        entry.m_historyCallBack.clear();
        entry.m_singleHistoryCallBack = history;
        entry.m_realtimeCallBack = realtime;
    }
    if (response) {
        // Built from the converted request, so market and code in the answer are in the engine's
        // notation and not in the caller's.
        CFormulaParam answered(param);
        response(true, ZB::sToQs(id), bson::BSONObj(), answered);
    }
}

void CFormulaManager::historyCallback(std::string id, const se::RPCFormulaMetaResultPtr& meta,
                                      const se::RPCFormulaResultPtr& result)
{
    QV_DEBUG(g_MWStdLogger, utils::bfmt("[lifecycle] receive history callback in client, reqid = %1%", id));
    // The map is not touched here; the lookup is left to `slotHistoryCallback`.
    emit sigHistoryCallback(id, meta, result);
}

void CFormulaManager::realtimeCallback(std::string id, int index, const se::RPCFormulaInstantResultPtr& row)
{
    emit sigRealtimeCallback(id, index, row);
}

void CFormulaManager::slotHistoryCallback(string id, const se::RPCFormulaMetaResultPtr& meta,
                                          const se::RPCFormulaResultPtr& result)
{
    // The callback is copied under the lock and called after it. A slow subscriber then does not
    // block other threads on `m_mutex`, and one that removes its own id does not destroy the
    // function while it runs.
    FormulaHistoryCallback batch;
    FormulaSingleHistoryCallback single;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto it = m_formulaCallBackFuncMap.find(id);
        // Reached when the entry was removed, or not yet made, at the time of the delivery; the
        // data is discarded and not kept for later.
        if (it == m_formulaCallBackFuncMap.end())
            return;
        // The single callback takes precedence. Entries from `requestFormulas` leave it empty and
        // so end in the batch branch.
        if (it->second.m_singleHistoryCallBack)
            single = it->second.m_singleHistoryCallBack;
        else
            batch = it->second.m_historyCallBack;
    }
    if (single)
        single(meta, result, ZB::sToQs(id), 0, QString(), false);
    else if (batch)
        batch(meta, result, ZB::sToQs(id), 0, QVector<QString>(), false);
}

void CFormulaManager::slotRealtimeCallback(string id, int index, const se::RPCFormulaInstantResultPtr& row)
{
    FormulaRealtimeCallback realtime;
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        const auto it = m_formulaCallBackFuncMap.find(id);
        if (it == m_formulaCallBackFuncMap.end())
            return;
        // Single and batch requests store this callback in the same member, so no distinction is
        // needed here. It is copied for the same reason as the history callback.
        realtime = it->second.m_realtimeCallBack;
    }
    if (realtime)
        realtime(index, ZB::sToQs(id), row);
}

void CFormulaManager::unrequestFormula(QString id)
{
    // Only the engine is told. The callbacks stay in the map until `removeFormulaCallBackFuncMap`
    // is called with the id.
    m_pFormulaDispatch->unsubscribeFormula(id.toStdString());
}

void CFormulaManager::removeFormulaCallBackFuncMap(const std::vector<std::string>& ids)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Erasing by key ignores an id that is not in the map, so repeated or unknown ids do no harm.
    // The engine is not told to stop; that is up to the unrequest methods.
    for (const std::string& id : ids)
        m_formulaCallBackFuncMap.erase(id);
}

void CFormulaManager::requestFormulaSync(CFormulaParam& param, CFormulaMetaResult& meta, CFormulaResult& result)
{
    const se::RPCFormulaParam rpc = toEngineRequest(param);
    se::RPCFormulaMetaResultPtr metaOut;
    se::RPCFormulaResultPtr resultOut;
    m_pFormulaDispatch->subscribeFormulaSync(rpc, &metaOut, &resultOut);
    if (!metaOut || !resultOut)
        QV_WARN(g_MWStdLogger, "[KQ::CFormulaManager::requestFormulaSync] the engine left a result empty");
    // Each output is checked for itself, so one may be real and the other a default object. Both
    // are assigned in any case, and values from an earlier call do not survive.
    meta = metaOut ? CFormulaMetaResult(*metaOut) : CFormulaMetaResult();
    result = resultOut ? CFormulaResult(*resultOut) : CFormulaResult();
}

void CFormulaManager::requestIndex(boost::function<void(int64_t)> idCallback,
                                   boost::function<void(std::map<std::string, quoter::QuoterBasePtr>)> dataCallback,
                                   quoter::TRegionInfo region)
{
    // Both callbacks go to the engine as they are, without the guard and without an entry in the
    // map.
    m_pFormulaDispatch->requestIndex(idCallback, dataCallback, region);
}

void CFormulaManager::unrequestIndex(int64_t id)
{
    m_pFormulaDispatch->unrequestIndex(id);
}

// ---------------------------------------------------------------------------
// Batch requests

void CFormulaManager::requestFormulas(QVector<CFormulaParam>& params, FormulasResponseCallback response,
                                      FormulaHistoryCallback history, FormulaRealtimeCallback realtime)
{
    // One set of callbacks serves the whole batch. The single history callback stays empty, which
    // is how `slotHistoryCallback` tells the two kinds apart.
    FormulaCallBackFunc callbacks;
    callbacks.m_historyCallBack = history;
    callbacks.m_realtimeCallBack = realtime;

    std::vector<se::RPCFormulaParam> requests;
    requests.reserve(static_cast<size_t>(params.size()));
    for (const CFormulaParam& param : params) {
        // Follows `toEngineRequest` except for the stock option branch. The market has to be
        // converted before that branch, because the test and both code conversions use the
        // engine's form.
        se::RPCFormulaParam rpc = param.toRPCFormulaParam();
        rpc.m_strMarket = getMarketInKwpl(rpc.m_strMarket);
        // Stock options go to the engine in exchange notation.
        if (isStockOptionMarket(rpc.m_strMarket))
            rpc.m_strCode = getStockCodeInExchange(rpc.m_strMarket, rpc.m_strCode, true);
        else
            rpc.m_strCode = getStockCodeInKwpl(rpc.m_strMarket, rpc.m_strCode);
        requests.push_back(rpc);
        // Lives until the end of the loop pass, so the lock is taken anew for each parameter and
        // is not held during the engine call below.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        // Registered before the engine is called, so a delivery that carries this text as its id
        // finds its callbacks even ahead of the batch response. Two parameters with the same
        // `m_strRaw` share one entry.
        m_formulaCallBackFuncMap[param.m_strRaw] = callbacks;
    }

    const detail::CallbackGuardPtr guard = m_pGuard;
    // Captures `requests` by value, so the handler has to be created after the loop has filled the
    // vector.
    se::FormulaDispatch::BatchResponseCallback onResponse = [this, guard, response, history, realtime,
                                                             requests](const std::vector<std::string>& ids) {
        guard->run([&] {
            // Captured values are const inside this lambda, while `callbackFormulas` takes a
            // non-const reference; hence the copy.
            std::vector<se::RPCFormulaParam> copy(requests);
            callbackFormulas(ids, response, history, realtime, copy);
        });
    };
    se::FormulaDispatch::HistoryCallback onHistory = [this, guard](std::string id, se::RPCFormulaMetaResultPtr meta,
                                                                   se::RPCFormulaResultPtr result) {
        guard->run([&] { historyCallback(std::move(id), meta, result); });
    };
    se::FormulaDispatch::RealtimeCallback onRealtime = [this, guard](std::string id, int index,
                                                                     se::RPCFormulaInstantResultPtr row) {
        guard->run([&] { realtimeCallback(std::move(id), index, row); });
    };
    m_pFormulaDispatch->subscribeFormulas(requests, onResponse, onHistory, onRealtime);
}

void CFormulaManager::callbackFormulas(const std::vector<std::string>& ids, FormulasResponseCallback response,
                                       FormulaHistoryCallback history, FormulaRealtimeCallback realtime,
                                       std::vector<se::RPCFormulaParam>& params)
{
    // Unlike `callbackFormula`, nothing is registered here: the ids enter the map in
    // `slotFormulaRespondCallBack`, which needs all these arguments to do so.
    emit sigFormulasRespondCallBack(ids, response, history, realtime, params);
}

void CFormulaManager::slotFormulaRespondCallBack(const vector<string> ids, FormulasResponseCallback response,
                                                 FormulaHistoryCallback history, FormulaRealtimeCallback realtime,
                                                 vector<se::RPCFormulaParam> params)
{
    {
        // Registration comes before the test of `response`, since history and realtime data have
        // to be routed even for a caller that gave no response callback. Assigning a whole new
        // entry also removes a single history callback stored under the same id.
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        FormulaCallBackFunc callbacks;
        callbacks.m_historyCallBack = history;
        callbacks.m_realtimeCallBack = realtime;
        for (const std::string& id : ids)
            m_formulaCallBackFuncMap[id] = callbacks;
    }
    if (!response)
        return;
    QVector<QString> idTexts;
    idTexts.reserve(static_cast<int>(ids.size()));
    for (const std::string& id : ids)
        idTexts.append(ZB::sToQs(id));
    QVector<CFormulaParam> answered;
    answered.reserve(static_cast<int>(params.size()));
    for (const se::RPCFormulaParam& rpc : params)
        answered.append(CFormulaParam(rpc));
    // Called without the lock. An empty `ids` still leads to this call, with an empty list of ids;
    // `answered` holds the requests as sent, in the order of `params`.
    response(true, idTexts, bson::BSONObj(), answered);
}

void CFormulaManager::unrequestFormulas(QVector<QString> ids)
{
    // An empty list ends here, without a call to the engine.
    if (ids.isEmpty())
        return;
    std::vector<std::string> engineIds;
    engineIds.reserve(static_cast<size_t>(ids.size()));
    for (const QString& id : ids) {
        engineIds.push_back(id.toStdString());
        QV_DEBUG(g_MWStdLogger, utils::bfmt("[test] unrequest reqid = %1%", engineIds.back()));
    }
    // As with a single request, the map entries remain until they are removed separately.
    m_pFormulaDispatch->unsubscribeFormulas(engineIds);
}

void CFormulaManager::requestFormulasSync(QVector<CFormulaParam>& params,
                                          std::vector<se::RPCFormulaMetaResultPtr>& metas,
                                          std::vector<se::RPCFormulaResultPtr>& results)
{
    std::vector<se::RPCFormulaParam> requests;
    requests.reserve(static_cast<size_t>(params.size()));
    for (const CFormulaParam& param : params)
        requests.push_back(toEngineRequest(param));
    // The engine fills the caller's vectors directly. Unlike in `requestFormulaSync`, its pointers
    // are neither checked nor converted, so the caller has to expect empty ones.
    m_pFormulaDispatch->subscribeFormulasSync(requests, metas, results);
}

} // namespace KQ
