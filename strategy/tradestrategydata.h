#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>

#include "common/bsondefs.h"
#include "common/qvexport.h"
#include "dealrecs/instrumentdetail.h"
#include "formula/formulaparam.h"
#include "rpcdefs/rpcformulainstantresult.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformularesult.h"

namespace KQ {

struct CFromulaExpandData;
class CStrategyTradeManager;

namespace detail {
class ProcessRunners;
}

/**
 * One trading strategy as the user set it up: a formula of the user's
 * catalog run against one instrument at one period, with an account, an
 * optional grid-parameter panel and an auto-balance setting.
 *
 * The strategy manager (`CStrategyTradeManager`) owns the records by id,
 * stores them in the settings and runs and stops them; the manager, the
 * settings code and the UI-data code read and write the public fields
 * directly. A record must be owned by a `boost::shared_ptr` before it runs:
 * a formula strategy hands shared pointers to itself to the formula service,
 * which keeps them (and so the record) until the host removes the request's
 * callbacks there.
 *
 * Roads. A valid `run` takes one of three roads, remembered until the next
 * run so that `stop` ends what was started even when the catalog has changed
 * since:
 * - none: script type 2, nothing is started;
 * - process: the formula's catalog node has `simpleRun`; the script runs as
 *   a child interpreter process (see `doRunByProcess`);
 * - formula: one engine request through `CFormulaManager::requestFormulas`
 *   under a request id made here, and the trade-record feed of that id.
 *
 * Threads: `run` and `stop` belong to the GUI thread (a process run's end is
 * posted there). The record has no lock of its own.
 *
 * Shutdown: the stop road and the destructor reach the strategy manager,
 * the formula catalog and the formula service only while they exist; they
 * never create one. The destructor stops a record that is not stopped yet.
 */
class QV_EXPORT CTradeStrategyData : public QObject, public boost::enable_shared_from_this<CTradeStrategyData>
{
    Q_OBJECT

public:
    CTradeStrategyData();
    ~CTradeStrategyData() override;

    /**
     * Whether the strategy can run: script type 2 always; otherwise its
     * instrument must be known ("股票代码参数不正确!") and its formula be
     * in the catalog ("策略未找到!"). The reason is written only on false.
     */
    bool isValid(QString& reason) const;

    /**
     * Starts the strategy: false when it already runs or is not valid (then
     * nothing changes). Otherwise the start time is now (whole seconds of
     * `utils::clock`), the stop time 0, the state 1, the manager announces
     * the change (with the flag, for the second form) and selects this
     * strategy, and the start road runs. A valid run stays in state 1 also
     * when its road starts nothing.
     */
    bool run();
    bool run(bool isTacticsOrFormer);

    /**
     * Stops the strategy unless it is stopped already: the road that the
     * last run took is ended, the state becomes 2, the stop time now, and
     * the manager announces the change and selects this strategy.
     */
    void stop();
    void stop(bool isTacticsOrFormer);

    /** Ask the engine to start or pause order placing for `m_qsRequestID`; no check. */
    void startFormulaTrading();
    void pauseFormulaTrading();

    /** Replaces `m_mapUiParams`. */
    void setStrateUiParams(const QMap<QString, QString>& params);
    /** Sets `m_qsStock` to the key of the instrument's market and code; an empty pointer changes nothing. */
    void setStockDetail(boost::shared_ptr<mwservice::CInstrumentDetail> detail);

    /**
     * `map` with the forty grid keys set to display texts of `data` (prices
     * and rates with the price precision of `stock`'s instrument, 2 when it
     * is unknown; four ratios with 6 decimals; integers; texts as they are).
     * Other entries stay. `data` must not be null (an empty map comes back
     * for null). Reads none of the record's fields.
     */
    QMap<QString, QString> expandDataTomapData(boost::shared_ptr<CFromulaExpandData> data, QMap<QString, QString> map,
                                               QString stock);

