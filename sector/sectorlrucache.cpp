/*
 * Keeps one shared member cache per sector name behind a reader-writer lock. Look-ups hand out
 * shared pointers, so a caller's cache outlives its entry in the map. Methods that take an entry
 * out first move a reference into a local that dies after the lock is released, because letting go
 * of the last holder can write a file.
 */
#include "sector/sectorlrucache.h"

#include <mutex>

#include "common/textutil.h"

namespace KQ {

namespace {
typedef std::shared_lock<std::shared_mutex> ReadLock;
typedef std::unique_lock<std::shared_mutex> WriteLock;
} // namespace

CSectorLruCache::~CSectorLruCache() = default;

CSectorLruCache::CachePtr CSectorLruCache::getCache(QString name, int type)
{
    const std::string key = toUtf8(name);
    {
        ReadLock lock(m_lock);
        auto it = m_mapCache.find(key);
        // A live entry is returned whatever its type, a retired one only for its own type. A
        // retired entry of type 3 is returned for type 3 and replaced for type 0.
        if (it != m_mapCache.end() && (it->second->type() == type || !it->second->isRemoved()))
            return it->second;
    }
    CachePtr replaced;  // a retired cache of another type; released after the lock
    WriteLock lock(m_lock);
    // Looked up again because another thread may have made the entry between the release of the
    // shared lock and this one.
    auto it = m_mapCache.find(key);
    if (it != m_mapCache.end()) {
        if (it->second->type() == type || !it->second->isRemoved())
            return it->second;
        replaced = it->second;
    }
    CachePtr cache(new SecotrCache(key, type));
    cache->load();
    m_mapCache[key] = cache;
    return cache;
}

CSectorLruCache::CachePtr CSectorLruCache::findCache(const QString& name)
{
    ReadLock lock(m_lock);
    auto it = m_mapCache.find(toUtf8(name));
    return it == m_mapCache.end() ? CachePtr() : it->second;
}

void CSectorLruCache::replaceCache(const CachePtr& cache)
{
    if (!cache)
        return;
    // Declared before the lock: locals are destroyed in reverse order, so the old cache is let go
    // only after the unlock.
    CachePtr replaced;
    WriteLock lock(m_lock);
    CachePtr& entry = m_mapCache[cache->name()];
    replaced.swap(entry);
    entry = cache;
}

bool CSectorLruCache::saveAll(std::vector<std::string>* failed)
{
    std::vector<CachePtr> caches;
    {
        ReadLock lock(m_lock);
        caches.reserve(m_mapCache.size());
        for (const auto& entry : m_mapCache)
            caches.push_back(entry.second);
    }
    bool ok = true;
    std::vector<CachePtr> dropped;  // released after the lock: a holder's later edits are written then
    {
        // The writes run outside the lock; a cache edited meanwhile stays dirty.
        std::vector<bool> written(caches.size());
        for (size_t i = 0; i < caches.size(); ++i) {
            written[i] = caches[i]->flush();
            if (!written[i]) {
                ok = false;
                if (failed)
                    failed->push_back(caches[i]->name());
            }
        }
        WriteLock lock(m_lock);
        for (size_t i = 0; i < caches.size(); ++i) {
            const CachePtr& cache = caches[i];
            auto it = m_mapCache.find(cache->name());
            // The map may have changed during the writes, so an entry goes only if its write
            // succeeded, it is still this very object and no file deletion is pending.
            if (!written[i] || it == m_mapCache.end() || it->second != cache || cache->isRemovePending())
                continue;
            dropped.push_back(cache);
            m_mapCache.erase(it);
        }
    }
    caches.clear();
    return ok;
}

int CSectorLruCache::size()
{
    ReadLock lock(m_lock);
    return static_cast<int>(m_mapCache.size());
}

void CSectorLruCache::removeCache(QString name)
{
    CachePtr dropped;
    {
        WriteLock lock(m_lock);
        auto it = m_mapCache.find(toUtf8(name));
        if (it == m_mapCache.end())
            return;
        dropped = it->second;
        m_mapCache.erase(it);
    }
}

void CSectorLruCache::removeCache(const CachePtr& cache)
{
    if (!cache)
        return;
    CachePtr dropped;
    WriteLock lock(m_lock);
    auto it = m_mapCache.find(cache->name());
    // A caller with an outdated pointer must not drop the cache that has since taken over the
    // name.
    if (it == m_mapCache.end() || it->second != cache)
        return;
    dropped = it->second;
    m_mapCache.erase(it);
}

void CSectorLruCache::dropRetired()
{
    std::vector<CachePtr> dropped;
    WriteLock lock(m_lock);
    // `erase` returns the next entry, so the iterator is advanced by hand only when nothing was
    // erased.
    for (auto it = m_mapCache.begin(); it != m_mapCache.end();) {
        if (it->second->isRemoved()) {
            dropped.push_back(it->second);
            it = m_mapCache.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace KQ
