/*
 * Signals the end of one task through a mutex-guarded state that copies of the handle share.
 * finish records the result and wakes the waiters; wait sleeps on the condition or, on the
 * application's thread, alternates short sleeps with event processing.
 */
#include "calcor/delivery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace se {

Delivery::Delivery() : m_state(std::make_shared<State>()) {}

bool Delivery::isDone() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->done;
}

bool Delivery::delivered() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->delivered;
}

void Delivery::finish(bool delivered) const
{
    {
        // Both flags change under one lock, so whoever sees done also sees the final delivered.
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->done = true;
        m_state->delivered = delivered;
    }
    m_state->cond.notify_all();
}

Delivery Delivery::done(bool delivered)
{
    Delivery d;
    d.finish(delivered);
    return d;
}

bool Delivery::wait(int timeoutMs) const
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // Taken only after the events have run and dropped again each round, so a handler run
            // by processEvents can use this handle.
            std::unique_lock<std::mutex> lock(m_state->mutex);
            if (m_state->cond.wait_for(lock, std::chrono::milliseconds(1), [this] { return m_state->done; }))
                break;
            if (timer.elapsed() > timeoutMs)
                return false;
        }
        // Let what the callback queued to this thread arrive before returning.
        QCoreApplication::processEvents();
        return true;
    }
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_state->done; });
}

} // namespace se
