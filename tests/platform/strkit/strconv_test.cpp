/*
 * Checks the conversion of UTF-8 and GBK bytes to QString, and that an instrument key splits into
 * market and code and joins back to the same text.
 */
#include <gtest/gtest.h>

#include <string>

#include "strkit/strconv.h"

namespace {

TEST(StrConv, Utf8AndGbkToQString)
{
    // The literals are broken around "A" because a hex escape takes in every hex digit that
    // follows, and A is one.
    const QString chinese = QString::fromUtf8("\xe6\xb2\xaa\xe6\xb7\xb1" "A" "\xe8\x82\xa1"); // 沪深A股
    const std::string utf8 = "\xe6\xb2\xaa\xe6\xb7\xb1" "A" "\xe8\x82\xa1";
    const std::string gbk = "\xbb\xa6\xc9\xee" "A" "\xb9\xc9";
    EXPECT_EQ(ZB::sToQs(utf8), chinese);
    EXPECT_EQ(ZB::sUtf8ToQs(utf8), chinese);
    EXPECT_EQ(ZB::sToQsGBK(gbk), chinese);
    EXPECT_EQ(ZB::sToQsGBK("\x80"), QString(QChar(0x20AC))); // the euro byte of GBK
    // The explicit length keeps the embedded NUL; a plain literal would end after "a".
    EXPECT_EQ(ZB::sToQs(std::string("a\0b", 3)).size(), 3);
    // Bytes that are not GBK are read as UTF-8.
    EXPECT_EQ(ZB::sToQsGBK("AB\xe8\x82\xa1"), QString::fromUtf8("AB\xe8\x82\xa1"));
}

TEST(StrConv, InstrumentKeys)
{
    EXPECT_EQ(ZB::qvStockKey("SH", "600000"), QString("SH600000"));
    struct Case { const char* key; const char* market; const char* code; bool known; };
    // "SHO10004567" also begins with "SH", so the longer market has to win. Without a known market
    // the split returns false, yet still fills the outputs: an empty market and the whole key as
    // code.
    const Case cases[] = {
        {"SH600000", "SH", "600000", true},
        {"SHO10004567", "SHO", "10004567", true},
        {"ED\xe6\x95\xb0\xe6\x8d\xae", "ED", "\xe6\x95\xb0\xe6\x8d\xae", true},
        {"600000", "", "600000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        QString market, code;
        EXPECT_EQ(ZB::splitQvStockKey(QString::fromUtf8(c.key), market, code), c.known);
        EXPECT_EQ(market, QString::fromUtf8(c.market));
        EXPECT_EQ(code, QString::fromUtf8(c.code));
        EXPECT_EQ(ZB::qvStockKey(market, code), QString::fromUtf8(c.key));
    }
}

} // namespace
