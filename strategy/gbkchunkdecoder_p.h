#pragma once

// Private to the strategy subsystem: GBK output that arrives in pieces.

#include <cstddef>
#include <string>

namespace KQ {
namespace detail {

/**
 * Turns GBK text that arrives in chunks (a child's output, read in pieces
 * of any size) into UTF-8 chunk by chunk. A double-byte character cut by a
 * chunk boundary is carried to the next chunk, so valid GBK gives the same
 * text however it is cut. Each complete part goes through
 * `utils::safeGbk2Utf8` (a part that does not decode as GBK comes back as
 * it is). Not thread-safe; one decoder per stream.
 */
class GbkChunkDecoder
{
public:
    /** The UTF-8 of everything complete so far, the carried byte included. */
    std::string feed(const char* data, size_t size);
    std::string feed(const std::string& bytes) { return feed(bytes.data(), bytes.size()); }
    /** What is left (a lone lead byte at the end of the stream), converted; the decoder is empty again. */
    std::string finish();
    /** Whether a byte is carried. */
    bool pending() const { return !m_carry.empty(); }

private:
    std::string m_carry;
};

} // namespace detail
} // namespace KQ
