// fuzz-libs: qv_strategy
//
// Any bytes through the carrying GBK decoder of the process output, cut at
// places the first bytes choose: never a crash, and text that is valid GBK
// gives the same UTF-8 however it is cut.
//
// Seeds in corpus/gbkchunks/, hand-written: Chinese GBK text with ASCII,
// a lone lead byte at the end, and bytes that are no GBK.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/gbk.h"
#include "strategy/gbkchunkdecoder_p.h"

namespace {

// Code page 936 as the converter takes it (the test's own statement of the rule).
bool wellFormedGbk(const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c <= 0x80)
            continue;
        if (c == 0xFF || i + 1 >= s.size())
            return false;
        const unsigned char t = static_cast<unsigned char>(s[i + 1]);
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
        ++i;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte says how many cut bytes follow (at most 8).
    const size_t cuts = std::min<size_t>(data[0] % 9, size - 1);
    const std::string text(reinterpret_cast<const char*>(data + 1 + cuts), size - 1 - cuts);
    std::vector<size_t> at;
    for (size_t i = 0; i < cuts; ++i)
        at.push_back(text.empty() ? 0 : data[1 + i] % (text.size() + 1));
    std::sort(at.begin(), at.end());

    KQ::detail::GbkChunkDecoder decoder;
    std::string out;
    size_t from = 0;
    for (size_t cut : at) {
        out += decoder.feed(text.substr(from, cut - from));
        from = cut;
    }
    out += decoder.feed(text.substr(from));
    out += decoder.finish();
    if (wellFormedGbk(text) && out != utils::safeGbk2Utf8(text))
        abort();
    return 0;
}
