#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KQ {

/**
 * Date and time texts of quote files and user input to epoch milliseconds,
 * and times aligned to their bar within the trading day. Stateless; every
 * function may be called from any thread at once.
 *
 * Calendar fields are local time (the terminal runs on China time, UTC+8)
 * and go to `utils::timeToMilliseconds` unchecked: a month 0, a day 0 or a
 * month 20 carries into the neighbouring fields as that function describes.
 * Numbers are read by the atoi rule: leading blanks, an optional sign, the
 * digits up to the first other character; no digits read as 0 ("07" is 7,
 * "1." is 1, "" is 0).
 *
 * Where a reader takes a character position that a too short text lacks, it
 * throws std::out_of_range (the string library's own error); each case is
 * named below. Nothing else is reported: a part that is not a number reads
 * as 0 and a missing part takes its default.
 */

/**
 * Cuts `text` into tokens at runs of the bytes in `delimiters` and appends
 * them, in order, to the cleared `tokens`: tokens are never empty and
 * delimiters at the start and end are skipped. Like strtok, the caller's text
 * is changed: a zero is written over the delimiter that ends each token. A
 * null `delimiters` is an empty set.
 *
 * Returns 1 for a null `text` (the vector is left as it was), else 0, also
 * when the text holds no token. Reentrant (no strtok state).
 */
int splitByDelimiters(std::vector<std::string>& tokens, char* text, const char* delimiters);

/** Epoch ms of 00:00:00 of today's local date. */
int64_t todayStartMs();

/**
 * A date with an optional time, in the layouts of quote files:
 * - "yyyymmdd" (no separator): "20130102" is 2013-01-02 00:00:00; a text of
 *   fewer than 6 characters throws std::out_of_range.
 * - two fields ("0102,10:20:30", "01/02,10:20:30", "01-02"): month and day
 *   of 2013 (the year the files leave out), then hour:minute:second. The
 *   fields are separated by a comma when one stands after the first
 *   character, else by any of ":- /". A first field without "/" gives the
 *   month from its first two characters and the day from up to four after
 *   them; one shorter than 2 characters throws std::out_of_range.
 * - three or more fields ("2013-01-02 10:20:30", "12/31 23:59:59"): year,
 *   month, day, hour, minute, second when the first field is above 1000,
 *   else month, day, hour, minute, second of 2013; missing fields default to
 *   month 1, day 1, 00:00:00.
 * Quirks kept, since stored texts were read this way: "2013.01.02" is one
 * field (year 2013, month 0 from ".0", day 1 from "1."), and "01-02" is
 * January, day 0, 02:00.
 */
int64_t dateTimeTextToMs(const std::string& text);

/**
 * A date in a named layout, with the time taken from the first ":".
 * `format` (exact): "yyyymmdd" (characters 0-3, 4-5, 6-7; fewer than 6
 * characters throw std::out_of_range), "Y/M/D", "Y-M-D", "Y.M.D" (the text
 * split on that separator: year, month, day, missing ones 0); any other name
 * gives year, month and day 0.
 * The time is read from two characters before the first ":" on, trimmed,
 * as hour:minute:second (missing parts 0): "2013/1/2 9:05" is 09:05:00.
 * Without a ":" after the first character the time is 00:00:00; a text whose
 * first ":" is its second character throws std::out_of_range.
 */
int64_t formattedDateToMs(const std::string& text, const std::string& format);

/**
 * The layout of the date a text begins with, for `formattedDateToMs`:
 * "yyyymmdd" ("20130102..."), "yymmdd" ("130102..."), or "Y" sep "M" sep
 * "D" with the one non-digit that follows the year ("Y-M-D", "Y/M/D",
 * "Y.M.D", "Y M D"). The year is four digits beginning with 1 or 2, or two
 * digits; the month 01 to 12; the day any two digits; the byte between month
 * and day, if any, need not match the first separator. Whatever follows the
 * date does not matter. The empty text when the text does not begin with a
 * date ("2013-13-01", "2013-1-02", "3013-01-02").
 */
std::string findDateInText(const std::string& text);

/**
 * Aligns `timeMs` to its bar of `periodMs` within the trading day (the
 * calendar day of UTC+8, whatever the process time zone):
 * - a period above one day: `timeMs` unchanged;
 * - exactly one day: 00:00 of the UTC+8 day (16:00 UTC of the day before);
 * - shorter: the first bar mark at or after the time's offset into the day,
 *   or the day's last mark for a time after it, from the marks
 *   `se::DataCenter::getTradeMins(key, periodMs)` gives (ms after 00:00
 *   UTC+8, ascending). Without marks the time is returned unchanged.
 * The day is found by division truncated toward zero, so for times before
 * 1970-01-01 08:00 UTC+8 it is the following day. A time so close to the
 * 64-bit limits that the UTC+8 offset overflows is returned unchanged.
 *
 * Uses the data-centre singleton (`utils::CSingletonT<se::DataCenter>`),
 * creating it on first use: have it created on the GUI thread before other
 * threads call this.
 */
int64_t alignToBarTime(const std::string& key, int64_t timeMs, int64_t periodMs);

} // namespace KQ
