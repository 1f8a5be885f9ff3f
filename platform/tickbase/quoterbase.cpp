/*
 * Turns a stored kind number into an empty record of the matching class, so that a loader knowing
 * only the number can go on to call the record's own read.
 */
#include "tickbase/quoterbase.h"

#include "tickbase/dividdata.h"
#include "tickbase/klinedata.h"
#include "tickbase/levelthousanddata.h"
#include "tickbase/orderdata.h"
#include "tickbase/quoteaux.h"
#include "tickbase/quoteralldata.h"
#include "tickbase/quoterdepthdata.h"
#include "tickbase/transactiondata.h"

namespace quoter {

QuoterBasePtr QuoterBase::create(int kind)
{
    switch (kind) {
    case EQuoterKind_AllData: return QuoterBasePtr(new QuoterAllData);
    case EQuoterKind_DepthData: return QuoterBasePtr(new QuoterDepthData);
    case EQuoterKind_KLine: return QuoterBasePtr(new KLineData);
    case EQuoterKind_Transaction: return QuoterBasePtr(new TransactionData);
    case EQuoterKind_Order: return QuoterBasePtr(new OrderData);
    case EQuoterKind_QuoteAux: return QuoterBasePtr(new QuoteAux);
    case EQuoterKind_LevelThousand: return QuoterBasePtr(new LevelThousandData);
    case EQuoterKind_Divid: return QuoterBasePtr(new DividData);
    // Numbers outside 1 to 8 give null, which QuoterPersist::parseStore rejects as a bad record; a
    // new kind needs its case here before its files can load.
    default: return QuoterBasePtr();
    }
}

} // namespace quoter
