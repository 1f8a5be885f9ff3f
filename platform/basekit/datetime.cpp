/*
 * Converts between local calendar fields, date texts and epoch times. A date text passes a strict
 * parser that accepts only dates that exist, then takes the same `mktime` path as fields given
 * directly, where out-of-range fields carry over instead. The way back uses `localtime_r`. Failure
 * comes back as 0 or as a zeroed `DateTime`.
 */
#include "basekit/datetime.h"

#include "common/log.h"

#include <cerrno>
#include <climits>
#include <ctime>

namespace utils {
namespace {

// Rounds toward minus infinity where C++ rounds toward zero: -1 / 12 gives 0 with a remainder and
// unlike signs, so `q` drops to -1. `b` must not be 0.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

bool isLeap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table.
int daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : days[month - 1];
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads between `minDigits` and `maxDigits` digits at `pos`.
bool readNumber(const std::string& s, size_t& pos, size_t minDigits, size_t maxDigits, int& value)
{
    size_t n = 0;
    int v = 0;
    while (pos + n < s.size() && n < maxDigits && isDigit(s[pos + n])) {
        v = v * 10 + (s[pos + n] - '0');
        ++n;
    }
    // A digit left over after `maxDigits` fails too, so "123" is no two-digit month. On failure
    // `pos` and `value` stay as they were.
    if (n < minDigits || (pos + n < s.size() && isDigit(s[pos + n])))
        return false;
    pos += n;
    value = v;
    return true;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool parseDate(const std::string& text, int& y, int& mo, int& d, int& h, int& mi, int& se)
{
    size_t begin = 0, end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    const std::string s = text.substr(begin, end - begin);
    size_t pos = 0;
    h = mi = se = 0;
    // A digit in fifth place marks the compact form. Nine digits in a row go to the other branch
    // and fail there.
    if (s.size() >= 8 && isDigit(s[4]) && (s.size() == 8 || !isDigit(s[8]))) {
        for (size_t i = 0; i < 8; ++i) {
            if (!isDigit(s[i]))
                return false;
        }
        y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
        mo = (s[4] - '0') * 10 + (s[5] - '0');
        d = (s[6] - '0') * 10 + (s[7] - '0');
        pos = 8;
    } else {
        if (!readNumber(s, pos, 4, 4, y) || pos >= s.size())
            return false;
        // Kept so that the second separator must match: "2024-3/1" is refused.
        const char sep = s[pos];
        if (sep != '-' && sep != '/' && sep != '.')
            return false;
        ++pos;
        if (!readNumber(s, pos, 1, 2, mo) || pos >= s.size() || s[pos] != sep)
            return false;
        ++pos;
        if (!readNumber(s, pos, 1, 2, d))
            return false;
    }
    if (pos < s.size()) {
        if (s[pos] != ' ' && s[pos] != 'T')
            return false;
        ++pos;
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
        // The hour may have one digit, but minutes and seconds need two: "9:05" passes, "9:5" does
        // not.
        if (!readNumber(s, pos, 1, 2, h) || pos >= s.size() || s[pos] != ':')
            return false;
        ++pos;
        if (!readNumber(s, pos, 2, 2, mi))
            return false;
        if (pos < s.size()) {
            if (s[pos] != ':')
                return false;
            ++pos;
            if (!readNumber(s, pos, 2, 2, se) || pos != s.size())
                return false;
        }
    }
    // The month is tested before `daysInMonth` uses it as an index.
    return mo >= 1 && mo <= 12 && d >= 1 && d <= daysInMonth(y, mo) && h <= 23 && mi <= 59 && se <= 59;
}

} // namespace

int64_t timeToMilliseconds(int year, int month, int day, int hour, int minute, int second)
{
    const int64_t months = int64_t(month) - 1;
    // Month 20 gives `months` 19: one year is carried and `m` is 7 (August). Month 0 gives -1: the
    // year drops by one and `m` is 11 (December).
    const int64_t y = int64_t(year) + floorDiv(months, 12);
    const int64_t m = months - floorDiv(months, 12) * 12;
    if (y - 1900 < INT_MIN || y - 1900 > INT_MAX)
        return 0;
    struct tm t = {};
    t.tm_year = static_cast<int>(y - 1900);
    t.tm_mon = static_cast<int>(m);
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    // -1 is also the valid time one second before the epoch, so errno, cleared first, tells a
    // failure apart.
    errno = 0;
    const time_t result = mktime(&t);
    if (result == static_cast<time_t>(-1) && errno != 0)
        return 0;
    const int64_t s = static_cast<int64_t>(result);
    if (s > INT64_MAX / 1000 || s < INT64_MIN / 1000)
        return 0;
    return s * 1000;
}

DateTime secondsToDateTime(int64_t seconds)
{
    DateTime out;
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts = {};
    if (!localtime_r(&t, &parts) || parts.tm_year > INT_MAX - 1900)
        return out;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.weekday = parts.tm_wday;
    return out;
}

int64_t dateToSeconds(const std::string& date)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (!parseDate(date, y, mo, d, h, mi, se)) {
        QV_DEBUG(g_MWStdLogger, utils::bfmt("[utils::dateToSeconds] not a date: %1%", date));
        return 0;
    }
    // The milliseconds are a multiple of 1000, so the division is exact, also before 1970.
    return timeToMilliseconds(y, mo, d, h, mi, se) / 1000;
}

} // namespace utils
