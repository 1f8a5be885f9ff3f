/*
 * Converts single record members to and from BSON elements, with one set of rules for each member
 * type. CFieldParse finds the member through its field descriptor and passes it here with the
 * scale. Reading a double divides by the scale and the compact form multiplies by it, so both
 * sides must be given the same scale and scaling flag. The equality rules decide which fields an
 * incomplete indexed record leaves out. No state is kept between calls.
 */
#include "records/fieldparse.h"

#include <cmath>
#include <limits>

namespace mwservice {
namespace fieldrules {

namespace {

// 2147483647 / scale for the scales that the compact form narrows to int32;
// 0 for any other scale.
double int32ScaleLimit(int scale)
{
    // At scale 100 the limit is 21474836.47. The 0 for other scales, 1 included, makes
    // appendCompact keep the double.
    switch (scale) {
    case 10:
    case 100:
    case 1000:
    case 10000:
    case 100000:
    case 1000000:
        return 2147483647.0 / scale;
    default:
        return 0.0;
    }
}

} // namespace

int toInt(const bson::BSONElement& element)
{
    if (element.type() == bson::NumberDouble) {
        // The library casts the double straight to int, which is undefined
        // for NaN and for values int cannot hold.
        const double d = element._numberDouble();
        if (std::isnan(d))
            return 0;
        // The bounds lie one past the int range because the cast truncates: 2147483647.5 and
        // -2147483648.5 still fit.
        if (d >= 2147483648.0)
            return std::numeric_limits<int>::max();
        if (d <= -2147483649.0)
            return std::numeric_limits<int>::min();
    }
    return element.numberInt();
}

long long toLongLong(const bson::BSONElement& element)
{
    if (element.type() == bson::NumberDouble) {
        const double d = element._numberDouble();
        if (std::isnan(d))
            return 0;
        if (d >= 9223372036854775808.0)
            return std::numeric_limits<long long>::max();
        // Strictly below, since -2^63 itself fits and no double lies between it and the next
        // integer down.
        if (d < -9223372036854775808.0)
            return std::numeric_limits<long long>::min();
    }
    return element.numberLong();
}

// int

void Rules<int>::read(int& member, const bson::BSONElement& element, int, bool)
{
    member = toInt(element);
}

void Rules<int>::appendNamed(bson::BSONObjBuilder& builder, const char* key, const int& value)
{
    builder.append(key, value);
}

void Rules<int>::appendIndexed(bson::BSONObjBuilder& builder, const char* key, const int& value)
{
    builder.append(key, value);
}

void Rules<int>::appendCompact(bson::BSONObjBuilder& builder, const char* key, const int& value, bool, int, bool)
{
    builder.append(key, value);
}

// long long

void Rules<long long>::read(long long& member, const bson::BSONElement& element, int, bool)
{
    member = toLongLong(element);
}

void Rules<long long>::appendNamed(bson::BSONObjBuilder& builder, const char* key, const long long& value)
{
    builder.append(key, value);
}

void Rules<long long>::appendIndexed(bson::BSONObjBuilder& builder, const char* key, const long long& value)
{
    builder.append(key, value);
}

void Rules<long long>::appendCompact(bson::BSONObjBuilder& builder, const char* key, const long long& value,
                                     bool, int, bool)
{
    // Nothing is lost by narrowing, because toLongLong widens an int32 again on reading.
    int narrow = 0;
    if (toInt32(value, narrow))
        builder.append(key, narrow);
    else
        builder.append(key, value);
}

bool Rules<long long>::toInt32(const long long& value, int& out)
{
    // Tested before the cast; on failure `out` keeps its old value.
    if (value < -2147483648LL || value > 2147483647LL)
        return false;
    out = static_cast<int>(value);
    return true;
}

// double

void Rules<double>::read(double& member, const bson::BSONElement& element, int scale, bool scaling)
{
    double value = element.numberDouble();
    // At scale 100 a stored 1015 becomes 10.15. A NaN fails the magnitude test and is kept as
    // read, and a scale of 0 never reaches the division.
    if (scaling && std::fabs(value) < kInvalidDouble && scale >= 1)
        value /= scale;
    member = value;
}

void Rules<double>::appendNamed(bson::BSONObjBuilder& builder, const char* key, const double& value)
{
    builder.append(key, value);
}

void Rules<double>::appendIndexed(bson::BSONObjBuilder& builder, const char* key, const double& value)
{
    builder.append(key, value);
}

void Rules<double>::appendCompact(bson::BSONObjBuilder& builder, const char* key, const double& value, bool,
                                  int scale, bool scaling)
{
    // NaN passes this check but fails the limit comparison below, so it is written as a double and
    // never reaches lround.
    if (!scaling || std::fabs(value) >= kInvalidDouble || scale < 1) {
        builder.append(key, value);
        return;
    }
    const double scaled = value * scale;
    const double limit = int32ScaleLimit(scale);
    // At scale 100, 30000000 is above the limit and is stored as the double 3000000000.
    if (limit > 0.0 && std::fabs(value) < limit - 0.00001) {
        // Rounded to nearest: truncating would store 1.15 x 100 (114.99999...)
        // as 114. Within the limit the result always fits in int32.
        builder.append(key, static_cast<int>(std::lround(scaled)));
        return;
    }
    builder.append(key, scaled);
}

bool Rules<double>::equal(const double& a, const double& b)
{
    // A NaN difference fails the test, so a NaN field counts as changed and the incomplete indexed
    // form writes it each time.
    return std::fabs(a - b) < 1e-8;
}

// std::string

void Rules<std::string>::read(std::string& member, const bson::BSONElement& element, int, bool)
{
    // The BSON string size includes the terminating zero, hence the minus one. Passing the length
    // keeps zeros inside the text.
    if (element.type() == bson::String)
        member.assign(element.valuestr(), element.valuestrsize() - 1);
}

void Rules<std::string>::appendNamed(bson::BSONObjBuilder& builder, const char* key, const std::string& value)
{
    builder.append(key, value);
}

void Rules<std::string>::appendIndexed(bson::BSONObjBuilder& builder, const char* key, const std::string& value)
{
    builder.append(key, value);
}

void Rules<std::string>::appendCompact(bson::BSONObjBuilder& builder, const char* key, const std::string& value,
                                       bool, int, bool)
{
    builder.append(key, value);
}

bool Rules<std::string>::equal(const std::string& a, const std::string& b)
{
    // The size tests come first, so at most 300 bytes are compared. A longer text counts as
    // changed, which costs space in the indexed form but drops no update.
    return a.size() == b.size() && a.size() <= kMaxComparedText && a == b;
}

} // namespace fieldrules
} // namespace mwservice
