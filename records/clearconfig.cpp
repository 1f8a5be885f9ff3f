/*
 * Derives a record's text key and seeded hash from its id. getHashKey goes through makeHashKey, so
 * a record and its bare id hash alike for one seed.
 */
#include "records/clearconfig.h"

#include "records/recordkey.h"

namespace mwservice {

std::string CClearConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

std::ostringstream& CClearConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

long long CClearConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
