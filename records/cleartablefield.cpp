/*
 * Keys a field by m_nID alone, without its m_nTableId; a new record still holding the default id
 * has the key text 9223372036854775807.
 */
#include "records/cleartablefield.h"

#include "records/recordkey.h"

namespace mwservice {

std::string CClearTableField::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CClearTableField::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

std::ostringstream& CClearTableField::toStream(std::ostringstream& stream) const
{
    stream << m_nID;
    return stream;
}

long long CClearTableField::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nID);
}

} // namespace mwservice
