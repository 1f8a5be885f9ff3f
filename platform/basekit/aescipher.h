#pragma once

#include "basekit/basecipher.h"

#include <cstdint>

namespace utils {

/**
 * AES-128 in CFB-128 mode (OpenSSL EVP): a stream mode, so the output has
 * exactly as many bytes as the input (no padding, no prefix) and any bytes,
 * NUL included, go through.
 *
 * Key widening: `init2` accepts a key of any length of at least one byte (the
 * callers pass 8). The key bytes are hashed with SHA-256; the first 16 bytes
 * of the digest are the AES-128 key and the last 16 the initialisation vector.
 * The same key therefore always gives the same output for the same input:
 * that is what lets saved files be read again, and it also means that two
 * texts enciphered under one key reveal where they begin alike. It hides
 * text from casual reading; it is not meant to protect secrets.
 *
 * One object may be used for any number of calls, from one thread at a time;
 * objects share nothing.
 */
class AESCipher : public BaseCipher
{
public:
    enum Result
    {
        Ok = 0,
        NotInitialised = -1, // init2 was not called or failed
        BadArguments = -2,   // null pointer, or the output area is too small
        CipherFailed = -3,   // OpenSSL reported an error
    };

    AESCipher() = default;
    ~AESCipher() override;

    /** Derives the AES key and IV from `key`. False for a null key or a length below 1. */
    bool init2(const unsigned char* key, int keyLength);

    /**
     * Enciphers `inLength` bytes into `out`. Needs `*outLength >= inLength`;
     * sets `*outLength` to `inLength` on success, 0 on failure. `in` and
     * `out` may be the same area.
     */
    int encrypt(const unsigned char* in, uint64_t& inLength, unsigned char* out,
                uint64_t* outLength) override;

    /** The inverse of `encrypt`, with the same rules. */
    int decrypt(const unsigned char* in, uint64_t& inLength, unsigned char* out,
                uint64_t* outLength) override;

private:
    int run(bool encrypting, const unsigned char* in, uint64_t inLength, unsigned char* out,
            uint64_t* outLength);

    unsigned char m_key[16] = {};
    unsigned char m_iv[16] = {};
    bool m_bReady = false;
};

} // namespace utils
