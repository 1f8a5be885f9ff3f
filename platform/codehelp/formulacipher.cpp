/*
 * Runs both directions through one routine that differs only in the cipher call, working in a
 * private buffer that reaches the caller on success alone.
 */
#include "codehelp/formulacipher.h"

#include "basekit/aescipher.h"

namespace KQ {

namespace {

bool run(bool enciphering, const char* data, uint64_t length, const std::string& key, std::string& out)
{
    out.clear();
    // The key is checked before the length, so an empty key fails even when there is nothing to
    // process.
    if (key.empty() || (!data && length != 0))
        return false;
    // Empty input succeeds with empty output and never sets up the cipher.
    if (length == 0)
        return true;
    utils::AESCipher cipher;
    if (!cipher.init2(reinterpret_cast<const unsigned char*>(key.data()), static_cast<int>(key.size())))
        return false;
    std::string result(static_cast<size_t>(length), '\0');
    uint64_t inLength = length;
    uint64_t outLength = length;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
    unsigned char* target = reinterpret_cast<unsigned char*>(&result[0]);
    const int rc = enciphering ? cipher.encrypt(in, inLength, target, &outLength)
                               : cipher.decrypt(in, inLength, target, &outLength);
    // A changed output length counts as failure even when the cipher reports Ok, which keeps the
    // result exactly as long as the input.
    if (rc != utils::AESCipher::Ok || outLength != length)
        return false;
    out.swap(result);
    return true;
}

} // namespace

bool decrypt(const char* data, uint64_t length, const std::string& key, std::string& out)
{
    return run(false, data, length, key, out);
}

bool encrypt(const char* data, uint64_t length, const std::string& key, std::string& out)
{
    return run(true, data, length, key, out);
}

} // namespace KQ
