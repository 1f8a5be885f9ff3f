// fuzz-libs: qv_sector
//
// Industry-file bytes through the sector manager's file reader: never a
// crash; every key it files is non-empty and free of "," and line breaks,
// and sits under a level of 1 to 3; the trading day is the text before the
// first line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sector/sectormanager.h"

namespace {

struct Reader : public KQ::CSectorManager
{
    static int read(const std::string& bytes, IndustryLevelMap& levels, std::string& day)
    {
        return parseIndustryFile(bytes, levels, day);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    KQ::CSectorManager::IndustryLevelMap levels;
    std::string day;
    const int lines = Reader::read(bytes, levels, day);
    if (day != bytes.substr(0, bytes.find('\n')) || lines < 0)
        abort();
    for (const auto& level : levels) {
        if (level.first < 1 || level.first > 3)
            abort();
        for (auto it = level.second.constBegin(); it != level.second.constEnd(); ++it) {
            if (it.key().empty() || it.key().find_first_of(",\n") != std::string::npos || it.value().isEmpty())
                abort();
        }
    }
    return 0;
}
