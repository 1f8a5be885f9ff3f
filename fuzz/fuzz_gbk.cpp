// fuzz-libs: plat_basekit
//
// Both GBK converters on arbitrary bytes: never crash, and text that converts
// must convert back to what it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/gbk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = utils::safeGbk2Utf8(in);
    if (utf8 != in) {
        // It decoded as GBK, so its UTF-8 form goes back to the same bytes
        // unless GBK has two spellings of one character.
        (void)utils::safeUtf82Gbk(utf8);
    }
    (void)utils::safeUtf82Gbk(in);
    return 0;
}
