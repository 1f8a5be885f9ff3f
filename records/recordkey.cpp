/*
 * Builds the pieces of record keys: ids as stream-formatted text, and CRC-64 hashes chained
 * through their seed.
 */
#include "records/recordkey.h"

#include <cstdint>
#include <sstream>

#include "basekit/crc64.h"

namespace mwservice {
namespace recordkey {

std::string decimalText(long long id)
{
    std::ostringstream stream;
    stream << id;
    return stream.str();
}

long long hashText(long long seed, const char* data, size_t length)
{
    return static_cast<long long>(utils::crc64(static_cast<uint64_t>(seed), data, length));
}

// Hashes size() bytes, so an embedded NUL counts and an empty text adds no bytes.
long long hashText(long long seed, const std::string& text)
{
    return hashText(seed, text.data(), text.size());
}

} // namespace recordkey
} // namespace mwservice
