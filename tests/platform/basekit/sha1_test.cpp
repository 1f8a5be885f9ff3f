/*
 * Checks SHA-1 digests against fixed vectors and the hex conversion used to compare them. Both
 * forms of hexlify are covered: one fills a caller's buffer and returns the length, the other
 * returns a string.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/sha1.h"

namespace {

TEST(Sha1, KnownVectors)
{
    // FIPS 180 examples.
    struct Case { const char* name; std::string text; const char* hex; };
    const Case cases[] = {
        {"abc", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"empty", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a million a", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char digest[SHA1_DIGEST_LENGTH];
        ASSERT_TRUE(sha1_checksum(digest, c.text.data(), c.text.size()));
        // Two characters per byte plus the terminator: 2 * 20 + 1 = 41, while the returned length
        // of 40 leaves the terminator out.
        char hex[2 * SHA1_DIGEST_LENGTH + 1];
        EXPECT_EQ(hexlify(hex, digest, SHA1_DIGEST_LENGTH), 40u);
        EXPECT_STREQ(hex, c.hex);
        EXPECT_EQ(hexlify(digest, SHA1_DIGEST_LENGTH), c.hex);
    }
    unsigned char digest[SHA1_DIGEST_LENGTH];
    ASSERT_TRUE(sha1_checksum(digest, nullptr, 0));
    EXPECT_EQ(hexlify(digest, SHA1_DIGEST_LENGTH), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(Sha1, HexlifyWritesLowerCaseAndTerminates)
{
    const unsigned char bytes[] = {0x00, 0xff, 0x0a, 0xb5};
    // Four bytes need 8 digits and a terminator at out[8], so the 'X' in out[9] must survive.
    char out[10];
    std::fill(std::begin(out), std::end(out), 'X');
    EXPECT_EQ(hexlify(out, bytes, 4), 8u);
    EXPECT_STREQ(out, "00ff0ab5");
    EXPECT_EQ(out[9], 'X');
    EXPECT_EQ(hexlify(bytes, 0), "");
}

} // namespace
