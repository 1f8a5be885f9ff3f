#pragma once

#include <QDomElement>
#include <QString>

#include "common/qvexport.h"

namespace KQ {

/**
 * The attribute name under which a key from outside (a panel's bind name, a
 * formula argument, any text a host hands over) is written, so that the
 * document always parses again.
 *
 * A key that is already a usable name is returned unchanged, so documents
 * written before keep their bytes. Usable means: not empty, not "xmlns"
 * (a namespace declaration to a namespace-aware reader), no ':' (an
 * undeclared prefix to such a reader), and every character a name
 * character both of XML 1.0 and of Qt's DOM reader, which is stricter: it
 * goes by Unicode category and takes no character beyond U+FFFF, no
 * U+00B7, no U+3001. The first character must be one a name may start
 * with (a letter or '_'; not a digit, '-', '.' or a combining mark).
 *
 * Any other key is escaped, UTF-16 unit by unit, in the `_xHHHH_` form of
 * XML name encoding (four upper-case hex digits of the unit): a unit that
 * may not stand where it stands becomes its escape ("5日均线" is written
 * "_x0035_日均线", "fast ma" "fast_x0020_ma", "a<b" "a_x003C_b"); a
 * character beyond U+FFFF becomes the escapes of its two surrogates. So
 * that no two keys share a name, a '_' of the key that would read as the
 * start of an escape (it is followed by 'x', four hex digits of either
 * case, and then '_' or a unit that is escaped) is escaped itself as
 * "_x005F_": the key "_x0041_" is written "_x005F_x0041_", and "A" stays
 * "A". Only keys that are not usable names and keys holding such a '_'
 * change; every other key is written as it is.
 *
 * The empty key has no name: the result is empty, and the caller leaves
 * the entry out. Any thread.
 */
QV_EXPORT QString xmlAttributeName(const QString& key);

/**
 * The key a name written by `xmlAttributeName` stands for: every `_xHHHH_`
 * (hex of either case) becomes the UTF-16 unit it names, and everything
 * else is kept. `xmlAttributeKey(xmlAttributeName(k)) == k` for every
 * non-empty key. Any thread.
 */
QV_EXPORT QString xmlAttributeKey(const QString& name);

/**
 * `text` with every unit that XML does not allow in a document replaced by
 * U+FFFD: control characters other than tab, line feed and carriage
 * return, U+FFFE, U+FFFF and unpaired surrogates (a paired surrogate is a
 * character beyond U+FFFF and stays). Qt writes such units unchecked and
 * the document no longer parses. `replaced`, when given, receives how many
 * units were replaced. Any thread.
 */
QV_EXPORT QString xmlAttributeText(const QString& text, int* replaced = nullptr);

/**
 * Sets the attribute `name` of `element` to `text`, the one way the
 * managers write outside text (a name, a stock, an account, a formula, a
 * panel value) into an attribute value: characters XML does not allow are
 * replaced by U+FFFD (`xmlAttributeText`), with one WARN line that names
 * the element and the attribute (never the text). `name` is a constant or
 * comes from `xmlAttributeName`. Any thread that may touch the element.
 */
QV_EXPORT void setXmlAttribute(QDomElement& element, const QString& name, const QString& text);

} // namespace KQ
