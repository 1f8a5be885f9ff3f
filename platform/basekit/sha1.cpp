/*
 * Computes SHA-1 digests with OpenSSL's one-shot call and turns bytes into hexadecimal text; the
 * string form of hexlify wraps the buffer form.
 */
#include "basekit/sha1.h"

#include <openssl/evp.h>

#include <cstring>

bool sha1_checksum(unsigned char* digest, const void* data, size_t length)
{
    static const unsigned char empty = 0;
    unsigned int written = 0;
    if (!digest)
        return false;
    // A null data pointer is replaced by a valid address and length 0, giving the digest of empty
    // input.
    if (EVP_Digest(data ? data : &empty, data ? length : 0, digest, &written, EVP_sha1(), nullptr) != 1
        || written != SHA1_DIGEST_LENGTH) {
        std::memset(digest, 0, SHA1_DIGEST_LENGTH);
        return false;
    }
    return true;
}

size_t hexlify(char* out, const unsigned char* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
        // High half first: 0xa5 becomes 'a', then '5'.
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0f];
    }
    out[2 * length] = '\0';
    return 2 * length;
}

std::string hexlify(const void* data, size_t length)
{
    // The extra character holds the terminating zero and is trimmed afterwards.
    std::string text(2 * length + 1, '\0');
    hexlify(&text[0], static_cast<const unsigned char*>(data), length);
    text.resize(2 * length);
    return text;
}
