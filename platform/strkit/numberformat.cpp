/*
 * Builds number texts from an unsigned magnitude: digits first, then padding or trimming, then
 * group separators, and the sign last. This order keeps the sign out of the digit counting. A
 * separate helper derives the number of decimals from a price step.
 */
#include "strkit/numberformat.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ZB {
namespace {

// Inserts ',' every three digits of the integer part of an unsigned text.
QString grouped(const QString& digits)
{
    const int point = digits.indexOf(QLatin1Char('.'));
    const int intLength = point < 0 ? digits.size() : point;
    QString out;
    out.reserve(digits.size() + intLength / 3);
    for (int i = 0; i < intLength; ++i) {
        // "1234567.89" has intLength 7, so commas go before i = 1 and i = 4: "1,234,567.89".
        if (i > 0 && (intLength - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    out += digits.midRef(intLength);
    return out;
}

QString withSign(bool negative, const QString& magnitude, NumberFormatFlags flags, bool isZero)
{
    if (negative && !isZero)
        return QLatin1Char('-') + magnitude;
    if (!negative && !isZero && (flags & ShowPlusSign))
        return QLatin1Char('+') + magnitude;
    return magnitude;
}

} // namespace

QString formatDoubleNumber(double value, int precision, NumberFormatFlags flags, bool trimZeros,
                           const QString& invalidText)
{
    if (!std::isfinite(value) || std::fabs(value) >= DBL_MAX)
        return invalidText;
    if (precision < 0)
        precision = 0;
    if (precision > 15)
        precision = 15;
    QString text = QString::number(std::fabs(value), 'f', precision);
    // Without a point the zeros belong to the integer part, so "100" stays whole.
    if (trimZeros && text.contains(QLatin1Char('.'))) {
        int end = text.size();
        while (end > 0 && text[end - 1] == QLatin1Char('0'))
            --end;
        if (end > 0 && text[end - 1] == QLatin1Char('.'))
            --end;
        text.truncate(end);
    }
    // Judged from the rounded text, not the value: -0.004 at two decimals gives "0.00" and loses
    // its minus.
    bool isZero = true;
    for (QChar c : text) {
        if (c.isDigit() && c != QLatin1Char('0')) {
            isZero = false;
            break;
        }
    }
    if (flags & GroupThousands)
        text = grouped(text);
    return withSign(std::signbit(value), text, flags, isZero);
}

QString formatIntNumber(qint64 value, int minDigits, NumberFormatFlags flags)
{
    // The magnitude as unsigned, so that the smallest qint64 has one too.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    QString text = QString::number(magnitude);
    if (minDigits > 64)
        minDigits = 64;
    // Padding comes before grouping, so 7 with minDigits 5 and GroupThousands gives "00,007".
    if (text.size() < minDigits)
        text.prepend(QString(minDigits - text.size(), QLatin1Char('0')));
    if (flags & GroupThousands)
        text = grouped(text);
    return withSign(value < 0, text, flags, value == 0);
}

int priceTick2Precision(double priceTick)
{
    if (!std::isfinite(priceTick) || priceTick <= 0)
        return 2;
    double scaled = priceTick;
    for (int n = 0; n < 8; ++n) {
        // A step of 0.005 fails as 0.005, 0.05 and 0.5 (which rounds to 1 but is off by 0.5) and
        // passes as 5, giving 3. The relative tolerance absorbs binary error from the
        // multiplications.
        if (std::round(scaled) >= 1.0 && std::fabs(scaled - std::round(scaled)) <= 1e-9 * scaled)
            return n;
        scaled *= 10.0;
    }
    return 8;
}

} // namespace ZB
