#include "calcor/formuladispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <boost/core/demangle.hpp>

#include <cctype>
#include <chrono>
#include <tuple>

#include "calcor/enginehooks.h"
#include "calcor/formuladispatch_p.h"
#include "common/log.h"
#include "tickbase/quoteaux.h"

namespace se {

namespace {

// A std::tuple from a callback's arguments, or the lone argument itself.
template <typename... A>
struct AnswerType
{
    typedef std::tuple<A...> type;
};
template <typename A>
struct AnswerType<A>
{
    typedef A type;
};

template <typename Fn, typename T>
void invokeWith(const Fn& fn, const T& value, std::true_type /*single*/)
{
    fn(value);
}
template <typename Fn, typename T>
void invokeWith(const Fn& fn, const T& value, std::false_type)
{
    std::apply(fn, value);
}

bool isCzce(const std::string& market) { return market == "ZF" || market == "CZCE"; }

// letters (1..3) followed by exactly `digits` digits
bool isContract(const std::string& code, size_t digits)
{
    size_t letters = 0;
    while (letters < code.size() && std::isalpha(static_cast<unsigned char>(code[letters])))
        ++letters;
    if (letters < 1 || letters > 3 || code.size() != letters + digits)
        return false;
    for (size_t i = letters; i < code.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(code[i])))
            return false;
    }
    return true;
}

} // namespace

FormulaDispatch* FormulaDispatch::getInstance()
{
    static FormulaDispatch s_engine;
    return &s_engine;
}

FormulaDispatch::FormulaDispatch() : m_threads(new detail::EngineThreads(4)) {}

FormulaDispatch::~FormulaDispatch()
{
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    m_threads.reset();
}

// ---------------------------------------------------------------------------
// Log and scripts

CallRecord FormulaDispatch::appendCall(CallRecord call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    call.seq = ++m_nSeq;
    m_calls.push_back(call);
    return call;
}

std::vector<CallRecord> FormulaDispatch::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<CallRecord> FormulaDispatch::calls(const std::string& op) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CallRecord> out;
    for (const CallRecord& c : m_calls) {
        if (c.op == op)
            out.push_back(c);
    }
    return out;
}

CallRecord FormulaDispatch::lastCall(const std::string& op) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
        if (it->op == op)
            return *it;
    }
    throw std::out_of_range("FormulaDispatch: no call of " + op);
}

size_t FormulaDispatch::callCount(const std::string& op) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const CallRecord& c : m_calls)
        n += c.op == op;
    return n;
}

std::vector<std::string> FormulaDispatch::callNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const CallRecord& c : m_calls)
        out.push_back(c.op);
    return out;
}

void FormulaDispatch::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

bool FormulaDispatch::waitForCall(const std::string& op, size_t count, int timeoutMs) const
{
    QCoreApplication* app = QCoreApplication::instance();
    const bool gui = app && QThread::currentThread() == app->thread();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (callCount(op) >= count)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FormulaDispatch::setAnswerAny(const std::string& op, boost::any value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[op].sticky = std::move(value);
}

void FormulaDispatch::queueAnswerAny(const std::string& op, boost::any value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[op].queued.push_back(std::move(value));
}

void FormulaDispatch::setHandler(const std::string& op, std::function<boost::any(const CallRecord&)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[op].handler = std::move(handler);
}

void FormulaDispatch::clearAnswers(const std::string& op)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (op.empty())
        m_scripts.clear();
    else
        m_scripts.erase(op);
}

int FormulaDispatch::scriptErrors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nScriptErrors;
}

bool FormulaDispatch::takeAnswer(const CallRecord& call, boost::any& out)
{
    std::function<boost::any(const CallRecord&)> handler;
    boost::any sticky;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_scripts.find(call.op);
        if (it == m_scripts.end())
            return false;
        if (!it->second.queued.empty()) {
            out = it->second.queued.front();
            it->second.queued.pop_front();
            return true;
        }
        handler = it->second.handler;
        sticky = it->second.sticky;
    }
    if (handler) {
        // Called without the lock: a handler may use the engine.
        boost::any value = handler(call);
        if (!value.empty()) {
            out = value;
            return true;
        }
    }
    if (!sticky.empty()) {
        out = sticky;
        return true;
    }
    return false;
}

template <typename T>
bool FormulaDispatch::answerAs(const CallRecord& call, T& out)
{
    boost::any value;
    if (!takeAnswer(call, value))
        return false;
    if (const T* typed = boost::any_cast<T>(&value)) {
        out = *typed;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nScriptErrors;
    }
    QV_ERROR(g_MWStdLogger, "[se::FormulaDispatch] scripted answer of " + call.op + " has type "
                                + boost::core::demangle(value.type().name()) + ", expected "
                                + boost::core::demangle(typeid(T).name()));
    return false;
}

template <typename T>
T FormulaDispatch::answerOr(const CallRecord& call, T def)
{
    T value;
    return answerAs(call, value) ? value : def;
}

template <typename Fn, typename... A>
void FormulaDispatch::answerCallback(const CallRecord& call, const Fn& fn)
{
    typedef typename AnswerType<A...>::type Answer;
    Answer answer;
    if (!answerAs(call, answer))
        return;
    post(0, [fn, answer] {
        if (!fn)
            return false;
        invokeWith(fn, answer, std::integral_constant<bool, sizeof...(A) == 1>());
        return true;
    });
}

void FormulaDispatch::answerFreeCallback(const CallRecord& call, const boost::function<void(int, int, std::string)>& fn)
{
    answerCallback<boost::function<void(int, int, std::string)>, int, int, std::string>(call, fn);
}

void FormulaDispatch::answerFreeCallback(const CallRecord& call, const boost::function<void(int)>& fn)
{
    answerCallback<boost::function<void(int)>, int>(call, fn);
}

Delivery FormulaDispatch::post(int thread, std::function<bool()> task)
{
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    return m_threads->post(thread, std::move(task));
}

bool FormulaDispatch::waitIdle(int timeoutMs)
{
    detail::EngineThreads* threads = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        threads = m_threads.get();
    }
    return threads->waitIdle(timeoutMs);
}

bool FormulaDispatch::isEngineThread() { return detail::EngineThreads::isEngineThread(); }

int FormulaDispatch::engineThreadIndex() { return detail::EngineThreads::currentIndex(); }

void FormulaDispatch::setEngineThreadCount(int count)
{
    waitIdle(10000);
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    m_threads.reset(new detail::EngineThreads(count));
}

int FormulaDispatch::engineThreadCount() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_threadsMutex));
    return m_threads->count();
}

void FormulaDispatch::setCallLogEnabled(bool on)
{
    m_bCallLog = on;
}

void FormulaDispatch::setAutoRespond(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAutoRespond = on;
}

