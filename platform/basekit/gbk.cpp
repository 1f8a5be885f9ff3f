#include "basekit/gbk.h"

#include <QByteArray>
#include <QTextCodec>

namespace utils {
namespace {

bool isAscii(const std::string& s)
{
    for (unsigned char c : s) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

QTextCodec* gbkCodec()
{
    // QTextCodec::codecForName is thread-safe in Qt 5; the codec objects are
    // shared, the converter state below is per call.
    static QTextCodec* codec = QTextCodec::codecForName("GBK");
    return codec;
}

QTextCodec* utf8Codec()
{
    static QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    return codec;
}

// GBK as code page 936 defines it: ASCII, 0x80 (the euro sign), or a lead
// byte 0x81..0xFE followed by a trail byte 0x40..0x7E or 0x80..0xFE. Qt's
// codec silently drops or replaces anything else, so check first.
bool isWellFormedGbk(const std::string& s)
{
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c <= 0x80)
            continue;
        if (c == 0xFF || i + 1 >= n)
            return false;
        const unsigned char t = static_cast<unsigned char>(s[i + 1]);
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
        ++i;
    }
    return true;
}

} // namespace

bool decodeUtf8Strict(const std::string& in, QString& out)
{
    QTextCodec::ConverterState state;
    out = utf8Codec()->toUnicode(in.data(), static_cast<int>(in.size()), &state);
    if (state.invalidChars != 0 || state.remainingChars != 0)
        return false;
    // Belt and braces: only a faithful decode comes back to the same bytes.
    return out.toUtf8() == QByteArray(in.data(), static_cast<int>(in.size()));
}

std::string safeUtf82Gbk(const std::string& utf8)
{
    if (utf8.empty() || isAscii(utf8) || !gbkCodec())
        return utf8;
    QString text;
    if (!decodeUtf8Strict(utf8, text))
        return utf8;
    QByteArray gbk = gbkCodec()->fromUnicode(text);
    return std::string(gbk.constData(), static_cast<size_t>(gbk.size()));
}

std::string safeGbk2Utf8(const std::string& gbk)
{
    if (gbk.empty() || isAscii(gbk) || !gbkCodec())
        return gbk;
    if (!isWellFormedGbk(gbk))
        return gbk;
    const QString text = gbkCodec()->toUnicode(gbk.data(), static_cast<int>(gbk.size()));
    if (text.contains(QChar::ReplacementCharacter))
        return gbk;
    QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

} // namespace utils
