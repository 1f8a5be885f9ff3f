/*
 * Clones the record of buy and sell totals and streams its time and both totals, read in write's
 * order.
 */
#include "tickbase/quoteaux.h"

#include "tickbase/streamio_p.h"

namespace quoter {

using namespace detail;

QuoterBasePtr QuoteAux::clone() const { return QuoterBasePtr(new QuoteAux(*this)); }

void QuoteAux::write(QDataStream& s) const { put(s, m_time); put(s, m_nTotalBuy); put(s, m_nTotalSell); }

void QuoteAux::read(QDataStream& s) { get(s, m_time); get(s, m_nTotalBuy); get(s, m_nTotalSell); }

} // namespace quoter
