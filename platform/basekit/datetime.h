#pragma once

#include <cstdint>
#include <string>

namespace utils {

/**
 * Calendar conversions in local time (the TZ of the process; the terminal
 * runs on China time, UTC+8 without daylight saving). All functions are
 * thread-safe: they use only the reentrant C time calls.
 */

/** A time broken into its local calendar fields. */
struct DateTime
{
    int year = 0;    // calendar year, e.g. 2024
    int month = 0;   // 1 to 12
    int day = 0;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 60 (60 only on a leap second)
    int weekday = 0; // 0 Sunday to 6 Saturday
};

/**
 * Epoch milliseconds of the local calendar time given by the six fields.
 *
 * The fields are not checked: like mktime, a field outside its range carries
 * into the next larger one. Month 0 is December of the year before, month 13
 * January of the next year, month 20 August of the next year; day 0 is the
 * last day of the month before; hour 24 is 00 of the next day; negative values
 * count back. Month and year are combined in 64-bit arithmetic first, so any
 * int values are safe. Returns 0 when the result lies beyond what the C
 * library's calendar can represent (a year beyond about +-2 billion).
 */
int64_t timeToMilliseconds(int year, int month, int day, int hour, int minute, int second);

/**
 * Breaks epoch seconds into local calendar fields. For a time the C library
 * cannot represent, every field is 0.
 */
DateTime secondsToDateTime(int64_t seconds);

/**
 * Epoch seconds of a date text, as local time: "yyyymmdd" ("20240301"), or
 * "yyyy-m-d", "yyyy/m/d" or "yyyy.m.d" with one or two digits for month and
 * day, each optionally followed by a blank or "T" and a time "h:mm" or
 * "h:mm:ss" (one or two digits per field). Blanks around the text are
 * ignored. Without a time the result is the day's 00:00:00.
 *
 * Returns 0 (and logs a debug line) for any other text, or for a date or time
 * that does not exist (month 13, 31 April, 25:00).
 */
int64_t dateToSeconds(const std::string& date);

} // namespace utils
