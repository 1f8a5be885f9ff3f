#pragma once

#include <cstdint>

#include "common/qvexport.h"

namespace KQ {

/**
 * A record of three 64-bit values, all 0 after default construction. Part of
 * the order book's exported types; nothing in the library reads or writes it.
 */
struct QV_EXPORT QuoteMatchInfo
{
    int64_t m_nValue0 = 0;
    int64_t m_nValue1 = 0;
    int64_t m_nValue2 = 0;

    QuoteMatchInfo() = default;
    QuoteMatchInfo(const QuoteMatchInfo& other) = default;
    QuoteMatchInfo& operator=(const QuoteMatchInfo& other) = default;
    QuoteMatchInfo& operator=(QuoteMatchInfo&& other) = default;
};

} // namespace KQ
