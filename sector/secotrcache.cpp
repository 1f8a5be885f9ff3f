#include "sector/secotrcache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <boost/thread/locks.hpp>

#include <unordered_set>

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
    WriteLock lock(m_lock);
    for (std::string& piece : pieces)
        m_listCodes.append(std::move(piece));
}

void SecotrCache::save()
{
    std::string content;
    {
        ReadLock lock(m_lock);
        if (m_strPath.isEmpty())
            return;
        size_t total = 0;
        for (const std::string& code : m_listCodes)
            total += code.size() + 1;
        content.reserve(total);
        for (int i = 0; i < m_listCodes.size(); ++i) {
            if (i)
                content += ',';
            content += m_listCodes.at(i);
        }
    }
    const QString folder = QFileInfo(m_strPath).path();
    if (!QDir().mkpath(folder)) {
        QV_ERROR(g_MWStdLogger, "[SecotrCache::save] cannot make the folder of " + toUtf8(m_strPath));
        return;
    }
    if (!stdWriteFile(toUtf8(m_strPath), content, "wb"))
        QV_ERROR(g_MWStdLogger, "[SecotrCache::save] members not written: " + toUtf8(m_strPath));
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
    if (codes.empty())
        return false;
    // One hash set over the list instead of a scan per code.
    std::unordered_set<std::string> held(m_listCodes.cbegin(), m_listCodes.cend());
    bool added = false;
    for (const std::string& code : codes) {
        if (held.insert(code).second) {
            m_listCodes.append(code);
            added = true;
        }
    }
    if (added)
        m_bDirty = true;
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
    m_listCodes.swap(kept);
    const bool removed = m_listCodes.size() != before;
    if (removed)
        m_bDirty = true;
    return removed;
}

void SecotrCache::removeAll()
{
    {
        WriteLock lock(m_lock);
        m_listCodes.clear();
        m_bRemoved = true;
    }
    if (!m_strPath.isEmpty())
        QFile::remove(m_strPath);
}

void SecotrCache::clear()
{
    WriteLock lock(m_lock);
    m_listCodes.clear();
    m_bDirty = true;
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
