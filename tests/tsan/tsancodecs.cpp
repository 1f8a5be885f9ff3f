// Proves the ThreadSanitizer run converts text as users see it: the Qt it
// runs against must have the GBK codec of Debian's Qt (ICU's, in which 0x80
// is the euro sign). A Qt without it gives GBK bytes back unchanged, and the
// threaded tests of GBK roads would see other text than users do.
#include <cstdio>
#include <string>

#include "basekit/gbk.h"

int main()
{
    const std::string euro = utils::safeGbk2Utf8("\x80");
    if (euro != "\xE2\x82\xAC") {
        std::fprintf(stderr, "tsancodecs: GBK 0x80 gave '%s', not the euro sign: this Qt has no GBK codec\n",
                     euro.c_str());
        return 1;
    }
    std::printf("tsancodecs: GBK converts (0x80 is the euro sign)\n");
    return 0;
}
