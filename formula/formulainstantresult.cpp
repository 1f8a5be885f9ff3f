/*
 * Turns an engine row into the client's Qt form by copying time and values and converting each
 * text, while the opposite direction yields a default record.
 */
#include "formula/formulainstantresult.h"

#include "formula/textconv_p.h"

namespace KQ {

CFormulaInstantResult::CFormulaInstantResult() = default;
CFormulaInstantResult::~CFormulaInstantResult() = default;
CFormulaInstantResult::CFormulaInstantResult(const CFormulaInstantResult& other) = default;
CFormulaInstantResult::CFormulaInstantResult(CFormulaInstantResult&& other) noexcept = default;
CFormulaInstantResult& CFormulaInstantResult::operator=(const CFormulaInstantResult& other) = default;
CFormulaInstantResult& CFormulaInstantResult::operator=(CFormulaInstantResult&& other) noexcept = default;

// The values are copied through iterators because the two sides use different list types; texts
// are converted one by one, keeping count and order.
CFormulaInstantResult::CFormulaInstantResult(const se::RPCFormulaInstantResult& rpc)
    : m_time(rpc.m_time), m_vecValues(rpc.m_vecValues.begin(), rpc.m_vecValues.end())
{
    m_vecTexts.clear();
    m_vecTexts.reserve(static_cast<int>(rpc.m_vecTexts.size()));
    for (const std::string& text : rpc.m_vecTexts)
        m_vecTexts.append(detail::fromEngineText(text));
}

// Reads no member, so different rows all give equal records.
se::RPCFormulaInstantResult CFormulaInstantResult::toRPCFormulaInstantResult()
{
    return se::RPCFormulaInstantResult();
}

} // namespace KQ
