#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace se {

/** The result of a group (stock-basket) formula on one date: weights by instrument key. */
struct RPCGroupResult
{
    int64_t m_nDate = 0;
    std::map<std::string, double> m_mapWeights;
    double m_dValue = 0.0;
};

typedef boost::shared_ptr<RPCGroupResult> RPCGroupResultPtr;

} // namespace se
