#pragma once

// Number and field rules shared by the date and quote-line readers. Private
// to records/: every function is reentrant and independent of the process
// locale (the host may set LC_NUMERIC to a locale with a decimal comma).

#include <cstdint>
#include <string>
#include <vector>

namespace KQ {
namespace textrules {

/**
 * A number by the rule of the C library's atoi as glibc has it on a 64-bit
 * system: leading blanks (" \t\n\v\f\r") skipped, an optional sign, the
 * digits up to the first other character; no digits give 0. The number is
 * read as strtol reads it (saturating at the 64-bit range) and then cut to
 * its low 32 bits, so 3000000000 gives -1294967296.
 */
int atoiRule(const char* begin, const char* end);
inline int atoiRule(const std::string& text)
{
    return atoiRule(text.data(), text.data() + text.size());
}

/** A number by the rule of atof in the "C" locale (strtod: blanks, sign, point, exponent, inf, nan, hex). */
double atofRule(const std::string& text);

/**
 * Splits `text` at every byte of `separators`, keeping empty fields: n
 * separators give n + 1 fields, an empty text one empty field.
 */
void splitKeepEmpty(const std::string& text, const char* separators, std::vector<std::string>& fields);

} // namespace textrules
} // namespace KQ