void FormulaDispatch::setAutoHistory(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAutoHistory = on;
}

void FormulaDispatch::setDeliverAfterUnsubscribe(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bLate = on;
}

void FormulaDispatch::reset()
{
    waitIdle(10000);
    m_bCallLog = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
    m_nSeq = 0;
    m_scripts.clear();
    m_nScriptErrors = 0;
    m_bAutoRespond = true;
    m_bAutoHistory = true;
    m_bLate = false;
    m_bModelEnabled = false;
    m_bCtpConnected = false;
    m_connected.clear();
    m_connections.clear();
    m_nNextFormula = 1;
    m_nNextModel = 1;
    m_nNextQuote = 1001;
    m_nNextIndex = 5001;
    m_nNextRecorder = 1;
    m_formulaSubs.clear();
    m_batches.clear();
    m_modelSubs.clear();
    m_quoteSubs.clear();
    m_ctpSubs.clear();
    m_indexSubs.clear();
    m_wholeMarket.clear();
    m_push.clear();
    m_recorders.clear();
    m_formulaStore.clear();
    m_luaScripts.clear();
    m_indexData.clear();
    clearCacheStore();
}

void FormulaDispatch::clearRegisteredCallbacks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.clear();
}

void FormulaDispatch::setSlot(const std::string& name, const boost::any& fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots[name] = fn;
}

template <typename Fn>
Fn FormulaDispatch::slot(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_slots.find(name);
    if (it == m_slots.end())
        return Fn();
    const Fn* fn = boost::any_cast<Fn>(&it->second);
    return fn ? *fn : Fn();
}

bool FormulaDispatch::isRegistered(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_slots.find(name);
    if (it == m_slots.end() || it->second.empty())
        return false;
    // Every slot holds a boost::function; an empty one counts as withdrawn.
    if (auto f = boost::any_cast<StatusCallback>(&it->second))
        return !f->empty();
    if (auto f = boost::any_cast<TextCallback>(&it->second))
        return !f->empty();
    if (auto f = boost::any_cast<PythonOutputCallback>(&it->second))
        return !f->empty();
    if (auto f = boost::any_cast<OrderCallback>(&it->second))
        return !f->empty();
    return true;
}

std::string FormulaDispatch::freshFormulaId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return "F" + std::to_string(m_nNextFormula++);
}

// ---------------------------------------------------------------------------
// Demo records and code rule

RPCFormulaMetaResultPtr FormulaDispatch::demoMeta()
{
    RPCFormulaMetaResultPtr meta(new RPCFormulaMetaResult);
    meta->m_nMetaFlag = 1;
    meta->m_vecNames = {"VALUE"};
    meta->m_vecColumnInts = {{1}};
    meta->m_vecE1 = meta->m_vecE2 = meta->m_vecE3 = meta->m_vecE4 = meta->m_vecE5 = meta->m_vecE6 = {0};
    return meta;
}

RPCFormulaResultPtr FormulaDispatch::demoResult(const RPCFormulaParam& param)
{
    // Ten bars from 2024-01-02 00:00 (UTC+8) at the request's period; the
    // values depend on the code only, so two runs look the same.
    const int64_t base = 1704124800000LL;
    const int64_t period = param.m_nPeriod > 0 ? param.m_nPeriod : 86400000LL;
    unsigned seed = 0;
    for (unsigned char c : param.m_strCode)
        seed = seed * 31 + c;
    RPCFormulaResultPtr result(new RPCFormulaResult);
    result->m_vecInts2 = {1};
    result->m_vecValues.resize(1);
    for (int i = 0; i < 10; ++i) {
        result->m_vecTimes.push_back(quoter::TimeSeq(base + i * period, 0));
        result->m_vecValues[0].push_back(10.0 + (seed % 100) / 10.0 + i * 0.5);
    }
    return result;
}

std::string FormulaDispatch::ruleCodeInKwpl(const std::string& market, const std::string& code)
{
    if (isCzce(market) && isContract(code, 4)) {
        const size_t firstDigit = code.size() - 4;
        return code.substr(0, firstDigit) + code.substr(firstDigit + 1);
    }
    return code;
}

std::string FormulaDispatch::ruleCodeInExchange(const std::string& market, const std::string& code)
{
    if (isCzce(market) && isContract(code, 3)) {
        const size_t firstDigit = code.size() - 3;
        return code.substr(0, firstDigit) + "2" + code.substr(firstDigit);
    }
    return code;
}

// ---------------------------------------------------------------------------
// Session

void FormulaDispatch::init(const std::string& configDir, const std::string& iniPath)
{
    logCall("init", configDir, iniPath);
}

void FormulaDispatch::registerStatusFun(const StatusCallback& fn)
{
    logCall("registerStatusFun", fn);
    setSlot("registerStatusFun", fn);
}

void FormulaDispatch::registerMegServiceCallBack(const TextCallback& fn)
{
    logCall("registerMegServiceCallBack", fn);
    setSlot("registerMegServiceCallBack", fn);
}

void FormulaDispatch::registerMessageCallBack(const TextCallback& fn)
{
    logCall("registerMessageCallBack", fn);
    setSlot("registerMessageCallBack", fn);
}

void FormulaDispatch::initOutputPythonInfoCallBack(const PythonOutputCallback& fn)
{
    logCall("initOutputPythonInfoCallBack", fn);
    setSlot("initOutputPythonInfoCallBack", fn);
}

void FormulaDispatch::initLoginCallBack(const TextCallback& fn)
{
    logCall("initLoginCallBack", fn);
    setSlot("initLoginCallBack", fn);
}

void FormulaDispatch::registerOrderCallBack(const OrderCallback& fn)
{
    logCall("registerOrderCallBack", fn);
    setSlot("registerOrderCallBack", fn);
}

void FormulaDispatch::setAppDataDirs(const std::vector<std::string>& dirs) { logCall("setAppDataDirs", dirs); }

void FormulaDispatch::setModelEnable(bool enable)
{
    logCall("setModelEnable", enable);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bModelEnabled = enable;
}

bool FormulaDispatch::modelEnabled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bModelEnabled;
}

CQuoteConnectionPtr FormulaDispatch::getQuoteConnection(EProxyType type)
{
    CallRecord call = logCall("getQuoteConnection", type);
    CQuoteConnectionPtr scripted;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_connections.find(type);
    return it == m_connections.end() ? CQuoteConnectionPtr() : it->second;
}

void FormulaDispatch::setConnected(EProxyType type, bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connected) {
        m_connected.insert(type);
        if (!m_connections.count(type))
            m_connections[type].reset(new CQuoteConnection(type, "127.0.0.1:" + std::to_string(9000 + type)));
    } else {
        m_connected.erase(type);
        m_connections.erase(type);
    }
}

