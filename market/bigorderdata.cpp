/*
 * Builds a row from a pointer; null keeps the member defaults.
 */
#include "market/bigorderdata.h"

namespace KQ {

bigOrderData::bigOrderData(const bigOrderData* other)
{
    if (other)
        *this = *other;
}

} // namespace KQ
