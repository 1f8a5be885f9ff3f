/*
 * Checks the readers that turn outside text into XML or BSON objects, and the conversion to UTF-8.
 * Both readers take input up to a fixed nesting depth and refuse anything deeper: the XML one
 * returns false with a null document, the JSON one throws. Error text made from a JSON failure
 * must not repeat the input.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <QTextCodec>

#include "common/jsonread.h"
#include "common/textutil.h"
#include "common/xmlread.h"

namespace {

// A depth of 2 gives <a><a></a></a>: well formed at any depth, so only the nesting can be the
// reason to refuse it.
QByteArray nestedXml(int depth)
{
    QByteArray bytes;
    for (int i = 0; i < depth; ++i)
        bytes += "<a>";
    for (int i = 0; i < depth; ++i)
        bytes += "</a>";
    return bytes;
}

TEST(ToUtf8, KeepsEveryCharacterIncludingNul)
{
    // The explicit length 5 covers the letter, the NUL and the three bytes of one Chinese
    // character; without it the text would stop at the NUL.
    const QString text = QString::fromUtf8("a\0\xe4\xb8\xad", 5);
    const std::string bytes = KQ::toUtf8(text);
    EXPECT_EQ(bytes, std::string("a\0\xe4\xb8\xad", 5));
    EXPECT_TRUE(KQ::toUtf8(QString()).empty());
}

TEST(ReadXmlDocument, AcceptsUpToTheDepthLimitAndRefusesBeyond)
{
    QDomDocument doc;
    EXPECT_TRUE(KQ::readXmlDocument(nestedXml(KQ::kMaxXmlDepth), doc));
    EXPECT_EQ(doc.documentElement().tagName(), QStringLiteral("a"));

    QString error;
    EXPECT_FALSE(KQ::readXmlDocument(nestedXml(KQ::kMaxXmlDepth + 1), doc, &error));
    // The document still held the accepted tree from above, so a refusal must also clear what was
    // there before.
    EXPECT_TRUE(doc.isNull());
    EXPECT_FALSE(error.isEmpty());
    // Deep enough to overflow the stack of a recursive parser.
    EXPECT_FALSE(KQ::readXmlDocument(nestedXml(100000), doc));
}

TEST(ReadXmlDocument, RefusesMalformedAndEmptyInput)
{
    // In order: nothing at all, an unclosed element, a wrong closing tag, control bytes, and an
    // attribute given twice.
    const QByteArray cases[] = {QByteArray(), QByteArray("<a>"), QByteArray("<a></b>"), QByteArray("\x01\x02garbage"),
                                QByteArray("<a x='1' x='2'/>")};
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        QDomDocument doc;
        EXPECT_FALSE(KQ::readXmlDocument(bytes, doc));
        EXPECT_TRUE(doc.isNull());
    }
}

TEST(ReadXmlDocument, DecodesAsTheDeclarationSays)
{
    const QString name = QString::fromUtf8("\xe6\x9c\x9f\xe6\x9d\x83\xe7\xbd\x91\xe6\xa0\xbc"); // 期权网格
    QByteArray gbk = "<?xml version=\"1.0\" encoding=\"GBK\"?><r n=\"";
    // The name is stored in real GBK bytes to match the declaration. The second document has no
    // declaration, and XML then takes it as UTF-8.
    gbk += QTextCodec::codecForName("GBK")->fromUnicode(name);
    gbk += "\"/>";
    QByteArray utf8 = "<r n=\"" + name.toUtf8() + "\"/>";
    for (const QByteArray& bytes : {gbk, utf8}) {
        QDomDocument doc;
        ASSERT_TRUE(KQ::readXmlDocument(bytes, doc));
        EXPECT_EQ(doc.documentElement().attribute(QStringLiteral("n")), name);
    }
}

TEST(ParseJsonText, ParsesAndRefusesDeepNesting)
{
    // The brackets inside the quoted string are plain text and open no levels.
    const bson::BSONObj obj = KQ::parseJsonText("{\"a\": [1, {\"b\": \"{[[[\"}]}");
    EXPECT_EQ(obj["a"].Array().size(), 2u);

    std::string deep;
    for (int i = 0; i < 20000; ++i)
        deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 20000; ++i)
        deep += "}";
    EXPECT_THROW(KQ::parseJsonText(deep), bson::MsgAssertionException);

    std::string limit = "1";
    // Wraps the 1 in kMaxJsonDepth - 1 arrays. The object around them brings the total to exactly
    // the limit, which passes; the extra array in the last check goes one level over.
    for (int i = 0; i < KQ::kMaxJsonDepth - 1; ++i)
        limit = "[" + limit + "]";
    EXPECT_NO_THROW(KQ::parseJsonText("{\"a\":" + limit + "}"));
    EXPECT_THROW(KQ::parseJsonText("{\"a\":[" + limit + "]}"), bson::MsgAssertionException);
}

TEST(ParseJsonText, ErrorTextDropsTheEchoedInput)
{
    try {
        // The text breaks only after the password, so a parser message that quotes its input could
        // carry the value along.
        KQ::parseJsonText("{\"pwd\": \"hunter2\", oops}");
        FAIL() << "malformed JSON parsed";
    } catch (const bson::DBException& e) {
        const std::string text = KQ::jsonErrorText(e);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
    }
}

} // namespace
