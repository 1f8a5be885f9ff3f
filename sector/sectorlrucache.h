#pragma once

#include <QString>

#include <boost/shared_ptr.hpp>

#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "common/qvexport.h"
#include "sector/secotrcache.h"

namespace KQ {

/**
 * The set of sector member caches: one shared `SecotrCache` per sector
 * name, made and loaded on first use. It bounds nothing and evicts nothing:
 * an entry leaves only through `removeCache` or `saveAll`. The sector
 * manager always asks with the upper-cased name, so each sector has one
 * member file also on a case-sensitive file system, and it keeps each
 * entry's type the node's file type (`replaceCache` when a node changes
 * its file type).
 *
 * Any thread. Look-ups take the set's lock shared; creation, `saveAll` and
 * `removeCache` exclusively. A new cache reads its file under the exclusive
 * lock (two first callers get one object, read once). Caches dropped by
 * `saveAll`, `removeCache` or the destructor write their files back after
 * the lock is released, as their last holder lets them go.
 */
class QV_EXPORT CSectorLruCache
{
public:
    typedef boost::shared_ptr<SecotrCache> CachePtr;

    CSectorLruCache() = default;
    virtual ~CSectorLruCache();

    /**
     * The cache of the name (converted to UTF-8). The type is used only when
     * the cache is made: a later call with another type gets the existing
     * object, unless that one was retired (`SecotrCache::retire`, a removed
     * sector's emptied list): then a cache of the asked type takes its
     * place. Never null.
     */
    CachePtr getCache(QString name, int type);
    /** The cache of the name when there is one; null otherwise (nothing is made or read). */
    CachePtr findCache(const QString& name);
    /** Puts `cache` in the place of the name's entry (made when missing). */
    void replaceCache(const CachePtr& cache);
    /**
     * Writes every dirty cache (`SecotrCache::flush`, outside the lock), then
     * drops the entries whose list is on disk. A cache whose write failed
     * stays, still dirty, for the next save, and so does a retired one whose
     * file is still to be deleted. False when a write failed; the names of
     * those caches go to `failed` when given.
     */
    bool saveAll(std::vector<std::string>* failed = nullptr);
    /** Number of entries. */
    int size();
    /** Drops the entry of that name, if any. */
    void removeCache(QString name);
    /** Drops the entry of the cache's name only while it is that cache. */
    void removeCache(const CachePtr& cache);
    /** Drops every retired entry (their deletions are forgotten: the tree is read again). */
    void dropRetired();

private:
    std::shared_mutex m_lock;
    std::map<std::string, CachePtr> m_mapCache;
};

} // namespace KQ
