/*
 * Reads and replaces whole files and carries out renames and removals, reporting failure by a
 * false result and often a reason text. Writing flows from `write` through `writeWhole` into
 * `commit`, where a temporary file takes the target's place only after flush and error checks.
 * Commits, renames and removals first ask a process-wide test hook, which can stop them. Removing
 * a tree recurses through folder descriptors without following links. Crash leftovers are told
 * apart by the process id in their names.
 */
#include "basekit/filehelper.h"

#include "common/log.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace utils {

namespace {

std::mutex g_hookMutex;
std::shared_ptr<FileHelper::StepHook> g_hook;  // guarded by g_hookMutex
// Lets steps skip the mutex while no hook is set. Its release store pairs with the acquire load in
// `stepAllowed`.
std::atomic<bool> g_hasHook{false};

// True when the step may go ahead; false (with the reason) when the test
// hook stops it.
bool stepAllowed(FileHelper::Step step, const QString& path, const QString& to, QString* reason)
{
    if (!g_hasHook.load(std::memory_order_acquire))
        return true;
    // The copy keeps the hook alive if another thread replaces it meanwhile, and lets it run
    // unlocked, so the hook itself may call `setStepHook` without deadlock.
    std::shared_ptr<FileHelper::StepHook> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    if (!hook || !*hook || (*hook)(step, path, to))
        return true;
    if (reason)
        *reason = QStringLiteral("stopped before this step");
    return false;
}

void setReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// Removes what `fd`/`name` names without following a link; `top` says whether
// it is the path the caller gave (a link there is logged).
bool removeEntry(int dirFd, const QByteArray& name, const QString& shown, bool top, QString* reason)
{
    struct stat st;
    if (fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Already gone counts as removed, here and at the unlinks below, so an entry that vanishes
        // midway is no failure.
        if (errno == ENOENT)
            return true;
        setReason(reason, shown + QStringLiteral(": ") + errnoText(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (top && S_ISLNK(st.st_mode)) {
            QV_WARN(g_MWStdLogger, "[utils::FileHelper::removeTree] a link stands where a folder is to be removed; "
                                   "the link is removed, its target kept: " +
                                       shown.toStdString());
        }
        if (unlinkat(dirFd, name.constData(), 0) != 0 && errno != ENOENT) {
            setReason(reason, shown + QStringLiteral(": ") + errnoText(errno));
            return false;
        }
        return true;
    }
    // The flags make the open fail if the entry was swapped for a link or a file after the stat.
    const int fd = openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setReason(reason, shown + QStringLiteral(": ") + errnoText(errno));
        return false;
    }
    // On success the stream owns `fd` and `closedir` closes it. On failure it must be closed here,
    // with errno saved first because `close` may change it.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        setReason(reason, shown + QStringLiteral(": ") + errnoText(error));
        return false;
    }
    bool ok = true;
    while (struct dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QByteArray child(entry->d_name);
        // The child is resolved relative to the open folder; `shown` only builds the path for
        // messages. After a failure the loop goes on and removes what it can, so `reason` ends up
        // with the last failure.
        if (!removeEntry(dirfd(dir), child, shown + QLatin1Char('/') + QFile::decodeName(child), false, reason))
            ok = false;
    }
    closedir(dir);
    // The folder still holds something, and trying to remove it would replace the child's reason
    // with a less telling one.
    if (!ok)
        return false;
    if (unlinkat(dirFd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
        setReason(reason, shown + QStringLiteral(": ") + errnoText(errno));
        return false;
    }
    return true;
}

} // namespace

void FileHelper::setStepHook(StepHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // An empty function is stored as a null pointer, so the flag is true only for a callable hook.
    g_hook = hook ? std::make_shared<StepHook>(std::move(hook)) : nullptr;
    g_hasHook.store(g_hook != nullptr, std::memory_order_release);
}

bool FileHelper::open(const std::string& path, std::string& content)
{
    content.clear();
    // A `std::string` may hold a NUL, which would cut the path short in C calls.
    if (path.empty() || path.find('\0') != std::string::npos) {
        QV_DEBUG(g_MWStdLogger, "[utils::FileHelper::open] no usable path");
        return false;
    }
    const QString name = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
    QFile file(name);
    if (QFileInfo(name).isDir() || !file.open(QIODevice::ReadOnly)) {
        QV_DEBUG(g_MWStdLogger, utils::bfmt("[utils::FileHelper::open] cannot read %1%", path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // `readAll` has no error result of its own, so the device state must be checked before
    // `content` is filled with what may be a part of the file.
    if (file.error() != QFileDevice::NoError) {
        QV_DEBUG(g_MWStdLogger, utils::bfmt("[utils::FileHelper::open] read error in %1%: %2%", path,
                                            file.errorString().toStdString()));
        return false;
    }
    content.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

bool FileHelper::write(const std::string& path, const std::string& content)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        QV_ERROR(g_MWStdLogger, "[utils::FileHelper::write] no usable path");
        return false;
    }
    QString reason;
    const QByteArray bytes(content.data(), static_cast<int>(content.size()));
    if (!writeWhole(QString::fromUtf8(path.data(), static_cast<int>(path.size())), bytes, &reason)) {
        QV_ERROR(g_MWStdLogger,
                 utils::bfmt("[utils::FileHelper::write] cannot write %1%: %2%", path, reason.toStdString()));
        return false;
    }
    return true;
}

bool FileHelper::commit(QSaveFile& file, QString* reason)
{
    // flush() pushes Qt's own write buffer to the temporary file; a failure
    // there (ENOSPC, EFBIG, EIO) is invisible to commit() in Qt 5.15.
    const bool flushed = file.flush();
    if (!flushed || file.error() != QFileDevice::NoError) {
        setReason(reason, file.errorString());
        file.cancelWriting();
        file.commit();  // discards the temporary; the target stays as it was
        return false;
    }
    // Asked only now, so that the hook sees a fully flushed temporary beside the untouched old
    // file.
    if (!stepAllowed(Step::Commit, file.fileName(), QString(), reason)) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        setReason(reason, file.errorString());
        return false;
    }
    return true;
}

bool FileHelper::writeWhole(const QString& path, const QByteArray& bytes, QString* reason)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setReason(reason, file.errorString());
        return false;
    }
    // A failed write gives -1 or a short count; the cancelled commit then drops the temporary.
    if (file.write(bytes) != bytes.size()) {
        setReason(reason, file.errorString());
        file.cancelWriting();
        file.commit();
        return false;
    }
    return commit(file, reason);
}

