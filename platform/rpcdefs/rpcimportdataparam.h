#pragma once

#include <cstdint>
#include <string>

namespace se {

/** A request to store outside data as a series: market, code, then what to store. */
struct RPCImportDataParam
{
    std::string m_strMarket;
    std::string m_strCode;
    std::string m_strName;
    std::string m_strFile;
    int64_t m_nPeriod = 0;
    int m_nDataKind = 0;
};

} // namespace se
