/*
 * Turns the bytes of a file into text and text into lines, in two independent functions; a caller
 * holding raw bytes decodes first and then splits.
 */
#include "sector/outertext.h"

#include <QTextCodec>

#include "strkit/strconv.h"

namespace KQ {

QString decodeOuterText(const QByteArray& bytes)
{
    static const char kMark[] = "\xEF\xBB\xBF";
    if (bytes.startsWith(kMark))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    static QTextCodec* const s_utf8 = QTextCodec::codecForName("UTF-8");
    // Malformed bytes show in invalidChars, a sequence cut off at the end only in remainingChars,
    // so both must be zero before the text is accepted.
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull);
    const QString text = s_utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return text;
    return ZB::sToQsGBK(bytes.toStdString());
}

QStringList splitOuterLines(const QString& text)
{
    QStringList lines;
    const int n = text.size();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // "a\r\n\nb" gives "a", "", "b": the CR takes its LF with it, the second LF ends an empty
        // line.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace KQ
