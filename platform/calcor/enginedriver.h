#pragma once

#include "calcor/callrecord.h"
#include "calcor/delivery.h"
#include "calcor/formuladispatch.h"
#include "calcor/quotecache.h"

#include <boost/any.hpp>
#include <boost/function.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace se {

namespace detail {
class EngineThreads;
}

/**
 * The test driver of the formula engine stand-in (`se::FormulaDispatch`):
 * its call log, scripted answers, deliveries, engine threads and the
 * switches and state that tests control. The library never includes this
 * header; a real engine's calcor/formuladispatch.h could replace the
 * stand-in's without it.
 *
 * ## Reaching it
 * `getInstance` returns the driver of the one process-wide engine
 * (`FormulaDispatch::getInstance` works on the same state); never null. It
 * lives until the process exits. Tests reach it through one accessor of
 * their fixture (`engine()`).
 *
 * ## Threads
 * - Synchronous operations answer on the caller's thread, before they
 *   return.
 * - Asynchronous answers (a subscription's response, results, quotes,
 *   messages, status changes, callbacks of posted work) are always called
 *   on one of the engine's own threads (`isEngineThread`), never on the
 *   caller's thread and never on the GUI thread, and never while an engine
 *   lock is held, so a callback may call the engine again.
 * - There are `engineThreadCount` engine threads (4 unless changed with
 *   `setEngineThreadCount`). Every driver delivery names the thread it runs
 *   on (default 0); deliveries to one thread run one at a time in the order
 *   they were made, deliveries to different threads run in parallel. The
 *   engine's own automatic answers use thread 0.
 * - Every member is thread-safe.
 *
 * ## Call log
 * Every operation (the free functions of the engine library included, as
 * "se::getHistoryData" and so on) appends one `CallRecord` before it does
 * anything else: `calls`, `calls(op)`, `lastCall(op)`, `callCount`,
 * `callNames`, `waitForCall`. Driver calls are not logged.
 *
 * ## Scripted answers
 * An operation's answer is, in this order of precedence:
 * 1. the oldest answer queued with `queueAnswer(op, value)` (each is used
 *    once);
 * 2. the value a handler set with `setHandler(op, fn)` returns for the call
 *    (an empty `boost::any` falls through);
 * 3. the answer set with `setAnswer(op, value)` (used every time);
 * 4. the operation's default, given in the tables below.
 * The answer's type is fixed per operation (the "answer" column); an answer
 * of another type is a test error: it is logged at ERROR, counted in
 * `scriptErrors`, and the default is used. For an operation that fills
 * out-arguments the answer is what it fills them with.
 *
 * ## Engine semantics (what the defaults do)
 * - Code notations (`getStockCodeInKwpl`, `getStockCodeInExchange`): on the
 *   markets "ZF" and "CZCE" a code of one to three letters and four digits
 *   loses the first digit in the maker's notation ("SR2409" -> "SR409"),
 *   and a code of letters and three digits gains a "2" in the exchange
 *   notation ("SR409" -> "SR2409"); every other code is returned unchanged.
 *   Round trips of such contracts are therefore observable.
 * - Connections: `login(kind, n)` connects `kind` unless n is 1 (a log-out,
 *   as `testLoginOut` sends it); `deleteServer` and `onQuit` disconnect.
 *   `isConnected`, `getQuoteConnection` (a connection record per connected
 *   kind, else null), `getQuoterConnectedNum` and `getQuoterDetail` answer
 *   from that state, which tests also set with `setConnected`.
 *   `isCtpConnect` answers `setCtpConnected` (false at first). No status
 *   callback is made on its own: tests deliver status changes.
 * - Formula subscriptions: `subscribeFormula` gives the request a fresh id
 *   ("F1", "F2", ... or the queued string answer) and returns it. With
 *   auto-respond on (default) thread 0 then calls the response function
 *   with the id; with auto-history on (default) it then delivers one
 *   deterministic history result (`demoMeta`, `demoResult`). A batch
 *   (`subscribeFormulas`) is one subscription per record under the record's
 *   `m_strRaw` when that is not empty, else a fresh id (or the queued
 *   vector of ids); the response function is called once with all ids, then
 *   each id gets its demo history. `unsubscribeFormula(s)` end the ids.
 * - Model results: `subscribeModelResult` returns a fresh handle (1, 2, ...)
 *   per call; auto-history delivers one demo history to it.
 *   `unsubscribeModelResult(key, handle)` ends every subscription of the
 *   key (the key's model stops), whichever handle is given.
 * - Quotes: `subDataByMeta` returns a fresh id (1001, 1002, ...); with
 *   auto-history it delivers one demo record (a `QuoteAux` for data kind
 *   1011, else a `QuoterAllData`) as (0, 0, records). `unsubDataByMeta`
 *   ends the id. CTP quotes are keyed by (market, code): a second
 *   `subscribeCtpQuoter` of one instrument replaces the first.
 *   `requestIndex` returns nothing; thread 0 calls the id function with a
 *   fresh id (5001, ...).
 * - Whole-market and push streams: repeated `subscribeWholeMarketQuoter`
 *   calls for one market, and repeated `subscribePushQuoter` calls for one
 *   parameter (equal by `PushQuoteParam::operator<`), are one stream at the
 *   engine: a table delivered for the market or parameter is delivered
 *   once, to the callback of the most recent live subscription, however
 *   many times it was subscribed. An `unsubPushQuoter` is matched by its
 *   id alone (the parameter it carries is not compared); a push stream ends
 *   with its last id. There is no way to end a whole-market subscription.
 * - Ended subscriptions receive nothing: a delivery to an ended or unknown
 *   id runs nothing and reports `delivered() == false`, unless
 *   `setDeliverAfterUnsubscribe(true)` makes the engine deliver late
 *   results to ended ids too.
 * - Formula store: `saveIndex`/`saveIndexPy` keep the tree under its
 *   `realName` (its `showName` when that is empty), with their third
 *   argument as its script when that is not empty, and set the result to
 *   success and the error text empty
 *   (a queued or set `EFileOperationResult` answer other than success makes
 *   the save fail: nothing kept, error text "save failed");
 *   `delIndex`, `renameIndex`, `getIndexVBFile` and `isLuaExis` find a tree
 *   by its realName or its showName (a Python realName ends in ".py");
 *   `renameIndex` sets both names (the realName with ".py" for script
 *   type 1);
 *   `queryIndexTree` answers the kept trees in name order;
 *   `getIndexVBFile`/`getIndexLuaFile` give the kept tree's `luaScript`
 *   and 0, or an empty script and -1; `renameIndex` and `delIndex` answer
 *   0 or -1; `writeLuaScript` keeps a script that `isLuaExis` then finds.
 *   Tests fill the store with `addFormula`.
 * - Index data: `getIndexDataList`, `getIndexData`, `removeIndexData`,
 *   `renameIndexData` answer from a store that tests fill with
 *   `setIndexData`.
 * - Callbacks handed over with posted work (`Indexadd`, `formulaArguOpt`,
 *   `storeData`, `generateIndexData`, `exportData`, ...) are kept in the
 *   call record (as the `boost::function` type of the member) and are not
 *   called unless an answer is scripted for the operation: then thread 0
 *   calls the callback once with the answer (its single argument, or a
 *   `std::tuple` of its arguments, as the tables say). Tests may also call
 *   a kept callback themselves with `runOnEngineThread`.
 * - Registered callbacks (`registerStatusFun`, `registerMegServiceCallBack`,
 *   `registerMessageCallBack`, `initOutputPythonInfoCallBack`,
 *   `initLoginCallBack`, `registerOrderCallBack`): one slot each, the last
 *   registration wins, and registering an empty function withdraws it.
 *   `isRegistered(op)` tells whether a slot holds a function.
 *
 * `reset` puts everything back as at start-up except the registered
 * callbacks (a manager that lives across tests keeps its registrations;
 * `clearRegisteredCallbacks` drops them).
 */
