#pragma once

#include <cstdint>

namespace KQ {

/**
 * A double truncated toward zero into a 64-bit (32-bit) integer. False, with
 * `out` untouched, for NaN, an infinity or a value whose truncation lies
 * outside the integer's range (where a plain cast would be undefined).
 */
bool truncToInt64(double v, int64_t& out);
bool truncToInt32(double v, int32_t& out);

} // namespace KQ