bool FileHelper::rename(const QString& from, const QString& to, bool replace, QString* reason)
{
    if (!stepAllowed(Step::Rename, from, to, reason))
        return false;
    const QByteArray source = nativePath(from);
    const QByteArray target = nativePath(to);
    if (replace) {
        if (::rename(source.constData(), target.constData()) != 0) {
            setReason(reason, errnoText(errno));
            return false;
        }
        return true;
    }
    // The kernel tests and renames in one step, so a target created meanwhile is not overwritten.
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL also comes from moving a folder into itself; the plain rename below then fails with
    // it again and reports it.
    if (errno != EINVAL && errno != ENOSYS) {
        setReason(reason, errnoText(errno));
        return false;
    }
    // A file system without RENAME_NOREPLACE: check, then rename.
    struct stat st;
    // `lstat` counts a dangling link as an existing target too.
    if (lstat(target.constData(), &st) == 0) {
        setReason(reason, QStringLiteral("the target exists"));
        return false;
    }
    if (::rename(source.constData(), target.constData()) != 0) {
        setReason(reason, errnoText(errno));
        return false;
    }
    return true;
}

bool FileHelper::remove(const QString& path, QString* reason)
{
    const QByteArray name = nativePath(path);
    struct stat st;
    // A missing path succeeds before the hook is asked, as nothing on the disk would change.
    if (lstat(name.constData(), &st) != 0)
        return errno == ENOENT ? true : (setReason(reason, errnoText(errno)), false);
    if (S_ISDIR(st.st_mode)) {
        setReason(reason, QStringLiteral("a folder, not a file"));
        return false;
    }
    if (!stepAllowed(Step::Remove, path, QString(), reason))
        return false;
    if (::unlink(name.constData()) != 0 && errno != ENOENT) {
        setReason(reason, errnoText(errno));
        return false;
    }
    return true;
}

bool FileHelper::removeTree(const QString& path, QString* reason)
{
    const QByteArray name = nativePath(path);
    struct stat st;
    if (lstat(name.constData(), &st) != 0)
        return errno == ENOENT ? true : (setReason(reason, errnoText(errno)), false);
    // Asked once for the whole tree, not for each entry inside.
    if (!stepAllowed(Step::Remove, path, QString(), reason))
        return false;
    return removeEntry(AT_FDCWD, name, path, true, reason);
}

QString FileHelper::leftoverName(const QString& prefix)
{
    return prefix + QString::number(qint64(::getpid())) + QLatin1Char('-');
}

FileHelper::Leftover FileHelper::leftoverState(const QString& fileName, const QString& prefix)
{
    if (prefix.isEmpty() || !fileName.startsWith(prefix))
        return Leftover::NotOne;
    // With prefix ".x-", the name ".x-123-a" has its dash at 6 and "123" between. No dash gives -1
    // and an empty pid gives 3, and both are refused.
    const int dash = fileName.indexOf(QLatin1Char('-'), prefix.size());
    if (dash <= prefix.size())
        return Leftover::NotOne;
    bool ok = false;
    const qint64 pid = fileName.mid(prefix.size(), dash - prefix.size()).toLongLong(&ok);
    // The range matters to `kill`: 0 and negative values address groups of processes, and a larger
    // one would change in the cast to `pid_t`.
    if (!ok || pid <= 0 || pid > qint64(std::numeric_limits<pid_t>::max()))
        return Leftover::NotOne;
    // Must come before the `kill` test, which would find this very process running and answer
    // `Live`.
    if (pid == qint64(::getpid()))
        return Leftover::Sweepable;
    // Running when it exists, whether or not we may signal it.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH ? Leftover::Sweepable : Leftover::Live;
}

} // namespace utils
