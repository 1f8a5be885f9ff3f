#pragma once

// Private to the strategy subsystem: the Python process runner behind
// strategy process runs and `CStrategyTradeManager::runCmd`.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KQ {

class CStrategyTradeManager;

namespace detail {

class ProcessRunners;

/** One run of the interpreter. */
struct PythonRun
{
    /** How the end of the run stops its strategy (a posted call on the GUI thread). */
    enum class EEndStop
    {
        None,
        // The strategy of `strategyId`, only while it still holds `token`.
        ByToken,
        // The strategy whose id the run id is, unless the run id contains the name.
        ByRunIdUnlessNamed,
    };

    std::vector<std::string> argv; // argv[0]: the interpreter
    std::string runId;
    std::string name;       // UTF-8
    std::string outputPath; // the script path the output records carry
    bool read = true;
    bool feedInput = false;
    std::string input;      // the script text, written to the child's standard input
    EEndStop endStop = EEndStop::None;
    int strategyId = 0;
    uint64_t token = 0;
};

/**
 * Runs one process (see `CStrategyTradeManager::runCmd` for what the read
 * flag means) and returns 1, or -1 when the pipe or the process could not be
 * made. The process table, `sigProcessStatus` and the manager are reached
 * only through `runners` while it is open; without a manager (null) nothing
 * is recorded. Output chunks, the end line and the failure lines go to the
 * formula service's Python output, posted to the GUI thread.
 */
int runPythonRun(const PythonRun& run, CStrategyTradeManager* manager, const std::shared_ptr<ProcessRunners>& runners);

/** Hands one output record {path, run id, text} to the formula service's Python output, on the GUI thread. */
void postPythonOutput(const std::string& path, const std::string& runId, const std::string& text);

/** The interpreter: the setting "strategy/pythonInterpreter", "python3" (found through PATH) by default. */
std::string pythonInterpreter();

/**
 * The program the interpreter runs with "-c": it reads the script's UTF-8
 * bytes from standard input and runs them as `__main__` as if the file at
 * argv[1] had been run (`__file__`, `sys.argv` = (script path, then the
 * further arguments), `sys.path[0]` = the script's folder).
 */
const std::string& pythonBootstrap();

/** Environment entries added for a run ("PYTHONIOENCODING=gbk:replace"). */
std::vector<std::string> pythonEnvironment();

} // namespace detail
} // namespace KQ
