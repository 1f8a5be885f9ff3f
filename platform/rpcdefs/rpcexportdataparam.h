#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

/**
 * A request to export or remove series data: market, code, the series name
 * and target, then the further codes of the same market.
 */
struct RPCExportDataParam
{
    std::string m_strMarket;
    std::string m_strCode;
    std::string m_strName;
    std::string m_strTarget;
    int64_t m_nStartTime = 0;
    int64_t m_nEndTime = 0;
    std::vector<std::string> m_vecCodes;
};

} // namespace se
