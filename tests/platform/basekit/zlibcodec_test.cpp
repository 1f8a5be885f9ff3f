/*
 * Checks zlib compression and decompression in memory. Data must survive the round trip through
 * the unsigned char and the char overloads, damaged or foreign streams must fail with an empty
 * output, and a caller's limit on the output size must hold to the byte. The two helpers at the
 * top build the input for these tests.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "basekit/zlibcodec.h"

namespace {

std::vector<unsigned char> bytesOf(const std::string& s)
{
    return std::vector<unsigned char>(s.begin(), s.end());
}

std::vector<unsigned char> compressed(const std::vector<unsigned char>& plain)
{
    std::vector<unsigned char> z;
    // A non-fatal check, because gtest's ASSERT macros can only be used in functions that return
    // void.
    EXPECT_TRUE(utils::zlibCompress(plain.data(), plain.size(), z));
    return z;
}

TEST(Zlib, RoundTrip)
{
    // The fixed seed gives the same noise on each run. Such bytes hardly compress, so the
    // compressed form is not much smaller than the input.
    std::mt19937 rng(7);
    std::vector<unsigned char> noise(100000);
    for (auto& b : noise)
        b = static_cast<unsigned char>(rng());
    // The explicit length 3 keeps the NUL and the 'b'; built from the bare literal, the string
    // would end after "a".
    const std::vector<unsigned char> cases[] = {
        {},
        bytesOf(std::string("a\0b", 3)),
        bytesOf("{\"C\":{\"SIZE\":3}} repeated repeated repeated repeated"),
        std::vector<unsigned char>(3000000, 0), // many times the first guess of the output size
        noise,
    };
    for (const auto& plain : cases) {
        SCOPED_TRACE(plain.size());
        const auto z = compressed(plain);
        std::vector<unsigned char> back;
        ASSERT_TRUE(utils::zlibDecompress(z.data(), z.size(), back));
        EXPECT_EQ(back, plain);

        // The char vector overloads give the same bytes.
        std::vector<char> zc, backc;
        ASSERT_TRUE(utils::zlibCompress(plain.data(), plain.size(), zc, 9));
        ASSERT_TRUE(utils::zlibDecompress(zc.data(), zc.size(), backc));
        EXPECT_EQ(std::vector<unsigned char>(backc.begin(), backc.end()), plain);
    }
}

TEST(Zlib, BadStreamsFailWithEmptyOutput)
{
    const auto plain = bytesOf(std::string(5000, 'q') + "tail");
    const auto z = compressed(plain);
    auto truncated = z;
    // The header stays intact, but the end of the stream and its checksum are gone.
    truncated.resize(z.size() / 2);
    auto trailing = z;
    trailing.push_back(0);
    auto corrupt = z;
    corrupt[z.size() / 2] ^= 0x55;
    auto badChecksum = z;
    // A zlib stream ends with the checksum of the plain data. Changing its last byte leaves the
    // compressed data intact, so only the checksum comparison can reject it.
    badChecksum.back() ^= 1;
    const std::vector<unsigned char> garbage = bytesOf("not a zlib stream");
    // Raw deflate and gzip framing are not zlib streams.
    const std::vector<unsigned char> gzipHeader = {0x1f, 0x8b, 0x08, 0, 0, 0, 0, 0, 0, 3};

    struct Case { const char* name; std::vector<unsigned char> bytes; };
    const Case cases[] = {
        {"empty", {}},
        {"truncated", truncated},
        {"bytes after the end", trailing},
        {"corrupt data", corrupt},
        {"bad checksum", badChecksum},
        {"garbage", garbage},
        {"gzip", gzipHeader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so that a failing call has to clear it.
        std::vector<unsigned char> out = {1, 2, 3};
        EXPECT_FALSE(utils::zlibDecompress(c.bytes.data(), c.bytes.size(), out));
        EXPECT_TRUE(out.empty());
    }
}

TEST(Zlib, OutputIsBounded)
{
    // A small stream that inflates far beyond the bound fails without
    // producing the whole output.
    const std::vector<unsigned char> plain(4000000, 'z');
    const auto z = compressed(plain);
    // Makes sure the input really is small: under 10000 bytes for 4000000 bytes of output.
    ASSERT_LT(z.size(), 10000u);
    std::vector<unsigned char> out;
    EXPECT_FALSE(utils::zlibDecompress(z.data(), z.size(), out, 100000));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(utils::zlibDecompress(z.data(), z.size(), out, plain.size() - 1));

    // Exactly at the bound is fine, also at its smallest.
    EXPECT_TRUE(utils::zlibDecompress(z.data(), z.size(), out, plain.size()));
    EXPECT_EQ(out.size(), plain.size());
    const auto zEmpty = compressed({});
    // A limit of 0 means no output at all, not "no limit": the empty stream passes, while the
    // one-byte stream below needs a limit of 1.
    EXPECT_TRUE(utils::zlibDecompress(zEmpty.data(), zEmpty.size(), out, 0));
    EXPECT_TRUE(out.empty());
    const auto zOne = compressed({'x'});
    EXPECT_FALSE(utils::zlibDecompress(zOne.data(), zOne.size(), out, 0));
    EXPECT_TRUE(utils::zlibDecompress(zOne.data(), zOne.size(), out, 1));
}

} // namespace
