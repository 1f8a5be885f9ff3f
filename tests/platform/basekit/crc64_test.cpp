/*
 * Pins the 64-bit CRC in utils to a known check value, shows that letter case, a trailing blank
 * and a trailing NUL byte all change the hash, and shows that the raw register function can carry
 * on over split input.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/crc64.h"

namespace {

TEST(Crc64, KnownValues)
{
    struct Case { const char* name; std::string text; uint64_t expected; };
    const Case cases[] = {
        {"check value", "123456789", 0xE9C6D914C4B8D9CAULL},
        {"empty text", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils::hash(c.text), c.expected);
        EXPECT_EQ(utils::hash(c.text.data(), c.text.size()), c.expected);
    }
}

TEST(Crc64, WholeTextCaseSensitiveComparison)
{
    EXPECT_NE(utils::hash("SHFE"), utils::hash("shfe"));
    EXPECT_NE(utils::hash("SHFE"), utils::hash("SHFE "));
    EXPECT_NE(utils::hash("SF"), utils::hash(std::string("SF\0", 3)));
    EXPECT_EQ(utils::hash("CFFEX"), utils::hash(std::string("CFFEX")));
}

TEST(Crc64, RunningRegisterChains)
{
    // Starting from 0x1234 instead of 0 shows that the register passes through unaltered: the
    // result for a, fed into the call for b, must equal one call over a + b.
    const std::string a = "SH600000", b = "|2601|";
    uint64_t chained = utils::crc64(utils::crc64(0x1234, a.data(), a.size()), b.data(), b.size());
    const std::string ab = a + b;
    EXPECT_EQ(chained, utils::crc64(0x1234, ab.data(), ab.size()));
}

} // namespace
