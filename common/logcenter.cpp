/*
 * Passes log lines either straight to their logger on the calling thread or through a queue
 * drained by one worker thread. The atomic mode flag picks the road; m_mutex guards the queue and
 * the busy and stop flags. m_wake tells the worker about new work, and m_drained tells flush that
 * the last line is out. The worker starts on the first switch to asynchronous mode and stays alive
 * after switching back.
 */
#include "common/logcenter.h"

#include "common/threadname.h"
#include "common/timehelpers.h"

#include <log4cxx/basicconfigurator.h>
#include <log4cxx/propertyconfigurator.h>

#include <cstdio>
#include <fstream>

namespace utils {

CLogCenter& CLogCenter::self()
{
    // Never destroyed: log lines may be written from static destructors.
    static CLogCenter* s_center = new CLogCenter();
    return *s_center;
}

CLogCenter::~CLogCenter()
{
    stopWorker();
}

bool CLogCenter::isLogEnabled()
{
    return self().m_bEnabled.load(std::memory_order_relaxed);
}

void CLogCenter::setLogEnabled(bool enabled)
{
    self().m_bEnabled.store(enabled);
}

bool CLogCenter::isAsync()
{
    return self().m_bAsync.load(std::memory_order_acquire);
}

void CLogCenter::setAsync(bool async)
{
    CLogCenter& c = self();
    if (async) {
        // The worker must exist before the flag is visible, so that queued lines have a thread to
        // take them.
        c.startWorker();
        c.m_bAsync.store(true, std::memory_order_release);
    } else {
        // The flag goes down before the wait, so new lines stop joining the queue. A thread that
        // saw the old mode may still queue one; the worker is still running and writes it.
        c.m_bAsync.store(false, std::memory_order_release);
        flush();
    }
}

void CLogCenter::write(const log4cxx::LoggerPtr& logger, const log4cxx::LevelPtr& level,
                       const std::string& text, const log4cxx::spi::LocationInfo& location)
{
    CLogCenter& c = self();
    if (!c.m_bAsync.load(std::memory_order_acquire)) {
        writeDirect(logger, level, text, location);
        return;
    }
    char stamp[32];
    // The cast drops the fraction: 1500.75 ms is stamped 1500. Name and time are taken here
    // because the worker would report its own.
    std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(getTime()));
    std::string line;
    line.reserve(text.size() + 48);
    line += '[';
    line += currentThreadName();
    line += "][";
    line += stamp;
    line += "] ";
    line += text;
    {
        std::lock_guard<std::mutex> lock(c.m_mutex);
        c.m_queue.push_back(Item{logger, level, std::move(line)});
    }
    c.m_wake.notify_one();
}

void CLogCenter::writeDirect(const log4cxx::LoggerPtr& logger, const log4cxx::LevelPtr& level,
                             const std::string& text, const log4cxx::spi::LocationInfo& location)
{
    // forcedLog does not check the level again; the caller has done that.
    if (logger)
        logger->forcedLog(level, text, location);
}

void CLogCenter::flush()
{
    CLogCenter& c = self();
    std::unique_lock<std::mutex> lock(c.m_mutex);
    // An empty queue is not enough: the worker removes a line before writing it, and m_bBusy
    // covers that gap.
    c.m_drained.wait(lock, [&c] { return c.m_queue.empty() && !c.m_bBusy; });
}

void CLogCenter::startWorker()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Repeated switches to asynchronous mode keep the thread that is already there.
    if (m_worker.joinable())
        return;
    m_bStop = false;
    m_worker = std::thread([this] { run(); });
}

void CLogCenter::stopWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so the worker cannot miss the change between testing its condition
        // and going to sleep.
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void CLogCenter::run()
{
    setThreadName("logcenter");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || !m_queue.empty(); });
        // A stop request ends the loop only once the queue is empty, so lines already queued are
        // still written.
        if (m_queue.empty() && m_bStop)
            return;
        Item item = std::move(m_queue.front());
        m_queue.pop_front();
        m_bBusy = true;
        // The line is written without the lock, so threads that log are not held up by a slow
        // appender.
        lock.unlock();
        if (item.logger)
            item.logger->forcedLog(item.level, item.text,
                                   log4cxx::spi::LocationInfo::getLocationUnavailable());
        lock.lock();
        m_bBusy = false;
        if (m_queue.empty())
            m_drained.notify_all();
    }
}

bool CLogCenter::configure(const std::string& propertiesFile)
{
    std::ifstream probe(propertiesFile);
    if (!propertiesFile.empty() && probe.good()) {
        log4cxx::PropertyConfigurator::configure(propertiesFile);
        return true;
    }
    log4cxx::BasicConfigurator::configure();
    return false;
}

} // namespace utils
