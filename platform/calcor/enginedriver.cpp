// The engine stand-in's driver: call log, scripted answers, switches,
// engine threads, state and the demo records.
#include "calcor/enginedriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cctype>
#include <chrono>
#include <string_view>

#include "calcor/enginedriver_p.h"
#include "calcor/enginehooks.h"
#include "calcor/formulastore_p.h"
#include "calcor/libraryreset_p.h"
#include "common/log.h"
#include "tickbase/quoteaux.h"

namespace se {

namespace {

// Asked for every code of a whole-market table: lengths first, no call.
bool isCzce(std::string_view market) { return market == "ZF" || market == "CZCE"; }

// letters (1..3) followed by exactly `digits` digits
bool isContract(const std::string& code, size_t digits)
{
    // The cast matters because std::isalpha is undefined for negative char values.
    size_t letters = 0;
    while (letters < code.size() && std::isalpha(static_cast<unsigned char>(code[letters])))
        ++letters;
    // With digits 3, "SR409" passes, while "SR2409" fails on its length and "ABCD409" on its four
    // letters. A longer code such as "SR409C5800" fails on length too.
    if (letters < 1 || letters > 3 || code.size() != letters + digits)
        return false;
    for (size_t i = letters; i < code.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(code[i])))
            return false;
    }
    return true;
}

} // namespace

// The one instance is built on the first call, and C++ runs that initialisation once even when
// several threads arrive together.
EngineDriver* EngineDriver::getInstance()
{
    static EngineDriver s_driver;
    return &s_driver;
}

FormulaDispatch* FormulaDispatch::getInstance()
{
    // Stateless: every operation works on the driver's state.
    static FormulaDispatch s_engine;
    return &s_engine;
}

EngineDriver::EngineDriver() : m_threads(new detail::EngineThreads(4)) {}

EngineDriver::~EngineDriver()
{
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    m_threads.reset();
}

// ---------------------------------------------------------------------------
// Log and scripts

CallRecord EngineDriver::appendCall(CallRecord call)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Numbering and appending under one lock keep the log in seq order. The caller gets the
    // numbered copy back.
    call.seq = ++m_nSeq;
    m_calls.push_back(call);
    return call;
}

std::vector<CallRecord> EngineDriver::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

std::vector<CallRecord> EngineDriver::calls(const std::string& op) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<CallRecord> out;
    for (const CallRecord& c : m_calls) {
        if (c.op == op)
            out.push_back(c);
    }
    return out;
}

// Searches from the back and returns a copy, since the log may grow or be cleared once the lock is
// gone. Throws std::out_of_range when the log has no entry for the operation.
CallRecord EngineDriver::lastCall(const std::string& op) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
        if (it->op == op)
            return *it;
    }
    throw std::out_of_range("FormulaDispatch: no call of " + op);
}

size_t EngineDriver::callCount(const std::string& op) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const CallRecord& c : m_calls)
        n += c.op == op;
    return n;
}

std::vector<std::string> EngineDriver::callNames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const CallRecord& c : m_calls)
        out.push_back(c.op);
    return out;
}

// Leaves m_nSeq alone, so the numbers go on: after three calls and a clear, the next record is 4.
// reset starts again from 1.
void EngineDriver::clearCalls()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
}

// Polls callCount about once a millisecond and holds no lock between looks, so engine threads can
// keep logging. The count covers all entries still in the log, not only new ones: with two already
// there, waiting for 2 returns at once.
bool EngineDriver::waitForCall(const std::string& op, size_t count, int timeoutMs) const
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
        // On the application's thread pending events must run here, or a call made from a queued
        // event could not arrive while this loop waits.
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Sets the answer that stays in force. A second call replaces it, and an empty value counts as no
// answer in takeAnswer.
void EngineDriver::setAnswerAny(const std::string& op, boost::any value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[op].sticky = std::move(value);
    // Raised only after the script is stored, so a caller that passes the lock-free check in
    // takeAnswer finds it in the table.
    m_bHasScripts.store(true, std::memory_order_release);
}

void EngineDriver::queueAnswerAny(const std::string& op, boost::any value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[op].queued.push_back(std::move(value));
    m_bHasScripts.store(true, std::memory_order_release);
}

