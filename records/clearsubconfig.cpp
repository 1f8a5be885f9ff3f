/*
 * Keys a rule by m_nID alone; the parent id m_nCfgId takes no part, so rules of different
 * configurations with equal ids get equal keys and hashes.
 */
#include "records/clearsubconfig.h"

#include "records/recordkey.h"

namespace mwservice {

std::string CClearSubConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearSubConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

std::ostringstream& CClearSubConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

long long CClearSubConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
