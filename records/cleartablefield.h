#pragma once

#include <boost/shared_ptr.hpp>

#include <sstream>
#include <string>

#include "records/recordbase.h"

namespace mwservice {

/**
 * One field of a table definition. Type id 2606. Key: `m_nID`, as its plain
 * decimal text.
 *
 * A new record holds the largest value of each width in its integer members
 * (0x7fffffffffffffff, 0x7fffffff) and empty texts.
 */
class CClearTableField : public CRecordT<CClearTableField, 2606>
{
public:
    static constexpr const char* kTypeName = "CClearTableField";

    CClearTableField() = default;
    /** Copies every member and the base text. */
    CClearTableField(const CClearTableField& other) = default;
    /** Takes every field of `other` through IData::assign. */
    CClearTableField& operator=(const CClearTableField& other) { return assignFrom(other); }

    /** The key text of `id`: its decimal form as a fresh std::ostringstream writes it. */
    static std::string makeKey(long long id);
    /** The key hash of `id`, continued from `seed` (the same as getHashKey). */
    static long long makeHashKey(long long seed, long long id);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    long long m_nID = 0x7fffffffffffffffLL;
    long long m_nTableId = 0x7fffffffffffffffLL;
    std::string m_strName;
    std::string m_strTableGuid;  ///< "清算表格GUID" (GUID of the clearing table)
    std::string m_strFieldName;  ///< "字段名称" (field name)
    int m_nFieldType = 0x7fffffff;  ///< "字段类型" (field type)
    std::string m_strDesc;  ///< "对象描述" (object description)
    std::string m_strCreateTime;  ///< "创建时间" (creation time)
};

typedef boost::shared_ptr<CClearTableField> CClearTableFieldPtr;

} // namespace mwservice
