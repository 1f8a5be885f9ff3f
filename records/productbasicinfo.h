#pragma once

#include <boost/shared_ptr.hpp>

#include <sstream>
#include <string>

#include "records/recordbase.h"

namespace mwservice {

/**
 * The basic information of one investment product. Type id 2610. Key:
 * `m_nProductID`, as its plain decimal text.
 *
 * A new record holds 0x7fffffffffffffff (the largest 64-bit value) in its
 * integer members, 0.0 in its doubles, and empty texts.
 */
class CProductBasicInfo : public CRecordT<CProductBasicInfo, 2610>
{
public:
    static constexpr const char* kTypeName = "CProductBasicInfo";

    CProductBasicInfo() = default;
    /** Copies every member and the base text. */
    CProductBasicInfo(const CProductBasicInfo& other) = default;
    /** Takes every field of `other` through IData::assign. */
    CProductBasicInfo& operator=(const CProductBasicInfo& other) { return assignFrom(other); }

    /** The key text of `id`: its decimal form as a fresh std::ostringstream writes it. */
    static std::string makeKey(long long id);
    /** The key hash of `id`, continued from `seed` (the same as getHashKey). */
    static long long makeHashKey(long long seed, long long id);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    std::string m_strProductName;  ///< "产品名称" (product name)
    long long m_nProductID = 0x7fffffffffffffffLL;  ///< "产品ID" (product id)
    long long m_nInitDate = 0x7fffffffffffffffLL;  ///< "初始日期" (initial date)
    double m_dInitShare = 0.0;  ///< "初始份额" (initial share)
    double m_dInitFund = 0.0;  ///< "初始资金" (initial fund)
    double m_dDepositFee = 0.0;  ///< "存款利息" (deposit interest)
};

typedef boost::shared_ptr<CProductBasicInfo> CProductBasicInfoPtr;

} // namespace mwservice
