/*
 * Converts date and time texts of several layouts to milliseconds, recognises the layout of a date
 * at the start of a text, and moves timestamps onto trading bar marks. The parsers only cut out
 * numbers and pass them to utils::timeToMilliseconds without checking their ranges. findDateInText
 * yields a layout text of the kind formattedDateToMs takes. Nothing is kept between calls.
 */
#include "records/datetimeutils.h"

#include "basekit/datetime.h"
#include "feedhub/datacenter.h"
#include "records/textrules_p.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace KQ {
namespace {

using textrules::atoiRule;
using textrules::splitKeepEmpty;

constexpr int kDefaultYear = 2013; // the year of texts that carry none
constexpr int64_t kDayMs = 86400000;
constexpr int64_t kUtc8OffsetMs = 28800000;

// Characters [pos, pos + count) read as a number; pos beyond the end throws
// std::out_of_range, a shorter tail is read as far as it goes.
int numberAt(const std::string& text, size_t pos, size_t count)
{
    // A start exactly at the end passes and reads an empty range: for position 6, "201305" is
    // accepted while "20130" throws.
    if (pos > text.size())
        throw std::out_of_range("date text too short for its layout");
    const size_t n = std::min(count, text.size() - pos);
    return atoiRule(text.data() + pos, text.data() + pos + n);
}

// Whether `c` occurs in `text` at a position after the first character.
bool containsAfterFirst(const std::string& text, char c)
{
    const size_t at = text.find(c);
    return at != std::string::npos && at > 0;
}

// The fallback covers only a missing field; one that is present but empty still goes through
// atoiRule.
int fieldOr(const std::vector<std::string>& fields, size_t index, int fallback)
{
    return index < fields.size() ? atoiRule(fields[index]) : fallback;
}

bool isClassicSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Cuts the text in place, so the buffer must be writable. Runs of delimiters give no empty tokens:
// "a,,b" split at "," yields a and b. Null text returns 1 and leaves `tokens` as it was; otherwise
// the old tokens are dropped.
int splitByDelimiters(std::vector<std::string>& tokens, char* text, const char* delimiters)
{
    if (!text)
        return 1;
    tokens.clear();
    const char* set = delimiters ? delimiters : "";
    char* p = text;
    for (;;) {
        p += std::strspn(p, set);
        if (*p == '\0')
            return 0;
        const size_t length = std::strcspn(p, set);
        tokens.emplace_back(p, length);
        p += length;
        if (*p == '\0')
            return 0;
        *p++ = '\0';
    }
}

int64_t todayStartMs()
{
    const time_t now = std::time(nullptr);
    struct tm parts = {};
    if (!localtime_r(&now, &parts))
        return 0;
    // tm_year counts from 1900 and tm_mon from 0. The day is that of the process's time zone,
    // whereas alignToBarTime uses a fixed UTC+8.
    return utils::timeToMilliseconds(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, 0, 0, 0);
}

int64_t dateTimeTextToMs(const std::string& text)
{
    // With a comma, only commas separate, so "0502,09:30:00" stays two fields, a date and a time,
    // and takes the default year.
    const char* separators = containsAfterFirst(text, ',') ? "," : ":- /";
    std::vector<std::string> fields;
    splitKeepEmpty(text, separators, fields);

    int year = kDefaultYear, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (fields.size() == 1) {
        year = numberAt(text, 0, 4);
        month = numberAt(text, 4, 2);
        day = numberAt(text, 6, 2);
    } else if (fields.size() == 2) {
        const std::string& date = fields[0];
        if (containsAfterFirst(date, '/')) {
            std::vector<std::string> parts;
            splitKeepEmpty(date, "/", parts);
            month = atoiRule(parts[0]);
            day = atoiRule(parts[1]);
        } else {
            month = numberAt(date, 0, 2);
            day = numberAt(date, 2, 4);
        }
        std::vector<std::string> time;
        splitKeepEmpty(fields[1], ":", time);
        hour = fieldOr(time, 0, 0);
        minute = fieldOr(time, 1, 0);
        second = fieldOr(time, 2, 0);
    } else {
        size_t i = 0;
        // A first number above 1000 is the year and shifts the rest by one: 2013, 05, 02, 09 is 2
        // May 2013, 9 o'clock, while 05, 02, 09 means the same in the default year.
        const int first = atoiRule(fields[0]);
        if (first > 1000) {
            year = first;
            i = 1;
        }
        month = fieldOr(fields, i, 1);
        day = fieldOr(fields, i + 1, 1);
        hour = fieldOr(fields, i + 2, 0);
        minute = fieldOr(fields, i + 3, 0);
        second = fieldOr(fields, i + 4, 0);
    }
    return utils::timeToMilliseconds(year, month, day, hour, minute, second);
}

int64_t formattedDateToMs(const std::string& text, const std::string& format)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (format == "yyyymmdd") {
        year = numberAt(text, 0, 4);
        month = numberAt(text, 4, 2);
        day = numberAt(text, 6, 2);
    } else if (format == "Y/M/D" || format == "Y-M-D" || format == "Y.M.D") {
        // The format's second character is the separator, "-" for "Y-M-D".
        const char separator[2] = {format[1], '\0'};
        std::vector<std::string> fields;
        splitKeepEmpty(text, separator, fields);
        year = fieldOr(fields, 0, 0);
        month = fieldOr(fields, 1, 0);
        day = fieldOr(fields, 2, 0);
    }

