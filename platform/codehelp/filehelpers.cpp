/*
 * Moves whole files between disk and memory. Plain reads pass through QReadBytes and, for text,
 * decode; writes build the complete content first and end in writeAll. QReadRegularFile stands
 * apart: it works on a POSIX descriptor, so that it can check what it opened and bound what it
 * takes. The text and std::string readers fill a local buffer and assign the caller's output only
 * after success.
 */
#include "codehelp/filehelpers.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "basekit/filehelper.h"
#include "basekit/gbk.h"
#include "common/log.h"

namespace KQ {

namespace {

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QString reason;
    if (!utils::FileHelper::writeWhole(path, bytes, &reason)) {
        QV_ERROR(g_MWStdLogger, "[KQ::writeFile] write failed: " + path.toStdString() + " (" + reason.toStdString() + ")");
        return false;
    }
    return true;
}

QString decode(const QByteArray& bytes, bool gbk)
{
    if (!gbk)
        return QString::fromUtf8(bytes);
    return QString::fromStdString(utils::safeGbk2Utf8(bytes.toStdString()));
}

} // namespace

bool QReadBytes(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    // readAll has no failure result of its own, so the error state has to be asked for afterwards;
    // by then `bytes` may already hold a partial read.
    if (file.error() != QFileDevice::NoError) {
        QV_ERROR(g_MWStdLogger, "[KQ::readFile] read failed: " + path.toStdString());
        return false;
    }
    return true;
}

bool QReadRegularFile(const QString& path, qint64 maxBytes, const QString& what, QByteArray& bytes,
                      EFileRefusal* refusal)
{
    bytes.clear();
    // A negative limit becomes 0, which lets only an empty file through. The upper bound of 1 GiB
    // also keeps cap + 1 and the buffer sizes below within int.
    const qint64 cap = std::min<qint64>(std::max<qint64>(maxBytes, 0), qint64(1) << 30);
    // Every refusal leaves through here, so the reason, the log line and the false result stay
    // together; `bytes` was emptied above and is not filled until the end.
    const auto refuse = [&](EFileRefusal why, const QString& tail) {
        if (refusal)
            *refusal = why;
        QV_WARN(g_MWStdLogger, what + QLatin1Char(' ') + path + QLatin1Char(' ') + tail);
        return false;
    };
    const auto errorText = [](int code) { return QString::fromStdString(std::generic_category().message(code)); };
    const QString notRegular = QStringLiteral("refused, not a regular file");
    const QString overCap = QStringLiteral("refused, over %1 bytes").arg(cap);
    if (refusal)
        *refusal = EFileRefusal::None;

    // Look first, so that a pipe or a device is never opened (opening one
    // may block or act); then check again what was opened.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0) {
        // An empty path skips stat, so errno would be left from some earlier call; ENOENT makes it
        // count as missing. ENOTDIR, a plain file used as a folder in the path, counts the same.
        const int err = path.isEmpty() ? ENOENT : errno;
        if (err == ENOENT || err == ENOTDIR)
            return refuse(EFileRefusal::Missing, QStringLiteral("not found"));
        return refuse(EFileRefusal::Unreadable, QStringLiteral("cannot be read (%1)").arg(errorText(err)));
    }
    if (!S_ISREG(st.st_mode))
        return refuse(EFileRefusal::NotRegular, notRegular);
    if (st.st_size > cap)
        return refuse(EFileRefusal::TooBig, overCap);

    int fd = -1;
    // The name may have changed since stat: O_NONBLOCK keeps the open from waiting on a pipe and
    // O_NOCTTY from adopting a terminal. O_CLOEXEC keeps the descriptor out of programs started
    // meanwhile. A signal only causes another try.
    do
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Copied at once, since building the message and logging may change errno.
        const int err = errno;
        return refuse(EFileRefusal::Unreadable, QStringLiteral("cannot be read (%1)").arg(errorText(err)));
    }
    // Closes the descriptor on every return below, refusals included.
    struct Closer
    {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Refills `st` from the descriptor, so the type check and the first buffer size below describe
    // the file actually opened.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        return refuse(EFileRefusal::Unreadable, QStringLiteral("cannot be read (%1)").arg(errorText(err)));
    }
    if (!S_ISREG(st.st_mode))
        return refuse(EFileRefusal::NotRegular, notRegular);

    // Room for what the file holds now and one byte more, growing up to the
    // cap and one byte more: that byte tells a file over the cap.
    const qint64 limit = cap + 1;
    QByteArray out;
    // With a cap of 100 and a 40-byte file this gives 41 bytes: one read can take all 40 and the
    // next returns 0, with no growth. The size is at least 1, so the doubling below always makes
    // room.
    out.resize(int(std::min<qint64>(std::max<qint64>(st.st_size, 0) + 1, limit)));
    qint64 have = 0;
    while (have < limit) {
        if (have == out.size())
            out.resize(int(std::min<qint64>(limit, qint64(out.size()) * 2)));
        const ssize_t n = ::read(fd, out.data() + have, size_t(out.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            return refuse(EFileRefusal::Unreadable, QStringLiteral("cannot be read (%1)").arg(errorText(err)));
        }
        if (n == 0)
            break;
        have += n;
    }
    // The loop stops at cap + 1 bytes, so a file that grew after the size check is still caught
    // here.
    if (have > cap)
        return refuse(EFileRefusal::TooBig, overCap);
    out.resize(int(have));
    bytes = out;
    return true;
}

bool stdReadFile(std::string path, std::string& content)
{
    QByteArray bytes;
    if (!QReadBytes(QString::fromStdString(path), bytes))
        return false;
    content = bytes.toStdString();
    return true;
}

bool stdWriteFile(std::string path, const std::string& content, const std::string& mode)
{
    const QString qpath = QString::fromStdString(path);
    QByteArray bytes;
    if (mode == "ab") {
        // The old bytes are loaded because writeAll replaces the whole file. A missing file starts
        // empty, but one that exists and cannot be read stops the append; otherwise its content
        // would be lost.
        if (QFile::exists(qpath) && !QReadBytes(qpath, bytes))
            return false;
    } else if (mode != "wb") {
        QV_ERROR(g_MWStdLogger, "[KQ::stdWriteFile] unknown mode " + mode);
        return false;
    }
    bytes.append(content.data(), static_cast<int>(content.size()));
    return writeAll(qpath, bytes);
}

bool QReadFile(const QString& path, QString& text, bool gbk)
{
    QByteArray bytes;
    if (!QReadBytes(path, bytes))
        return false;
    text = decode(bytes, gbk);
    return true;
}

bool QReadFile(const QString& path, QStringList& lines, bool gbk)
{
    QString text;
    if (!QReadFile(path, text, gbk))
        return false;
    QStringList out = text.split('\n');
    // "a\r\nb\n" splits into "a\r", "b" and "", and the last piece goes. Only one is dropped, so
    // "a\n\n" keeps its empty second line.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    for (QString& line : out) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    lines = out;
    return true;
}

bool QWriteFile(const QString& path, const QString& text, bool gbk)
{
    const QByteArray bytes = gbk ? QByteArray::fromStdString(utils::safeUtf82Gbk(text.toStdString())) : text.toUtf8();
    return writeAll(path, bytes);
}

} // namespace KQ
