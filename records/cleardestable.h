#pragma once

#include <boost/shared_ptr.hpp>

#include <sstream>
#include <string>

#include "records/recordbase.h"

namespace mwservice {

/**
 * One destination table of a configuration. Type id 2607. Key: `m_nID`, as
 * its plain decimal text.
 *
 * A new record holds the largest value of each width in its integer members
 * (0x7fffffffffffffff, 0x7fffffff) and empty texts.
 */
class CClearDesTable : public CRecordT<CClearDesTable, 2607>
{
public:
    static constexpr const char* kTypeName = "CClearDesTable";

    CClearDesTable() = default;
    /** Copies every member and the base text. */
    CClearDesTable(const CClearDesTable& other) = default;
    /** Takes every field of `other` through IData::assign. */
    CClearDesTable& operator=(const CClearDesTable& other) { return assignFrom(other); }

    /** The key text of `id`: its decimal form as a fresh std::ostringstream writes it. */
    static std::string makeKey(long long id);
    /** The key hash of `id`, continued from `seed` (the same as getHashKey). */
    static long long makeHashKey(long long seed, long long id);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    long long m_nID = 0x7fffffffffffffffLL;
    long long m_nCfgId = 0x7fffffffffffffffLL;
    std::string m_strCfgGuid;
    int m_nIndex = 0x7fffffff;
    std::string m_strTable;
    std::string m_strDelete;  ///< "字段名称" (field name)
    std::string m_strCreateTime;  ///< "创建时间" (creation time)
};

typedef boost::shared_ptr<CClearDesTable> CClearDesTablePtr;

} // namespace mwservice