void FormulaDispatch::setCtpConnected(bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bCtpConnected = connected;
}

void FormulaDispatch::onQuit()
{
    logCall("onQuit");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connected.clear();
    m_connections.clear();
    m_bCtpConnected = false;
}

void FormulaDispatch::login(EProxyType type, int mode)
{
    logCall("login", type, mode);
    setConnected(type, mode != 1);
}

void FormulaDispatch::changeServer(const LoginParam& param) { logCall("changeServer", param); }
void FormulaDispatch::setInitClient(const LoginParam& param) { logCall("setInitClient", param); }

void FormulaDispatch::deleteServer(EProxyType type)
{
    logCall("deleteServer", type);
    setConnected(type, false);
}

void FormulaDispatch::handleProxyLoginDone(const LoginResponseParam& param) { logCall("handleProxyLoginDone", param); }
void FormulaDispatch::setClientCertSelectCallback(void* callback) { logCall("setClientCertSelectCallback", callback); }

bool FormulaDispatch::isConnected(EProxyType type)
{
    CallRecord call = logCall("isConnected", type);
    bool scripted = false;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected.count(type) > 0;
}

bool FormulaDispatch::isCtpConnect()
{
    CallRecord call = logCall("isCtpConnect");
    bool scripted = false;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bCtpConnected;
}

void FormulaDispatch::initUserConfig(const std::string& a, const std::string& b) { logCall("initUserConfig", a, b); }
void FormulaDispatch::initTradeDateAndStock() { logCall("initTradeDateAndStock"); }
void FormulaDispatch::setNightOpenCloseTime(std::vector<RPCOpenCloseTimeData>& rows)
{
    logCall("setNightOpenCloseTime", rows);
}
void FormulaDispatch::setSectorStockListToCenter(std::map<std::string, std::vector<std::string>>& sectors,
                                                 std::map<std::string, int>& flags, std::string& text)
{
    logCall("setSectorStockListToCenter", sectors, flags, text);
}

// ---------------------------------------------------------------------------
// Code notations

std::string FormulaDispatch::getStockCodeInKwpl(const std::string& market, const std::string& code)
{
    CallRecord call = logCall("getStockCodeInKwpl", market, code);
    return answerOr(call, ruleCodeInKwpl(market, code));
}

std::string FormulaDispatch::getStockCodeInExchange(const std::string& market, const std::string& code)
{
    CallRecord call = logCall("getStockCodeInExchange", market, code);
    return answerOr(call, ruleCodeInExchange(market, code));
}

// ---------------------------------------------------------------------------
// Formula, batch and model subscriptions

std::string FormulaDispatch::subscribeFormula(const RPCFormulaParam& param, const ResponseCallback& response,
                                              const HistoryCallback& history, const RealtimeCallback& realtime)
{
    CallRecord call = logCall("subscribeFormula", param, response, history, realtime);
    std::string id;
    if (!answerAs(call, id))
        id = freshFormulaId();
    bool respond = false, demo = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        FormulaSub& sub = m_formulaSubs[id];
        sub = FormulaSub();
        sub.param = param;
        sub.response = response;
        sub.history = history;
        sub.realtime = realtime;
        respond = m_bAutoRespond;
        demo = m_bAutoHistory;
    }
    if (respond)
        deliverResponse(id);
    if (demo)
        deliverHistory(id, demoMeta(), demoResult(param));
    return id;
}

void FormulaDispatch::unsubscribeFormula(const std::string& id)
{
    logCall("unsubscribeFormula", id);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_formulaSubs.find(id);
    if (it != m_formulaSubs.end())
        it->second.live = false;
}

void FormulaDispatch::subscribeFormulaSync(const RPCFormulaParam& param, RPCFormulaMetaResultPtr* meta,
                                           RPCFormulaResultPtr* result)
{
    CallRecord call = logCall("subscribeFormulaSync", param);
    std::pair<RPCFormulaMetaResultPtr, RPCFormulaResultPtr> answer(demoMeta(), demoResult(param));
    answerAs(call, answer);
    if (meta)
        *meta = answer.first;
    if (result)
        *result = answer.second;
}

void FormulaDispatch::subscribeFormulas(const std::vector<RPCFormulaParam>& params,
                                        const BatchResponseCallback& response, const HistoryCallback& history,
                                        const RealtimeCallback& realtime)
{
    CallRecord call = logCall("subscribeFormulas", params, response, history, realtime);
    std::vector<std::string> ids;
    if (!answerAs(call, ids) || ids.size() != params.size()) {
        ids.clear();
        for (const RPCFormulaParam& p : params)
            ids.push_back(p.m_strRaw.empty() ? freshFormulaId() : p.m_strRaw);
    }
    bool respond = false, demo = false;
    size_t batch = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < ids.size(); ++i) {
            FormulaSub& sub = m_formulaSubs[ids[i]];
            sub = FormulaSub();
            sub.param = params[i];
            sub.history = history;
            sub.realtime = realtime;
        }
        m_batches.push_back(Batch{ids, response});
        batch = m_batches.size() - 1;
        respond = m_bAutoRespond;
        demo = m_bAutoHistory;
    }
    if (respond)
        deliverBatchResponse(batch);
    if (demo) {
        for (size_t i = 0; i < ids.size(); ++i)
            deliverHistory(ids[i], demoMeta(), demoResult(params[i]));
    }
}

void FormulaDispatch::unsubscribeFormulas(std::vector<std::string> ids)
{
    logCall("unsubscribeFormulas", ids);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::string& id : ids) {
        auto it = m_formulaSubs.find(id);
        if (it != m_formulaSubs.end())
            it->second.live = false;
    }
}

void FormulaDispatch::subscribeFormulasSync(const std::vector<RPCFormulaParam>& params,
                                            std::vector<RPCFormulaMetaResultPtr>& metas,
                                            std::vector<RPCFormulaResultPtr>& results)
{
    CallRecord call = logCall("subscribeFormulasSync", params);
    std::pair<std::vector<RPCFormulaMetaResultPtr>, std::vector<RPCFormulaResultPtr>> answer;
    if (!answerAs(call, answer)) {
        for (const RPCFormulaParam& p : params) {
            answer.first.push_back(demoMeta());
            answer.second.push_back(demoResult(p));
        }
    }
    metas.insert(metas.end(), answer.first.begin(), answer.first.end());
    results.insert(results.end(), answer.second.begin(), answer.second.end());
}

int FormulaDispatch::subscribeModelResult(const std::string& key, const HistoryCallback& history,
                                          const RealtimeCallback& realtime)
{
    CallRecord call = logCall("subscribeModelResult", key, history, realtime);
    int handle = 0;
    bool demo = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handle = m_nNextModel++;
    }
    int scripted = 0;
    if (answerAs(call, scripted))
        handle = scripted;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_modelSubs[handle] = ModelSub{key, history, realtime, true};
        demo = m_bAutoHistory;
    }
    if (demo) {
        RPCFormulaParam p;
        p.m_strCode = key;
        deliverModelHistory(handle, demoMeta(), demoResult(p));
    }
    return handle;
}

