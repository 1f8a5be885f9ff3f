#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace se {

/**
 * The engine's stored index data of one name (an extended-data set): per
 * instrument key, the (time, value) rows, oldest first.
 */
struct IndexStorage
{
    std::string m_strName;
    int64_t m_nPeriod = 0;
    std::map<std::string, std::vector<std::pair<int64_t, double>>> m_mapData;
};

typedef boost::shared_ptr<IndexStorage> IndexStoragePtr;

} // namespace se
