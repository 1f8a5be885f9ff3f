#pragma once

#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <boost/function.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/bsondefs.h"
#include "common/qvexport.h"
#include "common/singleton.h"
#include "dealrecs/instrumentdetail.h"
#include "dealrecs/ordercommand.h"
#include "dealrecs/taskdetail.h"
#include "feedhub/pushquoteparam.h"
#include "formula/formulacallbackfunc.h"
#include "formula/formulametaresult.h"
#include "formula/formulaparam.h"
#include "formula/formularesult.h"
#include "formula/icmetatypes.h"
// History supplement, downloads and cached quotes.
#include "basekit/mwerror.h"
#include "dealrecs/instrumentdetail.h"
#include "formula/historydataparam.h"
#include "formula/subscribetype.h"
#include "rpcdefs/rpcfetchcachedataparam.h"
#include "rpcdefs/rpcwinddataparam.h"
#include "rpcdefs/rpcwindrequestparam.h"
#include "tickbase/quoteralldata.h"
#include "tickbase/tsmetainfo.h"
#include "tickbase/tsmrequest.h"
// Quote subscriptions.
#include "tickbase/datademand.h"
// Whole-market and push-quote subscriptions.
#include "formula/pushquoterfunc.h"
#include "formula/wholemarketquoterfunc.h"
// Formula tree, scripts and formula definitions.
#include "formula/formuladetail.h"
#include "rpcdefs/rpcarguoptparam.h"
#include "rpcdefs/rpcgroupresult.h"
#include "rpcdefs/rpcindexparam.h"
#include "rpcdefs/rpcoptionsettings.h"
// Index data and extended data.
#include "rpcdefs/indexstorage.h"
#include "rpcdefs/rpcexportdataparam.h"
#include "rpcdefs/rpcextenddatashowparam.h"
#include "rpcdefs/rpcextendsheetdataparam.h"
#include "rpcdefs/rpcimportdataparam.h"
#include "rpcdefs/rpcindexdataparam.h"
// Sectors, trading records, connections and other forwarders.
#include "dealrecs/wholequotedivision.h"
#include "feedhub/quoteconnection.h"
#include "rpcdefs/passorderarguments.h"
#include "rpcdefs/quoterdetail.h"
#include "rpcdefs/rpcsectorstock.h"
#include "rpcdefs/enginetypes.h"
#include "rpcdefs/loginparam.h"
#include "rpcdefs/loginresponseparam.h"
#include "rpcdefs/rpcformulainstantresult.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformulaparam.h"
#include "rpcdefs/rpcformularesult.h"
#include "rpcdefs/rpcopenclosetimedata.h"
#include "rpcdefs/rpcstdoutputdata.h"
#include "tickbase/quoterbase.h"
#include "tickbase/quoterpersist.h"
#include "tickbase/tregioninfo.h"
#include "wirecall/rpcengine.h"

class QWidget;

namespace se {
class FormulaDispatch;
}

namespace KQ {

namespace detail {
class CallbackGuard;
}

/**
 * The library's one gateway to the formula engine (`se::FormulaDispatch`).
 *
 * Reached through `utils::CSingletonT<KQ::CFormulaManager>::instance()`,
 * whose first call creates the manager and with it starts the engine: by
 * the time `instance` returns, the engine is initialised with the
 * configuration folder, the status, message and result roads are connected,
 * the model-key manager holds the engine pointer and the quote data centre
 * holds the library's instrument lookup. `KQ::registerIcMetaTypes` must have
 * run before that. Create, use and release the manager on the GUI thread
 * (never from inside one of its callbacks); the host calls `onQuit` before
 * `release`.
 *
 * Threads: the members are called on the GUI thread unless a member says
 * otherwise. Formula, whole-market and push results arrive on engine threads
 * and reach the windows on the GUI thread through the manager's queued
 * self-connections; the exceptions are the response callback of a single
 * `requestFormula`, the quote subscriptions and every callback the engine
 * services hand on, which run on the thread the engine (or the quote data
 * centre) calls them on. The posted engine services return before the engine
 * is called and run on the RPC event engine's "quoter" strand.
 *
 * Destruction withdraws the engine callbacks the manager registered, and
 * every function it handed the engine becomes a no-op, so the engine never
 * calls into a destroyed manager. It does not quit the engine or end
 * subscriptions.
 */
class QV_EXPORT CFormulaManager : public QObject, public utils::CSingletonT<CFormulaManager>
{
    Q_OBJECT

public:
    // The signals and slots below are declared with the unqualified names
    // "string" and "vector<...>", which are the registered meta-type names
    // (`registerIcMetaTypes`) that queued delivery looks up.
    typedef std::string string;
    template <class T>
    using vector = std::vector<T>;

public:
    CFormulaManager();
    ~CFormulaManager() override;

    // --- Start-up and the engine -------------------------------------------

    /**
     * The start-up sequence: fetches the engine, initialises it with the
     * configuration folder (UTF-8) and "../config/FormulaServer/formulaserver.ini",
     * registers the status and message callbacks, connects the result
     * signals to their slots, hands the engine the application folders (root,
     * data, Python, application data, configuration), gives the model-key
     * manager the engine pointer, gives the data centre a `CInstrumentImp`
     * and enables models by the user's right 12. The constructor calls it;
     * a second call repeats the engine calls, but each road stays connected
     * once. A road that cannot be connected (a signal or slot text that
     * matches no member) is logged at ERROR.
     */
    void init(const std::string& configDir);

