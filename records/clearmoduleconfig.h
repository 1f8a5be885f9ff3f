#pragma once

#include <boost/shared_ptr.hpp>

#include <map>
#include <sstream>
#include <string>

#include "records/recordbase.h"
#include "records/clearfieldconfig.h"

namespace mwservice {

/**
 * One module of a clearing rule, with its field mappings. Its group field
 * comes before its statistic field (unlike the rule). Type id 2603. Key:
 * `m_nID`, as its plain decimal text.
 *
 * A new record holds 0x7fffffffffffffff (the largest 64-bit value) in its
 * integer members and empty texts and maps. Copies share the child records
 * of their maps with the source (the maps themselves are separate).
 */
class CClearModuleConfig : public CRecordT<CClearModuleConfig, 2603>
{
public:
    static constexpr const char* kTypeName = "CClearModuleConfig";

    CClearModuleConfig() = default;
    /** Copies every member; maps hold the same child records as `other`. Carries the base text. */
    CClearModuleConfig(const CClearModuleConfig& other) = default;
    /** Takes every field of `other` through IData::assign (maps share their children). */
    CClearModuleConfig& operator=(const CClearModuleConfig& other) { return assignFrom(other); }

    /** The key text of `id`: its decimal form as a fresh std::ostringstream writes it. */
    static std::string makeKey(long long id);
    /** The key hash of `id`, continued from `seed` (the same as getHashKey). */
    static long long makeHashKey(long long seed, long long id);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    long long m_nID = 0x7fffffffffffffffLL;
    std::string m_strGuid;  ///< "清算模块GUID" (GUID of the clearing module)
    long long m_nSubId = 0x7fffffffffffffffLL;
    std::string m_strSubGuid;  ///< "清算规则GUID" (GUID of the clearing rule)
    std::string m_strCode;
    std::string m_strName;  ///< "审核人" (reviewer)
    std::string m_strFilterCond;
    std::string m_strGroupField;  ///< "汇总条件" (summary condition)
    std::string m_strStasticField;  ///< "汇总字段" (summary field)
    std::string m_strValidCond;
    std::string m_strCreateTime;  ///< "创建时间" (creation time)
    std::map<long long, CClearFieldConfigPtr> m_vFields;
};

typedef boost::shared_ptr<CClearModuleConfig> CClearModuleConfigPtr;

} // namespace mwservice
