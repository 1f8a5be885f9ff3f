#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

namespace KQ {

// File helpers. Paths are UTF-8 (or QString). Every write goes through a
// temporary file and a rename (QSaveFile): a failed write leaves the old
// file as it was. Failures return false and write a log line; nothing
// throws. All functions are thread-safe (no shared state).

/** Reads the whole file's bytes into `content`; false (content unchanged) when it cannot be read. */
bool stdReadFile(std::string path, std::string& content);

/**
 * Writes `content` to the file: mode "wb" replaces it, "ab" appends to it
 * (the whole file is rewritten through a temporary file). The folder must
 * exist. False for another mode or a failed write.
 */
bool stdWriteFile(std::string path, const std::string& content, const std::string& mode);

/** Reads the whole file's bytes into `bytes`; false when it cannot be opened or read (a read error is logged). */
bool QReadBytes(const QString& path, QByteArray& bytes);

/** Why `QReadRegularFile` gave nothing. */
enum class EFileRefusal
{
    None,       ///< read
    Missing,    ///< no such file (a link to nothing included)
    NotRegular, ///< a folder, pipe, socket or device
    TooBig,     ///< over the cap
    Unreadable, ///< no permission, or a read error
};

/**
 * Reads the whole of a file whose path a user, a file dialog or a folder
 * scan chose, with a cap: the path must lead to a regular file (links are
 * followed to their target), and at most `maxBytes` bytes are taken.
 *
 * A folder, a named pipe, a socket or a device is refused before it is
 * opened, and again on the opened file, so a name swapped in between gains
 * nothing: nothing here waits on a pipe without a writer or reads a device
 * such as "/dev/zero". At most `maxBytes` + 1 bytes are ever read; a file
 * over the cap is refused, also one that grows while it is read.
 *
 * False, with `bytes` empty, when the file is missing, not a regular file,
 * over the cap or unreadable: one WARN line on the shared logger then says
 * "<what> <path> not found", "... refused, not a regular file", "...
 * refused, over <maxBytes> bytes" or "... cannot be read (<reason>)" (never
 * the content); `refusal`, when given, says which. `maxBytes` is clamped to
 * 0 .. 1 GiB.
 */
bool QReadRegularFile(const QString& path, qint64 maxBytes, const QString& what, QByteArray& bytes,
                      EFileRefusal* refusal = nullptr);

/**
 * Reads a text file: UTF-8, or GBK when `gbk` is true. The line form splits
 * at "\n", drops a "\r" before it and drops the empty piece after a final
 * line end (an empty file gives no lines); `lines` is replaced. False, with
 * the output unchanged, when the file cannot be read.
 */
bool QReadFile(const QString& path, QStringList& lines, bool gbk);
bool QReadFile(const QString& path, QString& text, bool gbk);

/** Writes a text file whole, UTF-8 or GBK; false on a failed write. */
bool QWriteFile(const QString& path, const QString& text, bool gbk);

} // namespace KQ
