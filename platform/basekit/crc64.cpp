/*
 * Computes a CRC-64 a byte at a time from a table built at compile time, and uses it from 0 as the
 * text hash. The length decides what is read, so NUL bytes count, and empty input returns the
 * starting value.
 */
#include "basekit/crc64.h"

#include <array>

namespace utils {
namespace {

constexpr uint64_t kJonesReflected = 0x95ac9329ac4bc9b5ULL; // bit-reversed 0xad93d23594c935a9

// Entry i is the register after eight shifts of i. 128 reaches 1 after seven, and the eighth
// leaves kJonesReflected itself.
constexpr std::array<uint64_t, 256> makeTable()
{
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ kJonesReflected : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint64_t, 256> kTable = makeTable();

} // namespace

uint64_t crc64(uint64_t crc, const void* data, size_t length)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = kTable[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
    return crc;
}

// Leading NUL bytes leave a zero register at zero, so texts that differ only in them hash alike.
uint64_t hash(const char* data, size_t length)
{
    return crc64(0, data, length);
}

uint64_t hash(const std::string& text)
{
    return crc64(0, text.data(), text.size());
}

} // namespace utils
