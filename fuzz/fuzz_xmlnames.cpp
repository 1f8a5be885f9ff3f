// fuzz-libs: qv_common
//
// Outside text (the input read as UTF-16 units) as an attribute name and as
// an attribute value: the written name reads back as the key through its
// decoder, and a document holding the name and the value always parses,
// with the value as written.
//
// Seeds in corpus/xmlnames/, hand-written UTF-16LE: a key with a blank and
// a leading digit, one holding an escape, one with a lone surrogate and
// U+FFFE.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QDomDocument>

#include "common/xmlread.h"
#include "common/xmlwrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString key;
    for (size_t i = 0; i + 1 < size; i += 2)
        key += QChar(static_cast<ushort>(data[i] | (data[i + 1] << 8)));
    const QString name = KQ::xmlAttributeName(key);
    if (name.isEmpty() != key.isEmpty() || KQ::xmlAttributeKey(name) != key)
        abort();
    if (name.isEmpty())
        return 0;

    QDomDocument doc;
    QDomElement item = doc.createElement(QStringLiteral("item"));
    doc.appendChild(item);
    KQ::setXmlAttribute(item, name, key);
    QDomDocument back;
    if (!KQ::readXmlDocument(doc.toByteArray(), back))
        abort();
    if (back.documentElement().attribute(name) != KQ::xmlAttributeText(key))
        abort();
    return 0;
}
