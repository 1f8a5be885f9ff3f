/*
 * Reads BSON fields under two policies. The required readers raise an error when a field is absent
 * or has the wrong type, while the lenient ones return false and leave the output untouched, so a
 * caller's default survives. Strings are taken by their stored length, and doubles are clamped
 * when narrowed to float.
 */
#include "catalog/bsonfields_p.h"

#include <cfloat>
#include <climits>
#include <cmath>

namespace KQ {
namespace detail {

std::vector<bson::BSONElement> requiredArray(const bson::BSONObj& obj, const char* key)
{
    const bson::BSONElement e = obj.getField(key);
    if (e.type() != bson::Array) {
        bson::StringBuilder ss;
        if (e.eoo())
            ss << "field not found, expected type " << static_cast<int>(bson::Array);
        else
            ss << "wrong type for field (" << e.fieldName() << ") " << static_cast<int>(e.type())
               << " != " << static_cast<int>(bson::Array);
        // Throws, so the code below only sees an array.
        bson::msgasserted(13111, ss.str());
    }
    std::vector<bson::BSONElement> out;
    bson::BSONObjIterator it(e.embeddedObject());
    while (it.more())
        out.push_back(it.next());
    return out;
}

std::string stringBytes(const bson::BSONElement& e)
{
    // The stored size counts the closing NUL, hence the minus one; NULs inside the text are kept.
    return std::string(e.valuestr(), static_cast<size_t>(e.valuestrsize() - 1));
}

std::string requiredString(const bson::BSONObj& obj, const char* key)
{
    const bson::BSONElement e = obj.getField(key);
    e.String(); // the library's own check and error
    return stringBytes(e);
}

float narrowToFloat(double value)
{
    // 1e300 becomes FLT_MAX, while infinities and NaN skip the clamp and stay what they are.
    if (std::isfinite(value)) {
        if (value > FLT_MAX)
            return FLT_MAX;
        if (value < -FLT_MAX)
            return -FLT_MAX;
    }
    return static_cast<float>(value);
}

bool lenientInt(const bson::BSONElement& e, int& out)
{
    switch (e.type()) {
    case bson::NumberInt:
        out = e._numberInt();
        return true;
    case bson::NumberLong:
        out = static_cast<int>(e._numberLong());
        return true;
    case bson::NumberDouble: {
        const double d = e._numberDouble();
        // The cast truncates, so 2147483647.9 is accepted as 2147483647, but 2147483648.0 is
        // refused.
        if (!(d > double(INT_MIN) - 1.0 && d < double(INT_MAX) + 1.0))
            return false; // NaN too
        out = static_cast<int>(d);
        return true;
    }
    default:
        return false;
    }
}

bool lenientDouble(const bson::BSONElement& e, double& out)
{
    switch (e.type()) {
    case bson::NumberInt:
    case bson::NumberLong:
    case bson::NumberDouble:
        out = e.numberDouble();
        return true;
    default:
        return false;
    }
}

} // namespace detail
} // namespace KQ
