#pragma once

#include "tickbase/timeseq.h"

#include <cstdint>

namespace quoter {

/**
 * A time range of a quote request: start and end points and a trailing
 * 32-bit field (1 for a plain range). Fields in declaration order:
 * `m_startTime`, `m_endTime`, `m_nFlag`.
 */
struct TRegionInfo
{
    TimeSeq m_startTime;
    TimeSeq m_endTime;
    int32_t m_nFlag = 0;

    TRegionInfo() = default;
    TRegionInfo(const TimeSeq& start, const TimeSeq& end, int32_t flag)
        : m_startTime(start), m_endTime(end), m_nFlag(flag)
    {
    }

    bool operator==(const TRegionInfo& o) const
    {
        return m_startTime == o.m_startTime && m_endTime == o.m_endTime && m_nFlag == o.m_nFlag;
    }
};

} // namespace quoter
