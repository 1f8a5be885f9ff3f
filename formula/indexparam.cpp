/*
 * Copies the index parameters field by field into the engine's record, one way only. Text goes
 * through `detail::toEngineText`, numbers are assigned directly, and the source object is left
 * unchanged.
 */
#include "formula/indexparam.h"

#include "formula/textconv_p.h"

namespace KQ {

CIndexParam::CIndexParam() = default;
CIndexParam::~CIndexParam() = default;
CIndexParam::CIndexParam(const CIndexParam& other) = default;
CIndexParam::CIndexParam(CIndexParam&& other) noexcept = default;
CIndexParam& CIndexParam::operator=(const CIndexParam& other) = default;
CIndexParam& CIndexParam::operator=(CIndexParam&& other) noexcept = default;

se::RPCIndexParam CIndexParam::toRPCIndexParam() const
{
    se::RPCIndexParam out;
    out.m_strCode = detail::toEngineText(m_strCode);
    out.m_strName = detail::toEngineText(m_strName);
    out.m_nWeightType = m_nWeightType;
    out.m_vecStockPair.reserve(static_cast<size_t>(m_vecStockPair.size()));
    // Each pair is converted on its own and appended, so position i in the output matches position
    // i here and first and second keep their places; an empty vector gives an empty list.
    for (const QPair<QString, QString>& pair : m_vecStockPair)
        out.m_vecStockPair.emplace_back(detail::toEngineText(pair.first), detail::toEngineText(pair.second));
    out.m_nTime = m_nTime;
    out.m_dPoint = m_dPoint;
    out.m_nRefresh = m_nRefresh;
    out.m_nCalcPriceType = m_nCalcPriceType;
    return out;
}

} // namespace KQ
