#pragma once

#include <boost/shared_ptr.hpp>

#include <sstream>
#include <string>

#include "records/recordbase.h"

namespace mwservice {

/**
 * A small message about one file item: a date, two ids and a name. Type id
 * 2608. It has no key: its key text is empty and its key hash is the seed.
 *
 * A new record holds 0x7fffffffffffffff (the largest 64-bit value) in its
 * integer members and empty texts.
 */
class CFileItemMsg : public CRecordT<CFileItemMsg, 2608>
{
public:
    static constexpr const char* kTypeName = "CFileItemMsg";

    CFileItemMsg() = default;
    /** Copies every member and the base text. */
    CFileItemMsg(const CFileItemMsg& other) = default;
    /** Takes every field of `other` through IData::assign. */
    CFileItemMsg& operator=(const CFileItemMsg& other) { return assignFrom(other); }

    /** The empty text: the type has no key. */
    static std::string makeKey();
    /** `seed` unchanged: the type has no key. */
    static long long makeHashKey(long long seed);

    /** Writes the key text with the stream's own format and returns the stream. */
    std::ostringstream& toStream(std::ostringstream& stream) const override;
    long long getHashKey(long long seed) const override;

    long long m_nCurDate = 0x7fffffffffffffffLL;
    long long m_nInterId = 0x7fffffffffffffffLL;
    long long m_nInterSubId = 0x7fffffffffffffffLL;
    std::string m_strName;
};

typedef boost::shared_ptr<CFileItemMsg> CFileItemMsgPtr;

} // namespace mwservice
