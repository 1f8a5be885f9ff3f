#pragma once

// Reading the catalog's BSON forms (private): required and optional keys
// with the BSON library's own errors, and the numeric narrowing rules.

#include <QString>

#include <utility>
#include <string>
#include <vector>

#include "common/bsondefs.h"

namespace KQ {
namespace detail {

/**
 * The top-level fields of a document by name, found once (a lookup by
 * `BSONObj::getField` walks the fields each time). A name given twice finds
 * its first field, as `getField` does; a missing one gives an EOO element.
 * The document must outlive the index.
 */
class FieldIndex
{
public:
    explicit FieldIndex(const bson::BSONObj& obj);
    bson::BSONElement operator[](const char* key) const;
    bool has(const char* key) const;

private:
    // By name (pointing into the document), the first field of a name first.
    std::vector<std::pair<const char*, bson::BSONElement>> m_fields;
};

/**
 * The elements of an array field, in document order. Throws the BSON
 * library's exception (code 13111, its own wording) when the field is
 * missing (EOO) or holds no array.
 */
std::vector<bson::BSONElement> requiredArray(const bson::BSONElement& e);
std::vector<bson::BSONElement> requiredArray(const bson::BSONObj& obj, const char* key);

/** The bytes of a string element, embedded NULs kept (the caller checked the type). */
std::string stringBytes(const bson::BSONElement& e);

/** A string field (required: the library's exception when missing or not a string). */
std::string requiredString(const bson::BSONElement& e);
std::string requiredString(const bson::BSONObj& obj, const char* key);

/** A double narrowed to float: finite values beyond the float range become +-FLT_MAX. */
float narrowToFloat(double value);

/**
 * A number of any BSON numeric type as int, for lenient keys: a double is
 * truncated when it fits (false for NaN and values outside the int range),
 * a 64-bit integer is cut to int. False for other types.
 */
bool lenientInt(const bson::BSONElement& e, int& out);

/** Any BSON numeric type as double; false for other types. */
bool lenientDouble(const bson::BSONElement& e, double& out);

} // namespace detail
} // namespace KQ
