#pragma once

#include <functional>

namespace utils {

/**
 * Replaces the wall clock behind `getTime` and `clock` (and the time
 * service of runsite when it has no clock of its own) with `secondsNow`,
 * which answers seconds since the epoch with a fraction. An empty function
 * restores the system clock. For tests and the host's replay mode;
 * thread-safe (the function itself must be too, it is called from any
 * thread). `clockMSec` is never affected.
 */
void setClock(std::function<double()> secondsNow);

/** True while a clock set by `setClock` is in force. */
bool hasTestClock();

/** Wall-clock time in milliseconds since the epoch, with a fraction (the set clock when one is set). */
double getTime();

/** Wall-clock time in seconds since the epoch, with a fraction (the set clock when one is set). */
double clock();

/** Monotonic time in milliseconds, for measuring durations. */
double clockMSec();

/** Blocks the calling thread for the given number of seconds. */
void sleep(double seconds);

} // namespace utils
