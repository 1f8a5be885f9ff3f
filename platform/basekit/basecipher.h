#pragma once

#include <cstdint>

namespace utils {

/**
 * Interface of the symmetric ciphers of the code base. Both operations take
 * the input bytes and their count, an output area and, in `*outLength`, the
 * capacity of that area; on return `*outLength` holds the number of bytes
 * produced (0 on failure). They return 0 on success and a negative code on
 * failure. `inLength` is taken by reference for the callers' sake and is not
 * changed.
 */
class BaseCipher
{
public:
    virtual ~BaseCipher() = default;

    virtual int encrypt(const unsigned char* in, uint64_t& inLength, unsigned char* out,
                        uint64_t* outLength) = 0;
    virtual int decrypt(const unsigned char* in, uint64_t& inLength, unsigned char* out,
                        uint64_t* outLength) = 0;
};

} // namespace utils
