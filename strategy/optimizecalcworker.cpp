#include "strategy/optimizecalcworker.h"

#include "common/callbackguard.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"

namespace KQ {

namespace {

void stopAtEngine()
{
    if (utils::CSingletonT<CFormulaManager>::exists())
        utils::CSingletonT<CFormulaManager>::instance()->stopOptimizeParam();
}

} // namespace

COptimizeCalcWorker::COptimizeCalcWorker()
    : m_pGuard(std::make_shared<detail::CallbackGuard>())
{
    // The request and the progress travel queued, by these names.
    registerIcMetaTypes();
    connect(this, &COptimizeCalcWorker::sigDoFormulaOptimization, this,
            &COptimizeCalcWorker::recvDoFormulaOptimization, Qt::QueuedConnection);
    m_pThread = new QThread;
    // A worker released on its own thread cannot wait for that thread: the
    // thread object is then freed by the creating thread's event loop once
    // the thread has finished.
    connect(m_pThread, &QThread::finished, m_pThread, &QObject::deleteLater);
    m_pThread->start(QThread::InheritPriority);
    moveToThread(m_pThread);
}

COptimizeCalcWorker::~COptimizeCalcWorker()
{
    // Reports in flight are waited for, later ones dropped.
    m_pGuard->close();
    m_fnProgress.clear();
    QThread* thread = m_pThread;
    m_pThread = nullptr;
    if (QThread::currentThread() == thread) {
        // Released with deleteLater, on the worker's own thread: its event
        // loop ends once this event is done; nothing may wait for it here.
        thread->quit();
        return;
    }
    // Released from another thread: no slot of the worker may run after its
    // members are gone, so the thread ends first and is freed here.
    disconnect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->quit();
    thread->wait();
    delete thread;
}

void COptimizeCalcWorker::stopDoFormulaOptimization()
{
    int expected = 0;
    m_nStopFlag.compare_exchange_strong(expected, 1);
    stopAtEngine();
}

void COptimizeCalcWorker::recvDoFormulaOptimization(const se::RPCArguOptParam& arguParam, int dialogId, int)
{
    int expected = 1;
    m_nStopFlag.compare_exchange_strong(expected, 0);
    if (!utils::CSingletonT<CFormulaManager>::exists())
        return;
    const std::shared_ptr<detail::CallbackGuard> guard = m_pGuard;
    const se::RPCArguOptParam request = arguParam;
    const int total = arguParam.m_nMaxRuns;
    utils::CSingletonT<CFormulaManager>::instance()->optimizeParam(
        arguParam,
        [this, guard, request, total, dialogId](int seq, std::string var, std::vector<double> values) {
            guard->run([&] { cbOnOptimize(seq, total, dialogId, var, values, {}, {}, request); });
        },
        std::map<std::string, std::vector<double>>());
}

void COptimizeCalcWorker::cbOnOptimize(int seq, int total, int index, const std::string& var,
                                       const std::vector<double>& value, const std::vector<std::string>& strValue,
                                       const std::vector<int>& type, const se::RPCArguOptParam&)
{
    if (m_fnProgress)
        m_fnProgress(seq, total, index, var, value, strValue, type);
    emit updateOptimizeProgress(seq, total, index, var, value, strValue, type);
    int expected = 1;
    if (m_nStopFlag.compare_exchange_strong(expected, 0))
        stopAtEngine();
}

void COptimizeCalcWorker::cbOnOptimize2(int, int, int, std::string, se::RPCFormulaMetaResultPtr,
                                        se::RPCFormulaResultPtr, const se::RPCArguOptParam&)
{
}

} // namespace KQ
