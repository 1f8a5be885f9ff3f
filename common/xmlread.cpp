/*
 * Turns raw bytes into a DOM tree in two passes: a streaming one that bounds the depth and finds
 * syntax errors, then the one that builds the tree. Every failure leaves through one helper that
 * empties the caller's document, so a half-built tree never gets out.
 */
#include "common/xmlread.h"

#include <QXmlStreamReader>

#include "common/log.h"

namespace KQ {

namespace {

bool refuse(QDomDocument& doc, QString* error, const QString& why)
{
    doc = QDomDocument();
    if (error)
        *error = why;
    QV_WARN(g_MWStdLogger, "[readXmlDocument] refused an XML document: " + why);
    return false;
}

} // namespace

bool readXmlDocument(const QByteArray& bytes, QDomDocument& doc, QString* error)
{
    if (bytes.isEmpty())
        return refuse(doc, error, QStringLiteral("empty input"));

    // The stream reader keeps no tree and does not recurse: it measures the
    // depth and checks well-formedness before QDomDocument sees the bytes.
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The root counts as level 1, so 64 nested elements pass and the 65th start tag is
            // refused.
            if (++depth > kMaxXmlDepth)
                return refuse(doc, error, QStringLiteral("nesting deeper than %1 levels").arg(kMaxXmlDepth));
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError())
        return refuse(doc, error,
                      QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));

    QString message;
    int line = 0;
    QDomDocument parsed;
    // false turns namespace processing off, so a prefixed name stays one plain tag name.
    if (!parsed.setContent(bytes, false, &message, &line))
        return refuse(doc, error, QStringLiteral("line %1: %2").arg(line).arg(message));
    doc = parsed;
    if (error)
        error->clear();
    return true;
}

} // namespace KQ
