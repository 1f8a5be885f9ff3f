// The engine's operations (stand-in): session, connections, code notations, subscriptions and quotes.
// Each appends its call record first, then answers from the driver's scripts
// or its defaults.
#include "calcor/formuladispatch.h"

#include "calcor/enginedriver.h"
#include "calcor/enginedriver_p.h"
#include "calcor/enginehooks.h"
#include "common/log.h"
#include "tickbase/quoteaux.h"

namespace se {
// ---------------------------------------------------------------------------
// Session

void FormulaDispatch::init(const std::string& configDir, const std::string& iniPath)
{
    EngineDriver::getInstance()->logCall("init", configDir, iniPath);
}

// Keeps the callback in a slot named after the method. EngineDriver::slot returns an empty
// function when the name is unknown or the requested type differs from the stored one, so name and
// callback type must stay in step with the code that reads the slot.
void FormulaDispatch::registerStatusFun(const StatusCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("registerStatusFun", fn);
    d.setSlot("registerStatusFun", fn);
}

void FormulaDispatch::registerMegServiceCallBack(const TextCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("registerMegServiceCallBack", fn);
    d.setSlot("registerMegServiceCallBack", fn);
}

void FormulaDispatch::registerMessageCallBack(const TextCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("registerMessageCallBack", fn);
    d.setSlot("registerMessageCallBack", fn);
}

void FormulaDispatch::initOutputPythonInfoCallBack(const PythonOutputCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("initOutputPythonInfoCallBack", fn);
    d.setSlot("initOutputPythonInfoCallBack", fn);
}

void FormulaDispatch::initLoginCallBack(const TextCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("initLoginCallBack", fn);
    d.setSlot("initLoginCallBack", fn);
}

void FormulaDispatch::registerOrderCallBack(const OrderCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("registerOrderCallBack", fn);
    d.setSlot("registerOrderCallBack", fn);
}

void FormulaDispatch::setAppDataDirs(const std::vector<std::string>& dirs)
{
    EngineDriver::getInstance()->logCall("setAppDataDirs", dirs);
}

void FormulaDispatch::setModelEnable(bool enable)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("setModelEnable", enable);
    // Taken after logging, so the lock covers just the flag.
    std::lock_guard<std::mutex> lock(d.m_mutex);
    d.m_bModelEnabled = enable;
}


CQuoteConnectionPtr FormulaDispatch::getQuoteConnection(EProxyType type)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getQuoteConnection", type);
    CQuoteConnectionPtr scripted;
    // A scripted answer wins over the driver's own state, even when it is an empty pointer. A
    // script of the wrong type is logged and counted by answerAs, and the lookup below then
    // applies.
    if (d.answerAs(call, scripted))
        return scripted;
    // Must not be taken before answerAs, which locks the same non-recursive mutex to count a
    // script of the wrong type.
    std::lock_guard<std::mutex> lock(d.m_mutex);
    auto it = d.m_connections.find(type);
    // Looks up with find, so that asking about an unknown type adds no entry and yields an empty
    // pointer.
    return it == d.m_connections.end() ? CQuoteConnectionPtr() : it->second;
}



void FormulaDispatch::onQuit()
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("onQuit");
    // Both connection containers are emptied under one lock, because getQuoterDetail reads
    // m_connections for any type it finds in m_connected. Subscriptions and registered callbacks
    // are left as they are.
    std::lock_guard<std::mutex> lock(d.m_mutex);
    d.m_connected.clear();
    d.m_connections.clear();
    d.m_bCtpConnected = false;
}

void FormulaDispatch::login(EProxyType type, int mode)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("login", type, mode);
    // Mode 1 records the type as not connected, and any other mode as connected: login(type, 0)
    // passes true, login(type, 1) passes false.
    d.setConnected(type, mode != 1);
}

void FormulaDispatch::changeServer(const LoginParam& param)
{
    EngineDriver::getInstance()->logCall("changeServer", param);
}

void FormulaDispatch::setInitClient(const LoginParam& param)
{
    EngineDriver::getInstance()->logCall("setInitClient", param);
}

void FormulaDispatch::deleteServer(EProxyType type)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("deleteServer", type);
    // Leaves the same connection state as login with mode 1; only the logged call differs.
    d.setConnected(type, false);
}

void FormulaDispatch::handleProxyLoginDone(const LoginResponseParam& param)
{
    EngineDriver::getInstance()->logCall("handleProxyLoginDone", param);
}

void FormulaDispatch::setClientCertSelectCallback(void* callback)
{
    EngineDriver::getInstance()->logCall("setClientCertSelectCallback", callback);
}

