/*
 * Turns any key or text into attribute names and values that parse again. Names use a reversible
 * escape: one pass decides which units need it, a second writes them. Values are changed for good,
 * with forbidden units replaced and counted. Encoder and decoder share one test for the shape of
 * an escape, so a change to it must suit both.
 */
#include "common/xmlwrite.h"

#include <algorithm>
#include <vector>

#include "common/log.h"

namespace KQ {

namespace {

// XML 1.0 (fifth edition) NameStartChar within the BMP, without ':'.
bool xmlNameStart(uint c)
{
    // The gap from U+D7FF to U+F900 leaves out the surrogates, so both halves of a character
    // beyond U+FFFF fail here and are escaped one by one.
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD);
}

// XML 1.0 (fifth edition) NameChar within the BMP, without ':'.
bool xmlNameChar(uint c)
{
    return xmlNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// What Qt's DOM reader takes: letters and letter numbers to start a name,
// marks and digits besides inside one (and '_', '-', '.').
bool qtNameStart(QChar ch)
{
    switch (ch.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_Letter:
        return true;
    default:
        // '_' is punctuation by Unicode category, so it has to be let in by name.
        return ch == QLatin1Char('_');
    }
}

bool qtNameChar(QChar ch)
{
    switch (ch.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Other:
        return true;
    default:
        return qtNameStart(ch) || ch == QLatin1Char('-') || ch == QLatin1Char('.');
    }
}

bool fitsAt(const QString& key, int i)
{
    const QChar ch = key.at(i);
    return i == 0 ? xmlNameStart(ch.unicode()) && qtNameStart(ch) : xmlNameChar(ch.unicode()) && qtNameChar(ch);
}

bool isHex(QChar ch)
{
    const ushort c = ch.unicode();
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 'x' and four hex digits from i on.
bool escapeBodyAt(const QString& s, int i)
{
    // The body fills i to i + 4, so i + 5 may equal the size. The closing '_' is left to the
    // callers, who need different tests for it.
    if (i + 5 > s.size() || s.at(i) != QLatin1Char('x'))
        return false;
    for (int k = i + 1; k < i + 5; ++k) {
        if (!isHex(s.at(k)))
            return false;
    }
    return true;
}

// Which units of `key` are written as escapes. Worked from the end: whether
// a '_' reads as the start of an escape depends on the unit six places on.
std::vector<bool> escapedUnits(const QString& key)
{
    const int n = key.size();
    std::vector<bool> escaped(static_cast<size_t>(n), false);
    for (int i = n - 1; i >= 0; --i) {
        // Escaping the first unit alone is enough to break up the reserved name: "xmlns" is
        // written "_x0078_mlns".
        bool e = !fitsAt(key, i) || (i == 0 && key == QLatin1String("xmlns"));
        // An escaped unit six places on counts as a closing '_' because its own escape begins with
        // one. In "_x0041 " the space becomes "_x0020_", so the first '_' is escaped too, giving
        // "_x005F_x0041_x0020_". A plain "_x0041" at the end of the key has nothing to close it
        // and stays.
        if (!e && key.at(i) == QLatin1Char('_') && i + 6 < n && escapeBodyAt(key, i + 1))
            e = key.at(i + 6) == QLatin1Char('_') || escaped[static_cast<size_t>(i + 6)];
        escaped[static_cast<size_t>(i)] = e;
    }
    return escaped;
}

void appendEscape(QString& out, ushort unit)
{
    out += QLatin1String("_x");
    // The decoder reads exactly four digits, so short values are padded: a space (0x20) gives
    // "0020".
    out += QString::number(unit, 16).toUpper().rightJustified(4, QLatin1Char('0'));
    out += QLatin1Char('_');
}

bool allowedInText(ushort c) { return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xFFFD); }

} // namespace

QString xmlAttributeName(const QString& key)
{
    const std::vector<bool> escaped = escapedUnits(key);
    // The empty key also returns here, as it has no units to escape.
    if (std::find(escaped.begin(), escaped.end(), true) == escaped.end())
        return key;
    QString out;
    out.reserve(key.size() + 16);
    for (int i = 0; i < key.size(); ++i) {
        if (escaped[static_cast<size_t>(i)])
            appendEscape(out, key.at(i).unicode());
        else
            out += key.at(i);
    }
    return out;
}

QString xmlAttributeKey(const QString& name)
{
    if (!name.contains(QLatin1String("_x")))
        return name;
    QString out;
    out.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        if (name.at(i) == QLatin1Char('_') && escapeBodyAt(name, i + 1) && i + 6 < name.size() &&
            name.at(i + 6) == QLatin1Char('_')) {
            out += QChar(static_cast<ushort>(name.mid(i + 2, 4).toUInt(nullptr, 16)));
            // Together with the loop's ++i this passes all seven units, so a closing '_' cannot
            // open another escape: "_x0041_x0042_" decodes to "Ax0042_".
            i += 6;
        } else {
            out += name.at(i);
        }
    }
    return out;
}

QString xmlAttributeText(const QString& text, int* replaced)
{
    const int n = text.size();
    QString out;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        const bool pair = ch.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate();
        if (pair || (!ch.isSurrogate() && allowedInText(ch.unicode()))) {
            // Nothing is copied until a bad unit has been met; clean text is returned as it came.
            if (count > 0) {
                out += ch;
                if (pair)
                    out += text.at(i + 1);
            }
            // Steps over the low half, which would otherwise be seen alone and replaced.
            if (pair)
                ++i;
            continue;
        }
        // The first bad unit starts the copy with the i good units before it. For 'a', U+0001, 'b'
        // that is "a", then U+FFFD, and 'b' is appended on the next turn.
        if (count++ == 0) {
            out.reserve(n);
            out = text.left(i);
        }
        out += QChar(QChar::ReplacementCharacter);
    }
    if (replaced)
        *replaced = count;
    return count == 0 ? text : out;
}

void setXmlAttribute(QDomElement& element, const QString& name, const QString& text)
{
    int replaced = 0;
    const QString clean = xmlAttributeText(text, &replaced);
    if (replaced > 0) {
        QV_WARN(g_MWStdLogger, QStringLiteral("[setXmlAttribute] <%1> attribute \"%2\": %3 character(s) that XML "
                                              "does not allow replaced by U+FFFD")
                                   .arg(element.tagName(), name)
                                   .arg(replaced));
    }
    element.setAttribute(name, clean);
}

} // namespace KQ
