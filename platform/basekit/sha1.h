#pragma once

#include <cstddef>
#include <string>

/**
 * SHA-1 (FIPS 180-4) on OpenSSL and its hexadecimal form. Thread-safe.
 */

/** Size of a SHA-1 digest in bytes. */
constexpr size_t SHA1_DIGEST_LENGTH = 20;

/**
 * Computes the 20-byte SHA-1 digest of `length` bytes at `data` into
 * `digest`. A null `data` is allowed with length 0. Returns false (digest
 * zeroed) only when OpenSSL fails.
 */
bool sha1_checksum(unsigned char* digest, const void* data, size_t length);

/**
 * Writes the bytes as lower-case hexadecimal, two digits per byte, followed by
 * a terminating zero: `out` must hold 2 * length + 1 characters. Returns the
 * number of digits written (2 * length).
 */
size_t hexlify(char* out, const unsigned char* data, size_t length);

/** The same as a string. */
std::string hexlify(const void* data, size_t length);
