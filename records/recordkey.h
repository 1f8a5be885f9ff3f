#pragma once

#include <cstddef>
#include <string>

namespace mwservice {
namespace recordkey {

/**
 * The key text of a 64-bit id: what a std::ostringstream with the default
 * format writes for it (a minus sign for a negative value, the digits
 * without leading zeros, nothing else).
 */
std::string decimalText(long long id);

/**
 * CRC-64 (utils::crc64) of the bytes, continued from `seed` as the running
 * register, with the 64 bits returned as a long long. Chained calls over
 * consecutive pieces give the hash of their concatenation.
 */
long long hashText(long long seed, const char* data, size_t length);
long long hashText(long long seed, const std::string& text);

} // namespace recordkey
} // namespace mwservice