// Replaces any earlier handler; an empty function switches it off, since takeAnswer tests it
// before calling.
void EngineDriver::setHandler(const std::string& op, std::function<boost::any(const CallRecord&)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts[op].handler = std::move(handler);
    m_bHasScripts.store(true, std::memory_order_release);
}

void EngineDriver::clearAnswers(const std::string& op)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (op.empty())
        m_scripts.clear();
    else
        m_scripts.erase(op);
    // Recomputed, as other operations may still have scripts after one is erased.
    m_bHasScripts.store(!m_scripts.empty(), std::memory_order_release);
}

int EngineDriver::scriptErrors() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nScriptErrors;
}

// Looks for an answer in a fixed order: the queue, then the handler, then the sticky value. With 1
// and 2 queued, 9 sticky and no handler, four calls get 1, 2, 9, 9. A false return leaves out
// untouched.
bool EngineDriver::takeAnswer(const CallRecord& call, boost::any& out)
{
    // Nothing scripted at all (the usual case in a benchmark): no lock, no lookup.
    if (!m_bHasScripts.load(std::memory_order_acquire))
        return false;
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
        // Copied so that both stay usable after the lock is dropped, even if another thread clears
        // the scripts meanwhile.
        handler = it->second.handler;
        sticky = it->second.sticky;
    }
    if (handler) {
        // Called without the lock: a handler may use the engine.
        boost::any value = handler(call);
        // An empty result means the handler declines this call, and the sticky value gets its
        // turn.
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




void EngineDriver::answerFreeCallback(const CallRecord& call, const boost::function<void(int, int, std::string)>& fn)
{
    answerCallback<boost::function<void(int, int, std::string)>, int, int, std::string>(call, fn);
}

void EngineDriver::answerFreeCallback(const CallRecord& call, const boost::function<void(int)>& fn)
{
    answerCallback<boost::function<void(int)>, int>(call, fn);
}

Delivery EngineDriver::post(int thread, std::function<bool()> task)
{
    // Held through the hand-over, so the pool cannot be replaced while the task is being queued.
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    return m_threads->post(thread, std::move(task));
}

bool EngineDriver::waitIdle(int timeoutMs)
{
    // Only the pointer is fetched under the lock. Waiting with the lock held would block every
    // post, including one made by a task that the wait depends on.
    detail::EngineThreads* threads = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_threadsMutex);
        threads = m_threads.get();
    }
    return threads->waitIdle(timeoutMs);
}

bool EngineDriver::isEngineThread() { return detail::EngineThreads::isEngineThread(); }

int EngineDriver::engineThreadIndex() { return detail::EngineThreads::currentIndex(); }

void EngineDriver::setEngineThreadCount(int count)
{
    // Gives the old pool up to ten seconds to run dry before it is replaced. This must come before
    // the lock, because waitIdle takes the same mutex, which is not recursive.
    waitIdle(10000);
    std::lock_guard<std::mutex> lock(m_threadsMutex);
    m_threads.reset(new detail::EngineThreads(count));
}

int EngineDriver::engineThreadCount() const
{
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_threadsMutex));
    return m_threads->count();
}

void EngineDriver::setCallLogEnabled(bool on)
{
    m_bCallLog = on;
}

void EngineDriver::setAutoRespond(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAutoRespond = on;
}

void EngineDriver::setAutoHistory(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAutoHistory = on;
}

void EngineDriver::setDeliverAfterUnsubscribe(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bLate = on;
}

