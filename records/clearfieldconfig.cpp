/*
 * Builds the key from m_nID alone: getHashKey goes through makeHashKey, which hashes the text that
 * makeKey returns, so the text and the hash stay in step.
 */
#include "records/clearfieldconfig.h"

#include "records/recordkey.h"

namespace mwservice {

std::string CClearFieldConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearFieldConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

std::ostringstream& CClearFieldConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

long long CClearFieldConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
