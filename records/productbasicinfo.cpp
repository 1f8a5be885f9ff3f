/*
 * Builds key text and key hash from the product id's decimal text, so a bare id hashes like its
 * record.
 */
#include "records/productbasicinfo.h"

#include "records/recordkey.h"

namespace mwservice {

std::string CProductBasicInfo::makeKey(long long id)
{
    return recordkey::decimalText(id);
}

long long CProductBasicInfo::makeHashKey(long long seed, long long id)
{
    return recordkey::hashText(seed, recordkey::decimalText(id));
}

std::ostringstream& CProductBasicInfo::toStream(std::ostringstream& stream) const
{
    // A stream left in hex would make this differ from makeKey.
    stream << m_nProductID;
    return stream;
}

long long CProductBasicInfo::getHashKey(long long seed) const
{
    return makeHashKey(seed, m_nProductID);
}

} // namespace mwservice
