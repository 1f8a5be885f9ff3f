#pragma once

// The one text rule between the formula records and the engine records.

#include <QByteArray>
#include <QString>

#include <string>

#include "strkit/strconv.h"

namespace KQ {
namespace detail {

/**
 * A client text as the engine takes it: its UTF-8 bytes up to the first zero
 * byte (a text with an embedded zero character is cut there).
 */
inline std::string toEngineText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData());
}

/** An engine text as the client keeps it (the string kit's default conversion). */
inline QString fromEngineText(const std::string& text)
{
    return ZB::sToQs(text);
}

} // namespace detail
} // namespace KQ
