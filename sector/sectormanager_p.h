#pragma once

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

namespace KQ {

typedef boost::shared_lock<boost::shared_mutex> ReadLock;
typedef boost::unique_lock<boost::shared_mutex> WriteLock;

/** Holds the tree files back while a build or rebuild runs (see `CSectorManager::commitTreeSteps`). */
class DeferredSaves
{
public:
    explicit DeferredSaves(int& counter) : m_counter(counter) { ++m_counter; }
    ~DeferredSaves() { --m_counter; }
    DeferredSaves(const DeferredSaves&) = delete;
    DeferredSaves& operator=(const DeferredSaves&) = delete;

private:
    int& m_counter;
};

} // namespace KQ