class EngineDriver
{
public:
    // The engine's callback types, for deliveries and kept callbacks.
    typedef FormulaDispatch::StatusCallback StatusCallback;
    typedef FormulaDispatch::TextCallback TextCallback;
    typedef FormulaDispatch::PythonOutputCallback PythonOutputCallback;
    typedef FormulaDispatch::ResponseCallback ResponseCallback;
    typedef FormulaDispatch::BatchResponseCallback BatchResponseCallback;
    typedef FormulaDispatch::HistoryCallback HistoryCallback;
    typedef FormulaDispatch::RealtimeCallback RealtimeCallback;
    typedef FormulaDispatch::QuoteCallback QuoteCallback;
    typedef FormulaDispatch::CtpQuoteCallback CtpQuoteCallback;
    typedef FormulaDispatch::IdCallback IdCallback;
    typedef FormulaDispatch::IndexDataCallback IndexDataCallback;
    typedef FormulaDispatch::CacheDataCallback CacheDataCallback;
    typedef FormulaDispatch::WholeMarketCallback WholeMarketCallback;
    typedef FormulaDispatch::PushCallback PushCallback;
    typedef FormulaDispatch::IndexAddCallback IndexAddCallback;
    typedef FormulaDispatch::OptimizeCallback OptimizeCallback;
    typedef FormulaDispatch::ResultCallback ResultCallback;
    typedef FormulaDispatch::ProgressCallback ProgressCallback;
    typedef FormulaDispatch::ExportCallback ExportCallback;
    typedef FormulaDispatch::LonghubangCallback LonghubangCallback;
    typedef FormulaDispatch::QuoteRecordCallback QuoteRecordCallback;
    typedef FormulaDispatch::WindCallback WindCallback;
    typedef FormulaDispatch::TradeRecordCallback TradeRecordCallback;
    typedef FormulaDispatch::OrderCallback OrderCallback;
    typedef FormulaDispatch::TimePairs TimePairs;

