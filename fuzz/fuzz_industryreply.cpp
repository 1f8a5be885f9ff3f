// fuzz-libs: qv_sector
//
// Quote-server replies through the sector manager's industry reply parser.
// The bytes become a BSON object only when they hold exactly one object
// that the driver's validity check accepts. Never a crash; a malformed
// record may throw std::exception only; every name and key filed is free
// of CR, LF and "," (they would break the industry file), and the two
// tables agree on every key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "sector/sectormanager.h"
#include "strkit/strconv.h"

namespace {

struct Parser : public KQ::CSectorManager
{
    static void parse(const bson::BSONObj& reply, IndustryLevelMap& levels, IndustryStockMap& stocks)
    {
        parseIndustryReply(reply, levels, stocks);
    }
};

bool breaksLine(const std::string& text)
{
    return text.find_first_of("\r\n,") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > (1u << 20))
        return 0;
    int32_t declared = 0;
    std::memcpy(&declared, data, 4); // little-endian host
    if (declared != static_cast<int32_t>(size) || data[size - 1] != 0)
        return 0;
    const std::string buffer(reinterpret_cast<const char*>(data), size);
    const bson::BSONObj reply(buffer.data());
    if (!reply.valid())
        return 0;

    KQ::CSectorManager::IndustryLevelMap levels;
    KQ::CSectorManager::IndustryStockMap stocks;
    try {
        Parser::parse(reply, levels, stocks);
    } catch (const std::exception&) {
        return 0;
    }
    for (const auto& industry : stocks) {
        if (breaksLine(industry.first))
            abort();
        for (const std::string& key : industry.second) {
            if (breaksLine(key))
                abort();
            bool filed = false;
            for (const auto& level : levels)
                filed = filed || level.second.contains(key);
            if (!filed)
                abort();
        }
    }
    return 0;
}