bool FormulaDispatch::isConnected(EProxyType type)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("isConnected", type);
    bool scripted = false;
    // answerAs reports whether an answer exists apart from its value, so a scripted false is
    // returned as false and doesn't fall through to the recorded state.
    if (d.answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    return d.m_connected.count(type) > 0;
}

bool FormulaDispatch::isCtpConnect()
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("isCtpConnect");
    bool scripted = false;
    if (d.answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // CTP has a flag of its own, so neither m_connected nor getQuoterConnectedNum takes part in
    // this answer.
    return d.m_bCtpConnected;
}

void FormulaDispatch::initUserConfig(const std::string& a, const std::string& b)
{
    EngineDriver::getInstance()->logCall("initUserConfig", a, b);
}

void FormulaDispatch::initTradeDateAndStock()
{
    EngineDriver::getInstance()->logCall("initTradeDateAndStock");
}

void FormulaDispatch::setNightOpenCloseTime(std::vector<RPCOpenCloseTimeData>& rows)
{
    EngineDriver::getInstance()->logCall("setNightOpenCloseTime", rows);
}

// The arguments are non-const references, but they are only logged; the caller's maps and text
// come back unchanged.
void FormulaDispatch::setSectorStockListToCenter(std::map<std::string, std::vector<std::string>>& sectors,
                                                 std::map<std::string, int>& flags, std::string& text)
{
    EngineDriver::getInstance()->logCall("setSectorStockListToCenter", sectors, flags, text);
}

// ---------------------------------------------------------------------------
// Code notations

std::string FormulaDispatch::getStockCodeInKwpl(const std::string& market, const std::string& code)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getStockCodeInKwpl", market, code);
    // The rule's result is an ordinary argument, so it is worked out even when a script then
    // overrides it.
    return d.answerOr(call, d.ruleCodeInKwpl(market, code));
}

std::string FormulaDispatch::getStockCodeInExchange(const std::string& market, const std::string& code)
{
    EngineDriver& d = *EngineDriver::getInstance();
    // Asked for every code of a whole-market table: with nothing to log or
    // script, no call record is made at all.
    if (!d.callsObserved())
        return d.ruleCodeInExchange(market, code);
    CallRecord call = d.logCall("getStockCodeInExchange", market, code);
    return d.answerOr(call, d.ruleCodeInExchange(market, code));
}

// ---------------------------------------------------------------------------
// Formula, batch and model subscriptions

std::string FormulaDispatch::subscribeFormula(const RPCFormulaParam& param, const ResponseCallback& response,
                                              const HistoryCallback& history, const RealtimeCallback& realtime)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("subscribeFormula", param, response, history, realtime);
    std::string id;
    // The id comes from the script if there is one, otherwise from the driver. It is settled
    // before the lock is taken, because answerAs may lock the mutex itself.
    if (!d.answerAs(call, id))
        id = d.freshFormulaId();
    bool respond = false, demo = false;
    {
        std::lock_guard<std::mutex> lock(d.m_mutex);
        EngineDriver::FormulaSub& sub = d.m_formulaSubs[id];
        // A scripted id can repeat an earlier one; starting from a fresh entry drops the old
        // subscription's state, including its live flag.
        sub = EngineDriver::FormulaSub();
        sub.param = param;
        sub.response = response;
        sub.history = history;
        sub.realtime = realtime;
        // The switches are copied while locked so that the deliveries can be made after the lock
        // is released.
        respond = d.m_bAutoRespond;
        demo = d.m_bAutoHistory;
    }
    // The deliveries get only the id, so the entry has to be in m_formulaSubs by now. The response
    // goes out before the history.
    if (respond)
        d.deliverResponse(id);
    if (demo)
        d.deliverHistory(id, d.demoMeta(), d.demoResult(param));
    return id;
}

void FormulaDispatch::unsubscribeFormula(const std::string& id)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("unsubscribeFormula", id);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    auto it = d.m_formulaSubs.find(id);
    // The entry is marked dead but kept in the map. An unknown id is ignored, and unsubscribing
    // twice does no harm.
    if (it != d.m_formulaSubs.end())
        it->second.live = false;
}

void FormulaDispatch::subscribeFormulaSync(const RPCFormulaParam& param, RPCFormulaMetaResultPtr* meta,
                                           RPCFormulaResultPtr* result)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("subscribeFormulaSync", param);
    // Starts out as the demo pair. answerAs writes to it only on success, so a missing or mistyped
    // script leaves the demo values in place.
    std::pair<RPCFormulaMetaResultPtr, RPCFormulaResultPtr> answer(d.demoMeta(), d.demoResult(param));
    d.answerAs(call, answer);
    // Either output pointer may be null when the caller wants only the other half.
    if (meta)
        *meta = answer.first;
    if (result)
        *result = answer.second;
}

