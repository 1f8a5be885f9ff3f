#pragma once

// The one text rule between the formula records and the engine records.

#include <QByteArray>
#include <QString>

#include <string>

#include "strkit/strconv.h"

namespace KQ {
namespace detail {

/**
 * A text of a formula record as the engine record takes it: its UTF-8 bytes
 * up to the first zero byte (a text with an embedded zero character is cut
 * there), as the record conversions are specified. Only the record
 * conversions use it; every other text toward the engine keeps every byte
 * through `KQ::toUtf8` (common/textutil.h).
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