    /**
     * The engine that every engine call of the library goes through (other
     * subsystems call its members directly). Never null once constructed;
     * the manager does not own it.
     */
    se::FormulaDispatch* getFormulaDispatch() const;

    // --- Engine session ------------------------------------------------------
    // Forwarded to the engine unchanged; none of them reports a failure.
    // The two that answer bool tell a state: false means not connected.

    void onQuit();                                           // stops the engine
    void login(se::EProxyType proxy, int mode);
    /** The engine log-in with mode 1 (a log-out at the engine). */
    void testLoginOut(se::EProxyType proxy);
    void changeServer(const se::LoginParam& param);
    /** The engine's `setInitClient`. */
    void setInitClientConfig(const se::LoginParam& param);
    void deleteServer(se::EProxyType proxy);
    void handleProxyLoginDone(const se::LoginResponseParam& param);
    void setClientCertSelectCallback(void* callback);
    /** Hands a copy to the engine, which calls it on an engine thread; the manager keeps nothing. */
    void initLoginCallBack(boost::function<void(int, std::string)> callback);
    /**
     * Logs in the model server: without a quote connection of kind 0 the
     * engine gets a default `se::LoginParam` (`setInitClient`) and a log-in of
     * kind 0 with 3; then every kind 0..20 that has a quote connection is
     * logged in with 0 (kind 0 included).
     */
    void loginModelServer();
    bool isConnected(se::EProxyType proxy);
    bool isCtpConnected();
    /**
     * The engine's `initUserConfig` with both texts, then registers
     * `outputPythonInfo` for the engine's Python output.
     */
    void initUserConfig(const std::string& first, const std::string& second);
    void initTradeDateAndStock();
    void setNightOpenCloseTime(std::vector<se::RPCOpenCloseTimeData>& rows);
    void setSectorStockListToCenter(std::map<std::string, std::vector<std::string>>& sectors,
                                    std::map<std::string, int>& flags, std::string& text);
    /** Stores and returns the host's main window; the manager never uses or frees it. */
    void setMainWindowPointer(QWidget* window);
    QWidget* getMainWindowPointer();

    /**
     * Engine thread: re-emits one piece of Python output as
     * `sig_outputPythonInfo` (registered with the engine by `initUserConfig`).
     */
    void outputPythonInfo(se::RPCStdOutPutDataPtr output);

    /**
     * Hands the function to the engine's message-centre road; the engine
     * calls it on an engine thread for every typed message. The message
     * centre registers itself here.
     */
    void registerMessageCallBack(boost::function<void(int, std::string)> callback);

    // --- Code notations -----------------------------------------------------

    /** The engine's notation of a code (market already in engine notation). Any thread. */
    std::string getStockCodeInKwpl(const std::string& market, const std::string& code);
    /**
     * The exchange notation of a code. With `keepContinuous` true, a futures
     * code that holds "00", "L0", "L1", "L2" or "L3" from its second character
     * on comes back unchanged without asking the engine; otherwise the
     * engine converts it. Any thread.
     */
    std::string getStockCodeInExchange(const std::string& market, const std::string& code, bool keepContinuous);

    // --- Single formula requests ----------------------------------------------

    /**
     * Subscribes one formula at the engine (market and code converted to the
     * engine's notation on the way).
     *
     * When the engine answers with the request id, the history and realtime
     * callbacks are stored under that id and `response` is called with
     * (true, id, an empty BSON object, the request as the engine received it,
     * so market and code in the engine's notation). The response callback
     * runs on the engine thread that delivers the answer, not on the GUI
     * thread; keep it short and post GUI work.
     *
     * History results then reach `history` on the GUI thread with (meta,
     * result, id, 0, an empty text, false), realtime rows reach `realtime`
     * with (index, id, row). Results that arrive before the answer are
     * dropped. Empty callbacks are skipped. The entry stays until
     * `removeFormulaCallBackFuncMap`.
     */
    void requestFormula(CFormulaParam& param, FormulaResponseCallback response, FormulaSingleHistoryCallback history,
                        FormulaRealtimeCallback realtime);
    /**
     * Ends the id's subscription at the engine. The stored callbacks stay:
     * results already on their way are still delivered until the host calls
     * `removeFormulaCallBackFuncMap`.
     */
    void unrequestFormula(QString id);
    /**
     * Forgets the stored callbacks of the ids (unknown ids are skipped): no
     * result of these ids reaches a window after this returns. May be called
     * from inside a result callback, also for its own id.
     */
    void removeFormulaCallBackFuncMap(const std::vector<std::string>& ids);
    /**
     * Computes one formula synchronously (blocks the caller). An output the
     * engine leaves empty is set to a default record.
     */
    void requestFormulaSync(CFormulaParam& param, CFormulaMetaResult& meta, CFormulaResult& result);
    /**
     * An index subscription passed straight to the engine, which calls both
     * functions on its own threads (not queued). Nothing is stored.
     */
    void requestIndex(boost::function<void(int64_t)> idCallback,
                      boost::function<void(std::map<std::string, quoter::QuoterBasePtr>)> dataCallback,
                      quoter::TRegionInfo region);
    void unrequestIndex(int64_t id);

    // --- Batch formula requests -----------------------------------------------

