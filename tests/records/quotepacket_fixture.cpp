/*
 * Turns plain values into packets by running the layout forwards: values become deltas, deltas
 * become selector and magnitude bits, and a header of five words goes in front. The column is then
 * stored in a payload document, which is compressed into the packet. Several helpers report
 * through gtest expectations, which do not stop them: a value that does not fit fails the test but
 * is still packed.
 */
#include "quotepacket_fixture.h"

#include <gtest/gtest.h>

#include "basekit/zlibcodec.h"

namespace packettest {

// The position carries over between calls, so fields follow each other without padding. After
// put(3, 2) and put(5, 4) the only byte is 0x17.
void BitWriter::put(uint64_t value, unsigned bits)
{
    for (unsigned i = 0; i < bits; ++i, ++m_bits) {
        if (m_bits % 8 == 0)
            m_bytes.push_back(0);
        if ((value >> i) & 1)
            m_bytes.back() |= static_cast<unsigned char>(1u << (m_bits % 8));
    }
}

std::vector<unsigned char> columnBytes(uint32_t firstCount, uint32_t firstWidth, uint32_t secondWidth, uint32_t n,
                                       int32_t base, const std::vector<unsigned char>& stream)
{
    std::vector<unsigned char> out;
    // Shifting writes the low byte first whatever the byte order of the host.
    for (uint32_t word : {firstCount, firstWidth, secondWidth, n, static_cast<uint32_t>(base)})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(word >> (8 * i)));
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

std::vector<unsigned char> packColumn(const std::vector<int32_t>& values, int32_t base, uint32_t firstWidth,
                                      uint32_t secondWidth)
{
    std::vector<unsigned> selectors;
    std::vector<uint32_t> first, second;
    uint32_t previous = static_cast<uint32_t>(base);
    for (int32_t v : values) {
        // Unsigned subtraction wraps, so the step from INT32_MAX to INT32_MIN is a delta of 1 and
        // not a signed overflow.
        const uint32_t delta = static_cast<uint32_t>(v) - previous;
        const bool add = delta < 0x80000000u;
        const uint32_t magnitude = add ? delta : 0u - delta;
        EXPECT_LT(magnitude, 0x80000000u) << "delta too large for the layout";
        // With width 4 a magnitude of 15 goes to the first stream and 16 to the second. The shift
        // is made in 64 bits, so a width of 32 is still defined.
        const bool inFirst = firstWidth > 0 ? magnitude < (uint64_t(1) << firstWidth) : magnitude == 0;
        if (inFirst) {
            first.push_back(magnitude);
        } else {
            EXPECT_LT(magnitude, uint64_t(1) << secondWidth) << "magnitude does not fit the second stream";
            second.push_back(magnitude);
        }
        // Bit 1 of the selector means add, bit 0 means first stream.
        selectors.push_back((add ? 2u : 0u) | (inFirst ? 1u : 0u));
        previous = static_cast<uint32_t>(v);
    }
    // The three runs are written one after another, never interleaved, because a reader finds each
    // stream's start from the counts and widths.
    BitWriter w;
    for (unsigned s : selectors)
        w.put(s, 2);
    for (uint32_t m : first)
        w.put(m, firstWidth);
    for (uint32_t m : second)
        w.put(m, secondWidth);
    return columnBytes(static_cast<uint32_t>(first.size()), firstWidth, secondWidth,
                       static_cast<uint32_t>(values.size()), base, w.bytes());
}

void appendColumn(bson::BSONObjBuilder& builder, const std::string& name, const std::vector<unsigned char>& bytes)
{
    static const unsigned char none = 0; // the driver copies from the pointer even for 0 bytes
    builder.appendBinData(name, static_cast<int>(bytes.size()), bson::BinDataGeneral,
                          bytes.empty() ? &none : bytes.data());
}

bson::BSONObj packetOf(const char* payload, size_t payloadSize)
{
    std::vector<unsigned char> z;
    utils::zlibCompress(payload, payloadSize, z);
    bson::BSONObjBuilder b;
    b.appendBinData("Z", static_cast<int>(z.size()), bson::BinDataGeneral, z.data());
    return b.obj();
}

bson::BSONObj packetOf(const bson::BSONObj& payload)
{
    return packetOf(payload.objdata(), static_cast<size_t>(payload.objsize()));
}

std::vector<int32_t> intsOf(const bson::BSONElement& array)
{
    std::vector<int32_t> out;
    EXPECT_EQ(array.type(), bson::Array) << array.fieldName();
    // Reading a non-array as an embedded object would fail, so the function leaves here.
    if (array.type() != bson::Array)
        return out;
    for (bson::BSONObjIterator it(array.embeddedObject()); it.more();) {
        const bson::BSONElement e = it.next();
        EXPECT_EQ(e.type(), bson::NumberInt);
        // BSON arrays are documents whose keys must be "0", "1" and so on.
        EXPECT_EQ(std::string(e.fieldName()), std::to_string(out.size()));
        out.push_back(e.numberInt());
    }
    return out;
}

} // namespace packettest
