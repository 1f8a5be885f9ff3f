#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "common/qvexport.h"
#include "dealrecs/instrumentdetail.h"
#include "market/entrustdata.h"
#include "market/flatint64map.h"
#include "market/quotematchinfo.h"
#include "market/singlequeue.h"
#include "market/singlequote.h"
#include "tickbase/orderdata.h"
#include "tickbase/transactiondata.h"

namespace KQ {

namespace orderbook {
class QuoteStore;
}

/**
 * Both sides of one instrument's order book, rebuilt from level-2 order ticks
 * and trade ticks: a queue of resting orders (`SingleQueue`) and a level
 * record (`EntrustData`) at every price index, the price index of every
 * accepted order, the trades already taken and the trades that arrived before
 * their orders.
 *
 * Price index: price / tick + 0.5, truncated. Market orders (kinds 2, 4, 5,
 * 6, 7) wait in a pseudo-level at their kind negated (-2, -4, ...), which has
 * a queue but no level record; level records exist only at indexes of 1 and
 * above. Volumes of ticks and queues are in shares, those of level records in
 * lots. Tick times are epoch milliseconds.
 *
 * Result flags of `order` and `deal` (OR-ed into the caller's value, never
 * cleared here): 2 a level was created or removed, 4 the volume of an
 * existing level changed; 16 replaces the value when no instrument is set or
 * the tick's instrument is another one.
 *
 * Bad ticks never throw. Refused with false, the flags and the book
 * untouched: an order of side 3 or kind 0 or 3; any tick whose volume is
 * negative or beyond 32 bits; a limit order whose price is not finite, is the
 * missing-value marker, or gives an index below 1 or beyond 32 bits. The
 * first refusal of each kind writes one warning per book. A repeated or
 * out-of-sequence order number, a repeated trade, and a trade or cancellation
 * whose order is not queued also give false (see `order` and `deal`).
 *
 * Threads: every member may be called on any thread. The book's recursive
 * lock is taken before a queue's lock; queues never call back into the book.
 * `getBids`, `getAsks` and `getQueue` hand out the book's own level records
 * and queues, which later ticks keep changing: a reader on another thread
 * must serialise with the feeding thread (the thousand-level model does so
 * with its own lock) or copy under the queue's lock.
 */
class QV_EXPORT CQuoteQueues
{
public:
    typedef std::map<int, boost::shared_ptr<EntrustData>> EntrustMap;
    typedef std::map<int32_t, std::shared_ptr<SingleQueue>> QueueMap;

    CQuoteQueues();
    /** Calls `clear` first. */
    ~CQuoteQueues();
    CQuoteQueues(const CQuoteQueues&) = delete;
    CQuoteQueues& operator=(const CQuoteQueues&) = delete;

    /**
     * Sets the instrument, the price tick (0.001 when the given one is not
     * finite and positive) and the lot size (at least 1). They survive every
     * clear.
     */
    void setStockData(const mwservice::CInstrumentDetailPtr& instrument, double priceTick, int lotSize);

    /**
     * Queues an order tick of `instrument` (compared with the book's by
     * exchange and instrument code). Refused (false): see the class comment;
     * an order number not above the highest one accepted so far is dropped.
     * Trades parked for this order are applied to it at once. With `update`,
     * runs `updateDelta` afterwards.
     */
    bool order(const mwservice::CInstrumentDetailPtr& instrument, const boost::shared_ptr<quoter::OrderData>& tick,
               int& flags, bool update);

    /**
     * Applies a trade or cancellation (trade kind 3) to the buy side and to
     * the sell side of the book. A trade is taken only once (by its pair of
     * order numbers); a side whose order has not arrived yet parks the tick
     * until it does. True when at least one side was applied.
     */
    bool deal(const mwservice::CInstrumentDetailPtr& instrument,
              const boost::shared_ptr<quoter::TransactionData>& tick, int& flags, bool update);

    /** A copy of the bid level map, holding the book's own level records. */
    EntrustMap getBids();
    /** A copy of the ask level map, holding the book's own level records. */
    EntrustMap getAsks();
    /**
     * `getBids` (bid) or `getAsks` into `out`: the same map, made from what
     * `out` holds already, so that a reader refreshing its copy pays only
     * for the levels that changed since.
     */
    void copyLevels(bool bid, EntrustMap& out);
    /** The book's queue at the index of `price` on that side, or null. */
    std::shared_ptr<SingleQueue> getQueue(bool bid, double price);

    /**
     * Sets the change of every level to 0 whose queue's latest change is more
     * than 3000 ms older than the book's latest tick. Cheap: only levels with
     * a change are looked at, oldest first.
     */
    void updateDelta();

    /** `clearEntrusts` and `clearTransactions` under one lock. */
    void clear();
    /** Empties the queues, level records and order prices; both changed flags are set. */
    void clearEntrusts();
    /** Forgets the trades taken and the parked trades. */
    void clearTransactions();

    /** The latest time of an accepted order or trade. */
    int64_t lastTime() const;
    /** Reads and clears whether a bid level changed since the last call. */
    bool takeBidChanged() { return m_bBidChanged.exchange(false); }
    /** Reads and clears whether an ask level changed since the last call. */
    bool takeAskChanged() { return m_bAskChanged.exchange(false); }