void FormulaDispatch::unsubscribeModelResult(const std::string& key, int handle)
{
    logCall("unsubscribeModelResult", key, handle);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& e : m_modelSubs) {
        if (e.second.key == key)
            e.second.live = false;
    }
}

void FormulaDispatch::requestIndex(IdCallback idFn, IndexDataCallback dataFn, quoter::TRegionInfo region)
{
    logCall("requestIndex", idFn, dataFn, region);
    int64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nNextIndex++;
        m_indexSubs[id] = dataFn;
    }
    post(0, [idFn, id] {
        if (!idFn)
            return false;
        idFn(id);
        return true;
    });
}

void FormulaDispatch::unrequestIndex(int64_t id)
{
    logCall("unrequestIndex", id);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_indexSubs.erase(id);
}

// ---------------------------------------------------------------------------
// Quotes, whole-market and push

int64_t FormulaDispatch::subDataByMeta(EProxyType type, const quoter::TSMetaInfo& meta,
                                       const quoter::TRegionInfo& region, quoter::DataDemand demand, bool flag1,
                                       bool flag2, const QuoteCallback& fn)
{
    CallRecord call = logCall("subDataByMeta", type, meta, region, demand, flag1, flag2, fn);
    int64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nNextQuote++;
    }
    int64_t scripted = 0;
    if (answerAs(call, scripted))
        id = scripted;
    bool demo = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quoteSubs[id] = QuoteSub{meta, fn, true};
        demo = m_bAutoHistory;
    }
    if (demo) {
        quoter::QuoterBasePtr record;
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
            all->m_dAmount = 10000.0;
            all->m_dAskPrice[0] = 10.01;
            all->m_dBidPrice[0] = 10.0;
            all->m_nAskVolume[0] = 100;
            all->m_nBidVolume[0] = 200;
            record = all;
        }
        deliverQuotes(id, 0, 0, {record});
    }
    return id;
}

void FormulaDispatch::unsubDataByMeta(EProxyType type, int64_t id, const quoter::TSMetaInfo& meta, bool flag)
{
    logCall("unsubDataByMeta", type, id, meta, flag);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_quoteSubs.find(id);
    if (it != m_quoteSubs.end())
        it->second.live = false;
}

void FormulaDispatch::subDataByMetaSync(const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                                        std::vector<quoter::QuoterBasePtr>& out, bool flag)
{
    CallRecord call = logCall("subDataByMetaSync", meta, region, flag);
    std::vector<quoter::QuoterBasePtr> answer;
    if (answerAs(call, answer))
        out = answer;
}

void FormulaDispatch::subscribeCtpQuoter(const std::string& market, const std::string& code,
                                         const CtpQuoteCallback& fn)
{
    logCall("subscribeCtpQuoter", market, code, fn);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ctpSubs[{market, code}] = fn;
}

void FormulaDispatch::unsubCtpQuoter(const std::string& market, const std::string& code)
{
    logCall("unsubCtpQuoter", market, code);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ctpSubs.erase({market, code});
}

void FormulaDispatch::fetchTickData(RPCFetchCacheDataParam& param, const CacheDataCallback& fn)
{
    CallRecord call = logCall("fetchTickData", param, fn);
    answerCallback<CacheDataCallback, std::map<std::string, std::vector<quoter::QuoterBasePtr>>>(call, fn);
}

void FormulaDispatch::subscribeWholeMarketQuoter(const std::string& market, const WholeMarketCallback& fn)
{
    logCall("subscribeWholeMarketQuoter", market, fn);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wholeMarket[market].push_back(fn);
}

void FormulaDispatch::subscribePushQuoter(const PushQuoteParam& param, int64_t id, const PushCallback& fn)
{
    logCall("subscribePushQuoter", param, id, fn);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_push[param].push_back(PushSub{id, fn});
}

void FormulaDispatch::unsubPushQuoter(PushQuoteParam& param, int64_t id)
{
    logCall("unsubPushQuoter", param, id);
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_push.begin(); it != m_push.end(); ++it) {
        auto& subs = it->second;
        for (auto s = subs.begin(); s != subs.end(); ++s) {
            if (s->id == id) {
                subs.erase(s);
                if (subs.empty())
                    m_push.erase(it);
                return;
            }
        }
    }
}

void FormulaDispatch::setWholeQuote(mwservice::CWholeQuotedivisionPtr division) { logCall("setWholeQuote", division); }
void FormulaDispatch::setLiteWholeQuoteLevel(int level) { logCall("setLiteWholeQuoteLevel", level); }
void FormulaDispatch::setExtendCompactQuoteData(int value) { logCall("setExtendCompactQuoteData", value); }
void FormulaDispatch::resubWholeQuote(EProxyType type) { logCall("resubWholeQuote", type); }

QuoterDetail FormulaDispatch::getQuoterDetail(EProxyType type)
{
    CallRecord call = logCall("getQuoterDetail", type);
    QuoterDetail detail;
    if (answerAs(call, detail))
        return detail;
    std::lock_guard<std::mutex> lock(m_mutex);
    detail.m_nProxyType = type;
    detail.m_bConnected = m_connected.count(type) > 0;
    if (detail.m_bConnected)
        detail.m_strAddress = m_connections[type]->address();
    for (const auto& q : m_quoteSubs)
        detail.m_nSubscriptions += q.second.live;
    return detail;
}

int FormulaDispatch::getQuoterConnectedNum()
{
    CallRecord call = logCall("getQuoterConnectedNum");
    int scripted = 0;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_connected.size());
}

void FormulaDispatch::reconnectServer(EProxyType type) { logCall("reconnectServer", type); }
void FormulaDispatch::initQSDataDivid() { logCall("initQSDataDivid"); }

bool FormulaDispatch::isInitFinish()
{
    CallRecord call = logCall("isInitFinish");
    return answerOr(call, true);
}

// ---------------------------------------------------------------------------
// Calendar

bool FormulaDispatch::queryTradeDateList(std::map<std::string, std::vector<int64_t>>& out)
{
    CallRecord call = logCall("queryTradeDateList");
    answerAs(call, out);
    return true;
}

bool FormulaDispatch::queryMarketOpenCloseTime(std::map<std::string, TimePairs>& out)
{
    CallRecord call = logCall("queryMarketOpenCloseTime");
    answerAs(call, out);
    return true;
}

