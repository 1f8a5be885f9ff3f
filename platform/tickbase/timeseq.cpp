/*
 * Sets both parts to the int64_t maximum, so no point compares greater.
 */
#include "tickbase/timeseq.h"

#include <limits>

namespace quoter {

const TimeSeq TimeSeq::TIME_LASTED(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max());

} // namespace quoter