    /**
     * Switches `updateDelta` to the plain walk over every level (true) or back
     * to the ordered change list (false, the default). Both give the same
     * results; the walk is kept as the reference for comparisons.
     */
    void setDeltaWalk(bool walk);

    /**
     * Self-check for tests and diagnostics: every queue's total and count equal
     * the sum and number of its orders' remaining volumes, and level records
     * exist only at indexes of 1 or more that have a queue. False with a
     * description in `problem` (when given) otherwise.
     */
    bool checkConsistency(std::string* problem = nullptr) const;

protected:
    /** Trades waiting for their order, in arrival order. */
    typedef std::vector<boost::shared_ptr<quoter::TransactionData>> PendingList;
    typedef std::unordered_map<int64_t, PendingList> PendingMap;
    /** A level filed as changed: the queue's time then, and the level's price index. */
    struct FiledChange
    {
        int64_t time;
        int32_t index;
        /** Heap order: the oldest on top. */
        bool operator<(const FiledChange& other) const { return time > other.time; }
    };

    /** Latest time of an accepted order or trade. */
    int64_t m_nLastTime = 0;
    std::atomic<bool> m_bBidChanged{false};
    std::atomic<bool> m_bAskChanged{false};
    /** Guards every field below. */
    mutable boost::recursive_mutex m_mutex;
    /** Map nodes and order records of the book's orders, reused (see quotestore_p.h). */
    std::unique_ptr<orderbook::QuoteStore> m_pStore;
    mwservice::CInstrumentDetailPtr m_pInstrument;
    double m_dPriceTick = 0.001;
    int32_t m_nLotSize = 1;
    /** Price index of every accepted order, by order number. */
    orderbook::FlatInt64Map<int32_t> m_mapOrderPrice;
    QueueMap m_mapBidQueues;
    QueueMap m_mapAskQueues;
    /** Highest order number accepted on either side. */
    int64_t m_nLastOrderNo = 0;
    /** Highest sell order number accepted. */
    int64_t m_nLastSellOrderNo = 0;
    EntrustMap m_mapBids;
    EntrustMap m_mapAsks;
    /** Trades taken: buy number * 2^32 + sell number, both sign-extended. */
    orderbook::FlatInt64Set m_setDealKeys;
    PendingMap m_mapPendingBuyDeals;
    PendingMap m_mapPendingSellDeals;

    /**
     * Change update, per side: the levels filed with a change, oldest first.
     * A level with a change is filed once, under its queue's time then; as
     * the queue's time only grows, the filing is never later than the time
     * that decides, so the level comes up no later than it may go quiet.
     * When it comes up, it is reset if it went quiet, else filed again
     * under its queue's time now: a busy level costs one filing per quiet
     * period, not one per tick. Filings in time order (the usual case) queue
     * up in `m_fifo`, which stays sorted; an older one goes to the min-heap
     * `m_late`. An entry is current when the level probe holds its index
     * with that filed time (a queue leaving the book leaves the probe);
     * others are dropped when they come up. Entries hold no queue, so a
     * filing and its drop touch no reference count.
     */
    struct FiledChanges
    {
        orderbook::RingQueue<FiledChange> m_fifo;
        std::vector<FiledChange> m_late;

        bool empty() const { return m_fifo.empty() && m_late.empty(); }
        void clear()
        {
            m_fifo.clear();
            std::vector<FiledChange>().swap(m_late);
        }
    };
    FiledChanges m_bidChanges;
    FiledChanges m_askChanges;
    /** No filing of either side is older than this (the largest value when none may be). */
    int64_t m_nFiledSince = std::numeric_limits<int64_t>::max();
    /**
     * The level probe: per side, price index to the queue's entry in its map
     * and the queue itself, for every queue of the map. One flat table of a
     * few thousand slots, where the map takes a walk down its tree.
     */
    struct LevelSlot
    {
        QueueMap::iterator entry;
        SingleQueue* queue = nullptr;
        /** The time under which the level is filed as changed (at most its queue's time); -1 when not filed. */
        int64_t filedTime = -1;
        /**
         * The queue's time as the book last saw it change, so that a filing
         * coming up finds a busy level without touching the queue (queue
         * times only grow: never later than the queue's own).
         */
        int64_t seenTime = 0;
    };
    orderbook::FlatInt64Map<LevelSlot> m_bidLevels;
    orderbook::FlatInt64Map<LevelSlot> m_askLevels;
    bool m_bDeltaWalk = false;
    /** Kinds of refusal already warned about. */
    mutable std::atomic<unsigned> m_nWarned{0};

private:
    bool sameInstrument(const mwservice::CInstrumentDetailPtr& instrument) const;
    bool sameInstrumentCodes(const mwservice::CInstrumentDetailPtr& instrument) const;
    void fileChange(bool bid, int32_t index, LevelSlot& slot);
    void fileAt(bool bid, int32_t index, LevelSlot& slot, int64_t time);
    void removeQueue(bool bid, QueueMap::iterator it);
    orderbook::FlatInt64Map<LevelSlot>& levelsOf(bool bid) { return bid ? m_bidLevels : m_askLevels; }
    void updateDeltaLocked();
    int64_t oldestFiling(const FiledChanges& changes) const;
    void updateDeltaSide(bool bid);
    void walkDeltaSide(bool bid);
    void refileChanges();
    void clearEntrustsLocked();
    void clearTransactionsLocked();
    void warnRefused(unsigned kind, const std::string& text) const;
};

} // namespace KQ
