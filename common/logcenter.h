#pragma once

#include <log4cxx/level.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/location/locationinfo.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace utils {

/**
 * The log centre: one switch for all logging, an optional asynchronous mode,
 * and the configuration of log4cxx.
 *
 * Lines are written through the macros of "common/log.h", which ask
 * `isLogEnabled` and the logger's level before any text is built. In the
 * synchronous mode a line goes straight to its logger with its location (file,
 * function signature, line). In the asynchronous mode the line is prefixed with
 * the thread name and the time in milliseconds and queued; a worker thread of
 * the centre writes it to its logger, without location. All members may be
 * called from any thread.
 */
class CLogCenter
{
public:
    /** Whether lines are written at all. On by default. */
    static bool isLogEnabled();
    static void setLogEnabled(bool enabled);

    /** Whether lines are queued to the centre's worker. Off by default. */
    static bool isAsync();
    /** Switching off drains the queue first, so no queued line is lost. */
    static void setAsync(bool async);

    /**
     * Writes one line that the caller has already gated. Goes through the
     * queue in the asynchronous mode.
     */
    static void write(const log4cxx::LoggerPtr& logger, const log4cxx::LevelPtr& level,
                      const std::string& text, const log4cxx::spi::LocationInfo& location);

    /** Writes one line straight to its logger with its location, whatever the mode. */
    static void writeDirect(const log4cxx::LoggerPtr& logger, const log4cxx::LevelPtr& level,
                            const std::string& text, const log4cxx::spi::LocationInfo& location);

    /** Blocks until every queued line has been written. */
    static void flush();

    /**
     * Configures log4cxx from a properties file. When the file cannot be read,
     * a console appender on the root logger is set up instead and false is
     * returned.
     */
    static bool configure(const std::string& propertiesFile);

private:
    CLogCenter() = default;
    static CLogCenter& self();
    void startWorker();
    void stopWorker();
    void run();

    struct Item
    {
        log4cxx::LoggerPtr logger;
        log4cxx::LevelPtr level;
        std::string text;
    };

    std::atomic<bool> m_bEnabled{true};
    std::atomic<bool> m_bAsync{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Item> m_queue;
    bool m_bBusy = false;
    bool m_bStop = false;
    std::thread m_worker;

public:
    ~CLogCenter();
};

} // namespace utils
