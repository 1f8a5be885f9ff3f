#pragma once

#include <cstddef>
#include <vector>

namespace utils {

/**
 * The largest output `zlibDecompress` produces unless told otherwise:
 * 134,348,800 bytes, the largest document the BSON library accepts, so that
 * any payload a caller can use fits and a hostile stream (a few kilobytes can
 * claim gigabytes) cannot make it allocate without limit.
 */
constexpr size_t kZlibMaxOutput = 134348800;

/**
 * Compresses `length` bytes into one zlib stream (RFC 1950) in `out`, which is
 * replaced. `level` is zlib's: -1 default, 0 none to 9 best. Returns false
 * (and `out` empty) only for a bad level or when zlib runs out of memory.
 * Thread-safe.
 */
bool zlibCompress(const void* data, size_t length, std::vector<unsigned char>& out, int level = -1);
bool zlibCompress(const void* data, size_t length, std::vector<char>& out, int level = -1);

/**
 * Inflates one zlib stream (RFC 1950, as `zlibCompress` writes it) into
 * `out`, which is replaced. Returns false, with `out` empty and a debug line
 * logged, when the bytes are not a complete zlib stream (bad header or data,
 * a truncated stream, a stream that needs a preset dictionary, bytes after the
 * end of the stream) or when the output would grow beyond `maxOutput` bytes.
 * Thread-safe.
 */
bool zlibDecompress(const void* data, size_t length, std::vector<unsigned char>& out,
                    size_t maxOutput = kZlibMaxOutput);
bool zlibDecompress(const void* data, size_t length, std::vector<char>& out,
                    size_t maxOutput = kZlibMaxOutput);

} // namespace utils
