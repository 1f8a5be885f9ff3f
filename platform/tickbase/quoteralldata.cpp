/*
 * Clones a full snapshot and streams its fourteen single fields followed by the four five-level
 * arrays, read in the same order.
 */
#include "tickbase/quoteralldata.h"

#include "tickbase/streamio_p.h"

namespace quoter {

using namespace detail;

QuoterBasePtr QuoterAllData::clone() const { return QuoterBasePtr(new QuoterAllData(*this)); }

void QuoterAllData::write(QDataStream& s) const
{
    put(s, m_time); put(s, m_dLastPrice); put(s, m_dAmount); put(s, m_nVolume);
    put(s, m_nI1); put(s, m_nN1); put(s, m_dP1); put(s, m_nI2);
    put(s, m_dP2); put(s, m_dP3); put(s, m_dP4); put(s, m_dP5); put(s, m_dP6); put(s, m_dPreClose);
    // Ask prices, bid prices, ask volumes, bid volumes: this differs from the array order of
    // QuoterDepthData, so the two layouts cannot be read as each other.
    putArray(s, m_dAskPrice); putArray(s, m_dBidPrice); putArray(s, m_nAskVolume); putArray(s, m_nBidVolume);
}

void QuoterAllData::read(QDataStream& s)
{
    get(s, m_time); get(s, m_dLastPrice); get(s, m_dAmount); get(s, m_nVolume);
    get(s, m_nI1); get(s, m_nN1); get(s, m_dP1); get(s, m_nI2);
    get(s, m_dP2); get(s, m_dP3); get(s, m_dP4); get(s, m_dP5); get(s, m_dP6); get(s, m_dPreClose);
    getArray(s, m_dAskPrice); getArray(s, m_dBidPrice); getArray(s, m_nAskVolume); getArray(s, m_nBidVolume);
}

} // namespace quoter
