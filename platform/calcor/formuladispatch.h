#pragma once

#include "calcor/callrecord.h"
#include "calcor/delivery.h"
#include "dealrecs/instrumentdetail.h"
#include "dealrecs/wholequotedivision.h"
#include "feedhub/pushquoteparam.h"
#include "feedhub/quoteconnection.h"
#include "rpcdefs/enginetypes.h"
#include "rpcdefs/indexstorage.h"
#include "rpcdefs/loginparam.h"
#include "rpcdefs/loginresponseparam.h"
#include "basekit/mwerror.h"
#include "rpcdefs/passorderarguments.h"
#include "rpcdefs/quoterdetail.h"
#include "rpcdefs/rpcarguoptparam.h"
#include "rpcdefs/rpcexportdataparam.h"
#include "rpcdefs/rpcextenddatashowparam.h"
#include "rpcdefs/rpcextendsheetdataparam.h"
#include "rpcdefs/rpcfetchcachedataparam.h"
#include "rpcdefs/rpcformulainstantresult.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformulaparam.h"
#include "rpcdefs/rpcformularesult.h"
#include "rpcdefs/rpcgroupresult.h"
#include "rpcdefs/rpcimportdataparam.h"
#include "rpcdefs/rpcindexdataparam.h"
#include "rpcdefs/rpcindexparam.h"
#include "rpcdefs/rpcindextree.h"
#include "rpcdefs/rpcopenclosetimedata.h"
#include "rpcdefs/rpcsectorstock.h"
#include "rpcdefs/rpcstdoutputdata.h"
#include "rpcdefs/rpcwinddataparam.h"
#include "rpcdefs/rpcwindrequestparam.h"
#include "tickbase/datademand.h"
#include "tickbase/quoteralldata.h"
#include "tickbase/tregioninfo.h"
#include "tickbase/tsmetainfo.h"
#include "tickbase/tsmrequest.h"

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
 * The formula engine, as an in-process stand-in with its own engine
 * threads, a call log, scripted answers and a driver API for tests.
 *
 * ## Reaching it
 * `getInstance` returns the one process-wide engine; never null. It lives
 * until the process exits.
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
 *   `realName` and set the result to success and the error text empty
 *   (a queued or set `EFileOperationResult` answer other than success makes
 *   the save fail: nothing kept, error text "save failed");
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
class FormulaDispatch
{
public:
    // Callback types of the engine operations.
    typedef boost::function<void(EProxyType, int, std::string)> StatusCallback;
    typedef boost::function<void(int, std::string)> TextCallback;
    typedef boost::function<void(RPCStdOutPutDataPtr)> PythonOutputCallback;
    typedef boost::function<void(std::string)> ResponseCallback;
    typedef boost::function<void(const std::vector<std::string>&)> BatchResponseCallback;
    typedef boost::function<void(std::string, RPCFormulaMetaResultPtr, RPCFormulaResultPtr)> HistoryCallback;
    typedef boost::function<void(std::string, int, RPCFormulaInstantResultPtr)> RealtimeCallback;
    typedef boost::function<void(int, int, std::vector<quoter::QuoterBasePtr>)> QuoteCallback;
    typedef boost::function<void(quoter::QuoterAllDataPtr)> CtpQuoteCallback;
    typedef boost::function<void(int64_t)> IdCallback;
    typedef boost::function<void(std::map<std::string, quoter::QuoterBasePtr>)> IndexDataCallback;
    typedef boost::function<void(std::map<std::string, std::vector<quoter::QuoterBasePtr>>)> CacheDataCallback;
    typedef boost::function<void(std::string, std::vector<std::string>, RPCFormulaMetaResult,
                                 std::vector<RPCFormulaInstantResult>)>
        WholeMarketCallback;
    typedef boost::function<void(std::vector<std::string>, std::vector<std::string>, RPCFormulaMetaResult,
                                 std::vector<RPCFormulaInstantResult>)>
        PushCallback;
    typedef boost::function<void(std::string, std::string, int)> IndexAddCallback;
    typedef boost::function<void(int, std::string, std::vector<double>)> OptimizeCallback;
    typedef boost::function<void(int)> ResultCallback;
    typedef boost::function<void(int, int, std::string)> ProgressCallback;
    typedef boost::function<void(std::string, std::string, std::string)> ExportCallback;
    typedef boost::function<void(std::string, std::string, std::map<int64_t, std::vector<std::string>>)>
        LonghubangCallback;
    typedef boost::function<void(quoter::QuoterBasePtr)> QuoteRecordCallback;
    typedef boost::function<void(RPCWindDataParam, utils::MWError)> WindCallback;
    typedef boost::function<void(const std::string&, const std::vector<PassorderArgumentsPtr>&)> TradeRecordCallback;
    typedef boost::function<void(std::string, std::string)> OrderCallback;
    typedef std::vector<std::pair<int64_t, int64_t>> TimePairs;

