/*
 * Clones a bar and streams its eleven fields in declaration order, with read mirroring write.
 */
#include "tickbase/klinedata.h"

#include "tickbase/streamio_p.h"

namespace quoter {

using namespace detail;

QuoterBasePtr KLineData::clone() const { return QuoterBasePtr(new KLineData(*this)); }

void KLineData::write(QDataStream& s) const
{
    // Stored files keep no length per record, so a field added, dropped or moved here makes
    // existing files unreadable.
    put(s, m_time); put(s, m_nN1); put(s, m_dOpen); put(s, m_dHigh); put(s, m_dLow); put(s, m_dClose);
    put(s, m_nVolume); put(s, m_dX1); put(s, m_dX2); put(s, m_dX3); put(s, m_nN2);
}

void KLineData::read(QDataStream& s)
{
    get(s, m_time); get(s, m_nN1); get(s, m_dOpen); get(s, m_dHigh); get(s, m_dLow); get(s, m_dClose);
    get(s, m_nVolume); get(s, m_dX1); get(s, m_dX2); get(s, m_dX3); get(s, m_nN2);
}

} // namespace quoter
