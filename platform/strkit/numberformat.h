#pragma once

#include <QFlags>
#include <QString>

namespace ZB {

/**
 * Display texts of numbers. Always '.' as the decimal point and ',' as the
 * group separator, whatever the locale. Thread-safe.
 */

enum NumberFormatFlag
{
    NoNumberFormat = 0,
    GroupThousands = 0x1, // "1,234,567.89"
    ShowPlusSign = 0x2,   // "+1.50" for positive values (zero has no sign)
};
Q_DECLARE_FLAGS(NumberFormatFlags, NumberFormatFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(NumberFormatFlags)

/**
 * `value` with `precision` decimals (clamped to 0 to 15), rounded to nearest
 * from the value as stored, an exact half away from zero: 2.5 gives "3" and
 * 0.125 gives "0.13", while 2.675, stored a little below, gives "2.67". With
 * `trimZeros` trailing zeros of the
 * decimals are dropped, and the point with them ("1.50" becomes "1.5", "2.00"
 * "2"). A result that rounds to zero carries no minus sign.
 *
 * `invalidText` is returned for a value that is not a number: NaN, an
 * infinity, or the largest double (1.7976931348623157e308, the quote
 * records' mark of a missing value) of either sign.
 */
QString formatDoubleNumber(double value, int precision, NumberFormatFlags flags, bool trimZeros,
                           const QString& invalidText);

/**
 * `value` in decimal, its digits padded with leading zeros to at least
 * `minDigits` (0 or 1: no padding; "-007" for -7 and 3).
 */
QString formatIntNumber(qint64 value, int minDigits, NumberFormatFlags flags);

/**
 * The number of decimals needed to show prices of the step `priceTick`: 0.01
 * gives 2, 0.005 gives 3, 0.2 gives 1, 5 gives 0, 0.0001 gives 4; at most 8.
 * A step that is not a positive finite number gives 2.
 */
int priceTick2Precision(double priceTick);

} // namespace ZB
