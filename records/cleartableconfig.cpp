/*
 * Uses m_nID as the whole key: makeKey and makeHashKey need only an id, so a caller can compute a
 * record's key without building the record first.
 */
#include "records/cleartableconfig.h"

#include "records/recordkey.h"

namespace mwservice {

std::string CClearTableConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearTableConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

std::ostringstream& CClearTableConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

long long CClearTableConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