    /**
     * Subscribes several formulas at once. The callbacks are stored under
     * each parameter's `m_strRaw` right away, and again under the ids the
     * engine reports when its answer reaches the GUI thread; then `response`
     * is called there with (true, the ids in engine order, an empty BSON
     * object, one parameter per request in the engine's notation). Stock
     * options go to the engine with the code in exchange notation, all else
     * in the engine's. Results reach the stored callbacks on the GUI thread
     * (with an empty id list as the fifth argument of `history`).
     */
    void requestFormulas(QVector<CFormulaParam>& params, FormulasResponseCallback response,
                         FormulaHistoryCallback history, FormulaRealtimeCallback realtime);
    /**
     * Ends the ids' subscriptions with one engine call (nothing for an empty
     * list), logging "[test] unrequest reqid = <id>" at DEBUG per id. The
     * stored callbacks stay until `removeFormulaCallBackFuncMap`.
     */
    void unrequestFormulas(QVector<QString> ids);
    /**
     * Computes the formulas synchronously; the engine appends one meta-result
     * and one result per parameter to the outputs. No stock-option exception
     * here: every code goes in the engine's notation.
     */
    void requestFormulasSync(QVector<CFormulaParam>& params, std::vector<se::RPCFormulaMetaResultPtr>& metas,
                             std::vector<se::RPCFormulaResultPtr>& results);

    // --- Trading-day window ----------------------------------------------------

    /**
     * The start and end (epoch ms) of the trading day `date` (a day in
     * seconds) of an instrument, with its market's trade dates from the
     * trader centre's data centre (see `getStartEndTimeByDate`). A null
     * instrument gives (date, date), unconverted.
     */
    QPair<qint64, qint64> getStartEndTime(const boost::shared_ptr<mwservice::CInstrumentDetail>& detail, int date);
    /**
     * The start and end (epoch ms, local time) of the trading day `date` of
     * (market, code), `dates` being the market's trade dates in seconds,
     * ascending.
     *
     * A product with a night session (a record in the trading-session table)
     * starts on the previous trade date at its first session's open and ends
     * on `date` at its last session's close, by the engine's session times
     * (00:00:00 for both without any); for market "YSWP" it starts on `date`
     * and ends on the next trade date instead. A date missing from `dates`,
     * or at its first or last place, falls back to one calendar day before
     * or after. Any other product spans 00:00:00 to 23:59:59 of `date`; for
     * "SF" the day is clamped to the exchange client's last trading day of
     * "SH". GUI thread (the trading-session table takes no lock).
     */
    QPair<qint64, qint64> getStartEndTimeByDate(const QString& market, const QString& code, int date,
                                                const std::vector<int>& dates);

    // --- History supplement, downloads and cached quotes ----------------------
    // Markets and codes go to the engine in its notation (converted on a copy
    // unless a member says otherwise). Synchronous unless a member says it is
    // posted; a posted member copies what it needs and returns before the
    // engine is called, and the posted calls of one strand run one at a time
    // in posting order on a thread of the RPC event engine. Callbacks handed
    // on run wherever the engine or the data centre calls them (never queued
    // to the GUI thread here). None of these members reports a failure.

    /**
     * Posted (first "quoter" strand): asks the engine (`se::getHistoryData`)
     * to supplement history data from the server for the request. Market i
     * and the codes of code list i go in the engine's notation, for i below
     * both list lengths; surplus markets or code lists go as given. The
     * engine later calls `callback` on its own thread with (two engine
     * numbers, `name`, the engine's text). `bsonCallback` is not used.
     */
    void suppleDataFromServer(QString name, const CHistoryDataParam& request,
                              const boost::function<void(bson::BSONObj&)>& bsonCallback,
                              boost::function<void(int, int, QString, QString)> callback);
    /** Id -1 stops the engine's history loading as a whole (`se::stopGetHistoryData`); any other id that supplement. */
    void stopSupleData(int id);
    /** Posted (first "quoter" strand): the engine's server download. */
    void downloadDataFromServer(int n);
    /** Posted (second "quoter" strand): the Longhubang request; the engine calls `callback` on its thread. */
    void requestLonghubangData(std::string first, std::string second,
                               boost::function<void(std::string, std::string, std::map<int64_t, std::vector<std::string>>)>
                                   callback);
    /**
     * Cached quote records of the request's codes, handed to `callback` by
     * the engine (on its thread), keyed by code. The caller's request is
     * not changed.
     */
    void fetchCacheData(se::RPCFetchCacheDataParam& request,
                        boost::function<void(std::map<std::string, std::vector<quoter::QuoterBasePtr>>)> callback);
    /** The same, synchronously: the engine appends the records to `out` before this returns. */
    void fetchCacheData(se::RPCFetchCacheDataParam& request, std::vector<quoter::QuoterBasePtr>& out);
    /** Drops the engine's cached series of the metadata (a converted copy; the caller's record is unchanged). */
    void removeMeta(quoter::TSMetaInfo& meta);
    /** Replaces the series in the local quote store (mode "wb"); nothing without a store. A failed write is dropped. */
    void writeCacheData(const quoter::TSMetaInfo& meta, const std::vector<quoter::QuoterBasePtr>& records);
    /** Appends the stored series to `out`; nothing without a store, and a failed read leaves `out` as it was. */
    void readCacheData(const quoter::TSMetaInfo& meta, std::vector<quoter::QuoterBasePtr>& out);
    /**
     * Close quotes of an instrument from the quote data centre (market and
     * code unconverted; data kind 3000 for type 0, else 1010; period 6000).
     * The data centre calls `callback` later on its own thread. An empty
     * instrument does nothing (the callback is never called).
     */
    void requestClosedQuote(const mwservice::CInstrumentDetailPtr& instrument,
                            boost::function<void(int, int, const std::vector<quoter::QuoterBasePtr>&)> callback,
                            ESubscribeType type);
    /** History of a series from the quote data centre; only the market is converted. Asynchronous as above. */
    void requestHistoryQuote(const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                             boost::function<void(int, int, const std::vector<quoter::QuoterBasePtr>&)> callback);
    /** A field table of a series; the engine fills `out` before this returns. */
    void requestSync(const quoter::TSMRequest& request, quoter::FieldTable& out);
    /** The latest value of an index code; the engine calls both functions on its thread. Always returns 0. */
    int64_t requestIndexLast(boost::function<void(int64_t)> idCallback, std::string code,
                             boost::function<void(quoter::QuoterBasePtr)> callback);
    void requestWindData(se::RPCWindRequestParam& request,
                         boost::function<void(se::RPCWindDataParam, utils::MWError)> callback);
    /** The engine's default quote columns; `out` is left unchanged when the engine gives none. */
    void requestDefaultQuoterMeta(CFormulaMetaResult& out);
    se::RPCFormulaMetaResultPtr getMetaResult(int id, const std::string& name);
    double getRtCacheData(std::string first, std::string second, int64_t time, int n);
    /**
     * The latest full quote of an instrument from the engine's cache, or
     * null. Market and code in the caller's notation: on futures markets
     * both are converted to the engine's, elsewhere they go unchanged.
     */
    quoter::QuoterAllDataPtr getQuoterAllDataFromCache(const std::string& market, const std::string& code);
    int64_t getLatestQuoteTime(const std::string& market);
    /**
     * The completion adapter of `suppleDataFromServer` (engine thread):
     * calls `callback` with (a, b, name, text), both texts read as UTF-8.
     */
    void transferSuppleDataCallBack(int a, int b, std::string text, std::string name,
                                    boost::function<void(int, int, QString, QString)>& callback);

