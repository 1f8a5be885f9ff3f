/*
 * Answers key requests for a record without a key: no member takes part, so records with different
 * contents hash alike.
 */
#include "records/fileitemmsg.h"

#include "records/recordkey.h"

namespace mwservice {

std::string CFileItemMsg::makeKey()
{
    return std::string();
}

long long CFileItemMsg::makeHashKey(long long seed)
{
    return seed;
}

std::ostringstream& CFileItemMsg::toStream(std::ostringstream& stream) const
{
    return stream;
}

long long CFileItemMsg::getHashKey(long long seed) const
{
    return makeHashKey(seed);
}

} // namespace mwservice
