/*
 * Holds a list of code strings in memory behind a reader/writer lock and mirrors it in one
 * comma-joined file. Edits touch memory alone and, when they change the list, raise a change
 * count; a write first makes a joined copy under the shared lock and then goes to disk without it,
 * so readers and edits are not held up. Because edits can slip in during a write, flush compares
 * change counts before it calls the list clean. Deletion runs in two steps, retire and then
 * removeFile, and addCodes between them cancels it.
 */
#include "sector/secotrcache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <boost/thread/locks.hpp>

#include <unordered_set>

#include "basekit/filehelper.h"
#include "codehelp/filehelpers.h"
#include "common/log.h"
#include "common/textutil.h"
#include "sector/sectortypes.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {
typedef boost::shared_lock<boost::shared_mutex> ReadLock;
typedef boost::unique_lock<boost::shared_mutex> WriteLock;
} // namespace

SecotrCache::SecotrCache(const std::string& name, int type)
    : m_strName(name), m_nType(type), m_strPath(getSectorCacheFile(ZB::sToQs(name), type))
{
}

SecotrCache::~SecotrCache()
{
    // No other holder exists any more, so the flags need no lock here.
    if (!m_bRemoved && m_bDirty)
        save();
}

void SecotrCache::load()
{
    if (m_strPath.isEmpty())
        return;
    std::string content;
    if (!stdReadFile(toUtf8(m_strPath), content) || content.empty())
        return;
    std::vector<std::string> pieces;
    // "600000.SH,000001.SZ" is cut at index 9 into two pieces; the last piece has no comma behind
    // it and is taken when the search finds none.
    size_t start = 0;
    for (;;) {
        const size_t comma = content.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(content.substr(start));
            break;
        }
        pieces.push_back(content.substr(start, comma - start));
        start = comma + 1;
    }
    // Reading and splitting are done by now, so the exclusive lock is held for the appends alone.
    WriteLock lock(m_lock);
    for (std::string& piece : pieces)
        m_listCodes.append(std::move(piece));
}

std::string SecotrCache::joined(unsigned* changes)
{
    ReadLock lock(m_lock);
    // Read under the same lock as the codes, so the number belongs to exactly the state that the
    // returned text shows; flush depends on that.
    if (changes)
        *changes = m_nChanges;
    size_t total = 0;
    for (const std::string& code : m_listCodes)
        total += code.size() + 1;
    std::string content;
    content.reserve(total);
    for (int i = 0; i < m_listCodes.size(); ++i) {
        if (i)
            content += ',';
        content += m_listCodes.at(i);
    }
    return content;
}

bool SecotrCache::writeFile(const std::string& content)
{
    const QString folder = QFileInfo(m_strPath).path();
    if (!QDir().mkpath(folder)) {
        QV_ERROR(g_MWStdLogger, "[SecotrCache::save] members not written, no folder for " + toUtf8(m_strPath));
        return false;
    }
    QString reason;
    if (!utils::FileHelper::writeWhole(m_strPath, QByteArray(content.data(), int(content.size())), &reason)) {
        QV_ERROR(g_MWStdLogger, "[SecotrCache::save] members not written, the old file kept: " + toUtf8(m_strPath) +
                                    " (" + toUtf8(reason) + ")");
        return false;
    }
    return true;
}

void SecotrCache::save()
{
    if (m_strPath.isEmpty())
        return;
    writeFile(joined(nullptr));
}

bool SecotrCache::flush()
{
    {
        // The block ends this lock before joined takes the shared lock itself and before the slow
        // write.
        ReadLock lock(m_lock);
        if (!m_bDirty || m_bRemoved || m_strPath.isEmpty())
            return true;
    }
    unsigned changes = 0;
    if (!writeFile(joined(&changes)))
        return false;
    WriteLock lock(m_lock);
    // If the copy was made at count 5 and an edit raised it to 6 during the write, the file holds
    // the older list; the flag then stays set and the next flush writes again.
    if (m_nChanges == changes)
        m_bDirty = false;
    return true;
}

void SecotrCache::retire()
{
    WriteLock lock(m_lock);
    m_listCodes.clear();
    m_bRemoved = true;
    // Kept apart from the removed flag: that one stops the write-back and stays set after the
    // deletion, this one says the file still has to go.
    m_bRemovePending = true;
    ++m_nChanges;
}

bool SecotrCache::removeFile()
{
    {
        ReadLock lock(m_lock);
        if (!m_bRemovePending)
            return true;
    }
    QString reason;
    if (!m_strPath.isEmpty() && !utils::FileHelper::remove(m_strPath, &reason)) {
        QV_ERROR(g_MWStdLogger, "[SecotrCache::removeFile] member file not deleted: " + toUtf8(m_strPath) + " (" +
                                    toUtf8(reason) + ")");
        // The pending flag is still set here, so a later call tries the deletion again.
        return false;
    }
    WriteLock lock(m_lock);
    m_bRemovePending = false;
    return true;
}

bool SecotrCache::isRemovePending()
{
    ReadLock lock(m_lock);
    return m_bRemovePending;
}

void SecotrCache::getCodes(std::vector<std::string>& out)
{
    ReadLock lock(m_lock);
    out.assign(m_listCodes.cbegin(), m_listCodes.cend());
}

bool SecotrCache::addCodes(const std::vector<std::string>& codes)
{
    WriteLock lock(m_lock);
    m_bRemoved = false;
    m_bRemovePending = false;  // revived: the file is written again, not deleted
    if (codes.empty())
        return false;
    // One hash set over the list instead of a scan per code.
    std::unordered_set<std::string> held(m_listCodes.cbegin(), m_listCodes.cend());
    bool added = false;
    for (const std::string& code : codes) {
        // The insert both tests and records, so repeats inside the argument are caught too: a list
        // of "A" given "A", "B", "B" gains one "B".
        if (held.insert(code).second) {
            m_listCodes.append(code);
            added = true;
        }
    }
    if (added) {
        m_bDirty = true;
        ++m_nChanges;
    }
    return added;
}

bool SecotrCache::removeCodes(const std::vector<std::string>& codes)
{
    WriteLock lock(m_lock);
    if (codes.empty() || m_listCodes.isEmpty())
        return false;
    const std::unordered_set<std::string> gone(codes.cbegin(), codes.cend());
    const int before = m_listCodes.size();
    QList<std::string> kept;
    kept.reserve(before);
    for (std::string& code : m_listCodes) {
        if (!gone.count(code))
            kept.append(std::move(code));
    }
    // Must run even when nothing matched: the surviving strings were moved out of the old list,
    // which is left with emptied entries.
    m_listCodes.swap(kept);
    const bool removed = m_listCodes.size() != before;
    if (removed) {
        m_bDirty = true;
        ++m_nChanges;
    }
    return removed;
}

void SecotrCache::removeAll()
{
    // This order is required, since removeFile does nothing unless retire has set the pending
    // flag.
    retire();
    removeFile();
}

void SecotrCache::clear()
{
    WriteLock lock(m_lock);
    m_listCodes.clear();
    m_bDirty = true;
    ++m_nChanges;
}

int SecotrCache::size()
{
    WriteLock lock(m_lock);
    return m_listCodes.size();
}

bool SecotrCache::isDirty()
{
    ReadLock lock(m_lock);
    return m_bDirty;
}

bool SecotrCache::isRemoved()
{
    ReadLock lock(m_lock);
    return m_bRemoved;
}

} // namespace KQ
