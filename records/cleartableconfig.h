#pragma once

#include <boost/shared_ptr.hpp>

#include <map>
#include <sstream>
#include <string>

#include "records/recordbase.h"
#include "records/cleartablefield.h"

namespace mwservice {

/**
 * One table definition, with its fields. Type id 2605. Key: `m_nID`, as its
 * plain decimal text.
 *
 * A new record holds 0x7fffffffffffffff (the largest 64-bit value) in its
 * integer members and empty texts and maps. Copies share the child records
 * of their maps with the source (the maps themselves are separate).
 */
class CClearTableConfig : public CRecordT<CClearTableConfig, 2605>
{
public:
    static constexpr const char* kTypeName = "CClearTableConfig";

    CClearTableConfig() = default;
    /** Copies every member; maps hold the same child records as `other`. Carries the base text. */
    CClearTableConfig(const CClearTableConfig& other) = default;
    /** Takes every field of `other` through IData::assign (maps share their children). */
    CClearTableConfig& operator=(const CClearTableConfig& other) { return assignFrom(other); }

    /** The key text of `id`: its decimal form as a fresh std::ostringstream writes it. */
    static std::string makeKey(long long id);
    /** The key hash of `id`, continued from `seed` (the same as getHashKey). */
    static long long makeHashKey(long long seed, long long id);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    long long m_nID = 0x7fffffffffffffffLL;
    std::string m_strGuid;  ///< "清算表格GUID" (GUID of the clearing table)
    std::string m_strName;
    std::string m_strDesc;  ///< "对象描述" (object description)
    std::string m_strCreateTime;  ///< "创建时间" (creation time)
    std::map<long long, CClearTableFieldPtr> m_vFields;
};

typedef boost::shared_ptr<CClearTableConfig> CClearTableConfigPtr;

} // namespace mwservice