    // --- Trading calendar and market times -----------------------------------
    // Synchronous, on the caller's thread (any thread the engine may be
    // called on); no lock. Dates and session times are the engine's 64-bit
    // values; answers are passed on unchanged.

    /** Every market's trade dates; `out` is filled by the engine. */
    void requestTradeDataList(std::map<std::string, std::vector<int64_t>>& out);
    /** Every market's sessions as (open, close) pairs; `out` is filled by the engine. */
    void requestMarketOpenCloseTime(std::map<std::string, std::vector<std::pair<int64_t, int64_t>>>& out);
    /** One instrument's sessions; market and code in the caller's notation (the texts are not changed). */
    void getOpenCloseTime(std::vector<std::pair<int64_t, int64_t>>& out, std::string& market, std::string& code);
    /** Whether `timeMs` (epoch ms) is trading time of the market, given in the caller's notation. */
    bool isTradingTime(std::string market, int64_t timeMs);
    /**
     * Whether data stamped `time` (epoch seconds) is valid for the market.
     * Before the market's last trading day (exchange client) it must be
     * trading time by the engine (asked with the market as given); on a stock
     * market it must also be at least 09:15 of the last trading day.
     */
    bool isValidData(int time, const std::string& market);
    /** The exchange client's last trading day of the market (epoch seconds). */
    int getLastTradingDay(QString market) const;
    int64_t getLastMarketTime(std::string market);
    int64_t getMarketTimeLast(std::string market);
    void handleTradeDateChange(const std::string& market, int64_t date);

    // --- Quote subscriptions ---------------------------------------------------
    // Quote data never passes through a Qt signal: the subscriber's function
    // (or a thin adapter over it) goes to the engine, which calls it on one of
    // its own threads. Subscribers that keep state move the work to their own
    // thread or strand. No lock is taken; any thread.

    typedef boost::function<void(int, int, std::vector<quoter::QuoterBasePtr>)> QuoteDataCallback;
    typedef boost::function<void(quoter::QuoterAllDataPtr)> MirrorQuoteCallback;
    typedef boost::function<void(std::map<std::string, std::vector<quoter::QuoterBasePtr>>)> TickDataCallback;

    /**
     * Subscribes quote data by metadata; returns the engine's id (not
     * checked), which `unsubQuoter` takes back. For a trading proxy kind the
     * market and code go as given and only the engine fields carry the
     * engine's notation; for any other kind all four fields carry it. The
     * callback goes to the engine unchanged.
     */
    int64_t subscribeQuoter(se::EProxyType proxy, const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                            quoter::DataDemand demand, bool flag1, bool flag2, QuoteDataCallback callback);
    /** Ends a subscription at the quote proxy that serves the metadata's market. */
    void unsubQuoter(int64_t id, const quoter::TSMetaInfo& meta);
    /**
     * Subscribes the latest full quote of one instrument (market and code in
     * the caller's notation). With kind 12 and a CTP connection the CTP route
     * is used and -2 is returned (end it with the same market and code);
     * otherwise -100 when the kind is not connected (nothing subscribed), else
     * the engine's id. The callback gets the last full quote of each delivery
     * (a depth snapshot turned into a full quote); other records are dropped.
     */
    int64_t subscribeMirrorQuoter(se::EProxyType proxy, const std::string& market, const std::string& code, bool flag,
                                  MirrorQuoteCallback callback);
    /** Ends a mirror subscription: -2 at the CTP route by market and code, any other id at the engine. */
    void unsubMirrorQuoter(se::EProxyType proxy, int64_t id, const std::string& market, const std::string& code,
                           bool flag);
    /** Fetches quote data by metadata synchronously: `out` is filled before this returns. */
    void subScribeQuoterSync(const quoter::TSMetaInfo& meta, const quoter::TRegionInfo& region,
                             std::vector<quoter::QuoterBasePtr>& out, bool flag);
    /**
     * Cached ticks of the request's codes: the start time becomes
     * `startSeconds` x 1000 (computed in 64 bits), market and codes go in the
     * engine's notation; the engine calls `callback` once, on its thread. The
     * caller's request is not changed; `unused` is accepted and ignored.
     */
    void fetchTickData(se::RPCFetchCacheDataParam& request, int startSeconds, const std::vector<int>& unused,
                       TickDataCallback callback);