void FormulaDispatch::getOpenCloseTime(TimePairs& out, const std::string& market, const std::string& code)
{
    CallRecord call = logCall("getOpenCloseTime", market, code);
    answerAs(call, out);
}

bool FormulaDispatch::isTradingTime(const std::string& market, int64_t timeMs)
{
    CallRecord call = logCall("isTradingTime", market, timeMs);
    bool scripted = false;
    return answerAs(call, scripted) ? scripted : marketTrading(market);
}

int64_t FormulaDispatch::getLastMarketTime(const std::string& market)
{
    CallRecord call = logCall("getLastMarketTime", market);
    return answerOr<int64_t>(call, 0);
}

int64_t FormulaDispatch::getMarketTimeLast(const std::string& market)
{
    CallRecord call = logCall("getMarketTimeLast", market);
    return answerOr<int64_t>(call, 0);
}

void FormulaDispatch::handleTradeDateChange(const std::string& market, int64_t date)
{
    logCall("handleTradeDateChange", market, date);
}

// ---------------------------------------------------------------------------
// Formula tree and scripts

bool FormulaDispatch::queryIndexTree(std::vector<RPCIndexTreePtr>& out)
{
    CallRecord call = logCall("queryIndexTree");
    std::vector<RPCIndexTreePtr> answer;
    if (answerAs(call, answer)) {
        out = answer;
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    out.clear();
    for (const auto& e : m_formulaStore)
        out.push_back(RPCIndexTreePtr(new RPCIndexTree(*e.second)));
    return true;
}

int FormulaDispatch::getIndexVBFile(const std::string& name, const std::string& second, std::string& script)
{
    CallRecord call = logCall("getIndexVBFile", name, second);
    if (answerAs(call, script))
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_formulaStore.find(name);
    script = it == m_formulaStore.end() ? std::string() : it->second->luaScript;
    return it == m_formulaStore.end() ? -1 : 0;
}

int FormulaDispatch::getIndexLuaFile(const std::string& name, const std::string& second, std::string& script)
{
    CallRecord call = logCall("getIndexLuaFile", name, second);
    if (answerAs(call, script))
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto lua = m_luaScripts.find(name);
    if (lua != m_luaScripts.end()) {
        script = lua->second;
        return 0;
    }
    auto it = m_formulaStore.find(name);
    script = it == m_formulaStore.end() ? std::string() : it->second->luaScript;
    return it == m_formulaStore.end() ? -1 : 0;
}

void FormulaDispatch::writeLuaScript(const std::string& name, std::string& script)
{
    logCall("writeLuaScript", name, script);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_luaScripts[name] = script;
}

bool FormulaDispatch::isLuaExis(const std::string& name)
{
    CallRecord call = logCall("isLuaExis", name);
    bool scripted = false;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_luaScripts.count(name) || m_formulaStore.count(name);
}

void FormulaDispatch::saveTree(const RPCIndexTreePtr& tree, EFileOperationResult& result, std::string& error,
                               const CallRecord& call)
{
    EFileOperationResult scripted = EFileOperationResult_Success;
    answerAs(call, scripted);
    result = scripted;
    if (scripted != EFileOperationResult_Success || !tree) {
        if (!tree)
            result = EFileOperationResult_Failed;
        error = "save failed";
        return;
    }
    error.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_formulaStore[tree->realName].reset(new RPCIndexTree(*tree));
}

void FormulaDispatch::saveIndex(RPCIndexTreePtr tree, EFileOperationResult& result, const std::string& name,
                                std::string& error, bool flag)
{
    CallRecord call = logCall("saveIndex", tree, name, flag);
    saveTree(tree, result, error, call);
}

void FormulaDispatch::saveIndexPy(RPCIndexTreePtr tree, EFileOperationResult& result, const std::string& name,
                                  std::string& error, bool flag)
{
    CallRecord call = logCall("saveIndexPy", tree, name, flag);
    saveTree(tree, result, error, call);
}

int FormulaDispatch::renameIndex(const std::string& oldName, const std::string& newName)
{
    CallRecord call = logCall("renameIndex", oldName, newName);
    int scripted = 0;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_formulaStore.find(oldName);
    if (it == m_formulaStore.end() || m_formulaStore.count(newName))
        return -1;
    RPCIndexTreePtr tree = it->second;
    m_formulaStore.erase(it);
    tree->realName = newName;
    m_formulaStore[newName] = tree;
    return 0;
}

int FormulaDispatch::delIndex(const std::string& name)
{
    CallRecord call = logCall("delIndex", name);
    int scripted = 0;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_formulaStore.erase(name) ? 0 : -1;
}

void FormulaDispatch::IndexInsert(const std::string& name, RPCIndexParam& param, int64_t period, bool flag)
{
    logCall("IndexInsert", name, param, period, flag);
}

void FormulaDispatch::Indexadd(const std::string& name, RPCIndexParam& param, int64_t period, bool flag,
                               const IndexAddCallback& fn)
{
    CallRecord call = logCall("Indexadd", name, param, period, flag, fn);
    answerCallback<IndexAddCallback, std::string, std::string, int>(call, fn);
}

void FormulaDispatch::stopGeneralIndex(const std::string& name) { logCall("stopGeneralIndex", name); }
void FormulaDispatch::updateCustomIndex(const std::string& name) { logCall("updateCustomIndex", name); }
void FormulaDispatch::deleCustomIndex(const std::string& name) { logCall("deleCustomIndex", name); }
void FormulaDispatch::updateAllConfigFun() { logCall("updateAllConfigFun"); }

std::vector<std::string> FormulaDispatch::getHighLightList()
{
    CallRecord call = logCall("getHighLightList");
    return answerOr(call, std::vector<std::string>());
}

std::string FormulaDispatch::getFormulaForGroup(const std::string& group)
{
    CallRecord call = logCall("getFormulaForGroup", group);
    return answerOr(call, std::string());
}

std::vector<RPCGroupResultPtr> FormulaDispatch::getGroupResult(const std::string& group)
{
    CallRecord call = logCall("getGroupResult", group);
    return answerOr(call, std::vector<RPCGroupResultPtr>());
}

void FormulaDispatch::getGroupRunProgress(int& done, int& total, const std::string& group)
{
    CallRecord call = logCall("getGroupRunProgress", group);
    std::pair<int, int> answer(0, 0);
    answerAs(call, answer);
    done = answer.first;
    total = answer.second;
}

void FormulaDispatch::formulaArguOpt(const RPCArguOptParam& param, const OptimizeCallback& fn,
                                     std::map<std::string, std::vector<double>> ranges)
{
    CallRecord call = logCall("formulaArguOpt", param, fn, ranges);
    answerCallback<OptimizeCallback, int, std::string, std::vector<double>>(call, fn);
}

void FormulaDispatch::stopOptimizeArgu() { logCall("stopOptimizeArgu"); }

// ---------------------------------------------------------------------------
// Index data and extended data

void FormulaDispatch::generateIndexData(const RPCIndexDataParam& param,
                                        const std::map<std::string, std::vector<std::string>>& texts,
                                        const ProgressCallback& fn)
{
    CallRecord call = logCall("generateIndexData", param, texts, fn);
    answerCallback<ProgressCallback, int, int, std::string>(call, fn);
}

void FormulaDispatch::updateExtendData(const RPCIndexDataParam& param,
                                       const std::map<std::string, std::vector<std::string>>& texts,
                                       const ProgressCallback& fn)
{
    CallRecord call = logCall("updateExtendData", param, texts, fn);
    answerCallback<ProgressCallback, int, int, std::string>(call, fn);
}

void FormulaDispatch::updateAddExtendData(const RPCIndexDataParam& param,
                                          const std::map<std::string, std::vector<std::string>>& texts,
                                          const ProgressCallback& fn)
{
    CallRecord call = logCall("updateAddExtendData", param, texts, fn);
    answerCallback<ProgressCallback, int, int, std::string>(call, fn);
}

bool FormulaDispatch::importIndexData(const std::string& file)
{
    CallRecord call = logCall("importIndexData", file);
    return answerOr(call, false);
}

bool FormulaDispatch::importIndexGeneral(const std::string& file)
{
    CallRecord call = logCall("importIndexGeneral", file);
    return answerOr(call, false);
}

void FormulaDispatch::IndexSaveData() { logCall("IndexSaveData"); }

std::vector<std::string> FormulaDispatch::getIndexDataList()
{
    CallRecord call = logCall("getIndexDataList");
    std::vector<std::string> names;
    if (answerAs(call, names))
        return names;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& e : m_indexData)
        names.push_back(e.first);
    return names;
}