void FormulaDispatch::subscribeFormulas(const std::vector<RPCFormulaParam>& params,
                                        const BatchResponseCallback& response, const HistoryCallback& history,
                                        const RealtimeCallback& realtime)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("subscribeFormulas", params, response, history, realtime);
    std::vector<std::string> ids;
    // A scripted list counts only if it has exactly one id per parameter. Two scripted ids for
    // three parameters are dropped as a whole, and all three ids are made below.
    if (!d.answerAs(call, ids) || ids.size() != params.size()) {
        ids.clear();
        // A parameter that carries a non-empty m_strRaw uses it as its id; the others get a fresh
        // one.
        for (const RPCFormulaParam& p : params)
            ids.push_back(p.m_strRaw.empty() ? d.freshFormulaId() : p.m_strRaw);
    }
    bool respond = false, demo = false;
    size_t batch = 0;
    {
        std::lock_guard<std::mutex> lock(d.m_mutex);
        for (size_t i = 0; i < ids.size(); ++i) {
            EngineDriver::FormulaSub& sub = d.m_formulaSubs[ids[i]];
            // Entries are keyed by id, so if two parameters share one, the later parameter
            // replaces the earlier in the map, while the batch still lists the id twice.
            sub = EngineDriver::FormulaSub();
            sub.param = params[i];
            sub.history = history;
            sub.realtime = realtime;
        }
        // The response callback belongs to the batch as a whole, which is why the entries above
        // carry only history and realtime callbacks.
        d.m_batches.push_back(EngineDriver::Batch{ids, response});
        // Read under the same lock as the push, so that a batch added by another thread can't
        // shift the index this call hands to deliverBatchResponse.
        batch = d.m_batches.size() - 1;
        respond = d.m_bAutoRespond;
        demo = d.m_bAutoHistory;
    }
    if (respond)
        d.deliverBatchResponse(batch);
    if (demo) {
        // History goes out per formula, in parameter order, and each demo result is built from
        // that formula's own parameter.
        for (size_t i = 0; i < ids.size(); ++i)
            d.deliverHistory(ids[i], d.demoMeta(), d.demoResult(params[i]));
    }
}

void FormulaDispatch::unsubscribeFormulas(std::vector<std::string> ids)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("unsubscribeFormulas", ids);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Each id is handled by itself: unknown ids are skipped and the rest are still marked dead.
    // The batch record that lists them is not touched.
    for (const std::string& id : ids) {
        auto it = d.m_formulaSubs.find(id);
        if (it != d.m_formulaSubs.end())
            it->second.live = false;
    }
}

void FormulaDispatch::subscribeFormulasSync(const std::vector<RPCFormulaParam>& params,
                                            std::vector<RPCFormulaMetaResultPtr>& metas,
                                            std::vector<RPCFormulaResultPtr>& results)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("subscribeFormulasSync", params);
    std::pair<std::vector<RPCFormulaMetaResultPtr>, std::vector<RPCFormulaResultPtr>> answer;
    // Without a usable script, one demo meta and one demo result are built per parameter, so both
    // lists follow the order of params. Empty params give empty lists.
    if (!d.answerAs(call, answer)) {
        for (const RPCFormulaParam& p : params) {
            answer.first.push_back(d.demoMeta());
            answer.second.push_back(d.demoResult(p));
        }
    }
    // Results are appended, so whatever the caller already had in the two vectors stays in front.
    metas.insert(metas.end(), answer.first.begin(), answer.first.end());
    results.insert(results.end(), answer.second.begin(), answer.second.end());
}

int FormulaDispatch::subscribeModelResult(const std::string& key, const HistoryCallback& history,
                                          const RealtimeCallback& realtime)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("subscribeModelResult", key, history, realtime);
    int handle = 0;
    bool demo = false;
    {
        std::lock_guard<std::mutex> lock(d.m_mutex);
        // A number is used up even when a script replaces it. If the counter stands at 5 and the
        // script says 40, this call returns 40 and the next unscripted one gets 6.
        handle = d.m_nNextModel++;
    }
    int scripted = 0;
    if (d.answerAs(call, scripted))
        handle = scripted;
    {
        // The lock is taken a second time because answerAs, which may lock the mutex itself, has
        // to run between drawing the number and storing the entry.
        std::lock_guard<std::mutex> lock(d.m_mutex);
        d.m_modelSubs[handle] = EngineDriver::ModelSub{key, history, realtime, true};
        demo = d.m_bAutoHistory;
    }
    if (demo) {
        RPCFormulaParam p;
        // There is no formula parameter for a model, so the key stands in as the code from which
        // the demo result is built.
        p.m_strCode = key;
        d.deliverModelHistory(handle, d.demoMeta(), d.demoResult(p));
    }
    return handle;
}

