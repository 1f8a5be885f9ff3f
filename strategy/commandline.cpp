/*
 * Builds the argument list in a single left-to-right pass, copying bytes into the current argument
 * and closing it at a blank or tab outside quotes.
 */
#include "strategy/commandline_p.h"

namespace KQ {
namespace detail {

std::vector<std::string> splitWindowsCommandLine(const std::string& line)
{
    std::vector<std::string> out;
    std::string current;
    bool inArgument = false; // something (maybe an empty quoted part) was seen
    bool quoted = false;
    const size_t n = line.size();
    size_t i = 0;
    while (i < n) {
        const char c = line[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) {
                out.push_back(current);
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            size_t slashes = 0;
            while (i < n && line[i] == '\\') {
                ++slashes;
                ++i;
            }
            if (i < n && line[i] == '"') {
                // Three backslashes before a quote give one backslash (3 / 2) and a literal quote,
                // consumed here; two give one backslash, and the quote then toggles quoting.
                current.append(slashes / 2, '\\');
                if (slashes % 2 == 1) {
                    current.push_back('"');
                    ++i;
                }
                // An even count leaves the quote to the next round.
            } else {
                current.append(slashes, '\\');
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            ++i;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    // A quote left open is accepted: the rest of the line, blanks included, becomes the last
    // argument.
    if (inArgument)
        out.push_back(current);
    return out;
}

} // namespace detail
} // namespace KQ