// Works in a fixed order: let the engine threads finish, reset the library functions, empty the
// tables and restore the switches, then clear the cache store. It does not touch m_slots or
// replace the thread pool; clearRegisteredCallbacks empties the slots.
void EngineDriver::reset()
{
    waitIdle(10000);
    detail::resetLibraryFunctions();
    m_bCallLog = true;
    // What the tables hold is freed after the lock is released: freeing the
    // last owner of a record may call the engine (a running strategy stops
    // its request), which takes the lock again.
    decltype(m_calls) calls;
    decltype(m_scripts) scripts;
    decltype(m_connections) connections;
    decltype(m_formulaSubs) formulaSubs;
    decltype(m_batches) batches;
    decltype(m_modelSubs) modelSubs;
    decltype(m_quoteSubs) quoteSubs;
    decltype(m_ctpSubs) ctpSubs;
    decltype(m_indexSubs) indexSubs;
    decltype(m_wholeMarket) wholeMarket;
    decltype(m_push) push;
    decltype(m_recorders) recorders;
    decltype(m_formulaStore) formulaStore;
    decltype(m_indexData) indexData;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // swap exchanges the contents without freeing an element, which is why the locals take the
        // members' exact types through decltype. They are destroyed when the function returns,
        // after clearCacheStore.
        calls.swap(m_calls);
        m_nSeq = 0;
        scripts.swap(m_scripts);
        m_bHasScripts.store(false, std::memory_order_release);
        m_nScriptErrors = 0;
        m_bAutoRespond = true;
        m_bAutoHistory = true;
        m_bLate = false;
        m_bModelEnabled = false;
        m_bCtpConnected = false;
        m_connected.clear();
        connections.swap(m_connections);
        // Ids restart with the tables, so the first freshFormulaId after a reset is F1 again. An
        // id kept from before may then name a new subscription.
        m_nNextFormula = 1;
        m_nNextModel = 1;
        m_nNextQuote = 1001;
        m_nNextIndex = 5001;
        m_nNextRecorder = 1;
        formulaSubs.swap(m_formulaSubs);
        batches.swap(m_batches);
        modelSubs.swap(m_modelSubs);
        quoteSubs.swap(m_quoteSubs);
        ctpSubs.swap(m_ctpSubs);
        indexSubs.swap(m_indexSubs);
        wholeMarket.swap(m_wholeMarket);
        push.swap(m_push);
        recorders.swap(m_recorders);
        formulaStore.swap(m_formulaStore);
        m_luaScripts.clear();
        indexData.swap(m_indexData);
    }
    clearCacheStore();
}

void EngineDriver::clearRegisteredCallbacks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots.clear();
}

void EngineDriver::setSlot(const std::string& name, const boost::any& fn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_slots[name] = fn;
}


bool EngineDriver::isRegistered(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_slots.find(name);
    if (it == m_slots.end() || it->second.empty())
        return false;
    // Every slot holds a boost::function; an empty one counts as withdrawn.
    if (auto f = boost::any_cast<StatusCallback>(&it->second))
        return !f->empty();
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so the
    // callback types can be tried in turn.
    if (auto f = boost::any_cast<TextCallback>(&it->second))
        return !f->empty();
    if (auto f = boost::any_cast<PythonOutputCallback>(&it->second))
        return !f->empty();
    if (auto f = boost::any_cast<OrderCallback>(&it->second))
        return !f->empty();
    return true;
}

std::string EngineDriver::freshFormulaId()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return "F" + std::to_string(m_nNextFormula++);
}

// ---------------------------------------------------------------------------
// Demo records and code rule

RPCFormulaMetaResultPtr EngineDriver::demoMeta()
{
    // Describes one column, matching the single row of values that demoResult fills.
    RPCFormulaMetaResultPtr meta(new RPCFormulaMetaResult);
    meta->m_nMetaFlag = 1;
    meta->m_vecNames = {"VALUE"};
    meta->m_vecColumnInts = {{1}};
    meta->m_vecE1 = meta->m_vecE2 = meta->m_vecE3 = meta->m_vecE4 = meta->m_vecE5 = meta->m_vecE6 = {0};
    return meta;
}

