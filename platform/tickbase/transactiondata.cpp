/*
 * Copies a trade tick and streams its six fields, untagged, in one fixed order. Change write and
 * read together, or stored records will be misread.
 */
#include "tickbase/transactiondata.h"

#include "tickbase/streamio_p.h"

namespace quoter {

using namespace detail;

QuoterBasePtr TransactionData::clone() const { return QuoterBasePtr(new TransactionData(*this)); }

void TransactionData::write(QDataStream& s) const
{
    put(s, m_time); put(s, m_dPrice); put(s, m_nVolume);
    put(s, m_nBuyOrderNo); put(s, m_nSellOrderNo); put(s, m_nTradeKind);
}

void TransactionData::read(QDataStream& s)
{
    get(s, m_time); get(s, m_dPrice); get(s, m_nVolume);
    get(s, m_nBuyOrderNo); get(s, m_nSellOrderNo); get(s, m_nTradeKind);
}

} // namespace quoter