    // --- Whole-market and push-quote subscriptions ---------------------------
    // Several windows share one market or one push parameter: each request
    // registers its callback under the key and subscribes at the engine, and
    // each table the engine delivers for the key reaches every subscriber of
    // the key once, in subscription order, on the GUI thread. Ids are counted
    // per kind from 0 for the life of the process. Callbacks may request and
    // unrequest (also their own id) while being called; a subscriber removed
    // during a delivery still gets that delivery.

    /**
     * Subscribes the whole-market table of `market` (exchange notation).
     * Rows reach `callback` with the market and codes in exchange notation.
     * Every request subscribes at the engine again; the engine has no way to
     * end a whole-market subscription, so unrequesting only stops the calls.
     */
    int requestWholeMarketQuoter(QString market, WholeMarketQuoterCallback callback);
    /** Removes the first subscriber of `market` with `id`; unknown ids and markets change nothing. */
    void unrequestWholeMarketQuoter(int id, QString market);
    /**
     * Subscribes the rows that `param` selects; sector and markets go to the
     * engine in its notation, and results are matched back to the parameter
     * exactly as given here. Parameters with the same engine form (sector
     * "SHFE" and "SF") are one stream at the engine: each of its deliveries
     * reaches the subscribers of all of them, each with its own parameter.
     * Subscribers get codes and markets in exchange notation, or in the
     * engine's when the parameter's leading flag is set and its mode is 1.
     */
    int64_t requestPushQuoter(se::PushQuoteParam param, PushQuoterCallback callback);
    /**
     * Removes the first subscriber of `param` with `id` (the parameter as it
     * was requested) and ends that id at the engine, also when the parameter
     * is unknown. Logs at INFO whether the parameter was found.
     */
    void unrequestPushQuoter(int64_t id, se::PushQuoteParam param);

    // --- Formula tree, scripts and formula definitions -----------------------
    // Synchronous: one engine call on the caller's thread, its answer passed
    // on; no lock, no log line. Texts go to the engine as UTF-8. Callbacks
    // handed to the engine run wherever it calls them.

    /**
     * Calls `callback` exactly once, before returning, with one detail per
     * formula tree the engine holds, in the engine's order (empty when it
     * holds none). The callback must be set.
     */
    void requestTreeDatas(boost::function<void(const QVector<CFormulaDetail>&)> callback);
    /**
     * The formula's script text into `script` (set whatever the engine
     * answers; empty for a formula without one); returns the engine's code.
     * The BSON pointer is not used and may be null.
     */
    int requestVBScript(QString name, QString second, QString& script, bson::BSONObj* unused);
    int requestLuaScript(QString name, QString second, QString& script, bson::BSONObj* unused);
    void writeLuaScript(std::string name, std::string& script);
    bool isLuaFormulaExis(std::string name);
    /**
     * Saves a formula in `language` (0 the formula language, 1 Python; any
     * other value saves nothing). On return `detail` is the engine's view of
     * the saved formula with `scriptType` = `language`, `result` the engine's
     * outcome, and `*error` a one-element object holding the engine's error
     * text as code under the empty field name. A null `error` is skipped.
     */
    void saveIndexData(CFormulaDetail& detail, se::EFileOperationResult& result, QString name, bson::BSONObj* error,
                       bool flag, se::EFormulaLanguage language);
    /**
     * Renames the formula at the engine. The engine's failure (a code other
     * than 0, e.g. no formula of that name) is logged at WARN; nothing else
     * reports it.
     */
    void renameIndex(const QString& oldName, const QString& newName);
    /**
     * Deletes the formula at the engine; its failure is logged at WARN, as
     * for `renameIndex`. The BSON pointer is not used and may be null.
     */
    void deleteIndex(QString name, bson::BSONObj* unused);
    /** Registers the index under the parameter's index name (`m_strName`); `name` is not used. */
    void IndexInsert(std::string name, se::RPCIndexParam& param, int64_t time, bool flag);
    /** As `IndexInsert`, with the engine's completion callback, handed on unchanged. */
    void Indexadd(std::string name, se::RPCIndexParam& param, int64_t time, bool flag,
                  boost::function<void(std::string, std::string, int)> callback);
    void stopGeneralIndex(std::string name);
    void updateCustomIndex(const std::string& name);
    /** `deleteCustomIndex` and `deleCustomIndex` are one operation under two names. */
    void deleteCustomIndex(const std::string& name);
    void deleCustomIndex(const std::string& name);
    void updateAllConfigFun();
    /** The engine library's option settings (`se::setOptionSettings`). */
    void setOptionSettings(se::RPCOptionSettings& settings);
    std::vector<std::string> getHighLightList();
    std::string getFormulaForGroup(std::string group);
    /** `out` is replaced by the group's results. */
    void getGroupResult(const std::string& group, std::vector<se::RPCGroupResultPtr>& out);
    void getGroupRunProgress(int& done, int& total, std::string group);
    /** Starts a parameter optimisation; the engine calls `callback` on its thread. */
    void optimizeParam(const se::RPCArguOptParam& request, boost::function<void(int, std::string, std::vector<double>)> callback,
                       std::map<std::string, std::vector<double>> ranges);
    void stopOptimizeParam();

