#pragma once

#include <boost/shared_ptr.hpp>

#include <sstream>
#include <string>

#include "records/recordbase.h"

namespace mwservice {

/**
 * One field mapping of a module: a source field to a field of a destination
 * table. Type id 2604. Key: `m_nID`, as its plain decimal text.
 *
 * A new record holds the largest value of each width in its integer members
 * (0x7fffffffffffffff, 0x7fffffff) and empty texts.
 */
class CClearFieldConfig : public CRecordT<CClearFieldConfig, 2604>
{
public:
    static constexpr const char* kTypeName = "CClearFieldConfig";

    CClearFieldConfig() = default;
    /** Copies every member and the base text. */
    CClearFieldConfig(const CClearFieldConfig& other) = default;
    /** Takes every field of `other` through IData::assign. */
    CClearFieldConfig& operator=(const CClearFieldConfig& other) { return assignFrom(other); }

    /** The key text of `id`: its decimal form as a fresh std::ostringstream writes it. */
    static std::string makeKey(long long id);
    /** The key hash of `id`, continued from `seed` (the same as getHashKey). */
    static long long makeHashKey(long long seed, long long id);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    long long m_nID = 0x7fffffffffffffffLL;
    long long m_nModuleId = 0x7fffffffffffffffLL;
    std::string m_strModuleGuid;  ///< "清算模块GUID" (GUID of the clearing module)
    int m_nIndex = 0x7fffffff;
    std::string m_strDesTable;  ///< "目标表" (destination table)
    std::string m_strName;  ///< "字段名称" (field name)
    std::string m_strSrcField;  ///< "源字段" (source field)
    std::string m_strDesField;  ///< "目标字段" (destination field)
    int m_nDesFieldType = 0x7fffffff;  ///< "目标字段" (destination field)
    std::string m_strDesc;  ///< "字段描述" (field description)
    std::string m_strCreateTime;  ///< "创建时间" (creation time)
};

typedef boost::shared_ptr<CClearFieldConfig> CClearFieldConfigPtr;

} // namespace mwservice
