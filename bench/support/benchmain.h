#pragma once

#include <chrono>
#include <functional>

namespace qvbench {

using Clock = std::chrono::steady_clock;

/** Seconds from `since` to now. */
double secondsSince(Clock::time_point since);

/**
 * The main of a benchmark program that works on the library's managers:
 * makes the QCoreApplication, registers the meta types (before any manager
 * exists), creates the formula manager, calls `before`, runs the benchmarks
 * the command line selects, calls `after` (to release the managers the
 * benchmarks made) and releases the formula manager. Returns the exit code.
 */
int runBenchmarks(int argc, char** argv, std::function<void()> before = {}, std::function<void()> after = {});

/**
 * As runBenchmarks, without creating or releasing the formula manager: for
 * programs whose benchmarks make and release it themselves.
 */
int runBenchmarksWithoutManager(int argc, char** argv, std::function<void()> before = {},
                                std::function<void()> after = {});

/**
 * Turns the engine stand-in's call log off, for programs whose benchmarks
 * make more engine calls than the log should hold. Call as `before`.
 */
void engineCallLogOff();

} // namespace qvbench