    // --- Index data and extended data -------------------------------------------
    // Synchronous unless a member says it is posted; no lock, no log line.
    // A posted member copies its arguments and returns before the engine is
    // called; the posted calls run one at a time in posting order on the
    // third "quoter" strand (a thread of the RPC event engine), and their
    // callbacks are called from there, not queued to the GUI thread.

    typedef std::map<std::string, std::vector<std::string>> IndexTextMap;
    typedef boost::function<void(int, int, std::string)> IndexProgressCallback;

    /**
     * Stores outside data as a series (`se::storeData`). Note: the caller's
     * record is converted in place: afterwards it holds the engine's market
     * and code.
     */
    void storeData(se::RPCImportDataParam& record, boost::function<void(int)> callback);
    /** Posted: generates index data. */
    void generateIndexData(const se::RPCIndexDataParam& param, const IndexTextMap& texts,
                           IndexProgressCallback callback);
    /** Posted: updates extended data. */
    void updateExtendData(const se::RPCIndexDataParam& param, const IndexTextMap& texts,
                          IndexProgressCallback callback);
    /** Posted: appends to extended data. */
    void updateAddExtendData(const se::RPCIndexDataParam& param, const IndexTextMap& texts,
                             IndexProgressCallback callback);
    /** Does nothing; the callback is never called. */
    void updateExtendData(const std::string& name, IndexTextMap& texts, IndexProgressCallback callback);
    /** Does nothing; the callback is never called. */
    void updateCloudExtendData(const std::string& name, const se::RPCIndexDataParam& param,
                               boost::function<void(const std::string&)> callback);
    bool importIndexData(const std::string& file);
    bool importIndexGeneral(const std::string& file);
    /** Saves the engine's index data (`IndexSaveData`). */
    void saveIndexData();
    /** The names of the stored index data. */
    std::vector<std::string> getIndexDataList();
    bool removeIndexData(std::string name);
    bool renameIndexData(std::string oldName, std::string newName);
    void stopGenerateIndexData(std::string name);
    se::IndexStoragePtr getIndexData(std::string name);
    /**
     * Exports data; market, code and code list go in the engine's notation
     * on a copy (the caller's request is unchanged). The engine calls
     * `callback` on its thread; what it writes into its third argument stays
     * with it.
     */
    void exportData(se::RPCExportDataParam& request, boost::function<void(std::string, std::string, std::string&)> callback);
    /** Removes data; the request is converted as for `exportData`. */
    void removeData(se::RPCExportDataParam& request, boost::function<void(int)> callback);
    /** The engine fills the record. */
    void getExtendShowData(se::RPCExtendDataShowParam& param);
    void clearExtendCache(const std::string& name);
    double getExtendValue(const std::string& first, const std::string& second, int64_t time);
    /**
     * The extended-data names the formula's script uses (extdata('X'),
     * extdatarange('X', ...), extdatamatch('X', ...), extdatarank('X', ...)
     * outside "//" comments), upper-cased, each once, in no fixed order.
     * A formula without script text leaves `names` untouched.
     */
    void getGroupExtendNames(QString& formulaName, QVector<QString>& names);
    void generateExtendDataBySheet(se::RPCExtendSheetDataParam& param, IndexProgressCallback callback);
    /**
     * Downloads server data and generates it; when the engine reports
     * success, `callback` runs (on the caller's thread, before this returns)
     * with `names` and the data; otherwise it is not called.
     */
    void downServerAndGenerateData(
        int kind, std::vector<std::string>& names,
        boost::function<void(std::vector<std::string>&, std::map<std::string, std::vector<std::pair<int64_t, double>>>)>
            callback);
    /**
     * Hands the engine the upload items of `names`: "EP.0.0.<name>" for the
     * kind "扩展数据", "ED.0.3001.<name>" for "外部数据", none for any other
     * kind (the engine is told in every case).
     */
    void uploadExtendDataToServer(const std::string& kind, std::vector<QString>& names);

    // --- Sectors, trading records, connections and other forwarders ---------
    // Synchronous on the caller's thread, no lock, no log line; the engine's
    // answers are passed on unchanged, and callbacks handed to the engine run
    // wherever it calls them. The notification members only emit, on the
    // caller's thread.

    /**
     * Hands the engine the instruments of the keys as "code.market" (market
     * in the engine's notation), sorted and each once. Keys of unknown
     * instruments are skipped. A product's "00" instrument ("cu00") brings
     * every instrument of its product in its market with it (from the trader
     * centre's data centre; without one, only itself).
     */
    void synchroStockListData(const QVector<QString>& keys);
    void getAllSectorStock(std::map<std::string, std::vector<se::RPCSectorStock>>& out);
    void getIndustrySectorStock(std::map<std::string, std::vector<std::string>>& out);
    /** Tells the engine of a changed custom sector; the engine reports completion through `callback`. */
    void customerSectorListChanged(std::string& name, std::vector<std::string>& codes, se::SectorOP op,
                                   boost::function<void(int)> callback);
    void initExchange(const std::set<std::string>& markets);
    /** Emits `sigAddToBasket` with the name; no engine call. */
    void addSectorToBasketTree(QString sectorName);

