// fuzz-libs: plat_basekit
//
// dateToSeconds on arbitrary text: never crashes; a time it accepts breaks
// into calendar fields that join back to it (within the hour that a change
// of daylight saving time may repeat).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "basekit/datetime.h"
#include "common/logcenter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    utils::CLogCenter::setLogEnabled(false);
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int64_t seconds = utils::dateToSeconds(text);
    if (seconds == 0)
        return 0;
    const utils::DateTime t = utils::secondsToDateTime(seconds);
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31)
        std::abort();
    const int64_t back = utils::timeToMilliseconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
    if (back - seconds * 1000 > 3600000 || seconds * 1000 - back > 3600000)
        std::abort();
    return 0;
}
