#pragma once

// Private to the sibling-client managers: where the files of the sibling
// protocol live and how they are trusted.

#include <QString>

#include <sys/types.h>

#include <string>

namespace KQ {
namespace detail {

/** Which file a path named when it was looked at (device and inode). */
struct FileStamp
{
    bool valid = false;
    dev_t dev = 0;
    ino_t ino = 0;
};

/** The stamp of the file at `path` itself (a link is not followed); invalid when there is none. */
FileStamp fileStamp(const std::string& path);

/**
 * Removes the file at `path` when it is still the file of `stamp`, so that a
 * file written again since (a newer link file) stays. An invalid stamp
 * removes nothing. Thread-safe.
 */
void removeFileIfSame(const std::string& path, const FileStamp& stamp);

/**
 * The private folder of the sibling files of the installation whose program
 * folder is `programFolder` (canonical, UTF-8): the runtime folder,
 * "/siblings/" and the lower-case hex SHA-1 of that folder's text. Both
 * folders below the runtime folder are created 0700 when missing. Empty, with
 * an error logged, when there is no runtime folder or one of them is not a
 * folder of this user closed to everyone else. Thread-safe.
 */
std::string privateSiblingFolder(const std::string& programFolder);

/**
 * The folder that a program at `program` runs from, as the program sees it
 * (`utils::getAppDir` of the started program): the canonical folder of the
 * file with links resolved; when the file does not exist, the canonical form
 * of its folder, or the cleaned absolute folder when that is missing too.
 */
std::string resolvedProgramFolder(const QString& program);

/** The canonical form of a folder, or its cleaned absolute path when it does not exist. */
std::string canonicalFolder(const QString& folder);

/**
 * Whether `program` may be started as the sibling `name`: its file name is
 * exactly `name` and it resolves to a regular file that this user may run.
 */
bool isAcceptedProgram(const QString& program, const QString& name);

/**
 * Reads a file that another process of this user left: only a regular file
 * (not a link) owned by this user and writable by nobody else, of at most
 * 64 KiB. False, with the reason in `why`, otherwise or when it is missing.
 */
bool readTrustedFile(const std::string& path, std::string& content, std::string& why);

} // namespace detail
} // namespace KQ
