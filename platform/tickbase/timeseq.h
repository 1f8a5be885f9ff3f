#pragma once

#include <cstdint>

namespace quoter {

/**
 * A time point of a quote series: the time in epoch milliseconds and a
 * sequence number that orders points of the same millisecond. 16 bytes, a
 * plain value copied as a block.
 *
 * `TIME_LASTED` is the latest time there is; a request that ends there asks
 * for data up to the newest row. Points compare by time, then by sequence.
 */
struct TimeSeq
{
    int64_t m_nTime = 0; // epoch milliseconds
    int64_t m_nSeq = 0;  // order within one millisecond

    constexpr TimeSeq() = default;
    constexpr TimeSeq(int64_t time, int64_t seq) : m_nTime(time), m_nSeq(seq) {}

    static const TimeSeq TIME_LASTED;

    constexpr bool operator==(const TimeSeq& o) const { return m_nTime == o.m_nTime && m_nSeq == o.m_nSeq; }
    constexpr bool operator!=(const TimeSeq& o) const { return !(*this == o); }
    constexpr bool operator<(const TimeSeq& o) const
    {
        return m_nTime < o.m_nTime || (m_nTime == o.m_nTime && m_nSeq < o.m_nSeq);
    }
    constexpr bool operator>(const TimeSeq& o) const { return o < *this; }
    constexpr bool operator<=(const TimeSeq& o) const { return !(o < *this); }
    constexpr bool operator>=(const TimeSeq& o) const { return !(*this < o); }
};

static_assert(sizeof(TimeSeq) == 16, "TimeSeq is a 16-byte block");

} // namespace quoter
