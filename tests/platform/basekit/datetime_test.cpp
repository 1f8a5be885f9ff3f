/*
 * Checks the conversions between local calendar fields, epoch numbers and date texts. Building a
 * time from fields carries out-of-range values into the neighbouring units, while parsing a text
 * refuses them. Both answer 0 when there is no result, and for fields that is also the number of
 * 1970-01-01 08:00 local.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "basekit/datetime.h"

// Expected values are for TZ=Asia/Shanghai, which the tests run with.
namespace {

TEST(DateTime, TimeToMillisecondsNormalisesFieldsLikeMktime)
{
    struct Case { const char* name; int y, mo, d, h, mi, s; int64_t expected; };
    // Month 20 of 2023 is 12 + 8, so August 2024. The year INT_MAX - 1 is still about 6.8e16
    // seconds away, but times 1000 that passes the int64_t limit of about 9.2e18, so the answer is
    // 0.
    const Case cases[] = {
        {"plain local day", 2024, 3, 1, 0, 0, 0, 1709222400000},
        {"epoch in UTC+8", 1970, 1, 1, 8, 0, 0, 0},
        {"month 0 is December before", 2024, 0, 15, 0, 0, 0, 1702569600000},
        {"month 13 is January after", 2023, 13, 15, 0, 0, 0, 1705248000000},
        {"month 20 is August after", 2023, 20, 1, 0, 0, 0, 1722441600000},
        {"day 0 is the last day before", 2024, 3, 0, 0, 0, 0, 1709136000000},
        {"hour 24 is the next day", 2024, 2, 29, 24, 0, 0, 1709222400000},
        {"negative second counts back", 2024, 3, 1, 0, 0, -1, 1709222399000},
        {"summer time of 1988 is UTC+9", 1988, 7, 1, 12, 0, 0, 583729200000},
        {"beyond the calendar", INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0},
        {"beyond 64-bit milliseconds", INT_MAX - 1, 1, 1, 0, 0, 0, 0},
        {"beyond the calendar backwards", INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utils::timeToMilliseconds(c.y, c.mo, c.d, c.h, c.mi, c.s), c.expected);
    }
}

TEST(DateTime, SecondsToDateTimeIsTheInverse)
{
    const utils::DateTime t = utils::secondsToDateTime(1709256605); // 2024-03-01 09:30:05 local
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 9);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 5);
    EXPECT_EQ(t.weekday, 5); // Friday
    // The two functions use different units: seconds go in above, milliseconds come out here.
    EXPECT_EQ(utils::timeToMilliseconds(t.year, t.month, t.day, t.hour, t.minute, t.second), 1709256605000);

    const utils::DateTime before = utils::secondsToDateTime(-1); // 1970-01-01 07:59:59 local
    EXPECT_EQ(before.year, 1970);
    EXPECT_EQ(before.hour, 7);
    EXPECT_EQ(before.second, 59);

    // This moment lies some 292 billion years ahead, beyond a 32-bit year. The fields come back
    // zeroed, and month 0 cannot occur in a real date.
    const utils::DateTime none = utils::secondsToDateTime(INT64_MAX);
    EXPECT_EQ(none.year, 0);
    EXPECT_EQ(none.month, 0);
}

TEST(DateTime, DateToSeconds)
{
    const int64_t day = 1709222400; // 2024-03-01 00:00 local
    struct Case { const char* text; int64_t expected; };
    // Accepted are eight bare digits, or three parts joined by the same separator twice; the
    // separated form also takes one-digit months and days. The hour may have one digit, the minute
    // needs two. 09:30:05 adds 9*3600 + 30*60 + 5 = 34205 seconds.
    const Case cases[] = {
        {"20240301", day},
        {"2024-03-01", day},
        {"2024/3/1", day},
        {"2024.03.01", day},
        {"  20240301\r\n", day},
        {"20240301 09:30:05", day + 34205},
        {"2024-03-01 9:30", day + 34200},
        {"2024-03-01T09:30:00", day + 34200},
        {"20240229", day - 86400},
        // Not dates: 0.
        {"", 0},
        {"abc", 0},
        {"2024031", 0},
        {"202403011", 0},
        {"2024-03", 0},
        {"2024-03/01", 0},
        {"24-03-01", 0},
        {"20241301", 0},
        {"20230229", 0},
        {"2024-04-31", 0},
        {"2024-03-00", 0},
        {"2024-03-01 25:00", 0},
        {"2024-03-01 10:60", 0},
        {"2024-03-01 10:5", 0},
        {"2024-03-01x", 0},
        {"2024-03-01 10:00:00 extra", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utils::dateToSeconds(c.text), c.expected);
    }
}

} // namespace
