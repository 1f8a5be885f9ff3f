/*
 * Turns text into integers, doubles and lists of fields: integers are read digit by digit, doubles
 * through the C library, and splitting keeps empty fields.
 */
#include "records/textrules_p.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>

namespace KQ {
namespace textrules {

int atoiRule(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        const unsigned digit = static_cast<unsigned>(*p - '0');
        // Tests before multiplying so magnitude can't wrap. The flag stays set even if a later,
        // smaller digit would fit.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // strtol's clamping to the range of a 64-bit long, in two's complement.
    uint64_t value;
    // For example, "4294967297" gives 1, and "9223372036854775808" is clamped to 2^63 - 1, whose
    // low 32 bits give -1.
    if (negative)
        value = overflow || magnitude > (uint64_t(1) << 63) ? uint64_t(1) << 63 : ~magnitude + 1;
    else
        value = overflow || magnitude > uint64_t(std::numeric_limits<int64_t>::max())
                    ? uint64_t(std::numeric_limits<int64_t>::max())
                    : magnitude;
    // The conversion to int keeps the low 32 bits.
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

double atofRule(const std::string& text)
{
    // Created once and kept, so the decimal point is '.' whatever locale the process sets; the
    // fallback follows the current locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!cLocale)
        return std::strtod(text.c_str(), nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

void splitKeepEmpty(const std::string& text, const char* separators, std::vector<std::string>& fields)
{
    // Clearing first means text must not be an element of fields. With separator ",", "a,,b" gives
    // "a", "" and "b"; an empty text gives one empty field.
    fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t at = text.find_first_of(separators, start);
        if (at == std::string::npos) {
            fields.emplace_back(text, start, std::string::npos);
            return;
        }
        fields.emplace_back(text, start, at - start);
        start = at + 1;
    }
}

} // namespace textrules
} // namespace KQ
