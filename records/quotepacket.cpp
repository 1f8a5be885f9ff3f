/*
 * Unpacks compressed quote packets: element "Z" inflates to a BSON document whose "C" columns are
 * bit-packed deltas, and the result is a plain document with one int32 array per column.
 * decodeCompressedBson guards decode, which first checks the columns' headers and adds up the
 * output size, and only then unpacks them with unpackDeltaColumn and writes them with
 * appendIntArray. decodePackedColumn and readBits offer the same decoding on raw buffers. A failed
 * packet is logged and gives an empty object, never a partial one.
 */
#include "records/quotepacket.h"

#include "basekit/zlibcodec.h"
#include "common/log.h"
#include "records/fieldparse.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace KQ {
namespace {

// Five little-endian 32-bit values: first-stream count at byte 0, first width at 4, second width
// at 8, number of coded values at 12 and base at 16. The packed stream follows.
constexpr size_t kColumnHeaderBytes = 20;
constexpr uint32_t kMaxWidth = 31;
// Selects the low bit of each two-bit selector, the one that names the first stream.
constexpr uint64_t kSelectorLowBits = 0x5555555555555555ULL;

// The 64 bits at `byteOffset`, little-endian; bytes past the end read as 0.
inline uint64_t load64(const unsigned char* buffer, size_t size, uint64_t byteOffset)
{
    // Starting from zero is what makes the missing bytes of a short tail read as 0. memcpy also
    // allows any alignment.
    uint64_t word = 0;
    if (byteOffset + 8 <= size)
        std::memcpy(&word, buffer + byteOffset, 8);
    else if (byteOffset < size)
        std::memcpy(&word, buffer + byteOffset, size - byteOffset);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // Also right for a short tail: the absent bytes sit at the higher addresses and become the
    // high bits after the swap.
    word = __builtin_bswap64(word);
#endif
    return word;
}

// readBits without the argument checks: 1 <= count <= 64.
inline uint64_t bitsAt(const unsigned char* buffer, size_t size, uint64_t offset, unsigned count)
{
    const uint64_t byte = offset >> 3;
    const unsigned shift = static_cast<unsigned>(offset & 7);
    // Bits count from the low end of each byte. Offset 13 means byte 1 and a shift of 5.
    uint64_t value = load64(buffer, size, byte) >> shift;
    // A shifted word holds just 64 - shift usable bits. At offset 5 with count 62, it gives 59
    // bits and the next eight bytes supply the other 3.
    if (shift != 0 && count > 64 - shift)
        value |= load64(buffer, size, byte + 8) << (64 - shift);
    // A count of 64 skips the mask, because shifting a 64-bit value by 64 is undefined.
    return count >= 64 ? value : value & ((uint64_t(1) << count) - 1);
}

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One stream of magnitudes, refilled with as many whole magnitudes as fit in 64 bits.
struct MagnitudeReader
{
    // A width of 7 gives 64 / 7 = 9 magnitudes and 63 bits per batch, so no magnitude is split
    // between two refills. A width of 0 gets zeros here, which avoids the division by zero.
    MagnitudeReader(const unsigned char* buffer, size_t size, uint64_t start, uint32_t width)
        : m_buffer(buffer), m_size(size), m_cursor(start), m_width(width),
          m_batchBits(width ? (64 / width) * width : 0), m_perBatch(width ? 64 / width : 0),
          m_mask(width ? (uint64_t(1) << width) - 1 : 0)
    {
    }

    inline uint32_t next()
    {
        // A stream of width 0 occupies no bits: each of its magnitudes is 0 and the cursor stays
        // put.
        if (m_width == 0)
            return 0;
        if (m_left == 0) {
            // The last batch may take in bits beyond this stream. They do no harm as long as the
            // caller asks for no more magnitudes than it has checked.
            m_word = bitsAt(m_buffer, m_size, m_cursor, m_batchBits);
            m_cursor += m_batchBits;
            m_left = m_perBatch;
        }
        const uint32_t magnitude = static_cast<uint32_t>(m_word & m_mask);
        m_word >>= m_width;
        --m_left;
        return magnitude;
    }