RPCFormulaResultPtr EngineDriver::demoResult(const RPCFormulaParam& param)
{
    // Ten bars from 2024-01-02 00:00 (UTC+8) at the request's period; the
    // values depend on the code only, so two runs look the same.
    const int64_t base = 1704124800000LL;
    // A zero or negative period falls back to one day in milliseconds.
    const int64_t period = param.m_nPeriod > 0 ? param.m_nPeriod : 86400000LL;
    // A base-31 hash of the code's bytes; unsigned overflow wraps by definition. For "AB" it is 65
    // * 31 + 66 = 2081, whose last two digits add 8.1, so the bars run from 18.1 to 22.6 in steps
    // of 0.5.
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

std::string EngineDriver::ruleCodeInKwpl(const std::string& market, const std::string& code)
{
    // Drops the first of four digits: "SR2409" on "ZF" becomes "SR409". Codes of other markets or
    // of another shape pass through unchanged.
    if (isCzce(market) && isContract(code, 4)) {
        const size_t firstDigit = code.size() - 4;
        return code.substr(0, firstDigit) + code.substr(firstDigit + 1);
    }
    return code;
}

std::string EngineDriver::ruleCodeInExchange(const std::string& market, const std::string& code)
{
    // Works the other way: "SR409" on "ZF" becomes "SR2409". The digit put in is always 2, and a
    // code that already has four digits is returned as it is.
    if (isCzce(market) && isContract(code, 3)) {
        const size_t firstDigit = code.size() - 3;
        return code.substr(0, firstDigit) + "2" + code.substr(firstDigit);
    }
    return code;
}

bool EngineDriver::modelEnabled() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bModelEnabled;
}
void EngineDriver::setConnected(EProxyType type, bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connected) {
        m_connected.insert(type);
        // Connecting twice keeps the first connection object. A new one gets port 9000 plus the
        // type's number, so type 3 has 9003.
        if (!m_connections.count(type))
            m_connections[type].reset(new CQuoteConnection(type, "127.0.0.1:" + std::to_string(9000 + type)));
    } else {
        m_connected.erase(type);
        m_connections.erase(type);
    }
}
void EngineDriver::setCtpConnected(bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bCtpConnected = connected;
}
void EngineDriver::saveTree(const RPCIndexTreePtr& tree, const std::string& script, EFileOperationResult& result,
                            std::string& error, const CallRecord& call)
{
    EFileOperationResult scripted = EFileOperationResult_Success;
    answerAs(call, scripted);
    result = scripted;
    // A null tree gives Failed whatever the scripted result was. Nothing reaches the formula store
    // on this path.
    if (scripted != EFileOperationResult_Success || !tree) {
        if (!tree)
            result = EFileOperationResult_Failed;
        error = "save failed";
        return;
    }
    error.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    detail::keepSavedFormula(m_formulaStore, *tree, script);
}
// ---------------------------------------------------------------------------
// State

bool EngineDriver::isFormulaLive(const std::string& id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_formulaSubs.find(id);
    // Unknown ids and ended subscriptions both give false, because an entry can be in the table
    // with live off.
    return it != m_formulaSubs.end() && it->second.live;
}

bool EngineDriver::isQuoteLive(int64_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_quoteSubs.find(id);
    return it != m_quoteSubs.end() && it->second.live;
}

bool EngineDriver::isModelLive(int handle) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_modelSubs.find(handle);
    return it != m_modelSubs.end() && it->second.live;
}

size_t EngineDriver::wholeMarketStreamCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_wholeMarket.size();
}

size_t EngineDriver::pushStreamCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_push.size();
}

size_t EngineDriver::pushIdCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    // Each stream holds its own group of ids: two streams with 2 and 1 ids make pushStreamCount 2
    // and this count 3.
    for (const auto& e : m_push)
        n += e.second.size();
    return n;
}

std::vector<std::string> EngineDriver::batchIds(size_t index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An index past the last batch gives an empty list instead of failing.
    return index < m_batches.size() ? m_batches[index].ids : std::vector<std::string>();
}

void EngineDriver::addFormula(const RPCIndexTreePtr& tree)
{
    if (!tree)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Stores a new tree object copied from the caller's, under its realName; one already there
    // under that name is replaced.
    m_formulaStore[tree->realName].reset(new RPCIndexTree(*tree));
}

std::vector<RPCIndexTreePtr> EngineDriver::formulas() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<RPCIndexTreePtr> out;
    // Hands out the stored pointers, not copies of the trees, so a change made through one shows
    // in the store.
    for (const auto& e : m_formulaStore)
        out.push_back(e.second);
    return out;
}

void EngineDriver::setIndexData(const std::string& name, const IndexStoragePtr& data)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Null data removes the entry instead of storing a null, so a name set here has data behind
    // it.
    if (data)
        m_indexData[name] = data;
    else
        m_indexData.erase(name);
}

} // namespace se
