#pragma once

#include "market/quotequeues.h"

namespace orderbooktest {

/** The book with its fields in reach (the order-book tests and the book's fuzz target). */
class BookProbe : public KQ::CQuoteQueues
{
public:
    using CQuoteQueues::m_mapAskQueues;
    using CQuoteQueues::m_mapAsks;
    using CQuoteQueues::m_mapBidQueues;
    using CQuoteQueues::m_mapBids;
    using CQuoteQueues::m_mapPendingBuyDeals;
    using CQuoteQueues::m_mapPendingSellDeals;
    using CQuoteQueues::m_nLastOrderNo;
    using CQuoteQueues::m_nLastTime;
};

} // namespace orderbooktest
