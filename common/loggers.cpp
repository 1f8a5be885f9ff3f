/*
 * Hands out the two named loggers and builds the object-and-function prefix of log lines.
 */
#include "common/loggers.h"

#include <cstdio>

namespace utils {

const log4cxx::LoggerPtr& mwStdLogger()
{
    // Looked up once, on the first call; being static, it can be returned by reference.
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("MWStdLogger");
    return logger;
}

const log4cxx::LoggerPtr& mwFormulaFileLogger()
{
    static const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("MWFormulaFile");
    return logger;
}

std::string logPrefix(const void* object, const char* function)
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", object);
    std::string out;
    out.reserve(64);
    out += '[';
    out += address;
    out += "] [";
    // A null function name gives empty brackets.
    out += function ? function : "";
    out += "] ";
    return out;
}

} // namespace utils
