/*
 * Checks that arbitrary text can be written into XML attributes and read back. For names, a key is
 * escaped, parsed as a real attribute name and turned back into the same key, first over
 * hand-picked cases and then over a large generated set that would expose two keys sharing a name.
 * For values, characters that XML forbids are replaced and counted, and the result is compared
 * with what comes back after a document is serialised and parsed again. That second path also
 * checks that a replacement leaves a log entry.
 */
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QSet>
#include <QString>

#include "common/xmlread.h"
#include "common/xmlwrite.h"
#include "support/logcapture.h"

namespace {

// Whether `name` can stand as an attribute name in a document the library
// reads back (and Qt's DOM reader besides).
bool parsesAsName(const QString& name)
{
    // The name is pasted in without escaping, so a blank, quote or '<' left in it breaks the
    // markup and the parse fails.
    QDomDocument doc;
    return KQ::readXmlDocument("<a " + name.toUtf8() + "=\"1\"/>", doc);
}

TEST(XmlAttributeName, UsableNamesStayAndOthersAreEscapedOneToOne)
{
    struct Case
    {
        const char* label;
        QString key;
        // An escape is _xHHHH_, four upper-case hex digits for one UTF-16 unit: a blank (0x20)
        // gives _x0020_, and a character beyond U+FFFF gives two escapes, one per surrogate.
        QString written;
    };
    // An underscore is escaped only where it would start something that reads as an escape. The
    // key "_x0041" stays as it is, but "_x0041 " does not: the blank's escape begins with an
    // underscore, which would complete _x0041_ and read back as "A".
    const Case cases[] = {
        {"plain", QStringLiteral("min_buy_price"), QStringLiteral("min_buy_price")},
        {"chinese", QString::fromUtf8("均线"), QString::fromUtf8("均线")},
        {"dash and dot", QStringLiteral("a-b.c9"), QStringLiteral("a-b.c9")},
        {"blank", QStringLiteral("fast ma"), QStringLiteral("fast_x0020_ma")},
        {"leading digit", QString::fromUtf8("5日均线"), QString::fromUtf8("_x0035_日均线")},
        {"markup", QStringLiteral("a<b"), QStringLiteral("a_x003C_b")},
        {"quote", QStringLiteral("x\"y"), QStringLiteral("x_x0022_y")},
        {"colon", QStringLiteral("p:q"), QStringLiteral("p_x003A_q")},
        {"namespace declaration", QStringLiteral("xmlns"), QStringLiteral("_x0078_mlns")},
        {"leading dash", QStringLiteral("-a"), QStringLiteral("_x002D_a")},
        {"middle dot, which Qt refuses", QString::fromUtf8("a·b"), QStringLiteral("a_x00B7_b")},
        {"beyond U+FFFF", QString::fromUtf8("a\xF0\x9F\x98\x80"), QStringLiteral("a_xD83D__xDE00_")},
        {"lone surrogate", QStringLiteral("a") + QChar(0xD800), QStringLiteral("a_xD800_")},
        {"control", QStringLiteral("a") + QChar(0x1), QStringLiteral("a_x0001_")},
        {"an escape in the key", QStringLiteral("_x0041_"), QStringLiteral("_x005F_x0041_")},
        {"lower-case hex in the key", QStringLiteral("a_x00e9_"), QStringLiteral("a_x005F_x00e9_")},
        {"an escape before an escaped unit", QStringLiteral("_x0041 "), QStringLiteral("_x005F_x0041_x0020_")},
        {"no closing underscore", QStringLiteral("_x0041"), QStringLiteral("_x0041")},
        {"three digits", QStringLiteral("_x041_"), QStringLiteral("_x041_")},
        {"chained escapes", QStringLiteral("_x0041_x0042_"), QStringLiteral("_x005F_x0041_x005F_x0042_")},
    };
    QSet<QString> names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString written = KQ::xmlAttributeName(c.key);
        EXPECT_EQ(written, c.written);
        EXPECT_TRUE(parsesAsName(written)) << written.toStdString();
        EXPECT_EQ(KQ::xmlAttributeKey(written), c.key);
        names.insert(written);
    }
    // The set drops duplicates, so a smaller size means that two different keys got the same name.
    EXPECT_EQ(names.size(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(KQ::xmlAttributeName(QString()), QString()) << "the empty key has no name";
    EXPECT_EQ(KQ::xmlAttributeName(QStringLiteral("A")), QStringLiteral("A"));
}

TEST(XmlAttributeName, EveryShortKeyOverATrickyAlphabetGetsANameOfItsOwn)
{
    // Every key of up to seven units over these: no two share a name, each
    // name is usable and reads back as its key.
    const QChar alphabet[] = {QLatin1Char('_'), QLatin1Char('x'), QLatin1Char('0'), QLatin1Char(' '),
                              QLatin1Char('A')};
    const int base = static_cast<int>(std::size(alphabet));
    QSet<QString> names;
    int keys = 0;
    // Seven units is the length of one whole escape, and this alphabet can spell some, such as
    // "_x00A0_", so shorter keys alone would miss them.
    for (int length = 1; length <= 7; ++length) {
        int count = 1;
        for (int i = 0; i < length; ++i)
            count *= base;
        for (int n = 0; n < count; ++n) {
            QString key;
            // Reads n as a base-5 number, lowest digit first: length 3 and n = 7 give digits 2, 1,
            // 0 and the key "0x_".
            for (int i = 0, rest = n; i < length; ++i, rest /= base)
                key += alphabet[rest % base];
            const QString written = KQ::xmlAttributeName(key);
            ASSERT_EQ(KQ::xmlAttributeKey(written), key) << written.toStdString();
            names.insert(written);
            ++keys;
            // Parsing a document per name is limited to the 780 keys of up to four units; the
            // round trip above covers all 97655.
            if (length <= 4) {
                ASSERT_TRUE(parsesAsName(written)) << written.toStdString();
            }
        }
    }
    EXPECT_EQ(names.size(), keys);
}

TEST(XmlAttributeText, CharactersXmlDoesNotAllowBecomeTheReplacementCharacter)
{
    struct Case
    {
        const char* label;
        QString text;
        QString written;
        // Counted in the input, not the output: a U+FFFD that was already there gives 0.
        int replaced;
    };
    const QChar fffd(QChar::ReplacementCharacter);
    const QString smiley = QString::fromUtf8("\xF0\x9F\x98\x80");
    const Case cases[] = {
        {"plain", QString::fromUtf8("网格 <&> \"'"), QString::fromUtf8("网格 <&> \"'"), 0},
        {"tab, line feed, carriage return", QStringLiteral("a\tb\nc\rd"), QStringLiteral("a\tb\nc\rd"), 0},
        {"U+FFFE", QStringLiteral("a") + QChar(0xFFFE), QStringLiteral("a") + fffd, 1},
        {"U+FFFF", QString(QChar(0xFFFF)), QString(fffd), 1},
        {"U+0001", QChar(0x1) + QStringLiteral("b"), fffd + QStringLiteral("b"), 1},
        {"NUL and escape", QString::fromUtf8("\0\x1b", 2), QString(2, fffd), 2},
        {"a pair stays", smiley, smiley, 0},
        {"lone surrogates", QChar(0xDE00) + QStringLiteral("x") + QChar(0xD83D), fffd + QStringLiteral("x") + fffd, 2},
        {"U+FFFD itself", QString(fffd), QString(fffd), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Starts at -1 so that a count of 0 has to be written by the call.
        int replaced = -1;
        EXPECT_EQ(KQ::xmlAttributeText(c.text, &replaced), c.written);
        EXPECT_EQ(replaced, c.replaced);

        qvtest::LogCapture log;
        QDomDocument doc;
        QDomElement e = doc.createElement(QStringLiteral("item"));
        doc.appendChild(e);
        KQ::setXmlAttribute(e, QStringLiteral("value"), c.text);
        QDomDocument back;
        ASSERT_TRUE(KQ::readXmlDocument(doc.toByteArray(), back));
        // By the XML standard a literal tab or line break in an attribute value is read as a
        // blank, so the whitespace case also checks how such characters are serialised.
        EXPECT_EQ(back.documentElement().attribute(QStringLiteral("value")), c.written);
        // Compares two truth values, so a log entry for an unchanged value fails as well as a
        // missing one for a replaced value.
        EXPECT_EQ(log.containsPart("<item> attribute \"value\"", 30000), c.replaced > 0);
    }
}

} // namespace
