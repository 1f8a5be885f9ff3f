/*
 * Converts doubles to integers by rejecting non-finite input, truncating, then range-checking
 * before the cast.
 */
#include "market/numbercast.h"

#include <cmath>

namespace KQ {

bool truncToInt64(double v, int64_t& out)
{
    if (!std::isfinite(v))
        return false;
    // The upper bound is exclusive because the largest int64_t has no exact double; 2^63 does.
    const double t = std::trunc(v);
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return false;
    out = static_cast<int64_t>(t);
    return true;
}

bool truncToInt32(double v, int32_t& out)
{
    if (!std::isfinite(v))
        return false;
    // Truncating before the check lets 2147483647.9 pass as 2147483647.
    const double t = std::trunc(v);
    if (t < -2147483648.0 || t >= 2147483648.0)
        return false;
    out = static_cast<int32_t>(t);
    return true;
}

} // namespace KQ
