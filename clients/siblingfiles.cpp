/*
 * Locates the private folder of an installation's sibling files, tests a program before it is
 * started, reads files that another process left and removes a file only while it is still the one
 * seen earlier. privateSiblingFolder hashes the text it is given, so callers must pass the
 * canonical form: two spellings of one folder would lead to two different folders. No state is
 * kept between calls; failure comes back as an empty string, false or an invalid stamp.
 */
#include "clients/siblingfiles_p.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "basekit/sha1.h"
#include "common/log.h"
#include "runsite/appfolders.h"

namespace KQ {
namespace detail {
namespace {

// Inclusive limit: 65536 bytes pass, 65537 are refused.
constexpr size_t kMaxTrustedFile = 64 * 1024;

std::string errorText(int code)
{
    return std::generic_category().message(code);
}

// Makes `path` a folder of this user that nobody else may enter; refuses one
// that exists otherwise. A link is not followed.
bool ensurePrivateFolder(const std::string& path)
{
    // EEXIST is no failure here, but the existing entry could be a file, a link or another user's
    // folder, so it still has to pass the tests below.
    if (mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        // Saved at once, because building the log message may change errno.
        const int err = errno;
        QV_ERROR(g_MWStdLogger, utils::bfmt("[KQ::detail::privateSiblingFolder] cannot create %1%: %2%", path,
                                            errorText(err)));
        return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        const int err = errno;
        QV_ERROR(g_MWStdLogger, utils::bfmt("[KQ::detail::privateSiblingFolder] cannot inspect %1%: %2%", path,
                                            errorText(err)));
        return false;
    }
    // lstat describes a link itself, so a link to a folder fails S_ISDIR. Mode 0700 passes; 0750
    // fails on its group bits.
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        QV_ERROR(g_MWStdLogger,
                 utils::bfmt("[KQ::detail::privateSiblingFolder] refused %1%: not a private folder of this user", path));
        return false;
    }
    return true;
}

} // namespace

FileStamp fileStamp(const std::string& path)
{
    FileStamp stamp;
    struct stat st {};
    if (!path.empty() && lstat(path.c_str(), &st) == 0) {
        stamp.valid = true;
        stamp.dev = st.st_dev;
        stamp.ino = st.st_ino;
    }
    return stamp;
}

void removeFileIfSame(const std::string& path, const FileStamp& stamp)
{
    if (!stamp.valid)
        return;
    const FileStamp now = fileStamp(path);
    // Inode numbers are unique only within one device, so both must match.
    if (now.valid && now.dev == stamp.dev && now.ino == stamp.ino)
        ::unlink(path.c_str());
}

std::string privateSiblingFolder(const std::string& programFolder)
{
    const QString runtime = KQ::getRuntimeDir();
    if (runtime.isEmpty()) {
        QV_ERROR(g_MWStdLogger, "[KQ::detail::privateSiblingFolder] no runtime folder");
        return std::string();
    }
    unsigned char digest[SHA1_DIGEST_LENGTH] = {0};
    sha1_checksum(digest, programFolder.data(), programFolder.size());
    const std::string siblings = runtime.toStdString() + "/siblings";
    const std::string folder = siblings + "/" + hexlify(digest, sizeof digest);
    // The parent comes first, since mkdir does not create missing parents.
    if (!ensurePrivateFolder(siblings) || !ensurePrivateFolder(folder))
        return std::string();
    return folder;
}

std::string canonicalFolder(const QString& folder)
{
    // Empty when the folder does not exist; the fallback then works on the text alone, turning
    // "/opt/a/../b" into "/opt/b" without resolving links.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical.toStdString();
    return QDir::cleanPath(QDir(folder).absolutePath()).toStdString();
}

std::string resolvedProgramFolder(const QString& program)
{
    // For a link /usr/bin/x to /opt/app/x this yields /opt/app.
    const QString resolved = QFileInfo(program).canonicalFilePath();
    if (!resolved.isEmpty())
        return QFileInfo(resolved).absolutePath().toStdString();
    return canonicalFolder(QFileInfo(program).absolutePath());
}

bool isAcceptedProgram(const QString& program, const QString& name)
{
    const QFileInfo given(program);
    // The name is compared before links are resolved, so the link's own name counts, not its
    // target's.
    if (program.isEmpty() || given.fileName() != name)
        return false;
    const QString resolved = given.canonicalFilePath();
    if (resolved.isEmpty())
        return false;
    struct stat st {};
    const QByteArray bytes = resolved.toUtf8();
    // Folders usually carry execute permission too, hence the regular file test.
    return stat(bytes.constData(), &st) == 0 && S_ISREG(st.st_mode) && access(bytes.constData(), X_OK) == 0;
}

bool readTrustedFile(const std::string& path, std::string& content, std::string& why)
{
    content.clear();
    why.clear();
    if (path.empty()) {
        why = "no path";
        return false;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; O_NOFOLLOW makes a link
    // fail with ELOOP.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? "a symbolic link" : errorText(errno);
        return false;
    }
    struct stat st {};
    // Asking the descriptor, not the path, ties the checks to the very file that is read.
    bool ok = fstat(fd, &st) == 0;
    if (!ok)
        why = errorText(errno);
    else if (!S_ISREG(st.st_mode))
        why = "not a regular file";
    else if (st.st_uid != geteuid())
        why = "owned by another user";
    else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        why = "writable by others";
    else if (static_cast<size_t>(st.st_size) > kMaxTrustedFile)
        why = "too large";
    // A refusal skips the loop but still reaches the close.
    ok = ok && why.empty();
    char buf[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = errorText(errno);
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            content.append(buf, static_cast<size_t>(n));
            // The file may have grown since fstat, so the limit is tested again after each block.
            if (content.size() > kMaxTrustedFile) {
                why = "too large";
                ok = false;
            }
        }
    }
    ::close(fd);
    // Callers get the whole file or nothing, never a partial read.
    if (!ok)
        content.clear();
    return ok;
}

} // namespace detail
} // namespace KQ
