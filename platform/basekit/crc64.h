#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace utils {

/**
 * CRC-64 with the Jones polynomial (0xad93d23594c935a9), reflected input and
 * output, no final xor. `crc` is the running register, so
 * crc64(crc64(s, a), b) == crc64(s, a followed by b); start with 0.
 * The check value of "123456789" is 0xe9c6d914c4b8d9ca.
 */
uint64_t crc64(uint64_t crc, const void* data, size_t length);

/**
 * The text hash of the code base: crc64 from 0 over the bytes. Switches on it
 * compare whole texts, case-sensitively; two different texts may in theory
 * collide, so code that must be exact compares the texts as well.
 */
uint64_t hash(const char* data, size_t length);
uint64_t hash(const std::string& text);

} // namespace utils
