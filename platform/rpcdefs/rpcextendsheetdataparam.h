#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

/** Extended data given as a sheet: name, period, column names and rows. */
struct RPCExtendSheetDataParam
{
    std::string m_strName;
    int64_t m_nPeriod = 0;
    std::vector<std::string> m_vecColumns;
    std::vector<std::vector<std::string>> m_vecRows;
};

} // namespace se
