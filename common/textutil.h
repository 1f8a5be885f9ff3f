#pragma once

#include <QString>

#include <string>

#include "common/qvexport.h"

namespace KQ {

/**
 * The UTF-8 bytes of a text, every character kept (a NUL inside the text
 * stays a NUL byte inside the result). The one conversion toward the engine
 * and the data services; call it, never a copy of it.
 */
QV_EXPORT std::string toUtf8(const QString& text);

} // namespace KQ
