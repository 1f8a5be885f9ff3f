/*
 * Runs a program as the leader of its own process group, feeds its input, collects its output and
 * finally kills the group. A successful start records the pid and the host's pipe ends; pump then
 * moves data until the child exits, and waitExited only waits. Neither of them reaps the child:
 * its pid stays reserved until killGroupAndReap, called directly or by the destructor, has
 * signalled the group. A descriptor of -1 means closed or never opened, and the steps skip it.
 */
#include "strategy/childprocess_p.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

extern char** environ;

namespace KQ {
namespace detail {

namespace {

std::string errnoText(int code)
{
    char buffer[256];
    // The GNU strerror_r returns its text, which need not be the buffer.
    return std::string(strerror_r(code, buffer, sizeof buffer));
}

// A pidfd becomes readable when the process terminates, which lets pump wait for data and exit in
// a single poll. With -1, pump checks for the exit at intervals instead.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// pump serves both pipes from one thread. A blocking write of a large input could stall it while
// the child is itself stuck on a full output pipe, and neither would move again.
void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

/** Takes a SIGPIPE that a write on this thread left pending (SIGPIPE is blocked meanwhile). */
void consumePendingSigpipe()
{
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0 || !sigismember(&pending, SIGPIPE))
        return;
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGPIPE);
    // A zero timeout makes this a pure poll, so it cannot hang if the signal has gone in the
    // meantime.
    const timespec zero{0, 0};
    while (::sigtimedwait(&only, nullptr, &zero) < 0 && errno == EINTR) {
    }
}

/** The host's environment with the extra entries put in place of (or beside) the ones of the same name. */
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
            // The "=" is part of the comparison so that only whole names match: for "PATH=/bin"
            // the first five characters must be "PATH=", which "PATHEXT=1" does not satisfy.
            return x.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The result points into the given strings, so they must stay alive and unchanged while it is
// used. The closing null marks the end of the list for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (std::string& t : texts)
        out.push_back(&t[0]);
    out.push_back(nullptr);
    return out;
}

} // namespace

ChildProcess::~ChildProcess()
{
    closeFd(m_outRead);
    closeFd(m_inWrite);
    if (m_pid > 0 && !m_bReaped)
        killGroupAndReap();
    closeFd(m_pidFd);
}

// Resetting the caller's variable makes a repeated call harmless and keeps a reused descriptor
// number from being closed by mistake.
void ChildProcess::closeFd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// The members change only after a successful spawn. On failure, pipeFailed separates trouble with
// the pipes or the null device from an empty command or a failed spawn.
bool ChildProcess::start(const Spec& spec, std::string& error, bool& pipeFailed)
{
    pipeFailed = false;
    if (spec.argv.empty()) {
        error = "no program";
        return false;
    }
    int out[2] = {-1, -1};
    int in[2] = {-1, -1};
    if (spec.capture) {
        if (::pipe2(out, O_CLOEXEC) != 0) {
            pipeFailed = true;
            error = "create pipe error";
            return false;
        }
    } else {
        // out[0] stays -1 here, so pump has no output to poll and only feeds input and waits for
        // the exit.
        out[1] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (out[1] < 0) {
            pipeFailed = true;
            error = "create pipe error";
            return false;
        }
    }
    if (spec.feedInput && ::pipe2(in, O_CLOEXEC) != 0) {
        closeFd(out[0]);
        closeFd(out[1]);
        pipeFailed = true;
        error = "create pipe error";
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose the close-on-exec flag, so 0, 1 and 2 survive in the program
    // while the original pipe descriptors vanish. Standard output and error share one target and
    // arrive as one stream.
    if (spec.feedInput)
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Descriptors the host opened without close-on-exec (or inherited) stay with the host.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the signal mask would otherwise pass from the host into the new program.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group 0 means a new group whose id is the child's pid; killGroupAndReap relies on this when
    // it signals -m_pid.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // Writable copies, because the spawn call takes char pointers; args and env must outlive that
    // call.
    std::vector<std::string> args = spec.argv;
    std::vector<std::string> env = childEnvironment(spec.extraEnv);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    pid_t pid = -1;
    // The result is itself the error number, so errnoText gets rc and not errno.
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);

    // The child's ends belong to the child alone.
    closeFd(out[1]);
    // If the host kept out[1], its reads would never see end of file; if it kept in[0], writes
    // would not fail once the child had closed its input.
    closeFd(in[0]);
    if (rc != 0) {
        closeFd(out[0]);
        closeFd(in[1]);
        error = errnoText(rc);
        return false;
    }
    m_pid = pid;
    m_outRead = out[0];
    m_inWrite = in[1];
    if (m_outRead >= 0)
        setNonBlocking(m_outRead);
    if (m_inWrite >= 0)
        setNonBlocking(m_inWrite);
    m_input = spec.feedInput ? spec.input : std::string();
    m_nWritten = 0;
    // With nothing to send, closing at once gives the child end of file. pump closes the pipe only
    // after a write that made progress or failed.
    if (m_inWrite >= 0 && m_input.empty())
        closeFd(m_inWrite);
    m_pidFd = openPidFd(pid);
    return true;
}

