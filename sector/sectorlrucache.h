#pragma once

#include <QString>

#include <boost/shared_ptr.hpp>

#include <map>
#include <shared_mutex>
#include <string>

#include "common/qvexport.h"
#include "sector/secotrcache.h"

namespace KQ {

/**
 * The set of sector member caches: one shared `SecotrCache` per sector
 * name, made and loaded on first use. It bounds nothing and evicts nothing:
 * an entry leaves only through `removeCache` or `saveAll`. The sector
 * manager always asks with the upper-cased name, so each sector has one
 * member file also on a case-sensitive file system.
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
     * object. Never null.
     */
    CachePtr getCache(QString name, int type);
    /** Drops every entry; dirty caches are written as they are destroyed, outside the lock. */
    void saveAll();
    /** Number of entries. */
    int size();
    /** Drops the entry of that name, if any. */
    void removeCache(QString name);

private:
    std::shared_mutex m_lock;
    std::map<std::string, CachePtr> m_mapCache;
};

} // namespace KQ
