/*
 * Cleans text as QString first, where upper-casing and trimming know Unicode, and folds widths
 * last because ToDBS works on UTF-8 bytes.
 */
#include "codehelp/keywordtext.h"

#include "codehelp/instrumentkeys.h"

namespace KQ {

std::string toKeywordText(const QString& text)
{
    QString cleaned = text.toUpper().trimmed();
    cleaned.remove(QChar(u' '));
    const QByteArray utf8 = cleaned.toUtf8();
    return ToDBS(std::string(utf8.constData(), static_cast<size_t>(utf8.size())));
}

std::string toKeywordText(const std::string& utf8)
{
    return toKeywordText(QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())));
}

} // namespace KQ
