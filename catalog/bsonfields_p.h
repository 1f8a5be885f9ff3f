#pragma once

// Reading the catalog's BSON forms (private): required and optional keys
// with the BSON library's own errors, and the numeric narrowing rules.

#include <QString>

#include <string>
#include <vector>

#include "common/bsondefs.h"

namespace KQ {
namespace detail {

/**
 * The elements of the array under `key`, in document order. Throws the BSON
 * library's exception (code 13111, its own wording) when the key is missing
 * or holds no array.
 */
std::vector<bson::BSONElement> requiredArray(const bson::BSONObj& obj, const char* key);

/** The bytes of a string element, embedded NULs kept (the caller checked the type). */
std::string stringBytes(const bson::BSONElement& e);

/** A string key (required: the library's exception when missing or not a string). */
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
