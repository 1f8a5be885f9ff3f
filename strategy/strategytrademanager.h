#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QObject>
#include <QString>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "rpcdefs/passorderarguments.h"
#include "strategy/pythonprocess.h"
#include "strategy/tradestrategydata.h"
#include "wirecall/rpcengine.h"

namespace KQ {

namespace detail {
class CallbackGuard;
class ProcessRunners;
} // namespace detail

/**
 * The registry of the user's trading strategies (`CTradeStrategyData` by
 * id), reached through `utils::CSingletonT<KQ::CStrategyTradeManager>::instance()`.
 *
 * Besides the registry it drives auto-balance (a one-second tick on the RPC
 * strand "pyautobalance" while auto-balance runs are counted, announcing each
 * running strategy once per run when its balance time of day has come),
 * carries the trade-record feed of formula strategies (`sigSendTradeDetail`),
 * restarts running strategies when a proxy connection changes
 * (`slotStatusCallBack`), keeps the process ids of Python strategy processes
 * and reads and writes the "strategyTrade" settings element.
 *
 * Threads: everything belongs to the GUI thread unless a member says
 * otherwise. The registry and the auto-balance count are guarded by
 * `m_strategyMutex` (recursive: records call back while it is held), the
 * process table by `m_processMutex`; no operation holds both.
 *
 * Destruction (`release`, GUI thread): the registry is moved out first and
 * let go while the members still live; records then find no manager (they
 * never create one). Every recorded process is ended and the process runners
 * are waited for; they call nothing afterwards. The auto-balance tick and
 * the trade-record callbacks the engine keeps become no-ops.
 */
class QV_EXPORT CStrategyTradeManager : public QObject, public utils::CSingletonT<CStrategyTradeManager>
{
    Q_OBJECT

public:
    // The names that the signals below are declared with are the registered
    // meta-type names ("string", "vector<se::PassorderArgumentsPtr>").
    typedef std::string string;
    template <class T>
    using vector = std::vector<T>;
    typedef boost::shared_ptr<CTradeStrategyData> StrategyPtr;

    CStrategyTradeManager();
    ~CStrategyTradeManager() override;

    /**
     * Emitted on the auto-balance strand, once per run of a running
     * auto-balance strategy at the first tick at or after its balance time
     * of day (when the run started before it). Slots run on that strand.
     */
    boost::signals2::signal<void(const StrategyPtr&)> m_sigAutoBalance;

    // --- Registry ------------------------------------------------------------

    /**
     * Registers the record under the next id (the catalog node's model type,
     * when the catalog has the name, becomes its strategy type) and emits
     * `sigStrategyChange` (0, id) (with the flag for the second form). An
     * empty pointer does nothing.
     */
    void addStrategy(StrategyPtr& strategy);
    void addStrategy(StrategyPtr& strategy, bool isTacticsOrFormer);
    /** Stores the record under its own id (replacing one there) and emits (2, id); an empty pointer does nothing. */
    void updateStrategy(StrategyPtr& strategy);
    /** Emits (2, id), no check. Any thread. */
    void updateStrategy(int id);
    void updateStrategy(int id, bool isTacticsOrFormer);
    /** Forgets the id and emits (1, id); the record is not stopped. Unknown ids do nothing. */
    void removeStrategy(int id);

    /** A copy of the registry, by id. */
    QMap<int, StrategyPtr> getStrategyMap();
    /** Any thread. */
    bool getStrategy(int id, StrategyPtr& out);
    /** The first record in id order with this request id. */
    bool getStrategy(const QString& requestId, StrategyPtr& out);
    bool getStrategyByName(const QString& name, StrategyPtr& out);
    /** The record of the selected id. */
    bool getSelectStrategy(StrategyPtr& out);
    void setModelID(int id);
    /** Copies the id's request id out; false when unknown or empty. */
    bool getRequestID(int id, QString& out);
    int getStrategySize();
    int getRunStrategySize();
    /** Whether a record holds this request id, running or not. */
    bool isStrategyRun(const QString& requestId);
    /** Whether a record of this formula name runs. */
    bool isFomrulaRun(const QString& name);
    bool isFormulaChange(const QString& name);
    void setFormulaChange(const QString& name, bool changed);

    /**
     * Runs the id's record and emits (2, id) whether or not it started. A
     * started auto-balance run is counted and, as the first counted one,
     * arms the one-second tick.
     */
    void runStrategy(int id);
    /** Stops the id's record when it runs; true when it did. */
    bool stopStrategy(int id);
    /**
     * Stops the first running record in id order of this name and account;
     * an auto-balance run counted by `runStrategy` is uncounted.
     */
    bool stopStrategy(const QString& name, const QString& account);
    /** Calls `stop` on every record; true when one of them was running. */
    bool stopAllStrategy();

    /**
     * Fills `out` with the record's parameters: its panel's arguments, the
     * account and the account type's text, and for the grid kinds ("网格策略",
     * "期权网格", "比例网格") the instrument code and the grid display
     * texts. Existing entries stay unless set. No lock.
     */
    void genStrategyUiData(QMap<QString, QString>& out, const StrategyPtr& strategy);