    /** The driver of the process-wide engine; never null. Lives until the process exits. */
    static EngineDriver* getInstance();

    // Driver calls are not logged.

    // Call log.
    std::vector<CallRecord> calls() const;
    std::vector<CallRecord> calls(const std::string& op) const;
    /** The latest call of `op`; throws std::out_of_range when there is none. */
    CallRecord lastCall(const std::string& op) const;
    size_t callCount(const std::string& op) const;
    /** The names of all calls, in order. */
    std::vector<std::string> callNames() const;
    void clearCalls();
    /**
     * Waits until `op` has been called at least `count` times in all (for
     * calls posted to strands); spins the GUI event loop when called on the
     * GUI thread. False on timeout.
     */
    bool waitForCall(const std::string& op, size_t count = 1, int timeoutMs = 5000) const;

    // Scripted answers.
    template <typename T>
    void setAnswer(const std::string& op, T value) { setAnswerAny(op, boost::any(std::move(value))); }
    template <typename T>
    void queueAnswer(const std::string& op, T value) { queueAnswerAny(op, boost::any(std::move(value))); }
    void setHandler(const std::string& op, std::function<boost::any(const CallRecord&)> handler);
    /** Forgets the scripts of `op`, or of every operation when `op` is empty. */
    void clearAnswers(const std::string& op = std::string());
    /** Scripted answers that had the wrong type so far. */
    int scriptErrors() const;

    // Switches.
    /**
     * Benchmarks only: with the call log off, operations append nothing
     * and their records carry no argument texts or values (a handler that
     * reads them fails). On by default and after `reset`.
     */
    void setCallLogEnabled(bool on);
    void setAutoRespond(bool on);
    void setAutoHistory(bool on);
    void setDeliverAfterUnsubscribe(bool on);
    /** Changes the number of engine threads (1 or more); waits for queued work first. */
    void setEngineThreadCount(int count);
    int engineThreadCount() const;
    /** Puts everything back as at start-up, except the registered callbacks. */
    void reset();
    void clearRegisteredCallbacks();

    // State.
    void setConnected(EProxyType type, bool connected);
    void setCtpConnected(bool connected);
    bool modelEnabled() const;
    bool isRegistered(const std::string& slot) const;
    /** Whether a subscription id / handle is live at the engine. */
    bool isFormulaLive(const std::string& id) const;
    bool isQuoteLive(int64_t id) const;
    bool isModelLive(int handle) const;
    /** Number of whole-market streams, push streams and live push ids. */
    size_t wholeMarketStreamCount() const;
    size_t pushStreamCount() const;
    size_t pushIdCount() const;
    /** The ids of batch subscription `index` (in call order); empty when out of range. */
    std::vector<std::string> batchIds(size_t index) const;
    void addFormula(const RPCIndexTreePtr& tree);
    std::vector<RPCIndexTreePtr> formulas() const;
    void setIndexData(const std::string& name, const IndexStoragePtr& data);
    /**
     * The quote cache: what `getQuoterAllDataFromCache` answers for a market
     * and code (as the engine receives them) when no answer is scripted; a
     * null quote removes the entry. `setMarketTrading` is what
     * `isTradingTime` answers for a market, at any time, when no answer is
     * scripted (false for a market never set). Both answer also with the
     * call log off; `reset` empties them.
     */
    void setCachedQuote(const std::string& market, const std::string& code, const quoter::QuoterAllDataPtr& quote);
    void setMarketTrading(const std::string& market, bool trading);