    // Borrowed: the buffer must outlive the reader.
    const unsigned char* m_buffer;
    size_t m_size;
    // Position of the next refill, in bits from the start of the buffer.
    uint64_t m_cursor;
    uint32_t m_width;
    unsigned m_batchBits;
    unsigned m_perBatch;
    uint64_t m_mask;
    uint64_t m_word = 0;
    unsigned m_left = 0;
};

const char* columnError(int result)
{
    switch (result) {
    case PackedColumnBadWidth: return "a width above 31";
    case PackedColumnShortStream: return "fewer bits than its counts need";
    case PackedColumnFirstOverrun: return "more first-stream selectors than first-stream magnitudes";
    default: return "unknown error";
    }
}

// Columns with these exact names hold five values per row, the others one; decode sizes its arrays
// by this.
bool isFiveValueColumn(const std::string& name)
{
    static const char* const kNames[] = {"d", "e", "f", "g", "d0", "e0", "f0", "g0"};
    for (const char* n : kNames)
        if (name == n)
            return true;
    return false;
}

// Sum of the decimal digit counts of 0 .. count-1: the bytes of an array's keys.
int64_t keyDigits(int64_t count)
{
    int64_t total = 0;
    int64_t low = 0, high = 10;
    // Each pass handles the keys of one digit count. For 12 keys, the first adds 1 * 10 for "0" to
    // "9" and the second 2 * 2 for "10" and "11", 14 in total.
    for (int digits = 1; count > low; ++digits, low = high, high *= 10)
        total += digits * (std::min(count, high) - low);
    return total;
}

// Bytes of a BSON array of `count` int32 elements ("0", "1", ...).
int64_t intArrayBytes(int64_t count)
{
    // Four size bytes, then per element a type byte, the key's terminator and four value bytes,
    // plus the key digits and an end byte. Three elements take 4 + 18 + 3 + 1 = 26 bytes, an empty
    // array 5.
    return 4 + 6 * count + keyDigits(count) + 1;
}

// Appends the document body of such an array straight into the builder's buffer.
void appendIntArray(bson::BufBuilder& buffer, const int32_t* values, size_t count)
{
    const int64_t bytes = intArrayBytes(static_cast<int64_t>(count));
    // Reserves the whole body at once and fills it through the raw pointer, so the byte count must
    // match exactly what the loop writes. The cast to int relies on the caller's limit on the
    // output size.
    char* p = buffer.grow(static_cast<int>(bytes));
    const uint32_t size = static_cast<uint32_t>(bytes);
    const unsigned char sizeBytes[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    std::memcpy(p, sizeBytes, 4);
    p += 4;
    // The element head: type byte, decimal key, terminating zero. Up to six
    // digits it is copied as one 8-byte word; what that writes past the head
    // lies within the element (or, for one-digit keys, on the array's end
    // byte, written last) and is overwritten next.
    char head[24] = {static_cast<char>(bson::NumberInt), '0', '\0'};
    int keyLength = 1;
    for (size_t i = 0; i < count; ++i) {
        if (keyLength <= 6)
            std::memcpy(p, head, 8);
        else
            std::memcpy(p, head, static_cast<size_t>(keyLength) + 2);
        p += keyLength + 2;
        const uint32_t v = static_cast<uint32_t>(values[i]);
        const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                     static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        std::memcpy(p, le, 4);
        p += 4;
        // The next decimal key.
        int d = keyLength;
        // Adds one to the decimal text in place, from the last digit: trailing nines turn to 0,
        // and the digit before them goes up, so "129" becomes "130".
        while (d >= 1 && head[d] == '9')
            head[d--] = '0';
        if (d >= 1) {
            ++head[d];
        } else {
            // The key was all nines and grows by a digit: "99" is "00" by now, and the leading 1,
            // the extra 0 and the new terminator make it "100".
            head[1] = '1';
            head[keyLength + 1] = '0';
            head[keyLength + 2] = '\0';
            ++keyLength;
        }
    }
    *p = static_cast<char>(bson::EOO);
}

// Outside text for a log line: printable ASCII only, cut to a sane length.
std::string printable(const std::string& text)
{
    std::string out;
    // Bytes of 0x80 and above fail the test whether char is signed or not, so they become "?" like
    // control characters.
    for (char c : text.substr(0, 64))
        out.push_back(c >= 0x20 && c < 0x7f ? c : '?');
    if (text.size() > 64)
        out += "...";
    return out;
}

// Logs the reason and returns the empty object that stands for failure. A decoded packet has at
// least "C", so callers can tell the two apart.
bson::BSONObj reject(const std::string& why)
{
    QV_WARN(g_MWStdLogger, "[KQ::decodeCompressedBson] packet rejected: " + why);
    return bson::BSONObj();
}

// A checked column waiting to be unpacked. `bytes` points into the inflated payload and is valid
// only while that buffer lives; `length` counts the values to output, which may be more than the
// column codes.
struct Column
{
    std::string name;
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    int64_t length = 0;
};

bson::BSONObj decode(const bson::BSONObj& packet)
{
    const bson::BSONElement z = packet["Z"];
    if (z.eoo())
        return reject("no element \"Z\"");
    if (z.type() != bson::BinData)
        return reject("\"Z\" is not binary data");
    int zLength = 0;
    const char* zData = z.binData(zLength);
    std::vector<char> payload;
    const size_t maxDocument = static_cast<size_t>(bson::BSONObjMaxInternalSize);
    // The limit also bounds the memory a small but highly compressed packet can claim.
    if (!utils::zlibDecompress(zData, static_cast<size_t>(zLength), payload, maxDocument))
        return reject(utils::bfmt("\"Z\" (%1% bytes) is not a complete zlib stream of at most %2% bytes", zLength,
                                  maxDocument));
    if (payload.size() < 5)
        return reject("the payload is too short for a document");
    // Must come before the document is walked, since reading elements follows the lengths stored
    // in the data.
    const bson::Status valid = bson::validateBSON(payload.data(), payload.size());
    if (!valid.isOK())
        return reject("the payload is not a valid document: " + valid.reason());
    // A view without a copy: `payload` must stay alive and unchanged while the document and its
    // elements are in use.
    const bson::BSONObj document(payload.data());

    const bson::BSONElement f = document["F"];
    if (!f.eoo() && f.type() != bson::Object)
        return reject("\"F\" is not a sub-document");
    const bson::BSONElement c = document["C"];
    if (c.type() != bson::Object)
        return reject(c.eoo() ? "no sub-document \"C\"" : "\"C\" is not a sub-document");
    const bson::BSONObj table = c.embeddedObject();

    const bson::BSONElement sizeElement = table["SIZE"];
    // A missing or non-numeric "SIZE" counts as 0 rows. Columns then come out as empty arrays, and
    // one that codes any value is rejected below.
    const int rows = sizeElement.isNumber() ? mwservice::fieldrules::toInt(sizeElement) : 0;
    if (rows < 0)
        return reject(utils::bfmt("negative \"SIZE\" %1%", rows));

    // Columns by name in ascending byte order; of two elements with one name the first counts.
    std::map<std::string, bson::BSONElement> named;
    for (bson::BSONObjIterator it(table); it.more();) {
        const bson::BSONElement e = it.next();
        named.emplace(e.fieldName(), e);
    }
    // The row count lives among the columns but is not one, so it must go before the binary-data
    // check.
    named.erase("SIZE");

    std::vector<Column> columns;
    columns.reserve(named.size());
    // The fixed bytes: outer size, optional "F" (type, name, body), then type, name, size and end
    // of "C", and the outer end. Without "F" and without columns that is 4 + 1 + 2 + 4 + 1 + 1 =
    // 13.
    int64_t outputBytes = 4 + (f.eoo() ? 0 : 1 + 2 + f.embeddedObject().objsize()) + 1 + 2 + 4 + 1 + 1;
    for (const auto& entry : named) {
        const std::string& name = entry.first;
        const bson::BSONElement& e = entry.second;
        Column column;
        column.name = name;
        // Multiplied in 64 bits, since five times a large row count can overflow an int.
        column.length = isFiveValueColumn(name) ? int64_t(5) * rows : rows;
        if (e.type() != bson::BinData)
            return reject("column \"" + printable(name) + "\" is not binary data");
        int length = 0;
        column.bytes = reinterpret_cast<const unsigned char*>(e.binData(length));
        column.size = static_cast<size_t>(length);
        // Has to pass before the header fields are read.
        if (column.size < kColumnHeaderBytes)
            return reject(utils::bfmt("column \"%1%\" has %2% bytes, fewer than its header", printable(name),
                                      column.size));
        const uint32_t n = le32(column.bytes + 12);
        if (n > column.length)
            return reject(utils::bfmt("column \"%1%\" codes %2% values, more than its length %3%", printable(name), n,
                                      column.length));
        outputBytes += 1 + static_cast<int64_t>(name.size()) + 1 + intArrayBytes(column.length);
        // Tested for each column before anything is built, so a huge "SIZE" in a tiny packet is
        // refused before it causes a large allocation. It also keeps the later casts to int in
        // range.
        if (outputBytes > bson::BSONObjMaxInternalSize)
            return reject(utils::bfmt("the columns need more than %1% bytes of output (%2% rows)", maxDocument, rows));
        columns.push_back(column);
    }

    bson::BSONObjBuilder out(static_cast<int>(outputBytes)); // the exact size: no regrowth
    if (!f.eoo())
        out.append("F", f.embeddedObject());
    bson::BSONObjBuilder tableOut(out.subobjStart("C"));
    std::vector<int32_t> values;
    for (const Column& column : columns) {
        // Zeroes the full length because a column may code fewer values than that; the rest stay
        // 0.
        values.assign(static_cast<size_t>(column.length), 0);
        const unsigned char* header = column.bytes;
        const int result = unpackDeltaColumn(header + kColumnHeaderBytes, column.size - kColumnHeaderBytes,
                                             le32(header + 12), static_cast<int32_t>(le32(header + 16)),
                                             values.data(), le32(header + 4), le32(header + 8), le32(header));
        if (result != PackedColumnOk)
            return reject("column \"" + printable(column.name) + "\": " + columnError(result));
        // subarrayStart writes the type byte and the name; appendIntArray adds the complete body
        // with its own end byte, so no array builder has to be closed.
        appendIntArray(tableOut.subarrayStart(column.name), values.data(), values.size());
    }
    // The sub-document shares the outer builder's buffer and must be closed before the outer
    // object is finished.
    tableOut.done();
    return out.obj();
}

} // namespace

bool readBits(const unsigned char* buffer, size_t bufferBytes, uint64_t bitOffset, unsigned bitCount,
              uint64_t* result)
{
    if (!result)
        return false;
    *result = 0;
    // From here on `*result` is already 0, so a bad count returns false with a defined value.
    if (bitCount < 1 || bitCount > 64)
        return false;
    // Reading past the end, or from a null buffer, is not an error: it succeeds with 0.
    if (!buffer || (bitOffset >> 3) >= bufferBytes)
        return true;
    *result = bitsAt(buffer, bufferBytes, bitOffset, bitCount);
    return true;
}

// Rebuilds n values as running sums from `base`. The stream holds n two-bit selectors, then
// firstCount magnitudes of firstWidth bits, then the second stream. A selector's low bit picks the
// stream and its high bit the sign. From base 100, selector 3 with magnitude 5 gives 105, then
// selector 0 with magnitude 20 gives 85; the base itself is not output. Errors return before the
// first write, so `out` is then untouched.
int unpackDeltaColumn(const unsigned char* stream, size_t streamBytes, uint32_t n, int32_t base, int32_t* out,
                      uint32_t firstWidth, uint32_t secondWidth, uint32_t firstCount)
{
    // Comes before the test for n, so a bad width is reported even for an empty column.
    if (firstWidth > kMaxWidth || secondWidth > kMaxWidth)
        return PackedColumnBadWidth;
    if (n == 0)
        return PackedColumnOk;
    // A null stream counts as empty and fails the length test just below.
    if (!stream)
        streamBytes = 0;
    const uint64_t availableBits = uint64_t(streamBytes) * 8;
    const uint64_t selectorBits = uint64_t(n) * 2;
    if (selectorBits > availableBits)
        return PackedColumnShortStream;

    // Count the selectors of each stream, a word (32 selectors) at a time.
    uint64_t firstSelected = 0;
    for (uint64_t bit = 0; bit < selectorBits; bit += 64) {
        uint64_t word = bitsAt(stream, streamBytes, bit, 64);
        // Cuts off the magnitude bits that follow the last selector. For n = 33 there are 66
        // selector bits, so the second word keeps 2.
        if (selectorBits - bit < 64)
            word &= (uint64_t(1) << (selectorBits - bit)) - 1;
        firstSelected += static_cast<uint64_t>(__builtin_popcountll(word & kSelectorLowBits));
    }
    const uint64_t secondSelected = n - firstSelected;
    // Surplus selectors would read into the second stream. With width 0 nothing is read, so the
    // count does not matter.
    if (firstWidth > 0 && firstSelected > firstCount)
        return PackedColumnFirstOverrun;
    const uint64_t firstStart = selectorBits;
    // Uses the declared count, not the selected one, so unused first-stream magnitudes are
    // skipped.
    const uint64_t secondStart = firstStart + uint64_t(firstCount) * firstWidth;
    // The first comparison keeps the subtraction in the second from wrapping below zero.
    if (secondStart > availableBits || secondSelected * secondWidth > availableBits - secondStart)
        return PackedColumnShortStream;

    // Every read below lies within the checked bits (a refill may look past
    // them, but never past the buffer: load64 stops at its end).
    MagnitudeReader first(stream, streamBytes, firstStart, firstWidth);
    MagnitudeReader second(stream, streamBytes, secondStart, secondWidth);
    // Unsigned sums wrap in a defined way, where int32_t would overflow: 2147483647 plus 1 comes
    // out as -2147483648.
    uint32_t value = static_cast<uint32_t>(base);
    uint64_t selectorCursor = 0;
    uint64_t selectors = 0;
    unsigned selectorsLeft = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (selectorsLeft == 0) {
            selectors = bitsAt(stream, streamBytes, selectorCursor, 64);
            selectorCursor += 64;
            selectorsLeft = 32;
        }
        const unsigned selector = static_cast<unsigned>(selectors & 3);
        selectors >>= 2;
        --selectorsLeft;
        const uint32_t magnitude = (selector & 1) ? first.next() : second.next();
        // Add for a high bit of 1, subtract for 0, without a branch on the sign:
        // (m ^ ~0) - ~0 is -m.
        const uint32_t negate = ((selector >> 1) & 1u) - 1u;
        // With a high bit of 0, `negate` is 0xFFFFFFFF and 5 becomes 0xFFFFFFFA - 0xFFFFFFFF =
        // 0xFFFFFFFB, which is -5. With 1 it is 0 and the magnitude stays as it is.
        value += (magnitude ^ negate) - negate;
        out[i] = static_cast<int32_t>(value);
    }
    return PackedColumnOk;
}

bool decodePackedColumn(const unsigned char* column, size_t columnBytes, int32_t* out, size_t outCapacity,
                        uint32_t* count)
{
    // Cleared first, so each failure below reports 0 values.
    if (count)
        *count = 0;
    if (!column || columnBytes < kColumnHeaderBytes)
        return false;
    const uint32_t n = le32(column + 12);
    // A null `out` is accepted only for a column that codes nothing.
    if (n > outCapacity || (n > 0 && !out))
        return false;
    const int result = unpackDeltaColumn(column + kColumnHeaderBytes, columnBytes - kColumnHeaderBytes, n,
                                         static_cast<int32_t>(le32(column + 16)), out, le32(column + 4),
                                         le32(column + 8), le32(column));
    if (result != PackedColumnOk)
        return false;
    if (count)
        *count = n;
    return true;
}

bson::BSONObj decodeCompressedBson(const bson::BSONObj& packet)
{
    // Keeps exceptions derived from std::exception, including failed allocations, from reaching
    // the caller; they end as a rejected packet.
    try {
        return decode(packet);
    } catch (const std::exception& e) {
        // Nothing above is expected to throw; the driver's assertions are exceptions.
        return reject(std::string("unexpected error: ") + e.what());
    }
}

} // namespace KQ
