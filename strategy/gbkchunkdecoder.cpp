#include "strategy/gbkchunkdecoder_p.h"

#include "basekit/gbk.h"

namespace KQ {
namespace detail {

std::string GbkChunkDecoder::feed(const char* data, size_t size)
{
    std::string bytes;
    bytes.reserve(m_carry.size() + size);
    bytes += m_carry;
    bytes.append(data, size);
    m_carry.clear();

    // Walk the characters from the start: a lead byte (0x81 to 0xFE) takes
    // the byte after it, whatever that is; a lead byte at the very end has
    // its second byte still to come.
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x81 && c <= 0xFE) {
            if (i + 1 == n) {
                m_carry.assign(1, bytes[i]);
                bytes.resize(i);
                break;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return bytes.empty() ? std::string() : utils::safeGbk2Utf8(bytes);
}

std::string GbkChunkDecoder::finish()
{
    std::string rest;
    rest.swap(m_carry);
    return rest.empty() ? std::string() : utils::safeGbk2Utf8(rest);
}

} // namespace detail
} // namespace KQ
