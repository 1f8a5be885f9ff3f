#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

/**
 * A read of cached quote records. Fields in declaration order: the market,
 * the codes, the start and end times (epoch ms), then the period (ms), the
 * data kind (3001 external data, ...) and the most records wanted.
 */
struct RPCFetchCacheDataParam
{
    std::string m_strMarket;
    std::vector<std::string> m_vecCodes;
    int64_t m_nStartTime = 0;
    int64_t m_nEndTime = 0;
    int32_t m_nPeriod = 0;
    int32_t m_nDataKind = 0;
    int32_t m_nCount = 0;
};

} // namespace se
