#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

/**
 * Parameters for generating or updating an extended-data set (a stored
 * formula result): the set's name, the formula and its parameters, the
 * instruments, the period and the time window.
 */
struct RPCIndexDataParam
{
    std::string m_strName;
    std::string m_strFormulaName;
    std::vector<std::string> m_vecParams;
    std::vector<std::string> m_vecCodes; // instrument keys
    int64_t m_nPeriod = 0;
    int64_t m_nStartTime = 0;
    int64_t m_nEndTime = 0;
    int m_nDrType = 0;
    int m_nMode = 0;
};

} // namespace se
