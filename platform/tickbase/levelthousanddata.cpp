/*
 * Clones a thousand-level book and streams its time, then four containers for each side.
 */
#include "tickbase/levelthousanddata.h"

#include "tickbase/streamio_p.h"

namespace quoter {

using namespace detail;

QuoterBasePtr LevelThousandData::clone() const { return QuoterBasePtr(new LevelThousandData(*this)); }

void LevelThousandData::write(QDataStream& s) const
{
    put(s, m_time);
    putVector(s, m_vecBidPrices); putVector(s, m_vecBidVolumes); putVector(s, m_vecBidCounts); putQueues(s, m_mapBidQueues);
    putVector(s, m_vecAskPrices); putVector(s, m_vecAskVolumes); putVector(s, m_vecAskCounts); putQueues(s, m_mapAskQueues);
}

void LevelThousandData::read(QDataStream& s)
{
    get(s, m_time);
    // Bids come before asks, as in write. Both sides have the same types, so swapping these two
    // lines would load without a stream error and exchange the sides.
    getVector(s, m_vecBidPrices); getVector(s, m_vecBidVolumes); getVector(s, m_vecBidCounts); getQueues(s, m_mapBidQueues);
    getVector(s, m_vecAskPrices); getVector(s, m_vecAskVolumes); getVector(s, m_vecAskCounts); getQueues(s, m_mapAskQueues);
}

} // namespace quoter
