#pragma once

#include <vector>

#include "common/qvexport.h"
#include "rpcdefs/rpcformulainstantresult.h"
#include "tickbase/quoterbase.h"

namespace KQ {

/**
 * Turns an instrument's latest ticks (oldest first) into one row of a
 * whole-market table: the row's time becomes (latest quote time, 0) and its
 * values exactly 36 columns (open, last, high, low, turnover, volume,
 * previous close, change ratio, change, open interest, bid/ask of level 1,
 * order imbalance, average or settlement price, second integer, volume,
 * volume of the last trade, levels 2 to 5 of both sides, average price).
 *
 * Nothing changes when `ticks` is empty or the latest tick is not a
 * `quoter::QuoterAllData` (a null entry included). Divisions are not guarded:
 * a zero previous close, an empty book or a zero volume or multiplier gives
 * infinity or not-a-number in columns 7, 14 and 35. Any thread.
 */
QV_EXPORT void tickDataToWholeQuoter(se::RPCFormulaInstantResult& row, const std::vector<quoter::QuoterBasePtr>& ticks,
                                     int multiplier);

} // namespace KQ
