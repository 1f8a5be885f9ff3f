/*
 * Derives both the key text and the key hash from m_nID alone; the hash runs over the decimal
 * text, so equal ids with equal seeds hash alike.
 */
#include "records/cleardestable.h"

#include "records/recordkey.h"

namespace mwservice {

std::string CClearDesTable::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearDesTable::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

std::ostringstream& CClearDesTable::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

long long CClearDesTable::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
