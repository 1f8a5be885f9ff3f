#pragma once

#include <exception>
#include <string>

#include "common/bsondefs.h"
#include "common/qvexport.h"

namespace KQ {

/** The deepest bracket nesting `parseJsonText` accepts. */
constexpr int kMaxJsonDepth = 64;

/**
 * Parses JSON text from outside (a file, a setting, a dialog) into a BSON
 * object with the driver's `fromjson`, after refusing text nested deeper
 * than `kMaxJsonDepth` levels of "{" and "[" counted outside strings (the
 * driver recurses per level and overflows the stack on hostile text).
 *
 * Throws what the driver throws for text it cannot read
 * (`bson::MsgAssertionException`, a `bson::DBException`), and the same type
 * for too deep text, so callers keep one catch. Use `jsonErrorText` for the
 * message of a log line. Any thread.
 */
QV_EXPORT bson::BSONObj parseJsonText(const std::string& text);

/**
 * The message of a parse failure fit for a log line: the driver appends the
 * whole input after " of:", which may hold a password or a script; that
 * tail is cut off.
 */
QV_EXPORT std::string jsonErrorText(const std::exception& e);

} // namespace KQ
