#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

/** A request for the display values of an extended-data set; the engine fills the values. */
struct RPCExtendDataShowParam
{
    std::string m_strName;
    std::string m_strMarket;
    std::string m_strCode;
    int64_t m_nTime = 0;
    std::vector<std::string> m_vecColumns; // filled by the engine
    std::vector<double> m_vecValues;       // filled by the engine
};

} // namespace se
