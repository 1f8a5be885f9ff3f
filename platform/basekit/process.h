#pragma once

#include <string>

namespace utils {

/**
 * Starts the program at `path` with `param` as its one argument (argv is
 * {path, param}; an empty `param` gives argv {path}). Nothing goes through a
 * shell: blanks, quotes and semicolons in `param` reach the program as they
 * are. The path is used as given (absolute, or relative to the working
 * folder; PATH is not searched). The child inherits the environment and the
 * standard streams.
 *
 * Returns the child's process id, or 0 (and logs an error) when the program
 * cannot be started. The library reaps the child when it ends, so it never
 * lingers as a zombie; the caller must not wait for it. Thread-safe.
 */
unsigned int startProcess(const std::string& path, const std::string& param);

/**
 * Whether a process of the program at `path` runs. It compares full paths:
 * the executable image of each process (/proc/<pid>/exe) with `path` made
 * absolute and with symbolic links resolved; a program of the same file name
 * elsewhere does not count, and neither does a process that has ended but not
 * been reaped. A program file that was replaced or removed while it ran still
 * counts for its old path. The calling process counts when it runs that
 * program itself. Only processes the caller may inspect (on Linux, those of
 * the same user) are seen.
 *
 * `out` receives the process id of the first match in decimal, or is emptied.
 * Thread-safe.
 */
bool isProcessAliveFull(std::string path, std::string& out);

/**
 * The folder of the running program's executable, as an absolute path without
 * a trailing separator; empty when it cannot be found. A folder set with
 * `setAppDir` is answered instead. Thread-safe.
 */
std::string getAppDir();

/**
 * Makes `getAppDir` answer `dir` (taken as given) instead of the running
 * program's folder; an empty `dir` restores the program's folder. For a host
 * that runs from another place than its installation, and for tests.
 * Thread-safe, but meant for start-up: callers that already asked keep what
 * they were told.
 */
void setAppDir(const std::string& dir);

} // namespace utils
