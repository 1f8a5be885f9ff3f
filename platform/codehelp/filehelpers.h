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
