/*
 * Copies an ex-rights record and moves its six fields to and from a stream; read must take the
 * fields in exactly the order write puts them.
 */
#include "tickbase/dividdata.h"

#include "tickbase/streamio_p.h"

namespace quoter {

using namespace detail;

QuoterBasePtr DividData::clone() const { return QuoterBasePtr(new DividData(*this)); }

void DividData::write(QDataStream& s) const
{
    put(s, m_nNoticeTime); put(s, m_nExDate); put(s, m_dCash); put(s, m_dBonusShares);
    put(s, m_dRightsShares); put(s, m_dRightsPrice);
}

void DividData::read(QDataStream& s)
{
    get(s, m_nNoticeTime); get(s, m_nExDate); get(s, m_dCash); get(s, m_dBonusShares);
    get(s, m_dRightsShares); get(s, m_dRightsPrice);
}

} // namespace quoter
