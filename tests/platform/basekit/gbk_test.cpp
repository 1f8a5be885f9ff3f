/*
 * Checks the conversions between GBK and UTF-8 in both directions, and their rule for bad input:
 * text that does not decode comes back whole, neither cut nor partly converted.
 */
#include <gtest/gtest.h>

#include <string>

#include "basekit/gbk.h"

namespace {

TEST(Gbk, Conversions)
{
    const std::string zhongUtf8 = "\xe4\xb8\xad\xe6\x96\x87"; // 中文
    const std::string zhongGbk = "\xd6\xd0\xce\xc4";
    const std::string euroUtf8 = "\xe2\x82\xac";
    struct Case { const char* name; std::string gbk; std::string utf8; };
    const Case roundTrips[] = {
        {"chinese", zhongGbk, zhongUtf8},
        {"ascii", "SH600000", "SH600000"},
        {"empty", "", ""},
        {"euro byte 0x80", "\x80", euroUtf8},
        {"mixed", "A" + zhongGbk + "1", "A" + zhongUtf8 + "1"},
    };
    for (const Case& c : roundTrips) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils::safeGbk2Utf8(c.gbk), c.utf8);
        EXPECT_EQ(utils::safeUtf82Gbk(c.utf8), c.gbk);
    }
}

TEST(Gbk, InputThatDoesNotDecodeComesBackUnchanged)
{
    struct Case { const char* name; std::string bytes; };
    // In the first row A and B would convert, but 0xd6 lacks its second byte, so all three bytes
    // come back.
    const Case cases[] = {
        {"lone lead byte at the end", std::string("AB\xd6")},
        {"invalid trail byte", std::string("\xd6\x20\xce")},
        {"0xff", std::string("\xff\xff")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils::safeGbk2Utf8(c.bytes), c.bytes);
    }
    // Not UTF-8 (it is GBK already): unchanged toward GBK.
    const std::string gbk = "\xd6\xd0\xce\xc4";
    // 0xd6 opens a two-byte UTF-8 sequence whose second byte must lie in 0x80 to 0xbf; 0xd0 does
    // not.
    EXPECT_EQ(utils::safeUtf82Gbk(gbk), gbk);
}

} // namespace
