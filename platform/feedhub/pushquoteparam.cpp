/*
 * Compares subscriptions through tuples of references, so no field is copied. Both operators must
 * list the same fields: one missing from operator< would make differing subscriptions a single key
 * in an ordered container.
 */
#include "feedhub/pushquoteparam.h"

#include <tuple>

namespace se {

bool PushQuoteParam::operator<(const PushQuoteParam& o) const
{
    return std::tie(m_bEngineNotation, m_strSector, m_startTag, m_mode, m_ascOrDsc, m_vecMarkets, m_vecCodes)
        < std::tie(o.m_bEngineNotation, o.m_strSector, o.m_startTag, o.m_mode, o.m_ascOrDsc, o.m_vecMarkets,
                   o.m_vecCodes);
}

bool PushQuoteParam::operator==(const PushQuoteParam& o) const
{
    return std::tie(m_bEngineNotation, m_strSector, m_startTag, m_mode, m_ascOrDsc, m_vecMarkets, m_vecCodes)
        == std::tie(o.m_bEngineNotation, o.m_strSector, o.m_startTag, o.m_mode, o.m_ascOrDsc, o.m_vecMarkets,
                    o.m_vecCodes);
}

} // namespace se
