#pragma once

#include <QString>

#include "common/qvexport.h"

namespace KQ {

/** The longest file name (in UTF-8 bytes) `safeFilePath` accepts. */
constexpr int kMaxFileNameBytes = 255;

/**
 * Builds `folder + "/" + name + suffix` into `path` when `name` is one plain
 * path component; the only road by which a name from a dialog, a setting, a
 * file or the engine becomes a file path.
 *
 * Refused (false, `path` emptied, one WARN log line naming the reason, never
 * the folder's contents): an empty name, "." or "..", a name holding "/",
 * "\" or NUL, and a file name (name + suffix) over `kMaxFileNameBytes` UTF-8
 * bytes. Other names, Chinese ones and names with blanks or dots included,
 * are used unchanged. The folder is taken as given (it is the caller's, not
 * outside input); a trailing "/" of it is not doubled.
 *
 * Any thread.
 */
QV_EXPORT bool safeFilePath(const QString& folder, const QString& name, const QString& suffix, QString& path);

/** The test of `safeFilePath` alone: true when `name` would be accepted (no log line). */
QV_EXPORT bool isSafeFileName(const QString& name, const QString& suffix = QString());

} // namespace KQ
