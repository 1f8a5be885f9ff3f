#pragma once

#include <boost/shared_ptr.hpp>

#include <map>
#include <sstream>
#include <string>

#include "records/recordbase.h"
#include "records/clearmoduleconfig.h"

namespace mwservice {

/**
 * One clearing rule of a configuration, with its modules. Type id 2602. Key:
 * `m_nID`, as its plain decimal text.
 *
 * A new record holds the largest value of each width in its integer members
 * (0x7fffffffffffffff, 0x7fffffff) and empty texts and maps. Copies share
 * the child records of their maps with the source (the maps themselves are
 * separate).
 */
class CClearSubConfig : public CRecordT<CClearSubConfig, 2602>
{
public:
    static constexpr const char* kTypeName = "CClearSubConfig";

    CClearSubConfig() = default;
    /** Copies every member; maps hold the same child records as `other`. Carries the base text. */
    CClearSubConfig(const CClearSubConfig& other) = default;
    /** Takes every field of `other` through IData::assign (maps share their children). */
    CClearSubConfig& operator=(const CClearSubConfig& other) { return assignFrom(other); }

    /** The key text of `id`: its decimal form as a fresh std::ostringstream writes it. */
    static std::string makeKey(long long id);
    /** The key hash of `id`, continued from `seed` (the same as getHashKey). */
    static long long makeHashKey(long long seed, long long id);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    long long m_nID = 0x7fffffffffffffffLL;
    std::string m_strGuid;  ///< "清算规则GUID" (GUID of the clearing rule)
    long long m_nCfgId = 0x7fffffffffffffffLL;
    std::string m_strCfgGuid;  ///< "数据清算GUID" (GUID of the data-clearing configuration)
    std::string m_strCode;  ///< "清算规则编码" (code of the clearing rule)
    std::string m_strName;  ///< "审核人" (reviewer)
    long long m_nPreId = 0x7fffffffffffffffLL;
    int m_nSourceType = 0x7fffffff;
    std::string m_strSource;
    std::string m_strConfig;
    std::string m_strFilterCond;  ///< "筛选条件" (filter condition)
    std::string m_strStasticField;  ///< "汇总字段" (summary field)
    std::string m_strGroupField;  ///< "汇总条件" (summary condition)
    std::string m_strDesc;  ///< "审核人" (reviewer)
    std::string m_strCreateTime;  ///< "创建时间" (creation time)
    std::map<long long, CClearModuleConfigPtr> m_vModules;
};

typedef boost::shared_ptr<CClearSubConfig> CClearSubConfigPtr;

} // namespace mwservice
