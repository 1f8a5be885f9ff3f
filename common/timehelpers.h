#pragma once

namespace utils {

/** Wall-clock time in milliseconds since the epoch, with a fraction. */
double getTime();

/** Wall-clock time in seconds since the epoch, with a fraction. */
double clock();

/** Monotonic time in milliseconds, for measuring durations. */
double clockMSec();

/** Blocks the calling thread for the given number of seconds. */
void sleep(double seconds);

} // namespace utils
