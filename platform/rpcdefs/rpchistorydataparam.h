#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace se {

/**
 * A request to supplement history data from the server. Market i goes with
 * code list i (pairs by position; the lists may differ in length). Fields in
 * declaration order: `m_vecMarkets`, `m_nValue1` .. `m_nValue3` (64-bit,
 * carried bit for bit), `m_nValue4`, `m_vecCodes`.
 */
struct RPCHistoryDataParam
{
    std::vector<std::string> m_vecMarkets;
    int64_t m_nValue1 = 0;
    int64_t m_nValue2 = 0;
    int64_t m_nValue3 = 0;
    int m_nValue4 = 0;
    std::vector<std::vector<std::string>> m_vecCodes;
};

} // namespace se
