/*
 * Starts child programs, searches for running ones and finds the program's own folder, using POSIX
 * calls and the Linux /proc tree. The process search and the folder lookup both read "exe" links
 * through one helper. The only state kept between calls is the folder override, which a mutex
 * guards.
 */
#include "basekit/process.h"

#include "common/log.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace utils {
namespace {

std::string readLink(const std::string& link)
{
    std::vector<char> buf(PATH_MAX + 1);
    for (;;) {
        const ssize_t n = readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0)
            return std::string();
        // readlink cuts long targets silently and adds no terminator, so a result that fills the
        // buffer may be incomplete. Only a shorter one is accepted; otherwise the buffer doubles
        // and the link is read again.
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// An absolute form of `path`: symbolic links resolved when the file exists,
// otherwise only made absolute.
std::string canonicalPath(const std::string& path)
{
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string out(resolved);
        std::free(resolved);
        return out;
    }
    if (!path.empty() && path[0] == '/')
        return path;
    std::vector<char> cwd(PATH_MAX + 1);
    if (!getcwd(cwd.data(), cwd.size()))
        return path;
    return std::string(cwd.data()) + "/" + path;
}

// The text of an errno value; strerror itself is not thread-safe.
std::string errorText(int code)
{
    char buf[256] = {0};
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    // The GNU variant returns the text's address, which need not be buf; the POSIX one fills buf
    // and returns a status.
    return strerror_r(code, buf, sizeof buf);
#else
    return strerror_r(code, buf, sizeof buf) == 0 ? std::string(buf) : std::to_string(code);
#endif
}

bool isNumber(const char* s)
{
    if (!*s)
        return false;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9')
            return false;
    }
    return true;
}

} // namespace

unsigned int startProcess(const std::string& path, const std::string& param)
{
    // argv needs writable, null-terminated strings, so it points into local copies that must live
    // until posix_spawn returns.
    std::vector<char*> argv;
    std::string arg0 = path, arg1 = param;
    argv.push_back(&arg0[0]);
    if (!param.empty())
        argv.push_back(&arg1[0]);
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        QV_ERROR(g_MWStdLogger, utils::bfmt("[utils::startProcess] cannot start %1%: %2%", path, errorText(rc)));
        return 0;
    }
    // Reap the child when it ends; nobody else waits for it.
    try {
        // The detached thread outlives this call, so it captures pid by value. A wait interrupted
        // by a signal is repeated.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error& e) {
        // The child is already running here, so its id is still returned.
        QV_WARN(g_MWStdLogger, utils::bfmt("[utils::startProcess] no thread to reap %1%: %2%", pid, e.what()));
    }
    return static_cast<unsigned int>(pid);
}

bool isProcessAliveFull(std::string path, std::string& out)
{
    out.clear();
    if (path.empty())
        return false;
    const std::string wanted = canonicalPath(path);
    static const std::string kDeleted = " (deleted)";

    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (struct dirent* entry = readdir(proc)) {
        if (!isNumber(entry->d_name))
            continue;
        std::string exe = readLink(std::string("/proc/") + entry->d_name + "/exe");
        // The link cannot be read for kernel threads, processes that just ended or those of other
        // users; they are skipped.
        if (exe.empty())
            continue;
        // Linux appends this suffix once the file is removed: "/opt/a (deleted)" is compared as
        // "/opt/a".
        if (exe.size() > kDeleted.size() && exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            exe.resize(exe.size() - kDeleted.size());
        if (exe == wanted) {
            out = entry->d_name;
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

namespace {

std::mutex& appDirMutex()
{
    // Never deleted, like the string below, so both stay usable while static objects are destroyed
    // at exit.
    static std::mutex* m = new std::mutex();
    return *m;
}

std::string& appDirOverride()
{
    static std::string* s = new std::string();
    return *s;
}

} // namespace

void setAppDir(const std::string& dir)
{
    std::lock_guard<std::mutex> lock(appDirMutex());
    appDirOverride() = dir;
}

std::string getAppDir()
{
    {
        std::lock_guard<std::mutex> lock(appDirMutex());
        if (!appDirOverride().empty())
            return appDirOverride();
    }
    const std::string exe = readLink("/proc/self/exe");
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    // "/opt/x/app" gives "/opt/x"; "/app" has its only slash at 0 and gives "/" rather than an
    // empty text.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

} // namespace utils
