#pragma once

#include <boost/shared_ptr.hpp>

#include <sstream>
#include <string>

#include "records/recordbase.h"

namespace mwservice {

/**
 * The fee rates of one combination of trading market, security type,
 * business type and security code. Type id 2609. Key: the four texts market,
 * security type, business type and code.
 *
 * A new record holds 0.0 in its doubles and empty texts.
 */
class CFeeTable : public CRecordT<CFeeTable, 2609>
{
public:
    static constexpr const char* kTypeName = "CFeeTable";

    CFeeTable() = default;
    /** Copies every member and the base text. */
    CFeeTable(const CFeeTable& other) = default;
    /** Takes every field of `other` through IData::assign. */
    CFeeTable& operator=(const CFeeTable& other) { return assignFrom(other); }

    /** The four key texts joined by KEY_SPLITTER. */
    static std::string makeKey(const std::string& market, const std::string& stockType,
                               const std::string& businessType, const std::string& code);
    /**
     * CRC-64 chained from `seed` over the four texts with "____" between
     * neighbours (not KEY_SPLITTER); the same as getHashKey.
     */
    static long long makeHashKey(const std::string& market, const std::string& stockType,
                                 const std::string& businessType, const std::string& code, long long seed);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    std::string m_sStockMarket;  ///< "交易市场" (trading market)
    std::string m_sStockType;  ///< "证券类型" (security type)
    std::string m_sBusinessType;  ///< "业务类型" (business type)
    std::string m_sStockCode;  ///< "证券编码" (security code)
    double m_dSXF = 0.0;  ///< "手续费" (handling fee)
    double m_dGHF = 0.0;  ///< "过户费" (transfer fee)
    double m_dYHS = 0.0;  ///< "印花税" (stamp duty)
    double m_dZGF = 0.0;  ///< "证管费" (securities regulatory fee)
    double m_dJSF = 0.0;  ///< "经手费" (exchange handling fee)
    double m_dYJL = 0.0;  ///< "佣金率" (commission rate)
};

typedef boost::shared_ptr<CFeeTable> CFeeTablePtr;

} // namespace mwservice
