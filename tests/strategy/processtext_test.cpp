// Texts of the process road: Windows command lines and GBK output in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/gbk.h"
#include "strategy/commandline_p.h"
#include "strategy/gbkchunkdecoder_p.h"

namespace {

using KQ::detail::splitWindowsCommandLine;
typedef std::vector<std::string> Args;

TEST(WindowsCommandLine, SplitsByTheRuntimeRules)
{
    struct Case
    {
        const char* line;
        Args args;
    };
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"a\\\"b", {"a\"b"}},                 // \" is a quote
        {"a\\\\\"b c\"", {"a\\b c"}},         // 2n backslashes: n, then the quote groups
        {"a\\\\\\\"b", {"a\\\"b"}},           // 2n+1: n and a literal quote
        {"C:\\dir\\file.py", {"C:\\dir\\file.py"}}, // backslashes without a quote are text
        {"\"C:\\a b\\\\\"", {"C:\\a b\\"}},
        {" -u \"/p/A B.py\" \"/data\" 1700000000000", {"-u", "/p/A B.py", "/data", "1700000000000"}},
        {"x;rm -rf $(id) `y` 'z' | &", {"x;rm", "-rf", "$(id)", "`y`", "'z'", "|", "&"}},
        {"\"unterminated quote", {"unterminated quote"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(splitWindowsCommandLine(c.line), c.args);
    }
    EXPECT_EQ(splitWindowsCommandLine(std::string("a\0b c", 5)), (Args{std::string("a\0b", 3), "c"}));
}

TEST(GbkChunkDecoder, AnyCutGivesTheUncutText)
{
    // "中文 abc 测试" with an ASCII tail, in GBK.
    const std::string gbk = utils::safeUtf82Gbk("中文 abc 测试,€ok");
    const std::string whole = utils::safeGbk2Utf8(gbk);
    ASSERT_EQ(whole, "中文 abc 测试,€ok");
    for (size_t cut = 0; cut <= gbk.size(); ++cut) {
        for (size_t cut2 = cut; cut2 <= gbk.size(); ++cut2) {
            KQ::detail::GbkChunkDecoder decoder;
            std::string out = decoder.feed(gbk.substr(0, cut));
            out += decoder.feed(gbk.substr(cut, cut2 - cut));
            out += decoder.feed(gbk.substr(cut2));
            out += decoder.finish();
            EXPECT_EQ(out, whole) << "cuts at " << cut << " and " << cut2;
        }
    }
}

TEST(GbkChunkDecoder, CarriesOnlyATrailingLeadByte)
{
    KQ::detail::GbkChunkDecoder decoder;
    EXPECT_EQ(decoder.feed("ab\xd6"), "ab");
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.feed("\xd0"), "中");
    EXPECT_FALSE(decoder.pending());
    // A lead byte that the stream never completes comes out at the end, unchanged.
    EXPECT_EQ(decoder.feed("x\xd6"), "x");
    EXPECT_EQ(decoder.finish(), "\xd6");
    EXPECT_EQ(decoder.finish(), "");
    // Bytes that are no GBK pass as they are.
    EXPECT_EQ(decoder.feed("\xff\xfe"), "\xff");
    EXPECT_EQ(decoder.finish(), "\xfe");
}

} // namespace
