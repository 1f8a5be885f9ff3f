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
        if (it != m_mapCache.end())
            return it->second;
    }
    WriteLock lock(m_lock);
    auto it = m_mapCache.find(key);
    if (it != m_mapCache.end())
        return it->second;
    CachePtr cache(new SecotrCache(key, type));
    cache->load();
    m_mapCache.emplace(key, cache);
    return cache;
}

void CSectorLruCache::saveAll()
{
    std::map<std::string, CachePtr> dropped;
    {
        WriteLock lock(m_lock);
        dropped.swap(m_mapCache);
    }
    // `dropped` goes here: each cache no one else holds writes its file now.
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

} // namespace KQ
