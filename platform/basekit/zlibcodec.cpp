/*
 * Turns a byte range into one zlib stream and back, with one template per direction, so that the
 * unsigned char and char overloads share their logic. Both directions feed the input in pieces
 * that fit zlib's uInt counters and grow the output vector as zlib fills it. Each call has its own
 * z_stream, and every return after a successful init comes after deflateEnd or inflateEnd. A
 * failure leaves the output empty.
 */
#include "basekit/zlibcodec.h"

#include "common/log.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace utils {
namespace {

template <typename Byte>
bool compressImpl(const void* data, size_t length, std::vector<Byte>& out, int level)
{
    out.clear();
    // A null pointer is accepted only with length zero, which gives a complete stream holding no
    // data.
    if (level < -1 || level > 9 || (!data && length > 0))
        return false;
    z_stream zs{};
    if (deflateInit(&zs, level) != Z_OK)
        return false;
    out.resize(deflateBound(&zs, static_cast<uLong>(std::min<size_t>(length, ULONG_MAX))) + 16);
    static const Bytef empty = 0;
    zs.next_in = data ? const_cast<Bytef*>(static_cast<const Bytef*>(data)) : const_cast<Bytef*>(&empty);
    size_t inLeft = length;
    size_t produced = 0;
    int rc = Z_OK;
    do {
        const uInt inChunk = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
        zs.avail_in = inChunk;
        // Z_FINISH closes the stream, so it may go only with the last piece. inLeft still counts
        // the current piece here, so equality means nothing follows it. A zero length finishes on
        // the first pass.
        const int flush = inLeft == inChunk ? Z_FINISH : Z_NO_FLUSH;
        do {
            if (produced == out.size())
                out.resize(out.size() * 2);
            const size_t room = std::min<size_t>(out.size() - produced, UINT_MAX);
            zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
            zs.avail_out = static_cast<uInt>(room);
            rc = deflate(&zs, flush);
            produced += room - zs.avail_out;
            if (rc == Z_STREAM_ERROR) {
                deflateEnd(&zs);
                out.clear();
                return false;
            }
        } while (zs.avail_out == 0 && rc != Z_STREAM_END);
        inLeft -= inChunk - zs.avail_in;
    } while (rc != Z_STREAM_END);
    deflateEnd(&zs);
    out.resize(produced);
    return true;
}

template <typename Byte>
bool decompressImpl(const void* data, size_t length, std::vector<Byte>& out, size_t maxOutput)
{
    out.clear();
    auto fail = [&out](const char* why) {
        out.clear();
        out.shrink_to_fit();
        QV_DEBUG(g_MWStdLogger, utils::bfmt("[utils::zlibDecompress] %1%", why));
        return false;
    };
    if (!data || length == 0)
        return fail("no input");

    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return fail("inflateInit failed");
    zs.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(data));
    size_t inLeft = length;
    // Start near a typical ratio and grow by doubling up to the bound.
    size_t capacity = std::min(maxOutput, std::max<size_t>(4096, std::min<size_t>(length, SIZE_MAX / 4) * 4));
    // For 10,000 input bytes this is 40,000, for 100 it is the 4096 minimum, and maxOutput caps
    // both.
    out.resize(capacity);
    size_t produced = 0;
    int rc = Z_OK;
    for (;;) {
        // zlib advances next_in itself, so a refill only has to set the count.
        if (zs.avail_in == 0 && inLeft > 0) {
            const uInt chunk = static_cast<uInt>(std::min<size_t>(inLeft, UINT_MAX));
            zs.avail_in = chunk;
            inLeft -= chunk;
        }
        if (produced == out.size()) {
            if (out.size() >= maxOutput) {
                // Full: one more byte would pass the bound, unless the stream ends here.
                Byte probe[1];
                // A full buffer does not prove the output is too long, since the end marker and
                // checksum may still be unread. Inflating into a one-byte probe tells the cases
                // apart: the stream's end with the byte untouched is success, a written byte means
                // too much output.
                zs.next_out = reinterpret_cast<Bytef*>(probe);
                zs.avail_out = 1;
                rc = inflate(&zs, Z_NO_FLUSH);
                if (rc == Z_STREAM_END && zs.avail_out == 1)
                    break;
                inflateEnd(&zs);
                return fail(zs.avail_out == 0 ? "output beyond the size bound" : "corrupt stream");
            }
            // From 4096 with a bound of 10,000 the sizes run 8192, then 10,000. Comparing with
            // half the bound keeps the doubling from overflowing.
            out.resize(std::min(maxOutput, out.size() > maxOutput / 2 ? maxOutput : out.size() * 2));
        }
        const size_t room = std::min<size_t>(out.size() - produced, UINT_MAX);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        zs.avail_out = static_cast<uInt>(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        produced += room - zs.avail_out;
        if (rc == Z_STREAM_END)
            break;
        // Z_BUF_ERROR alone only means that no progress was possible; with no input left to give,
        // the stream can never finish.
        if (rc == Z_BUF_ERROR && zs.avail_in == 0 && inLeft == 0) {
            inflateEnd(&zs);
            return fail("truncated stream");
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            inflateEnd(&zs);
            return fail(rc == Z_NEED_DICT ? "stream needs a preset dictionary" : "corrupt stream");
        }
    }
    const bool trailing = zs.avail_in > 0 || inLeft > 0;
    inflateEnd(&zs);
    if (trailing)
        return fail("bytes after the end of the stream");
    out.resize(produced);
    return true;
}

} // namespace

bool zlibCompress(const void* data, size_t length, std::vector<unsigned char>& out, int level)
{
    return compressImpl(data, length, out, level);
}

bool zlibCompress(const void* data, size_t length, std::vector<char>& out, int level)
{
    return compressImpl(data, length, out, level);
}

bool zlibDecompress(const void* data, size_t length, std::vector<unsigned char>& out, size_t maxOutput)
{
    return decompressImpl(data, length, out, maxOutput);
}

bool zlibDecompress(const void* data, size_t length, std::vector<char>& out, size_t maxOutput)
{
    return decompressImpl(data, length, out, maxOutput);
}

} // namespace utils
