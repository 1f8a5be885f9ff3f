// fuzz-libs: qv_strategy
//
// Any bytes as a Windows command line through the splitter of runCmd:
// never a crash, and the arguments never hold more bytes than the line
// (quotes and blanks only go, backslashes only halve).
//
// Seeds in corpus/cmdline/, hand-written: the runner's own command line,
// nested quotes with backslash runs, and shell metacharacters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "strategy/commandline_p.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const std::string& arg : KQ::detail::splitWindowsCommandLine(line))
        total += arg.size();
    if (total > size)
        abort();
    return 0;
}
