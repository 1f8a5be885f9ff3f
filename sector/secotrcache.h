#pragma once

#include <QList>
#include <QString>

#include <boost/thread/shared_mutex.hpp>

#include <string>
#include <vector>

#include "common/qvexport.h"

namespace KQ {

/**
 * The member list of one editable or downloaded sector, kept in memory and
 * in the sector's member file (`getSectorCacheFile` of the name and type):
 * the cache codes ("600000.SH") joined by "," with nothing else, an empty
 * file for an empty list.
 *
 * Edits only mark the list dirty; a dirty list is written back when the
 * object is destroyed (or `save` or `flush` is called), never on each edit.
 * `removeAll` deletes the file at once and suppresses the write-back until
 * the next `addCodes`. `retire` and `removeFile` split that in two, for the
 * sector manager, which deletes a member file only once no sector tree file
 * on disk names the sector any more.
 *
 * A sector whose name cannot be a file name (see `getSectorCacheFile`)
 * keeps its list in memory only: nothing is read, written or deleted, and
 * the refusal is logged once, when the object is made.
 *
 * Any thread: the code list has its own reader/writer lock (readers
 * `getCodes` and `save` shared; `load`, the edits and `size` exclusive).
 *
 * (The class name is spelled so in the host's interface.)
 */
class QV_EXPORT SecotrCache
{
public:
    /** Stores the name (UTF-8, callers pass it upper-cased) and the type number; empty list, both flags false. */
    SecotrCache(const std::string& name, int type);
    /** Writes the list back when it is dirty and was not removed. */
    virtual ~SecotrCache();

    /**
     * Appends the codes of the member file (split at every ",", empty pieces
     * included) to the list, without emptying it first or dropping repeats.
     * A missing or empty file adds nothing. The flags stay as they are.
     */
    virtual void load();
    /**
     * Writes the list to the member file through a temporary file, making
     * the folder (with all its parents) when missing. A failure (full or
     * read-only disk) is logged at ERROR in one line naming the file and
     * leaves the old file byte for byte. The dirty flag is not cleared.
     */
    virtual void save();
    /** Replaces `out` with a copy of the list. */
    virtual void getCodes(std::vector<std::string>& out);
    /**
     * Appends each code the list does not hold yet (a code repeated in
     * `codes` is added once); marks the list dirty when one was added and
     * clears the removed flag in every case. Returns whether anything was
     * added.
     */
    virtual bool addCodes(const std::vector<std::string>& codes);
    /** Removes every occurrence of each code; marks the list dirty when something went. Returns that. */
    virtual bool removeCodes(const std::vector<std::string>& codes);
    /** Empties the list, marks it removed and deletes the member file. */
    virtual void removeAll();
    /** Empties the list and marks it dirty (an empty file is written back). */
    virtual void clear();
    /** Number of codes. */
    virtual int size();

    /**
     * Writes the list when it is dirty and not removed, like `save`, and
     * then clears the dirty flag, unless the list changed meanwhile. True
     * when the file now holds the list (or there was nothing to write);
     * false, with the list still dirty and the old file kept, when the
     * write failed (logged by the write).
     */
    bool flush();
    /**
     * Empties the list and marks it removed (no write-back), leaving the
     * member file in place until `removeFile`. A later `addCodes` revives
     * the list (its file is then written again, not deleted).
     */
    void retire();
    /**
     * Deletes the member file of a retired list. True when it is gone or
     * the list was revived meanwhile (nothing to delete); false, with the
     * file kept and the deletion still due, when it cannot be deleted
     * (logged).
     */
    bool removeFile();
    /** Whether the list was retired and its member file not deleted yet. */
    bool isRemovePending();

    const std::string& name() const { return m_strName; }
    int type() const { return m_nType; }
    /** The member file; empty when the name cannot be a file name. */
    const QString& filePath() const { return m_strPath; }
    bool isDirty();
    bool isRemoved();

private:
    std::string m_strName;
    int m_nType = 0;
    boost::shared_mutex m_lock;
    QList<std::string> m_listCodes;
    bool m_bRemoved = false;
    bool m_bDirty = false;
    bool m_bRemovePending = false;  // retired, member file not deleted yet
    unsigned m_nChanges = 0;        // counts the changes of the list, for `flush`
    QString m_strPath;

    /** Writes `content` to the member file; logs a failure. */
    bool writeFile(const std::string& content);
    /** The list joined by ",", under the shared lock; also the change count. */
    std::string joined(unsigned* changes);
};

} // namespace KQ
