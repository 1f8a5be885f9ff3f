#pragma once

#include <functional>
#include <string>

class QByteArray;
class QSaveFile;
class QString;

namespace utils {

/**
 * Whole-file reading and writing, and the few steps every save road of the
 * library is made of: the commit of a `QSaveFile`, a rename, the removal of
 * a file and of a folder tree. Paths are UTF-8. Thread-safe (each call works
 * on its own file handle).
 *
 * Every save road of the library goes through these steps and nothing else,
 * so that a test can stop or observe a road at any one of them (see
 * `setStepHook`).
 */
class FileHelper
{
public:
    /** A step that changes the disk. */
    enum class Step {
        Commit,  ///< a finished temporary file is about to take its file's place
        Rename,  ///< a file, link or folder is about to be renamed
        Remove,  ///< a file, link or folder is about to be removed
    };

    /**
     * Called before every step with the path it changes (for a rename, the
     * source; `to` is its new name, empty for the others). Returning false
     * makes the step fail as a full or read-only disk would, so the caller
     * takes its failure road; a hook may also copy the disk as it stands (a
     * kill just before the step). For tests; empty (the default) means no
     * hook. The hook runs on the thread of the step, outside any lock of
     * this class.
     */
    using StepHook = std::function<bool(Step step, const QString& path, const QString& to)>;
    static void setStepHook(StepHook hook);

    /**
     * Reads the whole file into `content`. Returns false, with `content`
     * emptied and a debug line logged, when the file is missing, is a folder
     * or cannot be read.
     */
    static bool open(const std::string& path, std::string& content);

    /**
     * Replaces the file with `content`, creating it, through `writeWhole`: a
     * failed write (full disk, missing folder, no permission) leaves the old
     * file unchanged; it then returns false and logs an error. Missing
     * parent folders are not created.
     */
    static bool write(const std::string& path, const std::string& content);

    /**
     * The one commit step of the library's `QSaveFile`s. Flushes the file's
     * own buffer and checks that flush and the device's error state: Qt's
     * `commit()` alone does not notice a failed flush of a small file (a full
     * disk, a size limit) and renames the short temporary over the good file.
     * On any failure the writing is cancelled (the old file stays byte for
     * byte, no temporary is left) and false is returned with the reason in
     * `reason`; only then is `commit()` called. Does not log: the caller
     * names the file in its own one line.
     */
    static bool commit(QSaveFile& file, QString* reason = nullptr);

    /**
     * The one whole-file writer: opens a `QSaveFile` on `path`, writes every
     * byte, checks the count and finishes with `commit`. False, with the old
     * file unchanged and the reason in `reason`, on any failure. The folder
     * must exist. Does not log.
     */
    static bool writeWhole(const QString& path, const QByteArray& bytes, QString* reason = nullptr);

    /**
     * Renames a file, link or folder (a link is renamed, not followed). With
     * `replace` false an existing `to` is never replaced (the rename fails);
     * with `replace` true it is replaced in one step (a folder only by an
     * empty folder's place). No copy fallback: both names must be on one file
     * system. False with the reason on failure. Does not log.
     */
    static bool rename(const QString& from, const QString& to, bool replace = false, QString* reason = nullptr);

    /**
     * Removes a file or a link (the link itself, never its target). A missing
     * path is success. False with the reason for a folder or a failed
     * removal. Does not log.
     */
    static bool remove(const QString& path, QString* reason = nullptr);

    /**
     * Removes a folder and everything in it without following a link: a link
     * inside is removed as a link, and a link standing at `path` itself is
     * removed as a link (its target untouched) with a WARN line. A file at
     * `path` is removed; a missing path is success. False with the reason
     * (and what could be removed gone) when something cannot be removed.
     * Does not log otherwise.
     */
    static bool removeTree(const QString& path, QString* reason = nullptr);

    /**
     * Leftovers of a save road: the private files and folders a road makes
     * while it works are named "<prefix><pid>-<rest>" (start the name with
     * `leftoverName(prefix)`), so that after a crash its sweep can tell them
     * from those of another process still at work. `prefix` should start
     * with a dot, so that no scan takes the name for the user's file.
     */
    static QString leftoverName(const QString& prefix);

    /** What a name found by a sweep is (see `leftoverState`). */
    enum class Leftover {
        NotOne,     ///< not of the form "<prefix><pid>-..."
        Sweepable,  ///< no other process runs under its pid: sweep it
        Live,       ///< another running process may be at work on it: spare it
    };

    /**
     * What `fileName` (a name, not a path) is to the sweep of the road whose
     * names start with `prefix`. A name of the calling process counts as
     * sweepable (its pid may be a dead process's, reused): a road sweeps only
     * when none of its own work is in flight.
     */
    static Leftover leftoverState(const QString& fileName, const QString& prefix);
};

} // namespace utils
