/*
 * Turns the client's history request into the engine record, walking the markets by index and
 * pairing each with the code list at the same position. The special members are defaulted, so a
 * copy also carries value 5.
 */
#include "formula/historydataparam.h"

#include "formula/textconv_p.h"

namespace KQ {

CHistoryDataParam::CHistoryDataParam() = default;
CHistoryDataParam::~CHistoryDataParam() = default;
CHistoryDataParam::CHistoryDataParam(const CHistoryDataParam& other) = default;
CHistoryDataParam::CHistoryDataParam(CHistoryDataParam&& other) noexcept = default;
CHistoryDataParam& CHistoryDataParam::operator=(const CHistoryDataParam& other) = default;
CHistoryDataParam& CHistoryDataParam::operator=(CHistoryDataParam&& other) noexcept = default;

se::RPCHistoryDataParam CHistoryDataParam::toRPCHistoryDataParam() const
{
    se::RPCHistoryDataParam out;
    for (int i = 0; i < m_vecMarkets.size(); ++i) {
        out.m_vecMarkets.push_back(detail::toEngineText(m_vecMarkets[i]));
        std::vector<std::string> codes;
        // There may be fewer code lists than markets. With two markets and one list, i = 1 skips
        // this branch and pushes an empty list, so both output vectors end with the same length.
        if (i < m_vecCodes.size()) {
            codes.reserve(static_cast<size_t>(m_vecCodes[i].size()));
            for (const QString& code : m_vecCodes[i])
                codes.push_back(detail::toEngineText(code));
        }
        out.m_vecCodes.push_back(std::move(codes));
    }
    out.m_nValue1 = m_nValue1;
    out.m_nValue2 = m_nValue2;
    out.m_nValue3 = m_nValue3;
    out.m_nValue4 = m_nValue4;
    return out;
}

} // namespace KQ
