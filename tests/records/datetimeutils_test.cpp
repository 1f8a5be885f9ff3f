#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "basekit/datetime.h"
#include "feedhub/datacenter.h"
#include "records/datetimeutils.h"

namespace {

using utils::timeToMilliseconds;

struct Fields
{
    int year, month, day, hour, minute, second;
    int64_t ms() const { return timeToMilliseconds(year, month, day, hour, minute, second); }
};

struct TextCase
{
    const char* text;
    Fields expected;
};

TEST(DateTimeText, LayoutsOfQuoteFiles)
{
    const TextCase cases[] = {
        // three or more fields, year first
        {"2013-01-02 10:20:30", {2013, 1, 2, 10, 20, 30}},
        {"2013/01/02 10:20:30", {2013, 1, 2, 10, 20, 30}},
        {"2013-01-02 10:20", {2013, 1, 2, 10, 20, 0}},
        {"2013-01-02", {2013, 1, 2, 0, 0, 0}},
        {"2013-01-02 10:20:30:99", {2013, 1, 2, 10, 20, 30}}, // fields past the sixth are ignored
        {"1001-02-03", {1001, 2, 3, 0, 0, 0}},
        // three or more fields, no year: 2013
        {"12/31 23:59:59", {2013, 12, 31, 23, 59, 59}},
        {"1000-02-03", {2013, 1000, 2, 3, 0, 0}}, // 1000 is not above 1000
        {"12/31 ", {2013, 12, 31, 0, 0, 0}},      // empty fields read as 0
        // two fields: month and day of 2013, then the time
        {"0102,10:20:30", {2013, 1, 2, 10, 20, 30}},
        {"01/02,10:20:30", {2013, 1, 2, 10, 20, 30}},
        {"1/2,9", {2013, 1, 2, 9, 0, 0}},
        {"0102 10:20", {2013, 102, 10, 20, 0, 0}}, // blank and colons all separate: three fields
        {"01-02", {2013, 1, 0, 2, 0, 0}}, // kept: month 1, day 0, hour 2
        {",0102,10:20:30", {2013, 0, 20, 30, 0, 0}}, // a comma first is no comma: split at ":- /"
        // one field: yyyymmdd
        {"20130102", {2013, 1, 2, 0, 0, 0}},
        {"201301", {2013, 1, 0, 0, 0, 0}},
        {"2013.01.02", {2013, 0, 1, 0, 0, 0}}, // kept: one field, month ".0", day "1."
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KQ::dateTimeTextToMs(c.text), c.expected.ms());
    }
    // One absolute value, so that the table cannot drift with the time zone: UTC+8.
    EXPECT_EQ(KQ::dateTimeTextToMs("2013-01-02 10:20:30"), 1357093230000LL);
}

TEST(DateTimeText, TooShortForItsLayoutThrowsOutOfRange)
{
    for (const char* text : {"", "2013", "20130", "1", "1,10:20", " 20130102", "1 "}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(KQ::dateTimeTextToMs(text), std::out_of_range);
    }
}

struct FormattedCase
{
    const char* text;
    const char* format;
    Fields expected;
};

TEST(FormattedDate, NamedLayouts)
{
    const FormattedCase cases[] = {
        {"20130102 09:30:00", "yyyymmdd", {2013, 1, 2, 9, 30, 0}},
        {"20130102", "yyyymmdd", {2013, 1, 2, 0, 0, 0}},
        {"201301", "yyyymmdd", {2013, 1, 0, 0, 0, 0}},
        {"2013/1/2 9:05", "Y/M/D", {2013, 1, 2, 9, 5, 0}},
        {"2013/01/02 10:20:30", "Y/M/D", {2013, 1, 2, 10, 20, 30}},
        {"2013-01-02\t10:20:30 \r\n", "Y-M-D", {2013, 1, 2, 10, 20, 30}},
        {"2013.01.02 1:02:03:04", "Y.M.D", {2013, 1, 2, 1, 2, 3}}, // further colons ignored
        {"2013-01", "Y-M-D", {2013, 1, 0, 0, 0, 0}},
        {"2013/01/02", "Y-M-D", {2013, 0, 0, 0, 0, 0}},
        {"2013-01-02 10:20", "y-m-d", {0, 0, 0, 10, 20, 0}}, // unknown name: no date, the time still read
        {"2013-01-02 10:20", "", {0, 0, 0, 10, 20, 0}},
        {":10", "Y-M-D", {0, 0, 0, 0, 0, 0}}, // a colon first is no time
    };
    for (const FormattedCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " as " + c.format);
        EXPECT_EQ(KQ::formattedDateToMs(c.text, c.format), c.expected.ms());
    }
}