    /** The process-wide engine; never null. */
    static FormulaDispatch* getInstance();

    // ---------------------------------------------------------------------
    // Session, connections, status and messages.            answer / default
    // ---------------------------------------------------------------------
    void init(const std::string& configDir, const std::string& iniPath);              // - 
    void registerStatusFun(const StatusCallback& fn);                                 // slot "registerStatusFun"
    void registerMegServiceCallBack(const TextCallback& fn);                          // slot: engine messages
    void registerMessageCallBack(const TextCallback& fn);                             // slot: message-centre messages
    void initOutputPythonInfoCallBack(const PythonOutputCallback& fn);                // slot: Python output
    void initLoginCallBack(const TextCallback& fn);                                   // slot: log-in results
    void setAppDataDirs(const std::vector<std::string>& dirs);                        // -
    void setModelEnable(bool enable);                                                 // - (`modelEnabled`)
    CQuoteConnectionPtr getQuoteConnection(EProxyType type);                          // CQuoteConnectionPtr / by state
    void onQuit();                                                                    // - (disconnects all)
    void login(EProxyType type, int mode);                                            // - (connects unless mode 1)
    void changeServer(const LoginParam& param);                                       // -
    void setInitClient(const LoginParam& param);                                      // -
    void deleteServer(EProxyType type);                                               // - (disconnects)
    void handleProxyLoginDone(const LoginResponseParam& param);                       // -
    void setClientCertSelectCallback(void* callback);                                 // -
    bool isConnected(EProxyType type);                                                // bool / by state
    bool isCtpConnect();                                                              // bool / `setCtpConnected`
    void initUserConfig(const std::string& a, const std::string& b);                  // -
    void initTradeDateAndStock();                                                     // -
    void setNightOpenCloseTime(std::vector<RPCOpenCloseTimeData>& rows);              // -
    void setSectorStockListToCenter(std::map<std::string, std::vector<std::string>>& sectors,
                                    std::map<std::string, int>& flags, std::string& text); // -

    // ---------------------------------------------------------------------
    // Code notations.                                        answer / default
    // ---------------------------------------------------------------------
    std::string getStockCodeInKwpl(const std::string& market, const std::string& code);     // std::string / rule
    std::string getStockCodeInExchange(const std::string& market, const std::string& code); // std::string / rule

