/*
 * Clones an order tick and streams its six fields; order number precedes kind and side, and read
 * has to follow the same sequence as write.
 */
#include "tickbase/orderdata.h"

#include "tickbase/streamio_p.h"

namespace quoter {

using namespace detail;

QuoterBasePtr OrderData::clone() const { return QuoterBasePtr(new OrderData(*this)); }

void OrderData::write(QDataStream& s) const
{
    put(s, m_time); put(s, m_dPrice); put(s, m_nVolume); put(s, m_nOrderNo); put(s, m_nOrderKind); put(s, m_nSide);
}

void OrderData::read(QDataStream& s)
{
    get(s, m_time); get(s, m_dPrice); get(s, m_nVolume); get(s, m_nOrderNo); get(s, m_nOrderKind); get(s, m_nSide);
}

} // namespace quoter
