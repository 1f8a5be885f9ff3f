/*
 * Copies the index description into the engine's record, converting each text with `toEngineText`,
 * which cuts it at an embedded zero character.
 */
#include "formula/systemindex.h"

#include "formula/textconv_p.h"

namespace KQ {

CSystemIndex::CSystemIndex() = default;
CSystemIndex::~CSystemIndex() = default;
CSystemIndex::CSystemIndex(const CSystemIndex& other) = default;
CSystemIndex::CSystemIndex(CSystemIndex&& other) noexcept = default;
CSystemIndex& CSystemIndex::operator=(const CSystemIndex& other) = default;
CSystemIndex& CSystemIndex::operator=(CSystemIndex&& other) noexcept = default;

se::RPCSystemIndex CSystemIndex::toRPCSystemIndex()
{
    se::RPCSystemIndex out;
    out.m_strText1 = detail::toEngineText(m_strText1);
    out.m_strText2 = detail::toEngineText(m_strText2);
    // From here the numbers are shifted by one: record text 3 takes `m_strText4`, so pairing the
    // fields by equal number would send the wrong texts.
    out.m_strText3 = detail::toEngineText(m_strText4);
    out.m_strText4 = detail::toEngineText(m_strText5);
    out.m_strText5 = detail::toEngineText(m_strText6);
    out.m_nValue = m_nValue1;
    return out;
}

} // namespace KQ