    // ---------------------------------------------------------------------
    // Formula, batch and model subscriptions.                answer / default
    // ---------------------------------------------------------------------
    std::string subscribeFormula(const RPCFormulaParam& param, const ResponseCallback& response,
                                 const HistoryCallback& history, const RealtimeCallback& realtime); // std::string id / fresh
    void unsubscribeFormula(const std::string& id);
    /** Fills both with the answer's pair, else `demoMeta` and `demoResult` of the request. */
    void subscribeFormulaSync(const RPCFormulaParam& param, RPCFormulaMetaResultPtr* meta,
                              RPCFormulaResultPtr* result); // std::pair<RPCFormulaMetaResultPtr, RPCFormulaResultPtr>
    void subscribeFormulas(const std::vector<RPCFormulaParam>& params, const BatchResponseCallback& response,
                           const HistoryCallback& history, const RealtimeCallback& realtime); // std::vector<std::string> ids
    void unsubscribeFormulas(std::vector<std::string> ids);
    /** Appends one meta and one result per request: the answer's vectors, else the demo records. */
    void subscribeFormulasSync(const std::vector<RPCFormulaParam>& params, std::vector<RPCFormulaMetaResultPtr>& metas,
                               std::vector<RPCFormulaResultPtr>& results);
    // answer: std::pair<std::vector<RPCFormulaMetaResultPtr>, std::vector<RPCFormulaResultPtr>>
    int subscribeModelResult(const std::string& key, const HistoryCallback& history,
                             const RealtimeCallback& realtime); // int handle / fresh
    void unsubscribeModelResult(const std::string& key, int handle);
    void requestIndex(IdCallback idFn, IndexDataCallback dataFn, quoter::TRegionInfo region);
    void unrequestIndex(int64_t id);

    // ---------------------------------------------------------------------
    // Quotes, whole-market and push tables.                  answer / default
    // ---------------------------------------------------------------------
    int64_t subDataByMeta(EProxyType type, const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                          quoter::DataDemand demand, bool flag1, bool flag2, const QuoteCallback& fn); // int64_t id / fresh
    void unsubDataByMeta(EProxyType type, int64_t id, const quoter::TSMetaInfo& meta, bool flag);
    void subDataByMetaSync(const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                           std::vector<quoter::QuoterBasePtr>& out, bool flag); // vector<QuoterBasePtr> / empty
    void subscribeCtpQuoter(const std::string& market, const std::string& code, const CtpQuoteCallback& fn);
    void unsubCtpQuoter(const std::string& market, const std::string& code);
    void fetchTickData(RPCFetchCacheDataParam& param, const CacheDataCallback& fn); // map answer -> fn(map)
    void subscribeWholeMarketQuoter(const std::string& market, const WholeMarketCallback& fn);
    void subscribePushQuoter(const PushQuoteParam& param, int64_t id, const PushCallback& fn);
    void unsubPushQuoter(PushQuoteParam& param, int64_t id);
    void setWholeQuote(mwservice::CWholeQuotedivisionPtr division);
    void setLiteWholeQuoteLevel(int level);
    void setExtendCompactQuoteData(int value);
    void resubWholeQuote(EProxyType type);
    QuoterDetail getQuoterDetail(EProxyType type);   // QuoterDetail / by state
    int getQuoterConnectedNum();                     // int / connected kinds
    void reconnectServer(EProxyType type);
    void initQSDataDivid();
    bool isInitFinish();                             // bool / true

    // ---------------------------------------------------------------------
    // Calendar.                                              answer / default
    // ---------------------------------------------------------------------
    bool queryTradeDateList(std::map<std::string, std::vector<int64_t>>& out);   // the map / empty; true
    bool queryMarketOpenCloseTime(std::map<std::string, TimePairs>& out);        // the map / empty; true
    void getOpenCloseTime(TimePairs& out, const std::string& market, const std::string& code); // TimePairs / empty
    bool isTradingTime(const std::string& market, int64_t timeMs);               // bool / `setMarketTrading`
    int64_t getLastMarketTime(const std::string& market);                        // int64_t / 0
    int64_t getMarketTimeLast(const std::string& market);                        // int64_t / 0
    void handleTradeDateChange(const std::string& market, int64_t date);

