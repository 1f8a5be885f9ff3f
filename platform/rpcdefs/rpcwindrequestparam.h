#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

/** A request for vendor (Wind) data: codes, fields and the time window. */
struct RPCWindRequestParam
{
    std::vector<std::string> m_vecCodes;
    std::vector<std::string> m_vecFields;
    int64_t m_nStartTime = 0;
    int64_t m_nEndTime = 0;
    std::string m_strOptions;
};

} // namespace se
