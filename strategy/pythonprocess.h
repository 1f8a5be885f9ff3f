#pragma once

#include <string>

#include "common/qvexport.h"

namespace KQ {

/**
 * The Python process runner that `CStrategyTradeManager::runCmd` forwards
 * to (see there): the configured interpreter with `command` split into
 * arguments by the Windows rules, no shell. Returns -1 when the pipe or the
 * process could not be made, 1 otherwise; with `read` set it blocks until
 * the process has ended. A run id that is a strategy id and does not
 * contain `name` stops that strategy when the run ends. Trusted callers
 * only: the interpreter runs whatever the arguments say.
 */
QV_EXPORT int runPythonProcess(const std::string& command, const std::string& runId, const std::string& name,
                               bool read);

} // namespace KQ
