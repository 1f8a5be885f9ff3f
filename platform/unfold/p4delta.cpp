/*
 * Hands the reply back unchanged, whatever its content.
 */
#include "unfold/p4delta.h"

namespace p4delta {

bson::BSONObj p4deltaDecompress(const bson::BSONObj& packed)
{
    return packed;
}

} // namespace p4delta