TEST(FormattedDate, TooShortForItsLayoutThrowsOutOfRange)
{
    EXPECT_THROW(KQ::formattedDateToMs("20131", "yyyymmdd"), std::out_of_range);
    EXPECT_THROW(KQ::formattedDateToMs("1:00", "Y-M-D"), std::out_of_range);
    EXPECT_NO_THROW(KQ::formattedDateToMs("12:00", "Y-M-D"));
}

TEST(FindDate, LayoutAtTheStartOfText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"2013-01-02 10:00", "Y-M-D"},
        {"2013/01/02", "Y/M/D"},
        {"2013.01.02", "Y.M.D"},
        {"2013 01 02", "Y M D"},
        {"13/01/02", "Y/M/D"},
        {"2013-0102", "Y-M-D"},
        {"2013-01/02", "Y-M-D"}, // the second separator is free
        {"20130102", "yyyymmdd"},
        {"19991231xyz", "yyyymmdd"},
        {"130102", "yymmdd"},
        {"1301021", "yymmdd"}, // year 1301 leaves no two-digit day: the two-digit year matches
        {std::string("20130102\nmore\nlines"), "yyyymmdd"},
        {std::string("2013\n01\n02"), "Y\nM\nD"},
        {"2013-13-01", ""},
        {"2013-1-02", ""},
        {"3013-01-02", ""},
        {"2013-00-02", ""},
        {"201301", ""},
        {"x2013-01-02", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(KQ::findDateInText(c.first), c.second);
    }
}

// A layout that findDateInText names is one that formattedDateToMs reads.
TEST(FindDate, NamedLayoutsParseToTheSameDay)
{
    for (const char* text : {"2013-01-02 10:00", "2013/01/02", "2013.01.02", "20130102"}) {
        SCOPED_TRACE(text);
        const std::string format = KQ::findDateInText(text);
        const int64_t ms = KQ::formattedDateToMs(text, format);
        const utils::DateTime t = utils::secondsToDateTime(ms / 1000);
        EXPECT_EQ(t.year, 2013);
        EXPECT_EQ(t.month, 1);
        EXPECT_EQ(t.day, 2);
    }
}

TEST(SplitByDelimiters, CutsRunsAndChangesTheText)
{
    std::vector<std::string> tokens = {"old"};
    char text[] = ",,a,,b,";
    EXPECT_EQ(KQ::splitByDelimiters(tokens, text, ","), 0);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(std::strcmp(text + 2, "a"), 0); // a zero ends each token in place

    char mixed[] = " 10:20 - 30 ";
    EXPECT_EQ(KQ::splitByDelimiters(tokens, mixed, " :-"), 0);
    EXPECT_EQ(tokens, (std::vector<std::string>{"10", "20", "30"}));

    char none[] = ",,,";
    EXPECT_EQ(KQ::splitByDelimiters(tokens, none, ","), 0);
    EXPECT_TRUE(tokens.empty());

    char whole[] = "abc";
    EXPECT_EQ(KQ::splitByDelimiters(tokens, whole, nullptr), 0);
    EXPECT_EQ(tokens, (std::vector<std::string>{"abc"}));

    tokens = {"kept"};
    EXPECT_EQ(KQ::splitByDelimiters(tokens, nullptr, ","), 1);
    EXPECT_EQ(tokens, (std::vector<std::string>{"kept"}));
}

TEST(TodayStart, IsLocalMidnightOfToday)
{
    const int64_t before = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
    const int64_t start = KQ::todayStartMs();
    const int64_t after = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
    EXPECT_TRUE(start == before || start == after); // the date may turn between the calls
}

class AlignToBarTime : public ::testing::Test
{
protected:
    static constexpr int64_t kMinute = 60000;
    static constexpr int64_t kDay = 86400000;

