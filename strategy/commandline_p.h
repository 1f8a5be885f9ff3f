#pragma once

// Private to the strategy subsystem: command lines written for Windows.

#include <string>
#include <vector>

namespace KQ {
namespace detail {

/**
 * Splits a command line into arguments by the rules of the Windows C
 * runtime (`CommandLineToArgvW`): blanks and tabs separate arguments; a
 * double quote starts or ends a quoted part, in which blanks are text; 2n
 * backslashes before a quote give n backslashes and the quote does its
 * job, 2n+1 give n backslashes and a literal quote (so \" is a quote);
 * other backslashes are text. "" makes an empty argument. Bytes are kept as
 * they are (a NUL byte is text too); no shell rules apply. Every argument is
 * its own text, so nothing in one can change what the others say.
 */
std::vector<std::string> splitWindowsCommandLine(const std::string& line);

} // namespace detail
} // namespace KQ