void FormulaDispatch::unsubscribeModelResult(const std::string& key, int handle)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("unsubscribeModelResult", key, handle);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    for (auto& e : d.m_modelSubs) {
        // Matches on the key alone, so every subscription under that key ends, whatever its
        // handle; the handle is only logged.
        if (e.second.key == key)
            e.second.live = false;
    }
}

void FormulaDispatch::requestIndex(IdCallback idFn, IndexDataCallback dataFn, quoter::TRegionInfo region)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("requestIndex", idFn, dataFn, region);
    int64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(d.m_mutex);
        id = d.m_nNextIndex++;
        // Stored before idFn is posted, so by the time the caller learns the id, unrequestIndex
        // can already find it.
        d.m_indexSubs[id] = dataFn;
    }
    // The id reaches the caller through idFn on engine thread 0, not as a return value. The task
    // holds its own copies of idFn and id, as it may run after this method has returned. Returning
    // false for an empty idFn reports the task as not delivered.
    d.post(0, [idFn, id] {
        if (!idFn)
            return false;
        idFn(id);
        return true;
    });
}

void FormulaDispatch::unrequestIndex(int64_t id)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("unrequestIndex", id);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Index requests are erased outright instead of being marked dead; an unknown id changes
    // nothing.
    d.m_indexSubs.erase(id);
}

// ---------------------------------------------------------------------------
// Quotes, whole-market and push

int64_t FormulaDispatch::subDataByMeta(EProxyType type, const quoter::TSMetaInfo& meta,
                                       const quoter::TRegionInfo& region, quoter::DataDemand demand, bool flag1,
                                       bool flag2, const QuoteCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("subDataByMeta", type, meta, region, demand, flag1, flag2, fn);
    int64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(d.m_mutex);
        // Drawn before the script is asked, as in subscribeModelResult, so a scripted id still
        // uses up a number.
        id = d.m_nNextQuote++;
    }
    int64_t scripted = 0;
    if (d.answerAs(call, scripted))
        id = scripted;
    bool demo = false;
    {
        std::lock_guard<std::mutex> lock(d.m_mutex);
        // The entry must exist before deliverQuotes below is called with its id. A scripted id
        // that is already in use replaces the earlier subscription.
        d.m_quoteSubs[id] = EngineDriver::QuoteSub{meta, fn, true};
        demo = d.m_bAutoHistory;
    }
    if (demo) {
        quoter::QuoterBasePtr record;
        // The meta id decides the record's type: 1011 gets a QuoteAux, every other id a
        // QuoterAllData. A callback that casts the base pointer depends on this match.
        if (meta.m_nMetaId == 1011) {
            boost::shared_ptr<quoter::QuoteAux> aux(new quoter::QuoteAux);
            aux->m_nTotalBuy = 1000;
            aux->m_nTotalSell = 800;
            record = aux;
        } else {
            quoter::QuoterAllDataPtr all(new quoter::QuoterAllData);
            all->m_time = 1704159000000LL; // 2024-01-02 09:30 (UTC+8)
            all->m_dLastPrice = 10.0;
            all->m_dPreClose = 9.9;
            all->m_nVolume = 1000;
            // The demo figures agree with each other: 1000 traded at 10.0 gives an amount of
            // 10000, and the last price equals the best bid, one cent below the best ask of 10.01.
            all->m_dAmount = 10000.0;
            // Only the first price level is filled in here.
            all->m_dAskPrice[0] = 10.01;
            all->m_dBidPrice[0] = 10.0;
            all->m_nAskVolume[0] = 100;
            all->m_nBidVolume[0] = 200;
            record = all;
        }
        d.deliverQuotes(id, 0, 0, {record});
    }
    return id;
}

void FormulaDispatch::unsubDataByMeta(EProxyType type, int64_t id, const quoter::TSMetaInfo& meta, bool flag)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("unsubDataByMeta", type, id, meta, flag);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // The subscription is found by id alone; type, meta and flag are only logged. The entry stays
    // in the map, marked dead, so getQuoterDetail no longer counts it.
    auto it = d.m_quoteSubs.find(id);
    if (it != d.m_quoteSubs.end())
        it->second.live = false;
}

