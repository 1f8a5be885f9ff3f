/*
 * Checks the number helpers with tables: each test walks an array of cases, formats or measures
 * one value per row and compares the result with the text or precision in that row. SCOPED_TRACE
 * adds the row's input to a failure message, and EXPECT instead of ASSERT lets the later rows run
 * after a mismatch. The rows share no state, so a new case is just a new line.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "strkit/numberformat.h"

namespace {

const QString kInvalid = QString::fromUtf8("\xe9\x9d\x9e\xe6\xb3\x95\xe5\x80\xbc"); // 非法值

TEST(NumberFormat, Doubles)
{
    using ZB::GroupThousands;
    using ZB::NoNumberFormat;
    using ZB::ShowPlusSign;
    struct Case { double value; int precision; ZB::NumberFormatFlags flags; bool trim; const char* text; };
    // Trimming cuts zeros only behind the decimal point, and the point too when nothing is left
    // there: 1.50 gives "1.5", 2.0 gives "2", but 100.0 stays "100". DBL_MAX is finite, yet it
    // yields the invalid text just as NaN and the infinities do.
    const Case cases[] = {
        {1234.5, 2, NoNumberFormat, false, "1234.50"},
        {10.125, 3, NoNumberFormat, false, "10.125"},
        {0.1, 6, NoNumberFormat, false, "0.100000"},
        {-3.14159, 2, NoNumberFormat, false, "-3.14"},
        {-0.001, 2, NoNumberFormat, false, "0.00"},   // no "-0.00"
        {-0.0, 2, NoNumberFormat, false, "0.00"},
        {2.5, 0, NoNumberFormat, false, "3"},          // an exact half away from zero
        {-2.5, 0, NoNumberFormat, false, "-3"},
        {0.125, 2, NoNumberFormat, false, "0.13"},
        {2.675, 2, NoNumberFormat, false, "2.67"},     // stored as 2.67499...
        {3.7, -1, NoNumberFormat, false, "4"},          // a negative precision counts as 0
        {1234567.891, 2, GroupThousands, false, "1,234,567.89"},
        {-1234567.0, 2, GroupThousands, false, "-1,234,567.00"},
        {999.0, 2, GroupThousands, false, "999.00"},
        {1.5, 2, ShowPlusSign, false, "+1.50"},
        {0.0, 2, ShowPlusSign, false, "0.00"},
        {1.50, 2, NoNumberFormat, true, "1.5"},
        {2.0, 2, NoNumberFormat, true, "2"},
        {100.0, 0, NoNumberFormat, true, "100"},        // zeros of the integer part stay
        {1e20, 2, NoNumberFormat, false, "100000000000000000000.00"},
        {std::nan(""), 2, NoNumberFormat, false, nullptr},
        {std::numeric_limits<double>::infinity(), 2, NoNumberFormat, false, nullptr},
        {-std::numeric_limits<double>::infinity(), 2, NoNumberFormat, false, nullptr},
        {DBL_MAX, 2, NoNumberFormat, false, nullptr},
        {-DBL_MAX, 2, NoNumberFormat, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " / " << c.precision);
        // A null text in a row means that the fallback passed as the last argument must come back.
        const QString expected = c.text ? QString(c.text) : kInvalid;
        EXPECT_EQ(ZB::formatDoubleNumber(c.value, c.precision, c.flags, c.trim, kInvalid), expected);
    }
}

TEST(NumberFormat, Integers)
{
    struct Case { qint64 value; int minDigits; ZB::NumberFormatFlags flags; const char* text; };
    // The minimum counts digits without the sign, so -7 with 3 becomes "-007". The smallest qint64
    // has no positive counterpart, so code that negates the value before printing it would
    // overflow on that row.
    const Case cases[] = {
        {0, 0, ZB::NoNumberFormat, "0"},
        {42, 0, ZB::NoNumberFormat, "42"},
        {-7, 3, ZB::NoNumberFormat, "-007"},
        {1234567, 0, ZB::GroupThousands, "1,234,567"},
        {5, 0, ZB::ShowPlusSign, "+5"},
        {std::numeric_limits<qint64>::min(), 0, ZB::NoNumberFormat, "-9223372036854775808"},
        {std::numeric_limits<qint64>::max(), 0, ZB::GroupThousands, "9,223,372,036,854,775,807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ZB::formatIntNumber(c.value, c.minDigits, c.flags), QString(c.text));
    }
}

TEST(NumberFormat, PrecisionOfPriceTicks)
{
    struct Case { double tick; int precision; };
    // The result is the number of decimals needed to write the tick: 0.005 needs 3, 5.0 needs
    // none. It is capped at 8, as 1e-12 shows, and a zero, negative or NaN tick gives 2.
    const Case cases[] = {
        {0.01, 2}, {0.001, 3}, {0.005, 3}, {0.2, 1}, {0.5, 1}, {1.0, 0}, {5.0, 0}, {10.0, 0},
        {0.0001, 4}, {0.00005, 5}, {1e-12, 8}, {0.0, 2}, {-0.01, 2}, {std::nan(""), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(ZB::priceTick2Precision(c.tick), c.precision);
    }
}

} // namespace
