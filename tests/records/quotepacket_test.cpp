/*
 * Tests the packet decoder from the inside out: single columns, the bit reader below them, and
 * whole packets with their compressed payload. Columns are made by the fixture's packer and also
 * read by a slow second decoder kept here, so fast decoding is compared with two independent views
 * of the layout. Refusal matters as much as success: a bad column must write no value, and a bad
 * packet must give an empty document and a log line.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "basekit/zlibcodec.h"
#include "common/bsondefs.h"
#include "quotepacket_fixture.h"
#include "records/quotepacket.h"
#include "support/logcapture.h"

namespace {

using namespace packettest;
using KQ::decodeCompressedBson;
using KQ::decodePackedColumn;

constexpr int kWarn = 30000;

// The worked example of the layout: base 100; selectors add/first,
// subtract/second, add/second; first stream 4 bits holding 5, second stream
// 2 bits holding 1 and 3. Bits, earliest first: selectors 11 00 01, first
// stream 1010, second stream 10 11.
const std::vector<unsigned char> kExampleStream = {0x63, 0x35};

std::vector<unsigned char> exampleColumn()
{
    // Three values need 3 * 2 + 1 * 4 + 2 * 2 = 14 bits, which fit the two stream bytes. The
    // running value goes 100 + 5 = 105, - 1 = 104, + 3 = 107.
    return columnBytes(1, 4, 2, 3, 100, kExampleStream);
}

// A refused column gives an empty vector, the same as a column of no values, so a test that must
// tell them apart passes `ok`.
std::vector<int32_t> decodeColumn(const std::vector<unsigned char>& column, size_t capacity, bool* ok = nullptr)
{
    // The fill value and the starting count are marks: they show up in the result if the decoder
    // reports success without writing.
    std::vector<int32_t> out(capacity, -7);
    uint32_t count = 99;
    const bool done = decodePackedColumn(column.data(), column.size(), out.data(), out.size(), &count);
    if (ok)
        *ok = done;
    out.resize(done ? count : 0);
    return out;
}

// The reference reading of a column: one selector and one magnitude at a time.
std::vector<int32_t> referenceDecode(const std::vector<unsigned char>& column)
{
    // Copies the word because the bytes need not be aligned; the value matches the header on a
    // little-endian host.
    auto word = [&](int i) {
        uint32_t v = 0;
        std::memcpy(&v, column.data() + 4 * i, 4);
        return v;
    };
    // Nothing is checked here, so the column must be well formed and at least 20 bytes long.
    const uint32_t c1 = word(0), w1 = word(1), w2 = word(2), n = word(3);
    uint32_t value = word(4);
    const unsigned char* s = column.data() + 20;
    const size_t size = column.size() - 20;
    // Three cursors run independently through one bit string. For the worked example they start at
    // bits 0, 6 and 10. The products are taken in 64 bits so that large counts cannot wrap.
    uint64_t selector = 0, first = 2ull * n, second = 2ull * n + uint64_t(c1) * w1;
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t sel = 0, magnitude = 0;
        KQ::readBits(s, size, selector, 2, &sel);
        selector += 2;
        // A reference, so that the advance below moves the cursor of the chosen stream only.
        uint64_t& cursor = (sel & 1) ? first : second;
        const uint32_t width = (sel & 1) ? w1 : w2;
        // readBits refuses a count of zero; a stream of width 0 simply means magnitude 0.
        if (width > 0)
            KQ::readBits(s, size, cursor, width, &magnitude);
        cursor += width;
        // Unsigned arithmetic gives the 32-bit wrap that the layout asks for.
        value = (sel & 2) ? value + uint32_t(magnitude) : value - uint32_t(magnitude);
        out.push_back(static_cast<int32_t>(value));
    }
    return out;
}

TEST(PackedColumn, WorkedExampleDecodesExactly)
{
    EXPECT_EQ(decodeColumn(exampleColumn(), 3), (std::vector<int32_t>{105, 104, 107}));
    // Values past n are left alone.
    std::vector<int32_t> out(5, -7);
    uint32_t count = 0;
    // Each call of exampleColumn makes its own temporary, and both live until the decoder has
    // returned, so the pointer stays valid.
    ASSERT_TRUE(decodePackedColumn(exampleColumn().data(), exampleColumn().size(), out.data(), out.size(), &count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(out, (std::vector<int32_t>{105, 104, 107, -7, -7}));
}

TEST(PackedColumn, WidthZeroIsMagnitudeZero)
{
    // Second stream of width 0: the two values that select it repeat the running value.
    BitWriter w;
    w.put(3, 2); // add, first
    w.put(0, 2); // subtract, second
    w.put(2, 2); // add, second
    w.put(5, 4); // the first stream
    // The first value adds 5; the next two subtract and add nothing.
    EXPECT_EQ(decodeColumn(columnBytes(1, 4, 0, 3, 100, w.bytes()), 3), (std::vector<int32_t>{105, 105, 105}));

    // Both widths 0: every value is the base, and only the selectors need bits.
    BitWriter s;
    // Selectors 3 and 1 choose the first stream although its count is 0. At width 0 that is
    // accepted, while the same mismatch at width 4 is refused further below.
    for (unsigned sel : {3u, 1u, 2u, 0u})
        s.put(sel, 2);
    EXPECT_EQ(decodeColumn(columnBytes(0, 0, 0, 4, -5, s.bytes()), 4), (std::vector<int32_t>(4, -5)));
}

TEST(PackedColumn, RefilledDecodingMatchesTheOneByOneReading)
{
    // A fixed seed gives the same sequence on every run, so a failure can be repeated. Adding a
    // draw or changing the order of the tables changes the data of all later cases.
    std::mt19937 random(20130102);
    struct Widths
    {
        uint32_t first, second;
    };
    // Widths run up to the limit of 31, in equal and unequal pairs, and each stream is once left
    // with width 0.
    const Widths widths[] = {{1, 31}, {3, 9}, {4, 16}, {7, 13}, {8, 24}, {13, 31}, {21, 30}, {31, 31}, {0, 5}, {5, 0}};
    // Lengths lie on both sides of 32 and 64, where decoding in blocks would change its path, and
    // include two longer runs.
    const size_t lengths[] = {1, 31, 32, 33, 64, 65, 1000, 4099};
    for (const Widths& w : widths) {
        for (size_t length : lengths) {
            SCOPED_TRACE(std::to_string(w.first) + "/" + std::to_string(w.second) + " x " + std::to_string(length));
            const int32_t base = static_cast<int32_t>(random());
            std::vector<int32_t> values;
            uint32_t v = static_cast<uint32_t>(base);
            for (size_t i = 0; i < length; ++i) {
                // Mostly deltas for the first stream, some for the second, both signs.
                const uint32_t limit = random() % 5 == 0 || w.first == 0 ? w.second : w.first;
                // The mask keeps `limit` low bits. At 31 bits the largest magnitude is 2^31 - 1,
                // just within what packColumn accepts.
                const uint32_t magnitude = limit == 0 ? 0 : static_cast<uint32_t>(random() & ((uint64_t(1) << limit) - 1));
                v = random() % 2 ? v + magnitude : v - magnitude;
                values.push_back(static_cast<int32_t>(v));
            }
            // The packer chooses the stream by size, so a small magnitude drawn for the second
            // stream may land in the first.
            const std::vector<unsigned char> column = packColumn(values, base, w.first, w.second);
            EXPECT_EQ(decodeColumn(column, length), values);
            // If this passes while the line above fails, the fault lies in the fast decoder and
            // not in the packer.
            EXPECT_EQ(referenceDecode(column), values);
        }
    }
}

TEST(PackedColumn, WrapsInThirtyTwoBits)
{
    // From INT32_MAX - 2: +2, +1 (wraps to INT32_MIN), +5, +(INT32_MAX - 5), +1, +(INT32_MAX - 3).
    const std::vector<int32_t> values = {INT32_MAX, INT32_MIN, INT32_MIN + 5, -1, 0, INT32_MAX - 3};
    // With a first width of 3 the steps 2, 1, 5 and 1 use the first stream and the two large ones
    // need all 31 bits of the second, so wrapping is tested through both.
    EXPECT_EQ(decodeColumn(packColumn(values, INT32_MAX - 2, 3, 31), values.size()), values);
}

struct BadColumn
{
    const char* what;
    std::vector<unsigned char> bytes;
    // The capacity to announce to the decoder. The value 0xffffffff is announced without a buffer
    // of that size behind it.
    size_t capacity;
};

TEST(PackedColumn, RefusesColumnsThatBreakTheirCounts)
{
    // The example has 16 stream bits. A first width of 31 asks for 6 + 31 = 37, a second width of
    // 4 for 6 + 4 + 8 = 18, and five selectors need 10 bits where one byte gives 8. The huge
    // counts would wrap to small products in 32-bit arithmetic.
    const std::vector<BadColumn> cases = {
        {"shorter than the header", std::vector<unsigned char>(19, 0), 10},
        {"more values than the output holds", exampleColumn(), 2},
        {"first width above 31", columnBytes(1, 32, 2, 3, 100, kExampleStream), 3},
        {"second width above 31", columnBytes(1, 4, 32, 3, 100, kExampleStream), 3},
        {"selectors past the end", columnBytes(0, 0, 0, 5, 0, {0xff}), 5},
        {"first stream past the end", columnBytes(1, 31, 2, 3, 100, kExampleStream), 3},
        {"second stream past the end", columnBytes(1, 4, 4, 3, 100, kExampleStream), 3},
        {"first count far beyond the bytes", columnBytes(0xffffffffu, 31, 2, 3, 100, kExampleStream), 3},
        {"more first-stream selectors than magnitudes", columnBytes(0, 4, 2, 3, 100, kExampleStream), 3},
        {"value count far beyond the bytes", columnBytes(0, 0, 0, 0xffffffffu, 0, kExampleStream), 0xffffffffu},
    };
    for (const BadColumn& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = true;
        // For the huge capacity only one element is allocated. This works because the column has
        // to be refused before anything is written.
        std::vector<int32_t> out(c.capacity == 0xffffffffu ? 1 : c.capacity, -7);
        uint32_t count = 99;
        ok = decodePackedColumn(c.bytes.data(), c.bytes.size(), out.data(), c.capacity == 0xffffffffu ? 0xffffffffu : out.size(), &count);
        EXPECT_FALSE(ok);
        // The count is reset on failure, so a caller that ignores the result sees no values.
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(out, std::vector<int32_t>(out.size(), -7)); // nothing written
    }
    // Every truncation of a good column is refused.
    const std::vector<unsigned char> good = exampleColumn();
    // Lengths 0 to 19 cut the header, and 20 and 21 leave fewer than the 14 stream bits needed.
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        std::vector<unsigned char> cut(good.begin(), good.begin() + length);
        bool ok = true;
        decodeColumn(cut, 3, &ok);
        EXPECT_FALSE(ok);
    }
}

// Running past the buffer is no error for readBits: missing bits read as zero and the call
// succeeds. Its callers have to check lengths themselves if they care.
TEST(ReadBits, BitsAcrossBytesAndWordsWithZerosPastTheEnd)
{
    std::vector<unsigned char> buffer(20);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(0x11 * (i % 16) + i / 16);
    BitWriter reference; // the same bytes, to read bit by bit
    for (unsigned char b : buffer)
        reference.put(b, 8);
    // Builds the answer one bit at a time, with the bounds test before the access, so it shares no
    // word handling with the function under test.
    auto expected = [&](uint64_t offset, unsigned count) {
        uint64_t v = 0;
        for (unsigned i = 0; i < count; ++i) {
            const uint64_t bit = offset + i;
            if (bit / 8 < buffer.size() && (buffer[bit / 8] >> (bit % 8)) & 1)
                v |= uint64_t(1) << i;
        }
        return v;
    };
    // The buffer has 160 bits: offset 159 is the last of them, 160 the first beyond, and 150
    // straddles the end for the longer counts.
    for (uint64_t offset : {0ull, 1ull, 7ull, 8ull, 13ull, 63ull, 64ull, 71ull, 100ull, 150ull, 159ull, 160ull, 1000ull}) {
        // 57 bits is the most that one 8-byte load can supply at any bit position, as 57 + 7 = 64;
        // from 58 on a ninth byte may be needed.
        for (unsigned count : {1u, 2u, 7u, 31u, 57u, 58u, 63u, 64u}) {
            SCOPED_TRACE(std::to_string(offset) + " + " + std::to_string(count));
            // Starts with other bits set, so a result merged into the old value instead of
            // replacing it would show.
            uint64_t v = 0xdeadbeef;
            ASSERT_TRUE(KQ::readBits(buffer.data(), buffer.size(), offset, count, &v));
            EXPECT_EQ(v, expected(offset, count));
        }
    }
    uint64_t v = 5;
    // Counts outside 1 to 64 are refused, and a count of 0 also clears the output.
    EXPECT_FALSE(KQ::readBits(buffer.data(), buffer.size(), 0, 0, &v));
    EXPECT_EQ(v, 0u);
    EXPECT_FALSE(KQ::readBits(buffer.data(), buffer.size(), 0, 65, &v));
}

// A packet with a pass-through "F", a number of rows, columns of both
// lengths out of name order, and a column that codes fewer values than its
// length.
bson::BSONObj samplePayload()
{
    bson::BSONObjBuilder payload;
    payload.append("F", BSON("market" << "SH" << "code" << "600000"));
    // The sub-builder writes into the parent's buffer, so it must be finished with done() before
    // the payload is.
    bson::BSONObjBuilder c(payload.subobjStart("C"));
    appendColumn(c, "z", exampleColumn());
    // Placed between the columns: the number of rows must be found wherever it stands, as the
    // first column comes before it.
    c.append("SIZE", 3);
    std::vector<int32_t> fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.push_back(1000 + i * (i % 2 ? 7 : -3));
    // g0 holds five values per row, so 3 rows need all 15.
    appendColumn(c, "g0", packColumn(fifteen, 1000, 4, 16));
    appendColumn(c, "a", packColumn({-20, 2000000000}, 0, 5, 31));
    // Also a five-per-row column, but coding 3 of its 15 values; the rest must be filled in.
    appendColumn(c, "d", packColumn({9, 8, 7}, 10, 2, 2));
    c.done();
    return payload.obj();
}

TEST(CompressedPacket, DecodesColumnsInNameOrderWithTheirLengths)
{
    const bson::BSONObj out = decodeCompressedBson(packetOf(samplePayload()));
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out["F"].embeddedObject().toString(), BSON("market" << "SH" << "code" << "600000").toString());

    const bson::BSONObj c = out["C"].embeddedObject();
    // Names are gathered in document order, so this checks the sorting as well as the set of
    // columns. SIZE must be gone.
    std::vector<std::string> names;
    for (bson::BSONObjIterator it(c); it.more();)
        names.push_back(it.next().fieldName());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "d", "g0", "z"}));

    EXPECT_EQ(intsOf(c["a"]), (std::vector<int32_t>{-20, 2000000000, 0})); // n = 2 of 3: padded
    // Padding is zero and does not repeat the last value.
    EXPECT_EQ(intsOf(c["d"]), (std::vector<int32_t>{9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    std::vector<int32_t> fifteen;
    for (int i = 0; i < 15; ++i)
        fifteen.push_back(1000 + i * (i % 2 ? 7 : -3));
    EXPECT_EQ(intsOf(c["g0"]), fifteen);
    EXPECT_EQ(intsOf(c["z"]), (std::vector<int32_t>{105, 104, 107}));
    // The output is assembled by the decoder, so its structure is validated apart from the values
    // read above.
    EXPECT_TRUE(bson::validateBSON(out.objdata(), out.objsize()).isOK());
}

TEST(CompressedPacket, SizeAndFivePerRowColumns)
{
    struct SizeCase
    {
        const char* what;
        bson::BSONObj table; // "SIZE" element only; columns added below
        int rows;
    };
    // A SIZE of an unsuitable type or none at all is not an error: it means zero rows, and the
    // columns come out as empty arrays.
    const SizeCase cases[] = {
        {"int32", BSON("SIZE" << 3), 3},
        {"int64 keeps its low 32 bits", BSON("SIZE" << ((1LL << 32) + 3)), 3},
        {"double truncated", BSON("SIZE" << 3.9), 3},
        {"text counts as 0", BSON("SIZE" << "3"), 0},
        {"missing counts as 0", bson::BSONObj(), 0},
    };
    for (const SizeCase& sc : cases) {
        SCOPED_TRACE(sc.what);
        bson::BSONObjBuilder payload;
        bson::BSONObjBuilder c(payload.subobjStart("C"));
        c.appendElements(sc.table);
        // The columns code no values, so their output length comes from SIZE alone. The last four
        // names resemble the five-per-row names but differ in digit, case or length.
        for (const char* name : {"d", "e", "f", "g", "d0", "e0", "f0", "g0", "h", "d1", "D", "dd"})
            appendColumn(c, name, columnBytes(0, 0, 0, 0, 0, {}));
        c.done();
        const bson::BSONObj out = decodeCompressedBson(packetOf(payload.obj()));
        ASSERT_TRUE(out["C"].isABSONObj());
        // "F" is optional: without it in the payload, none appears in the result.
        EXPECT_FALSE(out.hasField("F"));
        const bson::BSONObj table = out["C"].embeddedObject();
        EXPECT_FALSE(table.hasField("SIZE"));
        // With 3 rows these eight have 15 entries, and the names checked below have 3.
        for (const char* name : {"d", "e", "f", "g", "d0", "e0", "f0", "g0"})
            EXPECT_EQ(intsOf(table[name]).size(), size_t(5 * sc.rows)) << name;
        for (const char* name : {"h", "d1", "D", "dd"})
            EXPECT_EQ(intsOf(table[name]).size(), size_t(sc.rows)) << name;
    }
}

// Cuts the data at each of three layers in turn, so each layer's own length checks are reached
// with the layers around it intact.
TEST(CompressedPacket, EveryTruncationGivesAnEmptyDocument)
{
    qvtest::LogCapture log;
    const bson::BSONObj payload = samplePayload();
    // The zlib stream cut short.
    const bson::BSONObj packet = packetOf(payload);
    int zLength = 0;
    // The pointer leads into the buffer of `packet`, which therefore has to stay alive during the
    // loop.
    const char* z = packet["Z"].binData(zLength);
    for (int length = 0; length < zLength; ++length) {
        bson::BSONObjBuilder b;
        b.appendBinData("Z", length, bson::BinDataGeneral, z);
        EXPECT_TRUE(decodeCompressedBson(b.obj()).isEmpty()) << length;
    }
    // The payload document cut short, then compressed whole.
    for (int length = 0; length < payload.objsize(); ++length)
        EXPECT_TRUE(decodeCompressedBson(packetOf(payload.objdata(), size_t(length))).isEmpty()) << length;
    // Each column cut short inside a well-formed payload.
    const std::vector<std::pair<std::string, std::vector<unsigned char>>> columns = {
        {"z", exampleColumn()}, {"a", packColumn({-20, 2000000000}, 0, 5, 31)}};
    // In "a" the streams take 4 + 5 + 31 = 40 bits, exactly five bytes, so losing the last byte
    // must be noticed even though two values fit the three rows.
    for (const auto& column : columns) {
        for (size_t length = 0; length < column.second.size(); ++length) {
            bson::BSONObjBuilder p;
            bson::BSONObjBuilder c(p.subobjStart("C"));
            c.append("SIZE", 3);
            appendColumn(c, column.first,
                         std::vector<unsigned char>(column.second.begin(), column.second.begin() + length));
            c.done();
            EXPECT_TRUE(decodeCompressedBson(packetOf(p.obj())).isEmpty()) << column.first << " " << length;
        }
    }
    // One capture covers all the loops, so this shows that rejections are logged, not that each
    // one was.
    EXPECT_TRUE(log.containsPart("[KQ::decodeCompressedBson] packet rejected: ", kWarn));
}

// Lets a payload be written as an expression. The callback must finish any sub-builder it opens
// before it returns, because obj() closes the document right after.
bson::BSONObj payloadWith(const std::function<void(bson::BSONObjBuilder&)>& fill)
{
    bson::BSONObjBuilder b;
    fill(b);
    return b.obj();
}

TEST(CompressedPacket, ViolationsGiveAnEmptyDocumentAndALogLine)
{
    // A payload with one column and a chosen number of rows, so a case can set the two against
    // each other.
    auto table = [](int rows, const std::string& name, const std::vector<unsigned char>& column) {
        return payloadWith([&](bson::BSONObjBuilder& b) {
            bson::BSONObjBuilder c(b.subobjStart("C"));
            c.append("SIZE", rows);
            appendColumn(c, name, column);
            c.done();
        });
    };
    const std::string garbage = "not a zlib stream";
    bson::BSONObjBuilder notZlib;
    notZlib.appendBinData("Z", int(garbage.size()), bson::BinDataGeneral, garbage.data());
    const std::vector<unsigned char> notBson = {9, 0, 0, 0, 0x10, 'a', 0, 1, 0};
    // 17 << 20 is 17825792 bytes, above the limit of 16793600 that the messages name, so a small
    // packet must not be inflated without bound.
    const std::vector<unsigned char> huge(17 << 20, 0); // 17 MiB of zeros, a few kilobytes compressed

    struct Case
    {
        const char* what;
        bson::BSONObj packet;
        // Null where only the common start of the message is checked and not the reason.
        const char* logged;
    };
    // A case breaks one rule and leaves the rest of its packet valid, so the reason logged is the
    // one intended. The last case shows that the factor of five counts: 1048576 rows make 5242880
    // values, over 20 million bytes at four bytes each.
    const Case cases[] = {
        {"no Z", BSON("Y" << 1), "no element \"Z\""},
        {"Z not binary", BSON("Z" << "text"), "\"Z\" is not binary data"},
        {"Z not zlib", notZlib.obj(), "\"Z\" (17 bytes) is not a complete zlib stream of at most 16793600 bytes"},
        {"inflates past the largest document", packetOf(reinterpret_cast<const char*>(huge.data()), huge.size()), nullptr},
        {"payload not a document", packetOf(reinterpret_cast<const char*>(notBson.data()), notBson.size()), nullptr},
        {"no C", packetOf(BSON("F" << BSON("a" << 1))), "no sub-document \"C\""},
        {"C not a document", packetOf(BSON("C" << 5)), "\"C\" is not a sub-document"},
        {"F not a document", packetOf(BSON("F" << 1 << "C" << BSON("SIZE" << 0))), "\"F\" is not a sub-document"},
        {"negative SIZE", packetOf(table(-1, "a", columnBytes(0, 0, 0, 0, 0, {}))), "negative \"SIZE\" -1"},
        {"column not binary", packetOf(BSON("C" << BSON("SIZE" << 3 << "a" << 5))), "column \"a\" is not binary data"},
        {"more values than rows", packetOf(table(2, "z", exampleColumn())), "column \"z\" codes 3 values, more than its length 2"},
        {"width above 31", packetOf(table(3, "z", columnBytes(1, 40, 2, 3, 100, kExampleStream))), "column \"z\": a width above 31"},
        {"output past the largest document", packetOf(table(INT_MAX, "a", columnBytes(0, 0, 0, 0, 0, {}))), nullptr},
        {"five per row past the largest document", packetOf(table(1 << 20, "d", columnBytes(0, 0, 0, 0, 0, {}))), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case, so a line logged by an earlier case cannot satisfy this
        // one.
        qvtest::LogCapture log;
        EXPECT_TRUE(decodeCompressedBson(c.packet).isEmpty());
        if (c.logged)
            EXPECT_TRUE(log.contains(std::string("[KQ::decodeCompressedBson] packet rejected: ") + c.logged, kWarn))
                << (log.lines().empty() ? std::string("no line") : log.lines().back().message);
        else
            EXPECT_TRUE(log.containsPart("[KQ::decodeCompressedBson] packet rejected: ", kWarn));
    }
}

} // namespace
