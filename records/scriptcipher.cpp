/*
 * Enciphers script text into unpadded URL-safe base64 and turns it back. Both directions first
 * refuse oversized input, then build a ScriptKey from the configured base bytes and the key text,
 * run a fresh cipher with it and compare the output length with the input length. Encoding follows
 * enciphering, and decoding precedes deciphering. Failures return the input unchanged, so callers
 * get no separate error signal.
 */
#include "records/scriptcipher.h"

#include "basekit/aescipher.h"
#include "basekit/base64.h"
#include "common/log.h"
#include "runsite/config.h"

#include <openssl/crypto.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace KQ {
namespace {

const char kBaseKeySetting[] = "scriptCipher/baseKey";
const char kKeyTextSetting[] = "scriptCipher/keyText";

// Built-in key material: every script saved so far was written with these.
// Changing them makes those scripts unreadable.
const unsigned char kDefaultBaseKey[8] = {0x3a, 0xc5, 0x1e, 0x97, 0x6b, 0xf2, 0x08, 0xd4};
const char kDefaultKeyText[] = "QvScr1ptK7";

constexpr size_t kKeyLength = 8;

// Accepts both letter cases; -1 marks any other character, which makes baseKey reject the whole
// setting.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The configured base bytes, or the built-in ones.
void baseKey(unsigned char out[kKeyLength])
{
    // The built-in bytes go in first, so an unset or rejected setting still leaves a complete base
    // in out.
    std::copy(kDefaultBaseKey, kDefaultBaseKey + kKeyLength, out);
    const QString text = getConfig()->value(kBaseKeySetting).toString();
    if (text.isEmpty())
        return;
    unsigned char parsed[kKeyLength];
    bool ok = text.size() == int(2 * kKeyLength);
    for (size_t i = 0; ok && i < kKeyLength; ++i) {
        const int hi = hexValue(text[int(2 * i)]);
        const int lo = hexValue(text[int(2 * i + 1)]);
        // A pair such as "7f" gives 7 * 16 + 15 = 127. A bad digit still stores a byte in parsed,
        // but clearing ok ends the loop and keeps parsed out of the result.
        ok = hi >= 0 && lo >= 0;
        parsed[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    if (ok)
        std::copy(parsed, parsed + kKeyLength, out);
    else
        QV_WARN(g_MWStdLogger, utils::bfmt("[KQ::scriptCipher] setting %1% is not 16 hexadecimal digits; "
                                           "the built-in value is used",
                                           kBaseKeySetting));
    OPENSSL_cleanse(parsed, sizeof parsed);
}

// The key of one call; wiped when the call ends.
struct ScriptKey
{
    explicit ScriptKey(const std::string& keyText)
    {
        baseKey(bytes);
        const std::string text = keyText.empty() ? scriptKeyText() : keyText;
        // A three-byte key text changes bytes 0 to 2 only. The sum wraps, so base 0xf0 plus text
        // byte 0x20 gives 0x10.
        for (size_t i = 0; i < kKeyLength && i < text.size(); ++i)
            bytes[i] = static_cast<unsigned char>(bytes[i] + static_cast<unsigned char>(text[i]));
    }
    ~ScriptKey() { OPENSSL_cleanse(bytes, sizeof bytes); }
    ScriptKey(const ScriptKey&) = delete;
    ScriptKey& operator=(const ScriptKey&) = delete;

    unsigned char bytes[kKeyLength] = {};
};

const base64_state& urlCoder()
{
    // The static is initialised once, even with concurrent first calls, and is const afterwards,
    // so threads can share it.
    static const base64_state state = [] {
        base64_state s;
        base64_init(&s, url_base64);
        return s;
    }();
    return state;
}

bool refused(const char* function, size_t length)
{
    // The limit also keeps encoded lengths within int: just under 2^30 bytes encode to about 1.43
    // billion characters, below 2^31 - 1.
    if (length < kMaxScriptCipherText)
        return false;
    QV_WARN(g_MWStdLogger,
            utils::bfmt("[KQ::%1%] text of %2% bytes refused: 1 GiB or more; returned unchanged", function, length));
    return true;
}

} // namespace

std::string scriptKeyText()
{
    const QString text = getConfig()->value(kKeyTextSetting).toString();
    if (text.isEmpty())
        return kDefaultKeyText;
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

std::string encryptScriptText(const std::string& keyText, const std::string& plainText)
{
    if (refused("encryptScriptText", plainText.size()))
        return plainText;

    const uint64_t n = plainText.size();
    std::vector<unsigned char> enciphered(n);
    uint64_t inLength = n;
    uint64_t outLength = n;
    {
        // The block ends the key's life, and so wipes its bytes, before encoding starts.
        const ScriptKey key(keyText);
        std::unique_ptr<utils::AESCipher> cipher(new utils::AESCipher);
        cipher->init2(key.bytes, int(kKeyLength));
        cipher->encrypt(reinterpret_cast<const unsigned char*>(plainText.data()), inLength, enciphered.data(),
                        &outLength);
    }
    if (outLength != n)
        return plainText;

    std::string text(base64_encoded_size(n), '\0');
    const int written = base64_encode(&urlCoder(), &text[0], enciphered.data(), n, BASE64_NO_PADDING);
    if (written < 0)
        return plainText;
    // Trimming to the written count drops the unused tail of the buffer; ten bytes, for example,
    // become 14 characters.
    text.resize(static_cast<size_t>(written));
    return text;
}

std::string decryptScriptText(const std::string& keyText, const std::string& cipherText)
{
    if (refused("decryptScriptText", cipherText.size()))
        return cipherText;

    std::vector<unsigned char> decoded(base64_decoded_size(cipherText.size()));
    const int d = base64_decode(&urlCoder(), decoded.data(), cipherText.data(), cipherText.size(),
                                BASE64_NO_PADDING);
    if (d < 0) {
        QV_DEBUG(g_MWStdLogger, "[KQ::decryptScriptText] text is not URL-safe base64; returned unchanged");
        return cipherText;
    }

    // Base64 never decodes to more bytes than it has characters, so the cipher text's size leaves
    // room for d bytes.
    std::vector<unsigned char> plain(cipherText.size());
    uint64_t inLength = static_cast<uint64_t>(d);
    uint64_t outLength = plain.size();
    {
        const ScriptKey key(keyText);
        std::unique_ptr<utils::AESCipher> cipher(new utils::AESCipher);
        cipher->init2(key.bytes, int(kKeyLength));
        cipher->decrypt(decoded.data(), inLength, plain.data(), &outLength);
    }
    if (outLength != static_cast<uint64_t>(d))
        return cipherText;
    std::string result(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(outLength));
    // result already holds its own copy, so the working buffer can be wiped before it is freed.
    OPENSSL_cleanse(plain.data(), plain.size());
    return result;
}

} // namespace KQ