bool FormulaDispatch::removeIndexData(const std::string& name)
{
    CallRecord call = logCall("removeIndexData", name);
    bool scripted = false;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_indexData.erase(name) > 0;
}

bool FormulaDispatch::renameIndexData(const std::string& oldName, const std::string& newName)
{
    CallRecord call = logCall("renameIndexData", oldName, newName);
    bool scripted = false;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_indexData.find(oldName);
    if (it == m_indexData.end() || m_indexData.count(newName))
        return false;
    IndexStoragePtr data = it->second;
    m_indexData.erase(it);
    m_indexData[newName] = data;
    return true;
}

void FormulaDispatch::stopGenerateIndexData(const std::string& name) { logCall("stopGenerateIndexData", name); }

IndexStoragePtr FormulaDispatch::getIndexData(const std::string& name)
{
    CallRecord call = logCall("getIndexData", name);
    IndexStoragePtr scripted;
    if (answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_indexData.find(name);
    return it == m_indexData.end() ? IndexStoragePtr() : it->second;
}

void FormulaDispatch::exportData(const RPCExportDataParam& param, const ExportCallback& fn)
{
    CallRecord call = logCall("exportData", param, fn);
    answerCallback<ExportCallback, std::string, std::string, std::string>(call, fn);
}

void FormulaDispatch::removeData(const RPCExportDataParam& param, const ResultCallback& fn)
{
    CallRecord call = logCall("removeData", param, fn);
    answerCallback<ResultCallback, int>(call, fn);
}

void FormulaDispatch::getExtendShowData(RPCExtendDataShowParam& param)
{
    CallRecord call = logCall("getExtendShowData", param);
    answerAs(call, param);
}

void FormulaDispatch::clearExtendCache(const std::string& name) { logCall("clearExtendCache", name); }

double FormulaDispatch::getExtendValue(const std::string& a, const std::string& b, int64_t time)
{
    CallRecord call = logCall("getExtendValue", a, b, time);
    return answerOr(call, 0.0);
}

void FormulaDispatch::generateExtendDataBySheet(RPCExtendSheetDataParam& param, const ProgressCallback& fn)
{
    CallRecord call = logCall("generateExtendDataBySheet", param, fn);
    answerCallback<ProgressCallback, int, int, std::string>(call, fn);
}

bool FormulaDispatch::downServerAndGenerateData(int kind, std::vector<std::string>& names,
                                                std::map<std::string, std::vector<std::pair<int64_t, double>>>& out)
{
    CallRecord call = logCall("downServerAndGenerateData", kind, names);
    return answerAs(call, out);
}

void FormulaDispatch::writeUploadInfo(std::vector<std::string>& items) { logCall("writeUploadInfo", items); }

// ---------------------------------------------------------------------------
// History supplement, downloads, cached quotes

void FormulaDispatch::stopSupleData(int id) { logCall("stopSupleData", id); }
void FormulaDispatch::downloadDataFromServer(int n) { logCall("downloadDataFromServer", n); }

void FormulaDispatch::requestLonghubangData(const std::string& a, const std::string& b, const LonghubangCallback& fn)
{
    CallRecord call = logCall("requestLonghubangData", a, b, fn);
    answerCallback<LonghubangCallback, std::string, std::string, std::map<int64_t, std::vector<std::string>>>(call, fn);
}

void FormulaDispatch::fetchCacheData(const RPCFetchCacheDataParam& param, const CacheDataCallback& fn)
{
    CallRecord call = logCall("fetchCacheData", param, fn);
    answerCallback<CacheDataCallback, std::map<std::string, std::vector<quoter::QuoterBasePtr>>>(call, fn);
}

void FormulaDispatch::fetchCacheData(const RPCFetchCacheDataParam& param, std::vector<quoter::QuoterBasePtr>& out)
{
    // Logged under its own name so that scripts of the two forms stay apart.
    CallRecord call = logCall("fetchCacheDataSync", param);
    std::vector<quoter::QuoterBasePtr> answer;
    if (answerAs(call, answer))
        out.insert(out.end(), answer.begin(), answer.end());
}

void FormulaDispatch::removeMeta(const quoter::TSMetaInfo& meta) { logCall("removeMeta", meta); }

void FormulaDispatch::requestSync(const quoter::TSMRequest& request, quoter::FieldTable& out)
{
    CallRecord call = logCall("requestSync", request);
    answerAs(call, out);
}

void FormulaDispatch::requestIndexLast(const IdCallback& idFn, const std::string& code, const QuoteRecordCallback& fn)
{
    CallRecord call = logCall("requestIndexLast", idFn, code, fn);
    quoter::QuoterBasePtr record;
    if (!answerAs(call, record))
        return;
    int64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nNextIndex++;
    }
    post(0, [idFn, fn, id, record] {
        if (idFn)
            idFn(id);
        if (fn)
            fn(record);
        return bool(fn);
    });
}

