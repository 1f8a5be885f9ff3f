// Linked into every benchmark program: logging set up as a host sets it up
// (one console appender on the root logger, WARN and above), before main, so
// no program prints log4cxx's "no appender" warning and no benchmark pays
// for lines a host would not write.
#include <log4cxx/consoleappender.h>
#include <log4cxx/logger.h>
#include <log4cxx/patternlayout.h>

namespace {

struct BenchLogging
{
    BenchLogging()
    {
        log4cxx::LoggerPtr root = log4cxx::Logger::getRootLogger();
        log4cxx::LayoutPtr layout(new log4cxx::PatternLayout(LOG4CXX_STR("%d %-5p %c - %m%n")));
        log4cxx::AppenderPtr console(new log4cxx::ConsoleAppender(layout, LOG4CXX_STR("System.err")));
        root->addAppender(console);
        root->setLevel(log4cxx::Level::getWarn());
    }
};

const BenchLogging s_benchLogging;

} // namespace
