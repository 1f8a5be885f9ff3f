/*
 * Feeds log4cxx events to the captures alive at that moment. One appender on the root logger turns
 * each event into a LogLine and hands it to LogCapture::deliver, which copies it into every
 * registered capture. Captures register in their constructor and leave in their destructor. The
 * registry has one mutex and each capture its own; deliver takes the registry's first, then the
 * capture's, and that order must stay.
 */
#include "logcapture.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace qvtest {
namespace {

// A static inside a function is built on first use, so a capture made during static initialisation
// still finds a ready mutex.
std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<LogCapture*>& registry()
{
    static std::vector<LogCapture*> v;
    return v;
}

class CaptureAppender : public log4cxx::AppenderSkeleton
{
public:
    explicit CaptureAppender(bool echo = false) : m_echo(echo) {}

    void close() override {}
    bool requiresLayout() const override { return false; }

protected:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override
    {
        LogLine line;
        line.logger = event->getLoggerName();
        line.level = event->getLevel()->toInt();
        line.message = event->getMessage();
        const log4cxx::spi::LocationInfo& loc = event->getLocationInformation();
        // The file name can be null, and a std::string must not be built from a null pointer.
        line.file = loc.getFileName() ? loc.getFileName() : "";
        // A function outside a class has an empty class name and is stored bare, as "run" rather
        // than "::run".
        line.function = loc.getClassName().empty() ? loc.getMethodName()
                                                    : loc.getClassName() + "::" + loc.getMethodName();
        line.line = loc.getLineNumber();
        line.thread = event->getThreadName();
        if (m_echo)
            std::cerr << "[" << line.logger << "] " << line.message << "\n";
        LogCapture::deliver(line);
    }

private:
    bool m_echo = false;
};

} // namespace

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> lock(registryMutex());
    registry().push_back(this);
}

LogCapture::~LogCapture()
{
    // Waits for a delivery in progress, so no thread can still be writing to this capture once it
    // is gone.
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void LogCapture::deliver(const LogLine& line)
{
    std::lock_guard<std::mutex> lock(registryMutex());
    for (LogCapture* c : registry()) {
        std::lock_guard<std::mutex> own(c->m_mutex);
        c->m_lines.push_back(line);
    }
}

std::vector<LogLine> LogCapture::lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the searches below walk it unlocked while new lines
    // keep coming in.
    return m_lines;
}

std::vector<LogLine> LogCapture::find(const std::string& message, int level) const
{
    std::vector<LogLine> out;
    for (const LogLine& l : lines()) {
        if (l.message == message && (level < 0 || l.level == level))
            out.push_back(l);
    }
    return out;
}

bool LogCapture::contains(const std::string& message, int level) const
{
    return !find(message, level).empty();
}

bool LogCapture::containsPart(const std::string& part, int level) const
{
    for (const LogLine& l : lines()) {
        if (l.message.find(part) != std::string::npos && (level < 0 || l.level == level))
            return true;
    }
    return false;
}

int LogCapture::countPart(const std::string& part, int minLevel) const
{
    int n = 0;
    for (const LogLine& l : lines()) {
        // Here the level is a lower bound, not an exact match: with minLevel 20000 a 30000 line
        // counts and a 10000 line does not.
        if (l.message.find(part) != std::string::npos && l.level >= minLevel)
            ++n;
    }
    return n;
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}

void LogCapture::installRootAppender()
{
    const char* echo = std::getenv("QV_TEST_LOG");
    log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
    // Clearing first means a repeated call leaves one appender, not two that would store each line
    // twice.
    root->removeAllAppenders();
    // Echo is off when the variable is unset, empty or starts with '0'; "1" turns it on.
    root->addAppender(std::make_shared<CaptureAppender>(echo && *echo && *echo != '0'));
    root->setLevel(log4cxx::Level::getDebug());
}

} // namespace qvtest
