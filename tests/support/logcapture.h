#pragma once

#include <log4cxx/level.h>

#include <mutex>
#include <string>
#include <vector>

namespace qvtest {

/** One line that reached log4cxx. */
struct LogLine
{
    std::string logger;
    int level = 0;           // log4cxx level number (10000 debug, 20000 info, ...)
    std::string message;
    std::string file;        // source file name as the compiler gave it
    std::string function;    // qualified function name, from the signature
    int line = -1;
    std::string thread;
};

/**
 * Captures every log line written while it lives. The test main attaches one
 * appender to the root logger for the whole run; captures read from it.
 * Thread-safe: lines may arrive from any thread.
 */
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    std::vector<LogLine> lines() const;
    /** Lines whose message equals `message` exactly (at `level` when level >= 0). */
    std::vector<LogLine> find(const std::string& message, int level = -1) const;
    /** Whether a line with exactly that message (and level, when >= 0) was written. */
    bool contains(const std::string& message, int level = -1) const;
    /** Whether some line's message contains `part` (at `level` when level >= 0). */
    bool containsPart(const std::string& part, int level = -1) const;
    /** How many lines at `minLevel` or above have a message that contains `part`. */
    int countPart(const std::string& part, int minLevel) const;
    void clear();

    /** Installs the root appender; the test main calls it once. */
    static void installRootAppender();

    // For the appender.
    static void deliver(const LogLine& line);

private:
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
};

} // namespace qvtest