    void setWholeQuote(mwservice::CWholeQuotedivisionPtr division);
    void setLiteWholeQuoteLevel(int level);
    void setExtendCompactQuoteData(int value);
    void resubWholeQuote(se::EProxyType proxy);
    se::QuoterDetail getQuoterDetail(se::EProxyType proxy);
    se::CQuoteConnectionPtr getQuoteConnection(se::EProxyType proxy);
    int getQuoterConnectedNum();
    /** The same answer as `isCtpConnected`. */
    bool isCtpConnect() const;
    void reconnectServer(se::EProxyType proxy);
    /** The engine's `initQSDataDivid`. */
    void initCacheDividData();
    bool isInitFinish() const;
    /** Does nothing. */
    void setEnabledQuoteRegion(const quoter::TRegionInfo& region);

    void startFormulaTrading(const std::string& id);
    void pauseFormulaTrading(const std::string& id);
    /** Subscribes a strategy request's trade records; keep the number to unsubscribe. */
    int subscribeFormulaTradingRecoder(
        const std::string& id,
        boost::function<void(const std::string&, const std::vector<se::PassorderArgumentsPtr>&)> callback);
    void unsubscribeFormulaTradingRecoder(const std::string& id, const int& number);
    /** Hands the engine a copy of the callback (the engine keeps one; the last registration wins). */
    void registerOrderCallBack(boost::function<void(std::string, std::string)> callback);
    /** Does nothing. */
    void setPyRuntimePath(const std::wstring& path);
    /** Does nothing: model results go through `CMergeRequestManager`. The callbacks are never called. */
    void subScribeModelResult(const std::string& key,
                              boost::function<void(const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&,
                                                   QString, int, QString, bool)>
                                  history,
                              boost::function<void(int, QString, const se::RPCFormulaInstantResultPtr&)> realtime);
    /** Does nothing; the callback is never called. */
    void requestFormulaInCloud(const std::string& first, const std::string& second, se::RPCFormulaParam& param,
                               boost::function<void(const std::string&)> callback);
    /** Does nothing; the callback is never called. */
    void saveIndexInCloud(const std::vector<std::pair<std::string, std::string>>& items,
                          boost::function<void(const std::string&)> callback);

    /** Whether the logged-in user may use the named item, as the engine sees it. */
    bool canAuthUse(const std::string& name);
    void getAuthLimit(int& first, int& second);
    /** The engine's `lookHideValue`. */
    std::string lookHideVar(std::string name, int64_t value);
    /** Emits `sigTempHandleEvent` with the five values in this order; no engine call. */
    void sendTempHandleEvent(int nEventID, int nSenderID, int nIntParam, QString qsParam, void* pParam);
    /**
     * Emits `sigUpdateIndex` with (name, b, a, run mode, language): note the
     * two integers and the two enumerations change places.
     */
    void updateIndex(QString name, int a, int b, se::EFormulaLanguage language, se::ERunMode runMode);

signals:
    // Emitted on engine threads (queued to the GUI thread by the automatic
    // connections): 0, 1, 2, 3, 6, 7, 11, 12. Emitted on the emitter's thread:
    // 8, 10, 13. The rest are never emitted by the library; they are the
    // host's.
    void sigHistoryCallback(string, const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&);
    void sigRealtimeCallback(string, int, const se::RPCFormulaInstantResultPtr&);
    void sig_pushWholeMarketQuoter(string, const vector<string>&, const se::RPCFormulaMetaResult&,
                                   const vector<se::RPCFormulaInstantResult>&);
    void sig_pushQuoter(se::PushQuoteParam, const vector<string>& markets, const vector<string>& codes,
                        const se::RPCFormulaMetaResult&, const vector<se::RPCFormulaInstantResult>&);
    void sigCommandDataCallBack(string, mwservice::COrderCommandPtr);
    void sigTaskDataCallBack(string, mwservice::CTaskDetailPtr);
    void sigFormulasRespondCallBack(const vector<string>, FormulasResponseCallback, FormulaHistoryCallback,
                                    FormulaRealtimeCallback, vector<se::RPCFormulaParam>);
    /** A proxy connection's status changed (engine thread): kind, status, address. The host connects it. */
    void sigRegisterStatusCallBack(int proxyTag, int status, string ip);
    void sigTempHandleEvent(int nEventID, int nSenderID, int nIntParam, QString qsParam, void* pParam);
    void sigModelInitStatus(int nStatus, QString qsCenter);
    void sigUpdateIndex(QString, int, int, int, int);
    /** One piece of Python output (engine thread). */
    void sig_outputPythonInfo(se::RPCStdOutPutDataPtr);
    void sigSendMsgToTrade(QString, int, int, bool, bool, QString);
    void sigAddToBasket(QString sectorName);
    void sigAddCustomField(QString qsName);
    void sigUpdateCustomField(QString qsSector, QString qsName);
    void sigMiniCreateFormulaView(string viewID, int viewType, string title, int groupId);
    void sigMiniDestoryFormulaView(string viewID);
    void sigMiniPushViewData(string viewID, se::RPCFormulaMetaResultPtr pMeta, se::RPCFormulaResultPtr pResult);
    void sigMiniPushCustomData(string dataType, se::RPCFormulaMetaResultPtr pMeta, se::RPCFormulaResultPtr pResult);
    void sigQuoteInitFinished();
    void sigCreateAnalysisTradeWidget(string strViewId, int nMainGraphType, string strTitle);
    void sigFormulaAnalysisTradeData(string strViewId, se::RPCFormulaMetaResultPtr meta, se::RPCFormulaResultPtr result);
    void sigDestoryAnalysisTradeWidget(string strViewId);

protected slots:
    void slotHistoryCallback(string, const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&);
    void slotRealtimeCallback(string, int, const se::RPCFormulaInstantResultPtr&);
    void slot_pushWholeMarketQuoter(string, const vector<string>&, const se::RPCFormulaMetaResult&,
                                    const vector<se::RPCFormulaInstantResult>&);
    void slot_pushQuoter(se::PushQuoteParam, const vector<string>& markets, const vector<string>& codes,
                         const se::RPCFormulaMetaResult&, const vector<se::RPCFormulaInstantResult>&);
    void slotFormulaRespondCallBack(const vector<string>, FormulasResponseCallback, FormulaHistoryCallback,
                                    FormulaRealtimeCallback, vector<se::RPCFormulaParam>);
    /** Hands an engine message to the host's message service (GUI thread). */
    void slotSendMsgToTrade(QString qsMsg, int nType, int eLevel, bool bShowMsg, bool bPopDialog,
                            QString qsAccountKey);

private:
    // Engine callbacks, on engine threads.
    void registerStatusCallBack(se::EProxyType proxy, int status, std::string ip);
    void onIndexMsgCallBack(int code, std::string text);
    void callbackFormula(std::string id, FormulaResponseCallback response, FormulaSingleHistoryCallback history,
                         FormulaRealtimeCallback realtime, const se::RPCFormulaParam& param);
    void historyCallback(std::string id, const se::RPCFormulaMetaResultPtr& meta,
                         const se::RPCFormulaResultPtr& result);
    void realtimeCallback(std::string id, int index, const se::RPCFormulaInstantResultPtr& row);
    void callbackFormulas(const std::vector<std::string>& ids, FormulasResponseCallback response,
                          FormulaHistoryCallback history, FormulaRealtimeCallback realtime,
                          std::vector<se::RPCFormulaParam>& params);

