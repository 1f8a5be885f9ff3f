#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace se {

/**
 * A user-defined weighted index as the engine computes it. Fields in
 * declaration order:
 *
 *   m_strName          the index's name (first text)
 *   m_strCode          the index's code (second text): the key under which
 *                      the library registers the index (`IndexInsert`,
 *                      `Indexadd`)
 *   m_nWeightType      weighting kind
 *   m_vecStockPair     members as (exchange code, instrument code) pairs
 *   m_vecWeights       member weights, parallel to the pairs
 *   m_vecAmounts       member amounts, parallel to the pairs
 *   m_nTime            start time
 *   m_dPoint           initial value (base point)
 *   m_nRefresh         refresh period
 *   m_nCalcPriceType   price used in the calculation
 *   m_nDividType       dividend-adjustment type
 *   m_bFullIpo         full-IPO flag
 */
struct RPCIndexParam
{
    std::string m_strName;
    std::string m_strCode;
    int m_nWeightType = 0;
    std::vector<std::pair<std::string, std::string>> m_vecStockPair;
    std::vector<double> m_vecWeights;
    std::vector<int> m_vecAmounts;
    int64_t m_nTime = 0;
    double m_dPoint = 0.0;
    int m_nRefresh = 0;
    int m_nCalcPriceType = 0;
    int m_nDividType = 0;
    bool m_bFullIpo = false;
};

} // namespace se
