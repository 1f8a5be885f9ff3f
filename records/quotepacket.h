#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bsondefs.h"

namespace KQ {

/**
 * Compressed quote packets: a BSON packet whose element "Z" (binary data) is
 * a zlib stream of a payload document
 *
 *   { "F": { ... }            optional, passed through unchanged
 *     "C": { "SIZE": rows,    a number taken as a 32-bit integer
 *            <name>: <packed column>, ... } }
 *
 * Every column is binary data packed as
 *
 *   bytes 0-3    first-stream count c1   (unsigned, little-endian)
 *   bytes 4-7    first-stream width w1   (bits per magnitude, 0 to 31)
 *   bytes 8-11   second-stream width w2  (0 to 31)
 *   bytes 12-15  value count n
 *   bytes 16-19  base                    (signed: the value before the first)
 *   bytes 20-    bit stream, least significant bit of each byte first:
 *                n selectors of 2 bits, then c1 magnitudes of w1 bits, then
 *                one magnitude of w2 bits per selector whose low bit is 0.
 *
 * A selector's low bit 1 takes the next magnitude from the first stream, 0
 * from the second; its high bit 1 adds the magnitude to the running value,
 * 0 subtracts it (32-bit two's complement). A width of 0 gives magnitude 0
 * and takes no bits, in either stream.
 *
 * All functions are stateless and may run on any thread at once. The
 * packet's bytes come from outside: every count, width and size is checked
 * against the bytes present before anything is read.
 */

/**
 * Unpacks a packet into { "F": ... (when the payload has it), "C": { <name>:
 * [int32, ...], ... } } with the columns in ascending byte order of their
 * names and "SIZE" left out. A column named "d", "e", "f", "g", "d0", "e0",
 * "f0" or "g0" has 5 x SIZE values, every other column SIZE values; a column
 * that codes fewer values is padded with zeros. A missing or non-numeric
 * "SIZE" gives columns of length 0.
 *
 * Returns an empty document, and logs a warning saying why, for a packet
 * that breaks any of these rules: "Z" missing, not binary data, not a
 * complete zlib stream, or inflating beyond the BSON library's largest
 * document (bson::BSONObjMaxInternalSize); a payload that is not one valid
 * BSON document; "C" missing or not a sub-document, "F" present and not
 * one; a negative "SIZE"; a column that is not binary data, is shorter
 * than its 20-byte header, codes more values than its length, has a width
 * above 31, names more first-stream magnitudes than it holds, or has fewer
 * bits than its counts need; an output larger than the BSON library's
 * largest document. Never throws.
 */
bson::BSONObj decodeCompressedBson(const bson::BSONObj& packet);

/**
 * Decodes one packed column of `columnBytes` bytes into `out`, which holds
 * `outCapacity` values, and stores its value count n in `*count`; values
 * past n are not touched. Returns false, with `*count` 0, when the column is
 * shorter than its header, n exceeds `outCapacity`, or `unpackDeltaColumn`
 * refuses the stream. `column` may be null only with `columnBytes` 0.
 */
bool decodePackedColumn(const unsigned char* column, size_t columnBytes, int32_t* out, size_t outCapacity,
                        uint32_t* count);

/** Results of `unpackDeltaColumn`. */
enum EPackedColumnResult
{
    PackedColumnOk = 0,
    PackedColumnBadWidth = -1,      // a width above 31
    PackedColumnShortStream = -2,   // fewer bits than the counts and widths need
    PackedColumnFirstOverrun = -3,  // more selectors name the first stream than its count
};

/**
 * Decodes the bit stream of a packed column (the bytes after its header,
 * `streamBytes` of them) into `n` values written to `out`, which must hold
 * n values. Checks first, and writes nothing when a check fails: both
 * widths at most 31; the stream holds 2n + c1 x w1 + (second-stream
 * selectors) x w2 bits; with w1 above 0, no more selectors name the first
 * stream than `firstCount`. Returns PackedColumnOk (also for n = 0) or the
 * failed check.
 */
int unpackDeltaColumn(const unsigned char* stream, size_t streamBytes, uint32_t n, int32_t base, int32_t* out,
                      uint32_t firstWidth, uint32_t secondWidth, uint32_t firstCount);

/**
 * Bits [bitOffset, bitOffset + bitCount) of a buffer of `bufferBytes` bytes,
 * the earliest bit lowest, into `*result` (higher bits 0). Bits past the
 * end of the buffer read as 0; nothing is read outside it. Returns false
 * (result 0) for a bit count outside 1 to 64 or a null result.
 */
bool readBits(const unsigned char* buffer, size_t bufferBytes, uint64_t bitOffset, unsigned bitCount,
              uint64_t* result);

} // namespace KQ