    // ---------------------------------------------------------------------
    // Formula tree, scripts and definitions.                 answer / default
    // ---------------------------------------------------------------------
    bool queryIndexTree(std::vector<RPCIndexTreePtr>& out);  // vector<RPCIndexTreePtr> / the store; true
    int getIndexVBFile(const std::string& name, const std::string& second, std::string& script); // std::string script / store
    int getIndexLuaFile(const std::string& name, const std::string& second, std::string& script);
    void writeLuaScript(const std::string& name, std::string& script);
    bool isLuaExis(const std::string& name);                 // bool / store
    void saveIndex(RPCIndexTreePtr tree, EFileOperationResult& result, const std::string& name, std::string& error,
                   bool flag);                               // EFileOperationResult / success
    void saveIndexPy(RPCIndexTreePtr tree, EFileOperationResult& result, const std::string& name, std::string& error,
                     bool flag);
    int renameIndex(const std::string& oldName, const std::string& newName); // int / 0 or -1
    int delIndex(const std::string& name);                   // int / 0 or -1
    void IndexInsert(const std::string& name, RPCIndexParam& param, int64_t period, bool flag);
    void Indexadd(const std::string& name, RPCIndexParam& param, int64_t period, bool flag,
                  const IndexAddCallback& fn);               // std::tuple<std::string, std::string, int> -> fn
    void stopGeneralIndex(const std::string& name);
    void updateCustomIndex(const std::string& name);
    void deleCustomIndex(const std::string& name);
    void updateAllConfigFun();
    std::vector<std::string> getHighLightList();             // vector<string> / empty
    std::string getFormulaForGroup(const std::string& group); // std::string / ""
    std::vector<RPCGroupResultPtr> getGroupResult(const std::string& group); // vector / empty
    void getGroupRunProgress(int& done, int& total, const std::string& group); // std::pair<int, int> / (0, 0)
    void formulaArguOpt(const RPCArguOptParam& param, const OptimizeCallback& fn,
                        std::map<std::string, std::vector<double>> ranges); // std::tuple<int, std::string, std::vector<double>> -> fn
    void stopOptimizeArgu();

    // ---------------------------------------------------------------------
    // Index data and extended data.                          answer / default
    // ---------------------------------------------------------------------
    void generateIndexData(const RPCIndexDataParam& param, const std::map<std::string, std::vector<std::string>>& texts,
                           const ProgressCallback& fn);     // std::tuple<int, int, std::string> -> fn
    void updateExtendData(const RPCIndexDataParam& param, const std::map<std::string, std::vector<std::string>>& texts,
                          const ProgressCallback& fn);
    void updateAddExtendData(const RPCIndexDataParam& param,
                             const std::map<std::string, std::vector<std::string>>& texts, const ProgressCallback& fn);
    bool importIndexData(const std::string& file);           // bool / false
    bool importIndexGeneral(const std::string& file);        // bool / false
    void IndexSaveData();
    std::vector<std::string> getIndexDataList();             // vector<string> / store names
    bool removeIndexData(const std::string& name);           // bool / store
    bool renameIndexData(const std::string& oldName, const std::string& newName); // bool / store
    void stopGenerateIndexData(const std::string& name);
    IndexStoragePtr getIndexData(const std::string& name);   // IndexStoragePtr / store
    void exportData(const RPCExportDataParam& param, const ExportCallback& fn); // std::tuple<string, string, string> -> fn
    void removeData(const RPCExportDataParam& param, const ResultCallback& fn); // int -> fn
    void getExtendShowData(RPCExtendDataShowParam& param);   // RPCExtendDataShowParam replaces / unchanged
    void clearExtendCache(const std::string& name);
    double getExtendValue(const std::string& a, const std::string& b, int64_t time); // double / 0
    void generateExtendDataBySheet(RPCExtendSheetDataParam& param, const ProgressCallback& fn); // tuple -> fn
    bool downServerAndGenerateData(int kind, std::vector<std::string>& names,
                                   std::map<std::string, std::vector<std::pair<int64_t, double>>>& out); // the map -> true / false
    void writeUploadInfo(std::vector<std::string>& items);

