#pragma once

// Private to the strategy subsystem: one child process with its output
// pipe and, optionally, a text for its standard input.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace KQ {
namespace detail {

/**
 * A child process started with `posix_spawnp` (no shell: every argument is
 * passed as it is), as the leader of its own process group, with default
 * signal dispositions and an empty signal mask, the host's environment plus
 * `extraEnv` and the host's working folder.
 *
 * With `capture` the child's standard output and error are one pipe read by
 * `pump`; without it they go to the null device. With `feedInput` its
 * standard input is a second pipe that `pump` fills with `input` and then
 * closes; otherwise the child inherits the host's standard input. Every
 * pipe end is close-on-exec, so no child holds another run's pipe; the
 * child gets the write end as fds 1 and 2 only.
 *
 * The child is never reaped behind the owner's back: `waitExited` leaves it
 * a zombie (its pid cannot be reused), and only `killGroupAndReap` reaps it.
 * The destructor does that when the owner has not. One thread uses an object.
 */
class ChildProcess
{
public:
    struct Spec
    {
        std::vector<std::string> argv; // argv[0] is the program, looked up in PATH
        std::vector<std::string> extraEnv; // "NAME=value", replacing the host's value
        bool capture = true;
        bool feedInput = false;
        std::string input;
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /** Starts the child. False with `error` set ("create pipe error" or the spawn's reason). */
    bool start(const Spec& spec, std::string& error, bool& pipeFailed);
    pid_t pid() const { return m_pid; }

    /**
     * Feeds the input and reads the output until the child has exited and
     * the output that was in the pipe then has been read; a grandchild that
     * still holds the pipe cannot keep the run going. Each read takes at
     * most `chunk` bytes and is handed to `onChunk`; `paceMs` is slept
     * after each. A child that exits or closes its input before reading it
     * all ends the feeding without a signal reaching the host (SIGPIPE is
     * blocked on this thread meanwhile and a pending one consumed). Without
     * `capture` it only waits for the exit.
     */
    void pump(const std::function<void(const char*, size_t)>& onChunk, size_t chunk = 1023, int paceMs = 15);

    /** Blocks until the child has exited, leaving it unreaped. */
    void waitExited();
    /** Kills what is left of the child's process group, then reaps the child. */
    void killGroupAndReap();

private:
    void closeFd(int& fd);

    pid_t m_pid = -1;
    int m_outRead = -1;
    int m_inWrite = -1;
    int m_pidFd = -1;
    bool m_bExited = false;
    bool m_bReaped = false;
    std::string m_input;
    size_t m_nWritten = 0;
};

} // namespace detail
} // namespace KQ
