#pragma once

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

#include <boost/function.hpp>


#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>
namespace se {

/**
 * The formula engine: the operations the library calls. Its stand-in (the
 * call log, scripted answers, deliveries and engine threads that tests
 * drive) is `se::EngineDriver` in calcor/enginedriver.h, which says what
 * each operation answers by default.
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
 *   on one of the engine's own threads, never on the caller's thread and
 *   never on the GUI thread, and never while an engine lock is held, so a
 *   callback may call the engine again.
 * - Every member is thread-safe.
 *
 * ## Registered callbacks
 * `registerStatusFun`, `registerMegServiceCallBack`,
 * `registerMessageCallBack`, `initOutputPythonInfoCallBack`,
 * `initLoginCallBack` and `registerOrderCallBack` keep one function each:
 * the last registration wins, and registering an empty function withdraws
 * it.
 *
 * The column comments give each operation's scripted answer type and the
 * stand-in's default ("answer / default").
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

    FormulaDispatch(const FormulaDispatch&) = delete;
    FormulaDispatch& operator=(const FormulaDispatch&) = delete;

private:
    FormulaDispatch() = default;
    ~FormulaDispatch() = default;
};

} // namespace se
