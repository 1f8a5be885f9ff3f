#pragma once

#include <cstdint>

#include "common/qvexport.h"

namespace KQ {

/**
 * One resting order of a queue. Volumes are in shares; the remaining volume
 * is `m_nVolume - m_nDealVolume`. Guarded by the lock of the queue that
 * holds it.
 */
struct QV_EXPORT SingleQuote
{
    /** Time of the order tick; after a partial fill, time of that trade (epoch ms). */
    int64_t m_nTime = 0;
    /** Order number, also its key in the queue. */
    int64_t m_nOrderNo = -1;
    /** Ordered volume. */
    int64_t m_nVolume = 0;
    /** Volume filled so far (never above `m_nVolume`). */
    int32_t m_nDealVolume = 0;
    /** 1 untouched, -1 partly filled. */
    int32_t m_nStatus = 1;

    SingleQuote() = default;
    /** An untouched order: time 0, nothing filled, status 1. */
    SingleQuote(int64_t orderNo, int64_t volume) : m_nOrderNo(orderNo), m_nVolume(volume) {}
    SingleQuote(const SingleQuote& other) = default;
    SingleQuote& operator=(const SingleQuote& other) = default;

    /** Ordered minus filled volume. */
    int64_t remaining() const { return m_nVolume - m_nDealVolume; }
};

} // namespace KQ