    // Public fields, read and written by the manager and the settings code.
    int m_nScriptType = 0;          // 0 formula language, 1 Python in the engine, 2 nothing started ("nScriptType")
    int m_nID = 0;                  // key in the manager ("id")
    QString m_qsName;               // the formula's name in the catalog ("name")
    QString m_qsStock;              // instrument key ("stock")
    int64_t m_nPeriod = 0;          // period code ("peroid")
    int m_nRunStatus = 0;           // 0 never run, 1 running, 2 stopped
    int64_t m_nStartTime = 0;       // seconds since 1970 of the last run
    int64_t m_nStopTime = 0;        // seconds since 1970 of the last stop; 0 while running
    int m_nRunMode = 0;             // 1 sets the run-mode flag of the request ("runMode")
    QString m_qsRequestID;          // engine request id, or the decimal id of a process run
    QString m_qsAccount;            // ("account")
    int m_nAccountType = -1;        // ("accountType")
    bool m_bStartupAutorun = false; // run when the settings are loaded ("startupAutorun")
    bool m_bAutoBalance = false;    // ("m_bAutoBalance")
    int m_nBalanceTime = -1;        // hour * 100 + minute, -1 none ("m_nBalanceTime")
    bool m_bBalanceDone = false;    // announced for balancing in this run
    int m_eStrategyType = 1;        // ("eStrategyType")
    QMap<QString, QString> m_mapUiParams;
    boost::shared_ptr<CFromulaExpandData> m_pExpandData;

protected:
    /** The start road (see the class comment); always true. */
    bool doRun();
    /** Ends the road the last run took. */
    void doStop();

    /** The request answer, made locally: keeps the id, subscribes its trade records, announces the change. */
    void formulaResponseBack(bool success, const QVector<QString>& ids, bson::BSONObj obj,
                             const QVector<CFormulaParam>& params, const QString& name);
    /** Every history result announces a change of the strategy (GUI thread). */
    void formulaHistoryCallback(const se::RPCFormulaMetaResultPtr& meta, const se::RPCFormulaResultPtr& result,
                                QString id, int index, const QVector<QString>& ids, bool flag);
    /** Does nothing. */
    void formulaRealtimeCallback(int index, QString id, const se::RPCFormulaInstantResultPtr& row);

    /**
     * The process road: takes the script's path and deciphered text from
     * the catalog and starts the runner's worker thread; returns at once.
     * A name the catalog refuses as a file name, or a missing script file,
     * starts nothing (the record stays in state 1).
     */
    void doRunByProcess();
    /**
     * The worker's body, on its own thread: runs the interpreter on the
     * script (its deciphered text, when `haveScript`) and ends when the
     * process has ended. Static: the record may go while it runs, so
     * `record` is only the address in its log lines. It reaches the manager
     * only through `runners` and posted calls.
     */
    static void doRun(const CTradeStrategyData* record, const QString& scriptPath, const QString& name, int id,
                      const QByteArray& script, bool haveScript, uint64_t token, CStrategyTradeManager* manager,
                      const std::shared_ptr<detail::ProcessRunners>& runners);
    /** Ends this record's process run, if its process still runs. */
    void doStopByProcess();

private:
    enum class ERunRoad
    {
        None,
        Formula,
        Process,
    };

    bool runWith(const bool* flag);
    void stopWith(const bool* flag);
    void doRunFormula();
    /** The manager when it exists; never creates one. */
    static CStrategyTradeManager* liveManager();

    ERunRoad m_eRunRoad = ERunRoad::None;
    // The token of the current process run (0 when none); its worker and
    // its posted stop act only while the record still holds that token.
    uint64_t m_nProcessToken = 0;
    // The script file of the last process run (what its output records carry).
    QString m_qsScriptPath;
    // This run raised the manager's auto-balance count (and has not taken it back).
    bool m_bBalanceCounted = false;

    friend class CStrategyTradeManager;
};

typedef boost::shared_ptr<CTradeStrategyData> CTradeStrategyDataPtr;

} // namespace KQ