    const size_t colon = text.find(':');
    if (colon != std::string::npos && colon > 0) {
        if (colon < 2)
            throw std::out_of_range("date text too short before its time");
        // The hour may take two characters before the first colon. In "2013/05/02 9:30" the colon
        // is at 12, so the cut starts at the space at 10, which is then trimmed, leaving "9:30".
        size_t begin = colon - 2;
        size_t end = text.size();
        while (begin < end && isClassicSpace(text[begin]))
            ++begin;
        while (end > begin && isClassicSpace(text[end - 1]))
            --end;
        std::vector<std::string> parts;
        splitKeepEmpty(text.substr(begin, end - begin), ":", parts);
        hour = fieldOr(parts, 0, 0);
        minute = fieldOr(parts, 1, 0);
        second = fieldOr(parts, 2, 0);
    }
    return utils::timeToMilliseconds(year, month, day, hour, minute, second);
}

// Returns the layout, not the date: "2013-05-02" gives "Y-M-D", "20130502" gives "yyyymmdd", and a
// text without a match gives an empty string. Only the first separator shows in the result.
std::string findDateInText(const std::string& text)
{
    // The pattern ^(((1|2)\d{3}|\d{2})([^0-9]?)(0[1-9]|1[0-2])[^0-9]?(\d{2})).* matched by
    // hand, trying the alternatives in the order a backtracking matcher does:
    // the four-digit year before the two-digit one, a separator before none.
    const size_t size = text.size();
    auto digitsAt = [&](size_t pos, size_t count) {
        if (pos + count > size)
            return false;
        for (size_t i = 0; i < count; ++i)
            if (!isDigit(text[pos + i]))
                return false;
        return true;
    };
    auto monthAt = [&](size_t pos) {
        if (pos + 2 > size)
            return false;
        const char a = text[pos], b = text[pos + 1];
        return (a == '0' && b >= '1' && b <= '9') || (a == '1' && b >= '0' && b <= '2');
    };
    auto nonDigitAt = [&](size_t pos) { return pos < size && !isDigit(text[pos]); };

    const bool longYear = size > 0 && (text[0] == '1' || text[0] == '2') && digitsAt(0, 4);
    const size_t yearLengths[2] = {4, 2};
    // "130502" shows why both lengths are tried: as 1305 and month 02 it has no day left, so the
    // two-digit year matches and gives "yymmdd".
    for (size_t yearLength : yearLengths) {
        if (yearLength == 4 ? !longYear : !digitsAt(0, 2))
            continue;
        // The break at 0 comes before the decrement, which would wrap this unsigned counter.
        for (size_t sep1 = nonDigitAt(yearLength) ? 1 : 0;; --sep1) {
            const size_t monthPos = yearLength + sep1;
            if (monthAt(monthPos)) {
                for (size_t sep2 = nonDigitAt(monthPos + 2) ? 1 : 0;; --sep2) {
                    if (digitsAt(monthPos + 2 + sep2, 2)) {
                        if (sep1 == 1)
                            return std::string("Y") + text[yearLength] + "M" + text[yearLength] + "D";
                        return yearLength == 2 ? "yymmdd" : "yyyymmdd";
                    }
                    if (sep2 == 0)
                        break;
                }
            }
            if (sep1 == 0)
                break;
        }
    }
    return std::string();
}

// Returns the first trading mark at or after `timeMs` within its UTC+8 day, or the last mark when
// the time lies beyond it. A period of exactly one day gives that day's midnight; longer periods,
// missing marks and overflow give `timeMs` back unchanged.
int64_t alignToBarTime(const std::string& key, int64_t timeMs, int64_t periodMs)
{
    if (periodMs > kDayMs)
        return timeMs;
    int64_t local = 0;
    if (__builtin_add_overflow(timeMs, kUtc8OffsetMs, &local))
        return timeMs;
    const int64_t dayIndex = local / kDayMs; // truncated toward zero
    const int64_t dayStart = dayIndex * kDayMs - kUtc8OffsetMs;
    // For timeMs 91800000, local is 120600000, dayIndex 1, dayStart 57600000 and offset 34200000,
    // which is 09:30.
    const int64_t offset = local - dayIndex * kDayMs;
    if (periodMs == kDayMs)
        return dayStart;

    se::DataCenter* center = utils::CSingletonT<se::DataCenter>::instance();
    if (!center)
        return timeMs;
    const std::vector<int64_t> marks = center->getTradeMins(key, periodMs);
    if (marks.empty())
        return timeMs;
    // Needs ascending marks, counted from local midnight like `offset`. A time equal to a mark
    // stays on it.
    auto it = std::lower_bound(marks.begin(), marks.end(), offset);
    // Stepping back is valid because an empty list has already returned.
    if (it == marks.end())
        --it;
    int64_t aligned = 0;
    if (__builtin_add_overflow(dayStart, *it, &aligned))
        return timeMs;
    return aligned;
}

} // namespace KQ