void FormulaDispatch::subDataByMetaSync(const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                                        std::vector<quoter::QuoterBasePtr>& out, bool flag)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("subDataByMetaSync", meta, region, flag);
    std::vector<quoter::QuoterBasePtr> answer;
    // A script replaces the whole of out. Without one, out keeps what the caller passed in, so it
    // isn't cleared.
    if (d.answerAs(call, answer))
        out = answer;
}

void FormulaDispatch::subscribeCtpQuoter(const std::string& market, const std::string& code,
                                         const CtpQuoteCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("subscribeCtpQuoter", market, code, fn);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // One callback per market and code: subscribing the same pair again replaces the earlier
    // callback.
    d.m_ctpSubs[{market, code}] = fn;
}

void FormulaDispatch::unsubCtpQuoter(const std::string& market, const std::string& code)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("unsubCtpQuoter", market, code);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    d.m_ctpSubs.erase({market, code});
}

void FormulaDispatch::fetchTickData(RPCFetchCacheDataParam& param, const CacheDataCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("fetchTickData", param, fn);
    // Naming the map as the only answer type makes AnswerType pick the map itself instead of a
    // tuple, so the script must hold a plain map. Without such a script, fn is not called.
    d.answerCallback<CacheDataCallback, std::map<std::string, std::vector<quoter::QuoterBasePtr>>>(call, fn);
}

void FormulaDispatch::subscribeWholeMarketQuoter(const std::string& market, const WholeMarketCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("subscribeWholeMarketQuoter", market, fn);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Callbacks add up per market, so subscribing twice with the same function registers it twice.
    d.m_wholeMarket[market].push_back(fn);
}

void FormulaDispatch::subscribePushQuoter(const PushQuoteParam& param, int64_t id, const PushCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("subscribePushQuoter", param, id, fn);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Subscribers with equal parameters share one list, and the id tells them apart for
    // unsubPushQuoter.
    d.m_push[param].push_back(EngineDriver::PushSub{id, fn});
}

void FormulaDispatch::unsubPushQuoter(PushQuoteParam& param, int64_t id)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("unsubPushQuoter", param, id);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Searches the lists of all parameters for the id, since param is only logged, and removes
    // just the first match.
    for (auto it = d.m_push.begin(); it != d.m_push.end(); ++it) {
        auto& subs = it->second;
        for (auto s = subs.begin(); s != subs.end(); ++s) {
            if (s->id == id) {
                subs.erase(s);
                // An emptied list is removed with its key, so no parameter without subscribers
                // stays behind in m_push.
                if (subs.empty())
                    d.m_push.erase(it);
                // Has to leave at once: the erase calls have invalidated s, and possibly it and
                // subs as well, so neither loop could go on.
                return;
            }
        }
    }
}

void FormulaDispatch::setWholeQuote(mwservice::CWholeQuotedivisionPtr division)
{
    EngineDriver::getInstance()->logCall("setWholeQuote", division);
}

void FormulaDispatch::setLiteWholeQuoteLevel(int level)
{
    EngineDriver::getInstance()->logCall("setLiteWholeQuoteLevel", level);
}

void FormulaDispatch::setExtendCompactQuoteData(int value)
{
    EngineDriver::getInstance()->logCall("setExtendCompactQuoteData", value);
}

void FormulaDispatch::resubWholeQuote(EProxyType type)
{
    EngineDriver::getInstance()->logCall("resubWholeQuote", type);
}

QuoterDetail FormulaDispatch::getQuoterDetail(EProxyType type)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getQuoterDetail", type);
    QuoterDetail detail;
    if (d.answerAs(call, detail))
        return detail;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    detail.m_nProxyType = type;
    detail.m_bConnected = d.m_connected.count(type) > 0;
    // Relies on every type in m_connected having a non-null entry in m_connections; operator[]
    // would otherwise insert an empty pointer, which is then dereferenced.
    if (detail.m_bConnected)
        detail.m_strAddress = d.m_connections[type]->address();
    for (const auto& q : d.m_quoteSubs)
        detail.m_nSubscriptions += q.second.live;
    return detail;
}

int FormulaDispatch::getQuoterConnectedNum()
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getQuoterConnectedNum");
    int scripted = 0;
    if (d.answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Counts connected proxy types; the separate CTP flag is not included.
    return static_cast<int>(d.m_connected.size());
}

void FormulaDispatch::reconnectServer(EProxyType type)
{
    EngineDriver::getInstance()->logCall("reconnectServer", type);
}

void FormulaDispatch::initQSDataDivid()
{
    EngineDriver::getInstance()->logCall("initQSDataDivid");
}

bool FormulaDispatch::isInitFinish()
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("isInitFinish");
    // Without a script, initialization counts as finished from the start, even if init was never
    // called.
    return d.answerOr(call, true);
}

} // namespace se