    // ---------------------------------------------------------------------
    // History supplement, downloads, cached quotes.          answer / default
    // ---------------------------------------------------------------------
    void stopSupleData(int id);
    void downloadDataFromServer(int n);
    void requestLonghubangData(const std::string& a, const std::string& b, const LonghubangCallback& fn); // tuple -> fn
    void fetchCacheData(const RPCFetchCacheDataParam& param, const CacheDataCallback& fn); // map -> fn
    void fetchCacheData(const RPCFetchCacheDataParam& param, std::vector<quoter::QuoterBasePtr>& out); // vector / empty
    void removeMeta(const quoter::TSMetaInfo& meta);
    void requestSync(const quoter::TSMRequest& request, quoter::FieldTable& out); // quoter::FieldTable / empty
    void requestIndexLast(const IdCallback& idFn, const std::string& code, const QuoteRecordCallback& fn); // QuoterBasePtr -> idFn(id), fn
    void requestWindData(RPCWindRequestParam& param, const WindCallback& fn); // std::tuple<RPCWindDataParam, utils::MWError> -> fn
    void getDefaultQuoterMeta(RPCFormulaMetaResultPtr& out);  // RPCFormulaMetaResultPtr / demoMeta
    RPCFormulaMetaResultPtr getMetaResult(int id, const std::string& name); // ptr / demoMeta
    double getRtCacheData(const std::string& a, const std::string& b, int64_t time, int n); // double / 0
    quoter::QuoterAllDataPtr getQuoterAllDataFromCache(const std::string& market, const std::string& code); // ptr / `setCachedQuote`
    int64_t getLatestQuoteTime(const std::string& market);   // int64_t / 0

    // ---------------------------------------------------------------------
    // Sectors, instruments, trading records, rights.         answer / default
    // ---------------------------------------------------------------------
    void synchroStockListData(const std::vector<std::string>& list);
    void getAllSectorStock(std::map<std::string, std::vector<RPCSectorStock>>& out); // the map replaces / unchanged
    void getIndustrySectorStock(std::map<std::string, std::vector<std::string>>& out); // the map replaces / unchanged
    void customerSectorListChanged(std::string& name, std::vector<std::string>& codes, SectorOP& op,
                                   const ResultCallback& fn); // int -> fn
    void initExchange(const std::set<std::string>& markets);
    void startFormulaTrading(const std::string& id);
    void pauseFormulaTrading(const std::string& id);
    int subscribeFormulaTradingRecoder(const std::string& id, const TradeRecordCallback& fn); // int / fresh
    void unSubscribeFormulaTradingRecoder(const std::string& id, const int& handle);
    void registerOrderCallBack(const OrderCallback& fn);     // slot "registerOrderCallBack"
    bool canAuthUse(const std::string& name);                // bool / true
    void getAuthLimit(int& a, int& b);                       // std::pair<int, int> / (0, 0)
    std::string lookHideValue(std::string name, int64_t value); // std::string / ""

    // =====================================================================
    // Test and host API (not logged).
    // =====================================================================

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
    void answerFreeCallback(const CallRecord& call, const boost::function<void(int, int, std::string)>& fn);
    void answerFreeCallback(const CallRecord& call, const boost::function<void(int)>& fn);

    FormulaDispatch();
    ~FormulaDispatch();
    FormulaDispatch(const FormulaDispatch&) = delete;
    FormulaDispatch& operator=(const FormulaDispatch&) = delete;

private:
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
    void saveTree(const RPCIndexTreePtr& tree, EFileOperationResult& result, std::string& error,
                  const CallRecord& call);

    mutable std::mutex m_mutex;
    std::vector<CallRecord> m_calls;
    uint64_t m_nSeq = 0;
    std::map<std::string, Scripts> m_scripts;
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

    // The quote cache and the trading switches (formuladispatch_cache.cpp).
    quoter::QuoterAllDataPtr cachedQuote(const std::string& market, const std::string& code) const;
    bool marketTrading(const std::string& market) const;
    void clearCacheStore();
    mutable std::shared_mutex m_cacheMutex;
    std::unordered_map<std::string, quoter::QuoterAllDataPtr> m_cachedQuotes; // market, NUL, code
    std::set<std::string> m_tradingMarkets;
};

} // namespace se
