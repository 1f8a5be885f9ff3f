/*
 * Takes the key from m_nID only; toStream writes the id in the caller's stream format, so a stream
 * set to hex gives other text than makeKey does.
 */
#include "records/clearmoduleconfig.h"

#include "records/recordkey.h"

namespace mwservice {

std::string CClearModuleConfig::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearModuleConfig::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

std::ostringstream& CClearModuleConfig::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

long long CClearModuleConfig::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
