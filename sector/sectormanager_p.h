#pragma once

#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>

namespace KQ {

typedef boost::shared_lock<boost::shared_mutex> ReadLock;
typedef boost::unique_lock<boost::shared_mutex> WriteLock;

} // namespace KQ
