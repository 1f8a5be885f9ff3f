#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace KQ {

/**
 * A 64-bit hash of short byte strings (instrument keys, market and
 * instrument codes): one multiply per 8 bytes, then a final mix. For hash
 * tables of the library's own; not for anything stored or compared across
 * processes, and not meant to resist chosen collisions.
 */
inline uint64_t hashShortBytes(const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(n) * 0xff51afd7ed558ccdull);
    while (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        h = (h ^ v) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    if (n) {
        uint64_t v = 0;
        std::memcpy(&v, p, n);
        h = (h ^ v) * 0x94d049bb133111ebull;
        h ^= h >> 29;
    }
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return h;
}

} // namespace KQ
