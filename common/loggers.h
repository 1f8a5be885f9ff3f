#pragma once

#include <log4cxx/logger.h>

#include <string>

namespace utils {

/** The shared logger of the library ("MWStdLogger"). */
const log4cxx::LoggerPtr& mwStdLogger();
/** The logger of the formula catalog and of strategies ("MWFormulaFile"). */
const log4cxx::LoggerPtr& mwFormulaFileLogger();

/** "[0x1234abcd] [KQ::CFoo::bar] " as many log lines of the managers begin. */
std::string logPrefix(const void* object, const char* function);

} // namespace utils