// Blocks the calling thread until the child exits and runs onChunk on that thread with at most
// chunk bytes a time. The buffer is reused, so the callback must copy what it wants to keep.
void ChildProcess::pump(const std::function<void(const char*, size_t)>& onChunk, size_t chunk, int paceMs)
{
    if (m_pid <= 0)
        return;
    // A read of zero bytes returns 0, which the loop would take for end of file.
    chunk = std::max<size_t>(1, chunk);
    std::vector<char> buffer(chunk);
    auto deliver = [&](size_t n) {
        if (onChunk)
            onChunk(buffer.data(), n);
        // The pause also holds up feeding and further reading, so a child that writes faster is
        // slowed once the pipe is full.
        if (paceMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
    };

    // With SIGPIPE blocked in this thread, writing to a closed pipe returns EPIPE instead of
    // raising a signal that by default ends the host.
    sigset_t pipeOnly, previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);

    // The exit of the child ends the loop, not end of file, since a grandchild may hold the output
    // pipe open for longer.
    while (!m_bExited) {
        pollfd fds[3];
        int count = 0;
        int outIndex = -1, inIndex = -1, pidIndex = -1;
        if (m_outRead >= 0) {
            outIndex = count;
            fds[count++] = pollfd{m_outRead, POLLIN, 0};
        }
        if (m_inWrite >= 0) {
            inIndex = count;
            fds[count++] = pollfd{m_inWrite, POLLOUT, 0};
        }
        if (m_pidFd >= 0) {
            pidIndex = count;
            fds[count++] = pollfd{m_pidFd, POLLIN, 0};
        }
        const int timeout = m_pidFd >= 0 ? -1 : 50;
        const int ready = ::poll(fds, static_cast<nfds_t>(count), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            // m_bExited stays false on this path, so a later waitExited still really waits.
            break;
        }

        if (inIndex >= 0 && fds[inIndex].revents) {
            const size_t rest = m_input.size() - m_nWritten;
            // A write may be partial, so m_nWritten carries the position between rounds: 100000
            // bytes need at least two writes, for instance 65536 and then 34464.
            const ssize_t n = ::write(m_inWrite, m_input.data() + m_nWritten, std::min<size_t>(rest, 65536));
            if (n > 0) {
                m_nWritten += static_cast<size_t>(n);
                if (m_nWritten == m_input.size())
                    closeFd(m_inWrite);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // The child closed its input (EPIPE) or is gone: stop feeding.
                consumePendingSigpipe();
                closeFd(m_inWrite);
            }
        }

        if (outIndex >= 0 && fds[outIndex].revents) {
            const ssize_t n = ::read(m_outRead, buffer.data(), chunk);
            if (n > 0)
                deliver(static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                closeFd(m_outRead);
        }

        if (pidIndex >= 0) {
            if (fds[pidIndex].revents)
                m_bExited = true;
        } else {
            siginfo_t info;
            // With WNOHANG a result of 0 can also mean that nothing has exited yet; a non-zero
            // si_pid tells the two apart. WNOWAIT leaves the child unreaped.
            info.si_pid = 0;
            const int r = ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if ((r == 0 && info.si_pid != 0) || (r != 0 && errno == ECHILD))
                m_bExited = true;
        }
    }

    // What the child left in the pipe is read; what a grandchild writes
    // later is not waited for.
    if (m_outRead >= 0) {
        int available = 0;
        if (::ioctl(m_outRead, FIONREAD, &available) == 0) {
            // The amount is fixed once, so later writers cannot prolong the loop: 10000 bytes with
            // a chunk of 4096 are read as 4096, 4096 and 1808.
            size_t left = static_cast<size_t>(std::max(available, 0));
            while (left > 0) {
                const ssize_t n = ::read(m_outRead, buffer.data(), std::min(left, chunk));
                if (n <= 0)
                    break;
                left -= static_cast<size_t>(n);
                deliver(static_cast<size_t>(n));
            }
        }
        closeFd(m_outRead);
    }
    closeFd(m_inWrite);
    consumePendingSigpipe();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Moves no data, so a child blocked on a full output pipe would never finish here; run pump first
// when output is captured.
void ChildProcess::waitExited()
{
    if (m_pid <= 0 || m_bExited || m_bReaped)
        return;
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    m_bExited = true;
}

void ChildProcess::killGroupAndReap()
{
    // Once reaped, the pid may be given to another process, so a second call must not send the
    // signal again.
    if (m_pid <= 0 || m_bReaped)
        return;
    // The leader's pid is reserved until it is reaped, so this group is still ours.
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_bReaped = true;
    m_bExited = true;
}

} // namespace detail
} // namespace KQ