    // Trading-day window: the trade date before / after `date` in the
    // ascending `dates`, or one calendar day away when there is none.
    int getPrevTradeDate(int date, const std::vector<int>& dates);
    int getNextTradeDate(int date, const std::vector<int>& dates);

    // Whole-market and push-quote engine callbacks (engine threads): they only emit.
    void wholeMarketCallback(std::string market, const std::vector<std::string>& codes,
                             const se::RPCFormulaMetaResult& meta, const std::vector<se::RPCFormulaInstantResult>& rows);
    // Note: bound with the caller's own parameter, which the result is
    // delivered under, besides the engine's form of it, which the trace line
    // shows: the engine's form does not always convert back to the caller's
    // (futures exchanges in the market list, "HKEX", foreign exchanges).
    void pushCallback(const se::PushQuoteParam& param, const se::PushQuoteParam& engineParam,
                      const std::vector<std::string>& markets, const std::vector<std::string>& codes,
                      const se::RPCFormulaMetaResult& meta, const std::vector<se::RPCFormulaInstantResult>& rows);

    // Mirror-quote adapters (engine threads).
    void onPriceDataCallBack(int a, int b, std::vector<quoter::QuoterBasePtr> records, MirrorQuoteCallback callback);
    void onQuoterDataCallBack(quoter::QuoterAllDataPtr quote, std::string market, std::string code,
                              MirrorQuoteCallback callback);

    /** The engine record of a request with market and code in the engine's notation. */
    se::RPCFormulaParam toEngineRequest(const CFormulaParam& param);

    se::FormulaDispatch* m_pFormulaDispatch = nullptr; // the engine; not owned
    // Guards the callback map (and the subscriber tables); held for the map
    // operation only, never while a callback or the engine is called.
    // Note: a standard recursive mutex rather than a recursive QMutex, whose
    // locking happens inside the Qt library where ThreadSanitizer cannot see
    // it (it then reports the guarded map as racing).
    std::recursive_mutex m_mutex;
    std::map<std::string, FormulaCallBackFunc> m_formulaCallBackFuncMap;
    // Whole-market and push subscribers by key, in subscription order (under m_mutex).
    std::map<std::string, std::vector<WholeMarketQuoterFunc>> m_mapWholeMarketQuoter;
    std::map<se::PushQuoteParam, std::vector<PushQuoterFunc>> m_mapPushQuoter;
    quoter::QuoterPersistPtr m_pQuoterPersist;           // the local quote store on "../datadir"
    // The three "quoter" strands are one strand (one name, one strand of the
    // RPC event engine): work posted through any of them runs one piece at a
    // time, in posting order across all three.
    net::RPCEngine::StrandPtr m_pQuoterStrand1;          // "quoter": history supplement, server download
    net::RPCEngine::StrandPtr m_pQuoterStrand2;          // "quoter": Longhubang requests
    net::RPCEngine::StrandPtr m_pQuoterStrand3;          // "quoter": index-data generation, extended data
    QWidget* m_pMainWindow = nullptr;                    // the host's; never used or freed here
    // Shared with every function handed to the engine; closed first by the destructor.
    std::shared_ptr<detail::CallbackGuard> m_pGuard;
    bool m_bPythonOutputRegistered = false;
};

} // namespace KQ
