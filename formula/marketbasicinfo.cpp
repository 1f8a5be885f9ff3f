/*
 * Defines the defaulted construction, copying, moving and destruction of a plain value struct out
 * of line; copying and moving go member by member.
 */
#include "formula/marketbasicinfo.h"

namespace KQ {

CMarketBasicInfo::CMarketBasicInfo() = default;
CMarketBasicInfo::~CMarketBasicInfo() = default;
CMarketBasicInfo::CMarketBasicInfo(const CMarketBasicInfo& other) = default;
CMarketBasicInfo::CMarketBasicInfo(CMarketBasicInfo&& other) noexcept = default;
CMarketBasicInfo& CMarketBasicInfo::operator=(const CMarketBasicInfo& other) = default;
CMarketBasicInfo& CMarketBasicInfo::operator=(CMarketBasicInfo&& other) noexcept = default;

} // namespace KQ