void FormulaDispatch::requestWindData(RPCWindRequestParam& param, const WindCallback& fn)
{
    CallRecord call = logCall("requestWindData", param, fn);
    answerCallback<WindCallback, RPCWindDataParam, utils::MWError>(call, fn);
}

void FormulaDispatch::getDefaultQuoterMeta(RPCFormulaMetaResultPtr& out)
{
    CallRecord call = logCall("getDefaultQuoterMeta");
    if (!answerAs(call, out))
        out = demoMeta();
}

RPCFormulaMetaResultPtr FormulaDispatch::getMetaResult(int id, const std::string& name)
{
    CallRecord call = logCall("getMetaResult", id, name);
    return answerOr(call, demoMeta());
}

double FormulaDispatch::getRtCacheData(const std::string& a, const std::string& b, int64_t time, int n)
{
    CallRecord call = logCall("getRtCacheData", a, b, time, n);
    return answerOr(call, 0.0);
}

quoter::QuoterAllDataPtr FormulaDispatch::getQuoterAllDataFromCache(const std::string& market, const std::string& code)
{
    CallRecord call = logCall("getQuoterAllDataFromCache", market, code);
    quoter::QuoterAllDataPtr scripted;
    return answerAs(call, scripted) ? scripted : cachedQuote(market, code);
}

int64_t FormulaDispatch::getLatestQuoteTime(const std::string& market)
{
    CallRecord call = logCall("getLatestQuoteTime", market);
    return answerOr<int64_t>(call, 0);
}

// ---------------------------------------------------------------------------
// Sectors, trading records, rights

void FormulaDispatch::synchroStockListData(const std::vector<std::string>& list)
{
    logCall("synchroStockListData", list);
}

void FormulaDispatch::getAllSectorStock(std::map<std::string, std::vector<RPCSectorStock>>& out)
{
    CallRecord call = logCall("getAllSectorStock");
    answerAs(call, out);
}

void FormulaDispatch::getIndustrySectorStock(std::map<std::string, std::vector<std::string>>& out)
{
    CallRecord call = logCall("getIndustrySectorStock");
    answerAs(call, out);
}

void FormulaDispatch::customerSectorListChanged(std::string& name, std::vector<std::string>& codes, SectorOP& op,
                                                const ResultCallback& fn)
{
    CallRecord call = logCall("customerSectorListChanged", name, codes, op, fn);
    answerCallback<ResultCallback, int>(call, fn);
}

void FormulaDispatch::initExchange(const std::set<std::string>& markets) { logCall("initExchange", markets); }
void FormulaDispatch::startFormulaTrading(const std::string& id) { logCall("startFormulaTrading", id); }
void FormulaDispatch::pauseFormulaTrading(const std::string& id) { logCall("pauseFormulaTrading", id); }

int FormulaDispatch::subscribeFormulaTradingRecoder(const std::string& id, const TradeRecordCallback& fn)
{
    CallRecord call = logCall("subscribeFormulaTradingRecoder", id, fn);
    int handle = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        handle = m_nNextRecorder++;
    }
    int scripted = 0;
    if (answerAs(call, scripted))
        handle = scripted;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recorders[id][handle] = fn;
    return handle;
}

void FormulaDispatch::unSubscribeFormulaTradingRecoder(const std::string& id, const int& handle)
{
    logCall("unSubscribeFormulaTradingRecoder", id, handle);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_recorders.find(id);
    if (it != m_recorders.end()) {
        it->second.erase(handle);
        if (it->second.empty())
            m_recorders.erase(it);
    }
}

bool FormulaDispatch::canAuthUse(const std::string& name)
{
    CallRecord call = logCall("canAuthUse", name);
    return answerOr(call, true);
}

void FormulaDispatch::getAuthLimit(int& a, int& b)
{
    CallRecord call = logCall("getAuthLimit");
    std::pair<int, int> answer(0, 0);
    answerAs(call, answer);
    a = answer.first;
    b = answer.second;
}

std::string FormulaDispatch::lookHideValue(std::string name, int64_t value)
{
    CallRecord call = logCall("lookHideValue", name, value);
    return answerOr(call, std::string());
}

// ---------------------------------------------------------------------------
// State

bool FormulaDispatch::isFormulaLive(const std::string& id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_formulaSubs.find(id);
    return it != m_formulaSubs.end() && it->second.live;
}

bool FormulaDispatch::isQuoteLive(int64_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_quoteSubs.find(id);
    return it != m_quoteSubs.end() && it->second.live;
}

bool FormulaDispatch::isModelLive(int handle) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_modelSubs.find(handle);
    return it != m_modelSubs.end() && it->second.live;
}

size_t FormulaDispatch::wholeMarketStreamCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wholeMarket.size();
}

size_t FormulaDispatch::pushStreamCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_push.size();
}

size_t FormulaDispatch::pushIdCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& e : m_push)
        n += e.second.size();
    return n;
}

std::vector<std::string> FormulaDispatch::batchIds(size_t index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return index < m_batches.size() ? m_batches[index].ids : std::vector<std::string>();
}

void FormulaDispatch::addFormula(const RPCIndexTreePtr& tree)
{
    if (!tree)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_formulaStore[tree->realName].reset(new RPCIndexTree(*tree));
}

std::vector<RPCIndexTreePtr> FormulaDispatch::formulas() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RPCIndexTreePtr> out;
    for (const auto& e : m_formulaStore)
        out.push_back(e.second);
    return out;
}

void FormulaDispatch::setIndexData(const std::string& name, const IndexStoragePtr& data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (data)
        m_indexData[name] = data;
    else
        m_indexData.erase(name);
}

// ---------------------------------------------------------------------------
// Deliveries. Each looks its callback up when it runs, on the engine thread,
// so a subscription ended before then receives nothing.

Delivery FormulaDispatch::deliverResponse(const std::string& id, int thread)
{
    return post(thread, [this, id] {
        ResponseCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_formulaSubs.find(id);
            if (it == m_formulaSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.response;
        }
        if (!fn)
            return false;
        fn(id);
        return true;
    });
}

Delivery FormulaDispatch::deliverBatchResponse(size_t batch, int thread)
{
    return post(thread, [this, batch] {
        BatchResponseCallback fn;
        std::vector<std::string> ids;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (batch >= m_batches.size())
                return false;
            fn = m_batches[batch].response;
            ids = m_batches[batch].ids;
        }
        if (!fn)
            return false;
        fn(ids);
        return true;
    });
}

Delivery FormulaDispatch::deliverHistory(const std::string& id, const RPCFormulaMetaResultPtr& meta,
                                         const RPCFormulaResultPtr& result, int thread)
{
    return post(thread, [this, id, meta, result] {
        HistoryCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_formulaSubs.find(id);
            if (it == m_formulaSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.history;
        }
        if (!fn)
            return false;
        fn(id, meta, result);
        return true;
    });
}