    void SetUp() override
    {
        center()->clear();
        // One-minute bars of a night session, the day session and its end.
        std::vector<int64_t> marks;
        for (int64_t m = 9 * 60 + 31; m <= 11 * 60 + 30; ++m)
            marks.push_back(m * kMinute);
        for (int64_t m = 13 * 60 + 1; m <= 15 * 60; ++m)
            marks.push_back(m * kMinute);
        for (int64_t m = 21 * 60 + 1; m <= 23 * 60 + 59; ++m)
            marks.push_back(m * kMinute);
        center()->setTradeMins("SHFEcu2405", kMinute, marks);
    }
    void TearDown() override { center()->clear(); }

    static se::DataCenter* center() { return utils::CSingletonT<se::DataCenter>::instance(); }
    // Epoch ms of a China-time clock reading, whatever TZ says.
    static int64_t china(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::OffsetFromUTC, 8 * 3600).toMSecsSinceEpoch();
    }
};

TEST_F(AlignToBarTime, MovesToTheNextMarkWithinTheDay)
{
    struct Case
    {
        int h, mi, s;
        int expectH, expectMi;
    };
    const Case cases[] = {
        {0, 0, 0, 9, 31},    // midnight: the day's first mark
        {9, 30, 30, 9, 31},  // before the open
        {9, 31, 0, 9, 31},   // on a mark
        {9, 31, 1, 9, 32},
        {11, 30, 0, 11, 30}, // the morning's last bar
        {12, 0, 0, 13, 1},   // lunch break: the afternoon's first bar
        {15, 0, 0, 15, 0},   // the close
        {16, 0, 0, 21, 1},   // after the close: the night session
        {23, 59, 0, 23, 59},
        {23, 59, 30, 23, 59}, // after the last mark of the day: back to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.h) + ":" + std::to_string(c.mi) + ":" + std::to_string(c.s));
        EXPECT_EQ(KQ::alignToBarTime("SHFEcu2405", china(2013, 1, 2, c.h, c.mi, c.s), kMinute),
                  china(2013, 1, 2, c.expectH, c.expectMi));
    }
    // Around midnight the day changes: the last millisecond stays on the old day's last mark.
    EXPECT_EQ(KQ::alignToBarTime("SHFEcu2405", china(2013, 1, 2, 23, 59, 59, 999), kMinute),
              china(2013, 1, 2, 23, 59));
    EXPECT_EQ(KQ::alignToBarTime("SHFEcu2405", china(2013, 1, 3, 0, 0, 0, 0), kMinute), china(2013, 1, 3, 9, 31));
}

TEST_F(AlignToBarTime, DayPeriodGivesChinaMidnight)
{
    // 2013-01-01 17:30 UTC is 01:30 on 2 January in China: its day starts 16:00 UTC on 1 January.
    const int64_t t = QDateTime(QDate(2013, 1, 1), QTime(17, 30), Qt::UTC).toMSecsSinceEpoch();
    EXPECT_EQ(KQ::alignToBarTime("any", t, kDay), QDateTime(QDate(2013, 1, 1), QTime(16, 0), Qt::UTC).toMSecsSinceEpoch());
    EXPECT_EQ(KQ::alignToBarTime("any", china(2013, 1, 2, 23, 59, 59, 999), kDay), china(2013, 1, 2, 0, 0));
    EXPECT_EQ(KQ::alignToBarTime("any", china(2013, 1, 3, 0, 0), kDay), china(2013, 1, 3, 0, 0));
}

TEST_F(AlignToBarTime, LeavesTheTimeWhereNoAlignmentApplies)
{
    const int64_t t = china(2013, 1, 2, 10, 0, 30);
    EXPECT_EQ(KQ::alignToBarTime("SHFEcu2405", t, kDay + 1), t);     // longer than a day
    EXPECT_EQ(KQ::alignToBarTime("SHFEcu2405", t, 5 * kMinute), t);  // no marks for that period
    EXPECT_EQ(KQ::alignToBarTime("SHFEcu2406", t, kMinute), t);      // nor for that key
    const int64_t edge = std::numeric_limits<int64_t>::max() - 1000;
    EXPECT_EQ(KQ::alignToBarTime("SHFEcu2405", edge, kMinute), edge); // the offset would overflow
}

} // namespace
