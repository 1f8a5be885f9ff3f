/*
 * Reads JSON text in two passes: a flat scan measures bracket nesting without recursion, and text
 * within the limit then goes to the driver's parser. A separate helper shortens the message of a
 * failed parse.
 */
#include "common/jsonread.h"

namespace KQ {

namespace {

// Deepest nesting of "{" / "[" outside string literals (either quote kind,
// backslash escapes honoured), stopping as soon as the limit is passed.
int nestingDepth(const std::string& text, int limit)
{
    int depth = 0;
    int deepest = 0;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{' || c == '[') {
            // With limit 64, the 65th open level returns 65 at once and the caller's comparison
            // refuses the text.
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > limit)
                    return deepest;
            }
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

} // namespace

bson::BSONObj parseJsonText(const std::string& text)
{
    if (nestingDepth(text, kMaxJsonDepth) > kMaxJsonDepth)
        throw bson::MsgAssertionException(16619, "JSON text nested deeper than 64 levels");
    return bson::fromjson(text);
}

std::string jsonErrorText(const std::exception& e)
{
    std::string message = e.what();
    // A message without the marker is returned whole.
    const size_t cut = message.find(" of:");
    if (cut != std::string::npos)
        message.erase(cut);
    return message;
}

} // namespace KQ