Delivery FormulaDispatch::deliverRealtime(const std::string& id, int index, const RPCFormulaInstantResultPtr& row,
                                          int thread)
{
    return post(thread, [this, id, index, row] {
        RealtimeCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_formulaSubs.find(id);
            if (it == m_formulaSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.realtime;
        }
        if (!fn)
            return false;
        fn(id, index, row);
        return true;
    });
}

Delivery FormulaDispatch::deliverModelHistory(int handle, const RPCFormulaMetaResultPtr& meta,
                                              const RPCFormulaResultPtr& result, int thread)
{
    return post(thread, [this, handle, meta, result] {
        HistoryCallback fn;
        std::string key;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_modelSubs.find(handle);
            if (it == m_modelSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.history;
            key = it->second.key;
        }
        if (!fn)
            return false;
        fn(key, meta, result);
        return true;
    });
}

Delivery FormulaDispatch::deliverModelRealtime(int handle, int index, const RPCFormulaInstantResultPtr& row,
                                               int thread)
{
    return post(thread, [this, handle, index, row] {
        RealtimeCallback fn;
        std::string key;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_modelSubs.find(handle);
            if (it == m_modelSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.realtime;
            key = it->second.key;
        }
        if (!fn)
            return false;
        fn(key, index, row);
        return true;
    });
}

Delivery FormulaDispatch::deliverStatus(EProxyType type, int status, const std::string& ip, int thread)
{
    return post(thread, [this, type, status, ip] {
        StatusCallback fn = slot<StatusCallback>("registerStatusFun");
        if (!fn)
            return false;
        fn(type, status, ip);
        return true;
    });
}

Delivery FormulaDispatch::deliverEngineMessage(int code, const std::string& text, int thread)
{
    return post(thread, [this, code, text] {
        TextCallback fn = slot<TextCallback>("registerMegServiceCallBack");
        if (!fn)
            return false;
        fn(code, text);
        return true;
    });
}

Delivery FormulaDispatch::deliverMessage(int type, const std::string& payload, int thread)
{
    return post(thread, [this, type, payload] {
        TextCallback fn = slot<TextCallback>("registerMessageCallBack");
        if (!fn)
            return false;
        fn(type, payload);
        return true;
    });
}

Delivery FormulaDispatch::deliverPythonOutput(const RPCStdOutPutDataPtr& output, int thread)
{
    return post(thread, [this, output] {
        PythonOutputCallback fn = slot<PythonOutputCallback>("initOutputPythonInfoCallBack");
        if (!fn)
            return false;
        fn(output);
        return true;
    });
}

Delivery FormulaDispatch::deliverLoginResult(int code, const std::string& text, int thread)
{
    return post(thread, [this, code, text] {
        TextCallback fn = slot<TextCallback>("initLoginCallBack");
        if (!fn)
            return false;
        fn(code, text);
        return true;
    });
}

Delivery FormulaDispatch::deliverOrder(const std::string& a, const std::string& b, int thread)
{
    return post(thread, [this, a, b] {
        OrderCallback fn = slot<OrderCallback>("registerOrderCallBack");
        if (!fn)
            return false;
        fn(a, b);
        return true;
    });
}

Delivery FormulaDispatch::deliverQuotes(int64_t id, int a, int b, const std::vector<quoter::QuoterBasePtr>& records,
                                        int thread)
{
    return post(thread, [this, id, a, b, records] {
        QuoteCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_quoteSubs.find(id);
            if (it == m_quoteSubs.end() || (!it->second.live && !m_bLate))
                return false;
            fn = it->second.fn;
        }
        if (!fn)
            return false;
        fn(a, b, records);
        return true;
    });
}

Delivery FormulaDispatch::deliverCtpQuote(const std::string& market, const std::string& code,
                                          const quoter::QuoterAllDataPtr& quote, int thread)
{
    return post(thread, [this, market, code, quote] {
        CtpQuoteCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_ctpSubs.find({market, code});
            if (it == m_ctpSubs.end())
                return false;
            fn = it->second;
        }
        if (!fn)
            return false;
        fn(quote);
        return true;
    });
}

Delivery FormulaDispatch::deliverIndexData(int64_t id, const std::map<std::string, quoter::QuoterBasePtr>& data,
                                           int thread)
{
    return post(thread, [this, id, data] {
        IndexDataCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_indexSubs.find(id);
            if (it == m_indexSubs.end())
                return false;
            fn = it->second;
        }
        if (!fn)
            return false;
        fn(data);
        return true;
    });
}

Delivery FormulaDispatch::deliverWholeMarket(const std::string& market, const std::vector<std::string>& codes,
                                             const RPCFormulaMetaResult& meta,
                                             const std::vector<RPCFormulaInstantResult>& rows, int thread)
{
    return post(thread, [this, market, codes, meta, rows] {
        WholeMarketCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_wholeMarket.find(market);
            if (it == m_wholeMarket.end() || it->second.empty())
                return false;
            fn = it->second.back(); // one stream: the most recent subscription's callback
        }
        if (!fn)
            return false;
        fn(market, codes, meta, rows);
        return true;
    });
}

Delivery FormulaDispatch::deliverPush(const PushQuoteParam& param, const std::vector<std::string>& markets,
                                      const std::vector<std::string>& codes, const RPCFormulaMetaResult& meta,
                                      const std::vector<RPCFormulaInstantResult>& rows, int thread)
{
    return post(thread, [this, param, markets, codes, meta, rows] {
        PushCallback fn;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_push.find(param);
            if (it == m_push.end() || it->second.empty())
                return false;
            fn = it->second.back().fn;
        }
        if (!fn)
            return false;
        fn(markets, codes, meta, rows);
        return true;
    });
}

Delivery FormulaDispatch::deliverTradeRecords(const std::string& id, const std::vector<PassorderArgumentsPtr>& records,
                                              int thread)
{
    return post(thread, [this, id, records] {
        std::vector<TradeRecordCallback> fns;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_recorders.find(id);
            if (it == m_recorders.end())
                return false;
            for (const auto& e : it->second)
                fns.push_back(e.second);
        }
        bool any = false;
        for (const auto& fn : fns) {
            if (fn) {
                fn(id, records);
                any = true;
            }
        }
        return any;
    });
}

Delivery FormulaDispatch::callUpdateInstrumentHook(int thread)
{
    return post(thread, [] {
        boost::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(engineHookMutex());
            hook = s_updateInstrumentDetailDatas;
        }
        if (!hook)
            return false;
        hook();
        return true;
    });
}

Delivery FormulaDispatch::runOnEngineThread(std::function<void()> fn, int thread)
{
    return post(thread, [fn] {
        if (!fn)
            return false;
        fn();
        return true;
    });
}

} // namespace se
