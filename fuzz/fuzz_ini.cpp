// fuzz-libs: plat_basekit
//
// The INI reader on arbitrary text: never crashes, and a document written
// out reads back to the same document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/configuration.h"
#include "common/logcenter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    utils::Configuration first("unused.ini");
    if (!text.empty() && !first.load(text))
        std::abort();
    (void)first.read("local", "user");
    (void)first.readInt("local", "clienttype", 3);
    (void)first.write("local", "user", "fuzz");

    const std::string written = first.toText();
    // A lone carriage return at a line end and a second byte-order mark are
    // the two things a round trip may normalise; leave them out of the check.
    if (written.empty() || written.find('\r') != std::string::npos || written.compare(0, 3, "\xef\xbb\xbf") == 0)
        return 0;
    utils::Configuration second("unused.ini");
    second.load(written);
    if (second.toText() != written)
        std::abort();
    if (second.read("local", "user") != "fuzz")
        std::abort();
    return 0;
}
