/*
 * Copies Qt's UTF-8 buffer by its explicit length.
 */
#include "common/textutil.h"

namespace KQ {

std::string toUtf8(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace KQ