    /**
     * Reads the first "strategyTrade" element below `element`: every child
     * becomes a record under its saved id (replacing one there; later ids
     * are handed out above it), then the ones marked for start-up run, in
     * order. Nothing is emitted for the records themselves.
     */
    void loadSettings(QDomElement& element);
    /** Appends one "item" per record, in id order, to `element` (the host's "strategyTrade"). */
    void saveSettings(QDomElement& element, QDomDocument& document);

    // --- Trade records ----------------------------------------------------------

    /** Subscribes the request's trade records once (a second call does nothing). */
    void subTradeDetail(const std::string& requestId);
    /** Ends the request's subscription and forgets it, so a later subscription is made anew. */
    void unsubTradeDetail(const std::string& requestId);

    // --- Python processes ----------------------------------------------------------
    // The process table is guarded by m_processMutex; any thread.

    /** Records the process id of a run id (replacing an older one). */
    void updatepProcessID(QString runId, int64_t pid);
    /** Forgets the run id. */
    void removeProcessID(QString runId);
    /** Forgets the run id only while it holds `pid` (a runner forgets its own run, never a newer one). */
    void removeProcessID(QString runId, int64_t pid);
    /** Ends the run id's process group (SIGKILL) and forgets it; an entry of -1 stays. */
    void stopStrategyProcess(const QString& runId);
    /** `stopStrategyProcess` for every entry, in run-id order. */
    void stopAllProcess();
    /** The host's quit: ends every recorded process. */
    void onQuit();
    /**
     * Runs the configured interpreter ("strategy/pythonInterpreter",
     * "python3" by default, found through PATH) with `command` split into
     * arguments by the Windows rules (blanks separate, double quotes group,
     * \" is a quote); no shell is involved. With `read` set, blocks until the
     * process has ended, handing its output to the formula service's Python
     * output under `runId`; otherwise the output goes to the null device and
     * the process is reaped by the library. -1 when it could not start, 1
     * otherwise. Trusted callers only: the interpreter runs whatever the
     * arguments say.
     */
    int runCmd(const std::string& command, const std::string& runId, const std::string& name, bool read);

    /** The table's contents (for tests and diagnostics). */
    QMap<QString, int64_t> processTable();

    /**
     * A process run of strategy `id` has ended (posted to the GUI thread by
     * its runner): the strategy is stopped only while it still holds that
     * run's `token`, so the end of an old run never stops a newer one.
     */
    void onProcessRunEnded(int id, uint64_t token);

signals:
    void sigStrategyChange(int nOpt, int nID);
    void sigStrategyChange(int nOpt, int nID, bool isTacticsOrFormer);
    /** A batch of trade records of a request id (emitted on the engine's thread). */
    void sigSendTradeDetail(const string& requestId, const vector<se::PassorderArgumentsPtr>& records);
    void sigHistoryDataCallBack(int nID);
    /** A process run started (true) or its output ended (false); emitted on the runner's thread. */
    void sigProcessStatus(const string& runId, const string& name, bool running);

protected slots:
    /**
     * A proxy connection's status (proxyTag 0, 1 or 3 with status 0 or 3;
     * anything else does nothing): with 0 every running strategy on a stock
     * market is stopped and run again, with 1 every other running one, with
     * 3 none. A strategy whose instrument is unknown is skipped.
     */
    void slotStatusCallBack(int proxyTag, int status, string ip);

protected:
    /** The engine's trade-record callback (engine thread). */
    void onTradeDetailCallBack(const std::string& requestId, const std::vector<se::PassorderArgumentsPtr>& records);

private:
    void addStrategyWith(StrategyPtr& strategy, const bool* flag);
    void armBalanceTimer();
    void onCheckBalance();
    static int timeOfDay(int64_t seconds);
    /** Ends one entry's process group; m_processMutex held. */
    static void killProcessGroup(int64_t pid);
    friend class CTradeStrategyData;
    friend int runPythonProcess(const std::string&, const std::string&, const std::string&, bool);

    int m_nLastID = 0;
    int m_nModelID = 0;
    QMap<int, StrategyPtr> m_mapStrategy;
    std::map<uint64_t, int> m_mapTradeDetailSub;
    QMap<QString, bool> m_mapFormulaChange;
    int m_nAutoBalanceCount = 0;
    boost::shared_ptr<boost::asio::deadline_timer> m_pBalanceTimer;
    net::RPCEngine::StrandPtr m_pBalanceStrand;
    boost::recursive_mutex m_strategyMutex;
    boost::recursive_mutex m_processMutex;
    QMap<QString, int64_t> m_mapProcessID;

    // Shared with the tick and the trade-record callbacks; closed first by the destructor.
    std::shared_ptr<detail::CallbackGuard> m_pGuard;
    // The process runners of this manager (see detail::ProcessRunners).
    std::shared_ptr<detail::ProcessRunners> m_pRunners;
};

} // namespace KQ
