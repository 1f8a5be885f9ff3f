// fuzz-libs: plat_basekit
//
// base64_decode on arbitrary text: never writes past the documented size,
// and whatever decodes encodes back to text that decodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basekit/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static base64_state state;
    static const bool ready = base64_init(&state, url_base64) == 0;
    if (!ready)
        std::abort();

    const char* text = reinterpret_cast<const char*>(data);
    // Exactly the documented room: ASan catches a write past it.
    std::vector<unsigned char> bytes(base64_decoded_size(size));
    const int n = base64_decode(&state, bytes.data(), text, size, BASE64_NO_PADDING);
    if (n < 0)
        return 0;
    if (static_cast<size_t>(n) > bytes.size())
        std::abort();

    for (int options : {BASE64_NO_PADDING, BASE64_PADDING}) {
        std::vector<char> again(base64_encoded_size(static_cast<size_t>(n)));
        const int m = base64_encode(&state, again.data(), bytes.data(), static_cast<size_t>(n), options);
        if (m < 0)
            std::abort();
        std::vector<unsigned char> back(base64_decoded_size(static_cast<size_t>(m)));
        const int k = base64_decode(&state, back.data(), again.data(), static_cast<size_t>(m), options);
        if (k != n || (n > 0 && std::memcmp(back.data(), bytes.data(), static_cast<size_t>(n)) != 0))
            std::abort();
    }
    return 0;
}
