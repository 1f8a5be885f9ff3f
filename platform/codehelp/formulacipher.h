#pragma once

#include <cstdint>
#include <string>

namespace KQ {

/**
 * The cipher of exported formula files: basekit's `utils::AESCipher` keyed
 * by the key's bytes. Length-preserving, no header and no check value: any
 * bytes decipher to some bytes, and a wrong key is not noticed here (the
 * caller's parse of the plain text fails instead). Files enciphered by other
 * programs, with another cipher, cannot be read.
 *
 * Both return false (output emptied) for an empty key, for a null `data`
 * with a non-zero length, and when the cipher fails; `out` may be the same
 * string as the input only when `data` does not point into it. Neither logs
 * the key or the data. Thread-safe.
 */
bool decrypt(const char* data, uint64_t length, const std::string& key, std::string& out);
bool encrypt(const char* data, uint64_t length, const std::string& key, std::string& out);

} // namespace KQ
