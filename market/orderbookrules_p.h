#pragma once

// Shared arithmetic of the order book (queues, book and model): price
// indexes, lot conversions and the acceptance tests for feed values. Private
// to market/; the feed is outside input, so every conversion here is defined
// for any double or 64-bit value it can be handed.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <typeinfo>

#include <boost/shared_ptr.hpp>

#include "common/log.h"
#include "tickbase/quoterbase.h"

namespace KQ {
namespace orderbook {

/** Price tick used while no usable one is known. */
constexpr double kDefaultPriceTick = 0.001;
/** Shares of one filler order appended by `SingleQueue::correctQueue`. */
constexpr int64_t kFillerVolume = 100000;
/** Two prices closer than this are the same price. */
constexpr double kPriceEpsilon = 1e-5;
/** A level's change goes back to 0 once the book is this much newer (epoch ms). */
constexpr int64_t kDeltaQuietTime = 3000;

/** A tick volume the book takes: 0 up to the largest 32-bit value. */
inline bool isAcceptedVolume(int64_t volume)
{
    return volume >= 0 && volume <= std::numeric_limits<int32_t>::max();
}

/** The price tick to use: `tick` when finite and positive, else 0.001. */
inline double usablePriceTick(double tick)
{
    return (std::isfinite(tick) && tick > 0.0) ? tick : kDefaultPriceTick;
}

/**
 * The 32-bit price index of `price`: price / tick + 0.5, truncated toward
 * zero. False (index untouched) when the price is not finite, is the missing
 * marker, or the result does not fit in 32 bits.
 */
inline bool priceIndexOf(double price, double tick, int32_t& index)
{
    if (!std::isfinite(price) || price == quoter::INVALID_DOUBLE)
        return false;
    const double x = price / tick + 0.5;
    if (!(x > -2147483648.0 && x < 2147483648.0))
        return false;
    index = static_cast<int32_t>(x);
    return true;
}

/**
 * v / L truncated toward zero. The book's usual lot sizes (100 and 10) are
 * divided as constants, by a multiplication, instead of a division
 * instruction on every tick.
 */
template <typename T>
inline T divideByLot(T v, int lotSize)
{
    if (lotSize == 100)
        return static_cast<T>(v / 100);
    if (lotSize == 10)
        return static_cast<T>(v / 10);
    return static_cast<T>(v / lotSize);
}

/** Lots of a volume in shares: v / L truncated when v >= L, else 1; saturated at 32 bits. */
inline int32_t lotsOf(int64_t volume, int lotSize)
{
    if (volume < lotSize)
        return 1;
    const int64_t lots = divideByLot(volume, lotSize);
    return lots > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(lots);
}

/**
 * The level change after a trade or cancellation, from the queue's change d
 * in shares (minus the tick's volume): d / L truncated when d <= -L, -1 when
 * -L < d < 0. `current` stays when d is not negative.
 */
inline int32_t dealChangeLots(int32_t delta, int lotSize, int32_t current)
{
    if (delta >= 0)
        return current;
    if (delta <= -lotSize)
        return divideByLot(delta, lotSize);
    return -1;
}

/** The lot size to compute with: at least 1. */
inline int usableLotSize(int lotSize) { return lotSize < 1 ? 1 : lotSize; }

/** Market orders (kinds 2, 4, 5, 6, 7) wait in the pseudo-level of their kind negated. */
inline bool isMarketOrderKind(int32_t kind)
{
    return kind == 2 || kind == 4 || kind == 5 || kind == 6 || kind == 7;
}

/** Number of filler orders for a missing volume: max(1, ceil(missing / 100000)). */
inline int64_t fillerCount(int64_t missing)
{
    if (missing <= kFillerVolume)
        return 1;
    return missing / kFillerVolume + (missing % kFillerVolume ? 1 : 0);
}

/**
 * The record as a tick of kind T, or null: what `boost::dynamic_pointer_cast`
 * gives, without its walk of the class tree for the usual record, whose
 * type is T itself.
 */
template <typename T>
boost::shared_ptr<T> tickAs(const quoter::QuoterBasePtr& record)
{
    if (!record)
        return boost::shared_ptr<T>();
    const quoter::QuoterBase& base = *record;
    if (typeid(base) == typeid(T))
        return boost::static_pointer_cast<T>(record);
    return boost::dynamic_pointer_cast<T>(record);
}

/** Saturating int64 addition of a non-negative amount. */
inline int64_t addSaturated(int64_t value, int64_t add)
{
    if (add > 0 && value > std::numeric_limits<int64_t>::max() - add)
        return std::numeric_limits<int64_t>::max();
    return value + add;
}

/**
 * Writes `text` as a warning the first time the bit `kind` is raised in
 * `warned`; later calls with the same kind write nothing. Thread-safe.
 */
inline void warnOnce(std::atomic<unsigned>& warned, unsigned kind, const std::string& text)
{
    if (warned.fetch_or(kind, std::memory_order_relaxed) & kind)
        return;
    QV_WARN(g_MWStdLogger, text);
}

} // namespace orderbook
} // namespace KQ
