#pragma once

#include <QObject>
#include <QThread>

#include <boost/function.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "common/qvexport.h"
#include "rpcdefs/rpcarguoptparam.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformularesult.h"

namespace KQ {

namespace detail {
class CallbackGuard;
}

/**
 * Carries a strategy's parameter optimisation between the host's dialog and
 * the formula engine, away from the GUI thread: the dialog emits
 * `sigDoFormulaOptimization` on the worker, the request is queued to the
 * worker's own thread, which asks the engine (`CFormulaManager::optimizeParam`);
 * the engine's progress comes back as `updateOptimizeProgress`. A stop goes
 * to the engine at once and once more with the next progress report.
 *
 * The host creates the worker on a thread with an event loop (the GUI
 * thread; the formula service must exist while a run is asked for) and may
 * release it from any thread: deleted directly from another thread, it ends
 * its thread and waits for it; released with `deleteLater` (the worker lives
 * on its own thread, so the deletion runs there), it ends its thread without
 * waiting on itself, and the creating thread's event loop frees the thread
 * object once the thread has finished. Either way no progress function is
 * called and no `updateOptimizeProgress` is emitted once the release has
 * begun; engine reports that arrive afterwards are dropped. A report already
 * queued to a receiver before the release is that receiver's to drop.
 */
class QV_EXPORT COptimizeCalcWorker : public QObject
{
    Q_OBJECT

public:
    // The names the signals are declared with are the registered meta-type names.
    typedef std::string string;
    template <class T>
    using vector = std::vector<T>;
    /** seq, total, index, var, values, text values, types. */
    typedef boost::function<void(int, int, int, std::string, std::vector<double>, std::vector<std::string>,
                                 std::vector<int>)>
        ProgressFunction;

    COptimizeCalcWorker();
    ~COptimizeCalcWorker() override;

    /**
     * Asks the engine to stop now (any thread) and marks the stop, which the
     * next progress report sends once more and a next request clears.
     */
    void stopDoFormulaOptimization();

    /**
     * Called with every progress report before `updateOptimizeProgress`, on
     * the engine's progress thread, when set. Set it before asking for a
     * run; it is not guarded.
     */
    ProgressFunction m_fnProgress;

signals:
    /** Emitted by the host to ask for a run; queued to the worker's thread. */
    void sigDoFormulaOptimization(const se::RPCArguOptParam& arguParam, int dialogId, int type);
    /** One progress report, emitted on the engine's progress thread. */
    void updateOptimizeProgress(int seq, int total, int index, const string& var, const vector<double>& value,
                                const vector<string>& strValue, const vector<int>& type);

public slots:
    /**
     * The worker's thread: clears a pending stop and asks the engine to
     * optimise; its reports (n, var, values) arrive as (n, the request's
     * `m_nMaxRuns`, `dialogId`, var, values, {}, {}).
     */
    void recvDoFormulaOptimization(const se::RPCArguOptParam& arguParam, int dialogId, int type);

private:
    void cbOnOptimize(int seq, int total, int index, const std::string& var, const std::vector<double>& value,
                      const std::vector<std::string>& strValue, const std::vector<int>& type,
                      const se::RPCArguOptParam& request);
    /** Does nothing. */
    void cbOnOptimize2(int seq, int total, int index, std::string var, se::RPCFormulaMetaResultPtr meta,
                       se::RPCFormulaResultPtr result, const se::RPCArguOptParam& request);

    std::atomic<int> m_nStopFlag{0};
    QThread* m_pThread = nullptr;
    std::shared_ptr<detail::CallbackGuard> m_pGuard;
};

} // namespace KQ
