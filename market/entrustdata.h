#pragma once

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "common/qvexport.h"

namespace KQ {

/**
 * One price level of the order book as the user sees it. Volumes and changes
 * are in lots of the book's lot size.
 *
 * A plain record: the book, the model and the record builder change it under
 * their locks; readers outside them get copies.
 */
struct QV_EXPORT EntrustData
{
    /** The level's price. */
    double m_dPrice = 0.0;
    /** Resting volume in lots (a level with less than one lot shows 1). */
    int32_t m_nVolume = 0;
    /**
     * Last change of the resting volume in lots: positive after an order,
     * negative after a trade or cancellation; back to 0 once the level has
     * been quiet for more than 3 s of tick time.
     */
    int32_t m_nDelta = 0;
    /** Number of resting orders; -1 when no count is available. */
    int32_t m_nCount = -1;

    EntrustData() = default;
    EntrustData(const EntrustData& other) = default;
    EntrustData& operator=(const EntrustData& other) = default;
};

typedef boost::shared_ptr<EntrustData> EntrustDataPtr;

} // namespace KQ
