#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

/** Vendor (Wind) data: row times, field names and one value list per field. */
struct RPCWindDataParam
{
    std::vector<int64_t> m_vecTimes;
    std::vector<std::string> m_vecFields;
    std::vector<std::vector<double>> m_vecValues;
};

} // namespace se
