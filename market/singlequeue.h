#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "common/qvexport.h"
#include "market/entrustdata.h"
#include "market/singlequote.h"
#include "tickbase/orderdata.h"
#include "tickbase/transactiondata.h"

namespace KQ {

class CQuoteQueues;
namespace orderbook {
class QuoteStore;
}

/**
 * The resting orders at one price of one side of a book, in order-number
 * order (time priority). Volumes are in shares.
 *
 * Every member takes the queue's own recursive lock; the fields are public
 * as in a plain record but are written only under `m_mutex`, so read them
 * under it too when another thread may feed the queue. A queue never calls
 * into its book (the book's lock is always taken before a queue's).
 *
 * Ticks whose volume is negative or beyond 32 bits are refused (false,
 * nothing changes).
 */
class QV_EXPORT SingleQueue
{
public:
    typedef std::map<int64_t, std::shared_ptr<SingleQuote>> QuoteMap;

    /** Guards `m_mapQuotes` and the fields below. */
    mutable boost::recursive_mutex m_mutex;
    /** Resting orders by order number; ascending number is queue order. */
    QuoteMap m_mapQuotes;
    /** True once an order was queued; false again when a trade or cancellation empties it. */
    bool m_bActive = false;
    /** Bid side (true) or ask side. */
    bool m_bBid = true;
    /** Latest time of an order or trade that changed the queue. */
    int64_t m_nLastTime = 0;
    /** The level's price. */
    double m_dPrice = 0.0;
    /** Resting volume. */
    int64_t m_nTotalVolume = 0;
    /** Number of resting orders. */
    int32_t m_nCount = 0;
    /** Last change: the order's volume, or minus the trade's volume. */
    int32_t m_nDelta = 0;
    /** Bookkeeping of the owning book: its level record of this queue (none for a pseudo-level). */
    boost::shared_ptr<EntrustData> m_pBookLevel;

    SingleQueue() = default;
    SingleQueue(double price, bool bid);
    /**
     * A deep copy: the scalar fields and a new `SingleQuote` for every order,
     * so that the copy can be changed (corrected) without touching `other`.
     * Takes `other`'s lock.
     */
    SingleQueue(const SingleQueue& other);
    SingleQueue& operator=(const SingleQueue&) = delete;
    ~SingleQueue();

    /**
     * Queues the order of `tick`. False when an order with its number is
     * queued already (nothing changes). With a level record, sets its price,
     * volume (lots of the total), change (lots of the order's volume, 1 below
     * one lot) and count.
     */
    bool order(const boost::shared_ptr<quoter::OrderData>& tick, const boost::shared_ptr<EntrustData>& level,
               int lotSize);

    /**
     * Applies a trade or cancellation (trade kind 3) to the order this side
     * names (the buy order number in a bid queue, the sell order number in an
     * ask queue). A trade first removes every order numbered below it (they
     * left the market ahead of it) and takes at most the named order's
     * remaining volume; the order leaves when filled.
     *
     * False when the queue is empty, a cancelled order is not queued, or a
     * trade meets a higher-numbered order before its own (the named order is
     * not queued). In that last case orders removed ahead of it stay removed:
     * the queue then refreshes the level record's volume and count and sets
     * `*removedAhead` (when given), but not the change, time or activity.
     */
    bool deal(const boost::shared_ptr<quoter::TransactionData>& tick, const boost::shared_ptr<EntrustData>& level,
              int lotSize, bool* removedAhead = nullptr);

    /**
     * Makes the queue hold `target` shares: an excess is taken from the front
     * orders (removed whole, the last one partly filled), a shortfall is made
     * up by filler orders of 100000 shares (the last one the rest) numbered
     * after the highest queued order (from 1 when empty). The change, time and
     * activity stay. Meant for copies: the model never corrects a book's own
     * queue.
     */
    void correctQueue(int64_t target);
    /** The order count `correctQueue(target)` would leave; changes nothing. */
    int correctNumber(int64_t target) const;
    /** The number of filler orders needed for (to - from) shares: max(1, ceil / 100000). */
    static int correctNumber(int64_t from, int64_t to);

    /** Replaces `out` with the queue's orders (the same order objects, not copies). */
    void getQuotes(QuoteMap& out) const;

    /**
     * Replaces `out` with the remaining volume of every order, in queue order.
     * Kept ready between changes, so that reading a quiet queue copies one
     * array. Only sees changes made through the queue's own members.
     */
    void remainingVolumes(std::vector<int>& out) const;

private:
    friend class CQuoteQueues;

    /**
     * `order` and `deal` as the owning book calls them, under its lock: the
     * new order's record and map node come from the book's store, and a
     * dropped order's node goes back to it. Without a store (the public
     * members), plain allocation.
     */
    bool orderWith(const boost::shared_ptr<quoter::OrderData>& tick, const boost::shared_ptr<EntrustData>& level,
                   int lotSize, orderbook::QuoteStore* store);
    bool dealWith(const boost::shared_ptr<quoter::TransactionData>& tick, const boost::shared_ptr<EntrustData>& level,
                  int lotSize, bool* removedAhead, orderbook::QuoteStore* store);
    /** Removes the order at `it` (its node kept in `store` when given); the next position. */
    QuoteMap::iterator dropQuote(QuoteMap::iterator it, orderbook::QuoteStore* store);

    void touch() { m_bRemainingStale = true; }

    /** `remainingVolumes` as of the last read, valid unless stale. */
    mutable std::vector<int> m_vecRemaining;
    mutable bool m_bRemainingStale = true;
};

typedef std::shared_ptr<SingleQueue> SingleQueuePtr;

} // namespace KQ
