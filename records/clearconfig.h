#pragma once

#include <boost/shared_ptr.hpp>

#include <map>
#include <sstream>
#include <string>

#include "records/recordbase.h"
#include "records/clearsubconfig.h"
#include "records/cleardestable.h"

namespace mwservice {

/**
 * One data-clearing configuration ("数据清算"): its clearing rules and its
 * destination tables. Type id 2601. Key: `m_nID`, as its plain decimal text.
 *
 * A new record holds the largest value of each width in its integer members
 * (0x7fffffffffffffff, 0x7fffffff) and empty texts and maps. Copies share
 * the child records of their maps with the source (the maps themselves are
 * separate).
 */
class CClearConfig : public CRecordT<CClearConfig, 2601>
{
public:
    static constexpr const char* kTypeName = "CClearConfig";

    CClearConfig() = default;
    /** Copies every member; maps hold the same child records as `other`. Carries the base text. */
    CClearConfig(const CClearConfig& other) = default;
    /** Takes every field of `other` through IData::assign (maps share their children). */
    CClearConfig& operator=(const CClearConfig& other) { return assignFrom(other); }

    /** The key text of `id`: its decimal form as a fresh std::ostringstream writes it. */
    static std::string makeKey(long long id);
    /** The key hash of `id`, continued from `seed` (the same as getHashKey). */
    static long long makeHashKey(long long seed, long long id);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    long long m_nID = 0x7fffffffffffffffLL;
    std::string m_strGuid;  ///< "数据清算GUID" (GUID of the data-clearing configuration)
    std::string m_strCode;
    std::string m_strName;  ///< "创建时间" (creation time)
    int m_nType = 0x7fffffff;
    int m_nIndex = 0x7fffffff;
    std::string m_strDesc;  ///< "创建时间" (creation time)
    std::string m_strCreateTime;  ///< "创建时间" (creation time)
    std::map<long long, CClearSubConfigPtr> m_vSubConfigs;
    std::map<long long, CClearDesTablePtr> m_vDesTables;
};

typedef boost::shared_ptr<CClearConfig> CClearConfigPtr;

} // namespace mwservice