    // Deliveries: each runs on engine thread `thread` (see Threads).
    Delivery deliverResponse(const std::string& id, int thread = 0);
    Delivery deliverBatchResponse(size_t batch, int thread = 0);
    Delivery deliverHistory(const std::string& id, const RPCFormulaMetaResultPtr& meta, const RPCFormulaResultPtr& result,
                            int thread = 0);
    Delivery deliverRealtime(const std::string& id, int index, const RPCFormulaInstantResultPtr& row, int thread = 0);
    Delivery deliverModelHistory(int handle, const RPCFormulaMetaResultPtr& meta, const RPCFormulaResultPtr& result,
                                 int thread = 0);
    Delivery deliverModelRealtime(int handle, int index, const RPCFormulaInstantResultPtr& row, int thread = 0);
    Delivery deliverStatus(EProxyType type, int status, const std::string& ip, int thread = 0);
    Delivery deliverEngineMessage(int code, const std::string& text, int thread = 0);
    Delivery deliverMessage(int type, const std::string& payload, int thread = 0);
    Delivery deliverPythonOutput(const RPCStdOutPutDataPtr& output, int thread = 0);
    Delivery deliverLoginResult(int code, const std::string& text, int thread = 0);
    Delivery deliverOrder(const std::string& a, const std::string& b, int thread = 0);
    Delivery deliverQuotes(int64_t id, int a, int b, const std::vector<quoter::QuoterBasePtr>& records, int thread = 0);
    Delivery deliverCtpQuote(const std::string& market, const std::string& code, const quoter::QuoterAllDataPtr& quote,
                             int thread = 0);
    Delivery deliverIndexData(int64_t id, const std::map<std::string, quoter::QuoterBasePtr>& data, int thread = 0);
    /** `market` in the engine's notation, as the subscription named it. */
    Delivery deliverWholeMarket(const std::string& market, const std::vector<std::string>& codes,
                                const RPCFormulaMetaResult& meta, const std::vector<RPCFormulaInstantResult>& rows,
                                int thread = 0);
    /** `param` as the subscription named it (converted, as the engine received it). */
    Delivery deliverPush(const PushQuoteParam& param, const std::vector<std::string>& markets,
                         const std::vector<std::string>& codes, const RPCFormulaMetaResult& meta,
                         const std::vector<RPCFormulaInstantResult>& rows, int thread = 0);
    Delivery deliverTradeRecords(const std::string& id, const std::vector<PassorderArgumentsPtr>& records,
                                 int thread = 0);
    /** Calls `se::s_updateInstrumentDetailDatas` (when set) on an engine thread. */
    Delivery callUpdateInstrumentHook(int thread = 0);
    /** Runs any function on an engine thread (to call a kept callback, say). */
    Delivery runOnEngineThread(std::function<void()> fn, int thread = 0);
    /** Waits until every engine thread is idle; spins the GUI loop on the GUI thread. */
    bool waitIdle(int timeoutMs = 5000);
    /** Whether the calling thread is an engine thread; its index, or -1. */
    static bool isEngineThread();
    static int engineThreadIndex();

    /** The deterministic demo records of the default answers. */
    static RPCFormulaMetaResultPtr demoMeta();
    static RPCFormulaResultPtr demoResult(const RPCFormulaParam& param);

    // The engine's built-in code notation rule (see Engine semantics).
    static std::string ruleCodeInKwpl(const std::string& market, const std::string& code);
    static std::string ruleCodeInExchange(const std::string& market, const std::string& code);

    // For the free functions of the engine library.
    template <typename... A>
    CallRecord logCall(const char* op, const A&... args);
    /**
     * Whether a call is logged or may have a scripted answer; when neither,
     * `logCall` records nothing and no answer is taken, so an operation may
     * go straight to its default answer.
     */
    bool callsObserved() const
    {
        return m_bCallLog.load(std::memory_order_relaxed) || m_bHasScripts.load(std::memory_order_acquire);
    }
    void answerFreeCallback(const CallRecord& call, const boost::function<void(int, int, std::string)>& fn);
    void answerFreeCallback(const CallRecord& call, const boost::function<void(int)>& fn);

