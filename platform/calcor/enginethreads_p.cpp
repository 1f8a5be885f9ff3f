/*
 * Runs posted tasks on a fixed set of threads, one queue per thread, with a single mutex guarding
 * the queues, the busy count and the stop flag. post queues a task and wakes its worker; run takes
 * it out, executes it unlocked and finishes its Delivery. waitIdle watches the same state, and the
 * destructor lets queued work drain before joining.
 */
#include "calcor/enginethreads_p.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>
#include <exception>

#include "common/threadname.h"
#include "common/log.h"

namespace se {
namespace detail {

namespace {
thread_local int t_engineIndex = -1;
}

EngineThreads::EngineThreads(int count)
{
    // At least one worker must exist, because post takes the index modulo the worker count.
    if (count < 1)
        count = 1;
    for (int i = 0; i < count; ++i)
        m_workers.emplace_back(new Worker);
    // Threads start only once m_workers is complete, since run indexes the vector without the
    // lock.
    for (int i = 0; i < count; ++i)
        m_workers[i]->thread = std::thread([this, i] { run(i); });
}

EngineThreads::~EngineThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the lock so that no worker can miss it between testing its wait condition and
        // going to sleep.
        m_bStop = true;
    }
    for (auto& w : m_workers)
        w->cond.notify_all();
    for (auto& w : m_workers)
        w->thread.join();
}

Delivery EngineThreads::post(int index, std::function<bool()> task)
{
    Delivery d;
    Worker* worker = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (index < 0)
            index = 0;
        // With 3 workers, index 4 lands on worker 1.
        worker = m_workers[static_cast<size_t>(index) % m_workers.size()].get();
        worker->queue.emplace_back(std::move(task), d);
    }
    // Only the worker that got the task needs waking.
    worker->cond.notify_one();
    return d;
}

bool EngineThreads::waitIdle(int timeoutMs)
{
    auto idle = [this] {
        // A running task has already left its queue, so empty queues alone don't mean idle.
        if (m_nBusy)
            return false;
        for (auto& w : m_workers) {
            if (!w->queue.empty())
                return false;
        }
        return true;
    };
    QCoreApplication* app = QCoreApplication::instance();
    const bool gui = app && QThread::currentThread() == app->thread();
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (gui)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::unique_lock<std::mutex> lock(m_mutex);
        // The application's thread waits in 1 ms slices so that it keeps processing events between
        // them; other threads wait the whole timeout in one go.
        if (m_idle.wait_for(lock, std::chrono::milliseconds(gui ? 1 : timeoutMs), idle)) {
            lock.unlock();
            if (gui)
                QCoreApplication::processEvents();
            return true;
        }
        if (!gui || timer.elapsed() > timeoutMs)
            return false;
    }
}

bool EngineThreads::isEngineThread() { return t_engineIndex >= 0; }

int EngineThreads::currentIndex() { return t_engineIndex; }

void EngineThreads::run(int index)
{
    t_engineIndex = index;
    utils::setThreadName("engine-" + std::to_string(index));
    Worker& self = *m_workers[static_cast<size_t>(index)];
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        self.cond.wait(lock, [&] { return m_bStop || !self.queue.empty(); });
        // Stop counts only once the queue is empty, so tasks already queued still run.
        if (self.queue.empty())
            return;
        auto item = std::move(self.queue.front());
        self.queue.pop_front();
        ++m_nBusy;
        // Unlocked while the task runs, so it can post further work and other workers can proceed.
        lock.unlock();
        bool delivered = false;
        try {
            delivered = item.first();
        } catch (const std::exception& e) {
            QV_ERROR(g_MWStdLogger, std::string("[se::FormulaDispatch] engine callback threw: ") + e.what());
        } catch (...) {
            QV_ERROR(g_MWStdLogger, "[se::FormulaDispatch] engine callback threw");
        }
        item.second.finish(delivered);
        lock.lock();
        --m_nBusy;
        m_idle.notify_all();
    }
}

} // namespace detail
} // namespace se
