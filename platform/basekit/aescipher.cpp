/*
 * Enciphers and deciphers byte buffers through OpenSSL's EVP interface. init2 has to succeed
 * first: it fills m_key and m_iv from one digest and sets m_bReady, which run checks before it
 * works. Both public operations end in run and differ only in the direction flag. run builds a new
 * context from the stored key and IV on each call, so one call never continues the stream of
 * another.
 */
#include "basekit/aescipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>

namespace utils {

AESCipher::~AESCipher()
{
    // A plain memset on memory about to die may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(m_key, sizeof m_key);
    OPENSSL_cleanse(m_iv, sizeof m_iv);
}

bool AESCipher::init2(const unsigned char* key, int keyLength)
{
    // Cleared first, so a failed second init2 leaves the object refusing work instead of running
    // on with the previous key.
    m_bReady = false;
    if (!key || keyLength < 1)
        return false;
    unsigned char digest[32];
    unsigned int digestLength = 0;
    if (EVP_Digest(key, static_cast<size_t>(keyLength), digest, &digestLength, EVP_sha256(), nullptr) != 1
        || digestLength != sizeof digest)
        return false;
    std::memcpy(m_key, digest, 16);
    std::memcpy(m_iv, digest + 16, 16);
    // The digest is the key and IV together, so the stack copy is wiped as well.
    OPENSSL_cleanse(digest, sizeof digest);
    m_bReady = true;
    return true;
}

int AESCipher::encrypt(const unsigned char* in, uint64_t& inLength, unsigned char* out, uint64_t* outLength)
{
    return run(true, in, inLength, out, outLength);
}

int AESCipher::decrypt(const unsigned char* in, uint64_t& inLength, unsigned char* out, uint64_t* outLength)
{
    return run(false, in, inLength, out, outLength);
}

int AESCipher::run(bool encrypting, const unsigned char* in, uint64_t inLength, unsigned char* out,
                   uint64_t* outLength)
{
    if (!outLength)
        return BadArguments;
    // The capacity is read before the field is zeroed; from here on each failure return already
    // reports 0 bytes.
    const uint64_t capacity = *outLength;
    *outLength = 0;
    if (!m_bReady)
        return NotInitialised;
    // Empty input succeeds even with null buffers, because the pointer check comes later.
    if (inLength == 0)
        return Ok;
    if (!in || !out || capacity < inLength)
        return BadArguments;

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                         &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cfb128(), nullptr, m_key, m_iv, encrypting ? 1 : 0) != 1)
        return CipherFailed;

    // EVP counts in int; feed large inputs in chunks (the stream carries on).
    uint64_t done = 0;
    while (done < inLength) {
        const uint64_t left = inLength - done;
        // With a 32-bit int, 3221225472 bytes go through as three chunks of 1073741823 and a last
        // one of 3.
        const int chunk = left > static_cast<uint64_t>(INT_MAX / 2) ? INT_MAX / 2 : static_cast<int>(left);
        int written = 0;
        // CFB yields a byte for each byte taken, so any other count is a failure, and `in` and
        // `out` can share the offset `done`.
        if (EVP_CipherUpdate(ctx.get(), out + done, &written, in + done, chunk) != 1 || written != chunk)
            return CipherFailed;
        done += static_cast<uint64_t>(written);
    }
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out + done, &tail) != 1 || tail != 0)
        return CipherFailed;
    *outLength = done;
    return Ok;
}

} // namespace utils