    EngineDriver(const EngineDriver&) = delete;
    EngineDriver& operator=(const EngineDriver&) = delete;

private:
    // The engine's operations work on the driver's state.
    friend class FormulaDispatch;

    EngineDriver();
    ~EngineDriver();

    struct FormulaSub
    {
        RPCFormulaParam param;
        ResponseCallback response;
        HistoryCallback history;
        RealtimeCallback realtime;
        bool live = true;
    };
    struct Batch
    {
        std::vector<std::string> ids;
        BatchResponseCallback response;
    };
    struct ModelSub
    {
        std::string key;
        HistoryCallback history;
        RealtimeCallback realtime;
        bool live = true;
    };
    struct QuoteSub
    {
        quoter::TSMetaInfo meta;
        QuoteCallback fn;
        bool live = true;
    };
    struct PushSub
    {
        int64_t id = 0;
        PushCallback fn;
    };
    struct Scripts
    {
        std::deque<boost::any> queued;
        std::function<boost::any(const CallRecord&)> handler;
        boost::any sticky;
    };

    CallRecord appendCall(CallRecord call);
    void setAnswerAny(const std::string& op, boost::any value);
    void queueAnswerAny(const std::string& op, boost::any value);
    bool takeAnswer(const CallRecord& call, boost::any& out);
    template <typename T>
    bool answerAs(const CallRecord& call, T& out);
    template <typename T>
    T answerOr(const CallRecord& call, T def);
    template <typename Fn, typename... A>
    void answerCallback(const CallRecord& call, const Fn& fn);
    Delivery post(int thread, std::function<bool()> task);
    void setSlot(const std::string& slot, const boost::any& fn);
    template <typename Fn>
    Fn slot(const std::string& name) const;
    std::string freshFormulaId();
    void saveTree(const RPCIndexTreePtr& tree, const std::string& script, EFileOperationResult& result, std::string& error,
                  const CallRecord& call);

    mutable std::mutex m_mutex;
    std::vector<CallRecord> m_calls;
    uint64_t m_nSeq = 0;
    std::map<std::string, Scripts> m_scripts;
    /** Whether `m_scripts` holds anything (written under m_mutex, read without it). */
    std::atomic<bool> m_bHasScripts{false};
    int m_nScriptErrors = 0;

    std::atomic<bool> m_bCallLog{true};
    bool m_bAutoRespond = true;
    bool m_bAutoHistory = true;
    bool m_bLate = false;
    bool m_bModelEnabled = false;
    bool m_bCtpConnected = false;
    std::set<int> m_connected;
    std::map<int, CQuoteConnectionPtr> m_connections;
    std::map<std::string, boost::any> m_slots;

    int64_t m_nNextFormula = 1;
    int m_nNextModel = 1;
    int64_t m_nNextQuote = 1001;
    int64_t m_nNextIndex = 5001;
    int m_nNextRecorder = 1;
    std::map<std::string, FormulaSub> m_formulaSubs;
    std::vector<Batch> m_batches;
    std::map<int, ModelSub> m_modelSubs;
    std::map<int64_t, QuoteSub> m_quoteSubs;
    std::map<std::pair<std::string, std::string>, CtpQuoteCallback> m_ctpSubs;
    std::map<int64_t, IndexDataCallback> m_indexSubs;
    std::map<std::string, std::vector<WholeMarketCallback>> m_wholeMarket;
    std::map<PushQuoteParam, std::vector<PushSub>> m_push;
    std::map<std::string, std::map<int, TradeRecordCallback>> m_recorders;
    std::map<std::string, RPCIndexTreePtr> m_formulaStore;
    std::map<std::string, std::string> m_luaScripts;
    std::map<std::string, IndexStoragePtr> m_indexData;

    std::mutex m_threadsMutex;
    std::unique_ptr<detail::EngineThreads> m_threads;

    // The quote cache and the trading switches (enginedriver_cache.cpp).
    quoter::QuoterAllDataPtr cachedQuote(const std::string& market, const std::string& code) const;
    bool marketTrading(const std::string& market) const;
    void clearCacheStore();
    mutable std::shared_mutex m_cacheMutex;
    detail::QuoteCache m_cachedQuotes;
    std::set<std::string> m_tradingMarkets;
};

} // namespace se
