// fuzz-libs: plat_basekit
//
// zlibDecompress on arbitrary bytes: never crashes, keeps to its output
// bound, and what inflates compresses and inflates back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/logcenter.h"
#include "basekit/zlibcodec.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t bound = 1 << 20;
    std::vector<unsigned char> out;
    if (!utils::zlibDecompress(data, size, out, bound)) {
        if (!out.empty())
            std::abort();
        return 0;
    }
    if (out.size() > bound)
        std::abort();
    std::vector<unsigned char> again, back;
    if (!utils::zlibCompress(out.data(), out.size(), again)
        || !utils::zlibDecompress(again.data(), again.size(), back, bound) || back != out)
        std::abort();
    return 0;
}
