// fuzz-libs: qv_records
//
// decryptScriptText on arbitrary text under the default key and under a key
// text taken from the input: it returns some text and never crashes. The
// same bytes enciphered come out as URL-safe base64 of the same length and
// decipher back to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/logcenter.h"
#include "records/scriptcipher.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string key = text.substr(0, size % 12);

    KQ::decryptScriptText("", text);
    KQ::decryptScriptText(key, text);

    const std::string enciphered = KQ::encryptScriptText(key, text);
    if (enciphered.size() != (size * 4 + 2) / 3)
        std::abort();
    for (char c : enciphered) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
                        || c == '_';
        if (!ok)
            std::abort();
    }
    if (KQ::decryptScriptText(key, enciphered) != text)
        std::abort();
    return 0;
}
