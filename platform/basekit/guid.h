#pragma once

#include <string>

namespace utils {

/**
 * A new random GUID (RFC 4122 version 4, from the system's random source) in
 * its 36-character text form: lower-case hexadecimal in groups of 8-4-4-4-12
 * separated by "-", without braces ("3f2504e0-4f89-41d3-9a0c-0305e82c3301").
 * Thread-safe.
 */
std::string getGuid();

} // namespace utils
