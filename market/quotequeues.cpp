/*
 * Rebuilds both sides of an order book from order and trade ticks. An order tick is checked,
 * mapped to a price index and added to the queue there; a trade tick finds its two orders through
 * the stored index of each order number, and a side that has not arrived yet is parked and
 * replayed when the order comes. Three structures per side change together under the book's lock:
 * the sorted queue map, the level records and the flat level probe. A list of filed changes,
 * driven by tick times and not by the clock, later sets the change of quiet levels back to 0.
 */
#include "market/quotequeues.h"

#include <algorithm>
#include <functional>
#include <sstream>

#include <boost/make_shared.hpp>

#include "market/orderbookrules_p.h"
#include "market/quotestore_p.h"

namespace KQ {

using namespace orderbook;

namespace {

typedef boost::recursive_mutex::scoped_lock Lock;

// One bit per kind, so that the single mask `m_nWarned` can remember them independently of each
// other.
enum RefusalKind : unsigned
{
    RefusedOrderVolume = 1u << 0,
    RefusedOrderPrice = 1u << 1,
    RefusedDealVolume = 1u << 2,
    RefusedPriceTick = 1u << 3,
};

// Packs a trade's order numbers into one key: buy 1 and sell 2 give 4294967298, buy 1 and sell -1
// give 4294967295.
int64_t dealKey(int32_t buyNo, int32_t sellNo)
{
    // buy * 2^32 + sell of the sign-extended numbers, modulo 2^64: distinct for
    // distinct pairs, and free of signed overflow.
    const uint64_t key = (static_cast<uint64_t>(static_cast<int64_t>(buyNo)) << 32) +
                         static_cast<uint64_t>(static_cast<int64_t>(sellNo));
    return static_cast<int64_t>(key);
}

} // namespace

CQuoteQueues::CQuoteQueues() : m_pStore(new QuoteStore) {}

CQuoteQueues::~CQuoteQueues()
{
    clear();
}

void CQuoteQueues::warnRefused(unsigned kind, const std::string& text) const
{
    warnOnce(m_nWarned, kind, text);
}

// Indexes of levels already in the book are not recomputed here, so a different price tick belongs
// with an empty book.
void CQuoteQueues::setStockData(const mwservice::CInstrumentDetailPtr& instrument, double priceTick, int lotSize)
{
    const double tick = usablePriceTick(priceTick);
    // Also true for a NaN tick, which compares unequal to everything, so that case is warned about
    // too.
    if (tick != priceTick)
        warnRefused(RefusedPriceTick, utils::bfmt("order book: unusable price tick %1%, using 0.001", priceTick));
    Lock lock(m_mutex);
    m_pInstrument = instrument;
    m_dPriceTick = tick;
    m_nLotSize = usableLotSize(lotSize);
}

inline bool CQuoteQueues::sameInstrument(const mwservice::CInstrumentDetailPtr& instrument) const
{
    // The model hands the book its own record: one comparison of pointers.
    if (instrument == m_pInstrument)
        return static_cast<bool>(instrument);
    return sameInstrumentCodes(instrument);
}

bool CQuoteQueues::sameInstrumentCodes(const mwservice::CInstrumentDetailPtr& instrument) const
{
    if (!m_pInstrument || !instrument)
        return false;
    return instrument->InstrumentID == m_pInstrument->InstrumentID &&
           instrument->ExchangeID == m_pInstrument->ExchangeID;
}

bool CQuoteQueues::order(const mwservice::CInstrumentDetailPtr& instrument,
                         const boost::shared_ptr<quoter::OrderData>& tick, int& flags, bool update)
{
    // These checks need no book state and run before the lock; `flags` keeps the caller's value.
    if (!tick || tick->m_nSide == 3 || tick->m_nOrderKind == 0 || tick->m_nOrderKind == 3)
        return false;
    if (!isAcceptedVolume(tick->m_nVolume)) {
        warnRefused(RefusedOrderVolume, utils::bfmt("order book: refused order %1% with volume %2%",
                                                    tick->m_nOrderNo, tick->m_nVolume));
        return false;
    }

    Lock lock(m_mutex);
    const QuoteStore::Holder holder(*m_pStore);
    m_mapOrderPrice.prefetch(tick->m_nOrderNo);
    if (!sameInstrument(instrument)) {
        // Replaces what the caller had collected, where the other results are OR-ed in.
        flags = 16;
        return false;
    }
    int32_t index = 0;
    // A market order needs no usable price: kind 2 goes to index -2, clear of the limit indexes,
    // which start at 1. With a tick of 0.01, a limit price of 10.25 goes to index 1025.
    if (isMarketOrderKind(tick->m_nOrderKind)) {
        index = -tick->m_nOrderKind;
    } else if (!priceIndexOf(tick->m_dPrice, m_dPriceTick, index) || index < 1) {
        warnRefused(RefusedOrderPrice, utils::bfmt("order book: refused order %1% with price %2%",
                                                   tick->m_nOrderNo, tick->m_dPrice));
        return false;
    }
    // Order numbers must rise strictly over both sides together. The mark starts at 0, so numbers
    // of 0 and below are dropped here as well. Refusals above this point leave the mark alone, so
    // the same number can still be accepted later.
    if (tick->m_nOrderNo <= m_nLastOrderNo)
        return false;
    m_nLastOrderNo = tick->m_nOrderNo;
    if (tick->m_time > m_nLastTime)
        m_nLastTime = tick->m_time;
    // From here on the number counts as taken, even if the queue refuses the tick below. Trades
    // look the index up to find the order's queue.
    m_mapOrderPrice.set(tick->m_nOrderNo, index);

    const bool bid = tick->m_nSide == 1;
    if (!bid && tick->m_nOrderNo > m_nLastSellOrderNo)
        m_nLastSellOrderNo = tick->m_nOrderNo;
    QueueMap& queues = bid ? m_mapBidQueues : m_mapAskQueues;
    EntrustMap& levels = bid ? m_mapBids : m_mapAsks;

    bool created = false;
    orderbook::FlatInt64Map<LevelSlot>& probe = levelsOf(bid);
    LevelSlot* slot = probe.find(index);
    // First order at this index: the queue goes into the sorted map and the probe, and a limit
    // level also gets a record shared by the queue and the level map. All of them must be in place
    // before the queue takes the order.
    if (!slot) {
        const QueueMap::iterator entry = queues.emplace_hint(queues.lower_bound(index), index,
                                                             std::make_shared<SingleQueue>(tick->m_dPrice, bid));
        probe.set(index, LevelSlot{entry, entry->second.get(), -1, 0});
        // Looked up again, because the slot did not exist before `set` and the code below needs a
        // pointer into the table.
        slot = probe.find(index);
        created = true;
        if (index >= 1) {
            // A level record lives exactly as long as its queue.
            boost::shared_ptr<EntrustData>& level = levels[index];
            if (!level)
                level = boost::make_shared<EntrustData>();
            entry->second->m_pBookLevel = level;
        }
    }
    // `slot` stays valid until the probe changes, which only removeQueue does.
    const QueueMap::iterator queueIt = slot->entry;
    // The map's own pointer: valid until the queue leaves the book below.
    const std::shared_ptr<SingleQueue>& queue = queueIt->second;
    const boost::shared_ptr<EntrustData>& level = queue->m_pBookLevel;

    if (!queue->orderWith(tick, level, m_nLotSize, m_pStore.get())) {
        // A queue made just for this order would otherwise stay behind empty. An older queue keeps
        // its other orders and is left in place.
        if (created)
            removeQueue(bid, queueIt);
        return false;
    }

    PendingMap& pending = bid ? m_mapPendingBuyDeals : m_mapPendingSellDeals;
    // Trades that came before this order are replayed now, in arrival order. Those the queue
    // applies are erased from the list; the others stay parked under the number.
    if (!pending.empty()) {
        auto pendingIt = pending.find(tick->m_nOrderNo);
        if (pendingIt != pending.end()) {
            PendingList& list = pendingIt->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const boost::shared_ptr<quoter::TransactionData>& deal) {
                                          return queue->dealWith(deal, level, m_nLotSize, nullptr,
                                                                 m_pStore.get());
                                      }),
                       list.end());
            if (list.empty())
                pending.erase(pendingIt);
        }
    }

    bool removed = false;
    // The replayed trades may have used up the whole queue. `slot`, `queue` and `level` must not
    // be touched once it is removed, which is why filing the change is in the other branch.
    if (!queue->m_bActive) {
        removeQueue(bid, queueIt);  // `queue` and `level` are gone now
        removed = true;
    } else if (queue->m_pBookLevel) {
        fileChange(bid, index, *slot);
    }
    // Under the book's lock; the reader's exchange sees it.
    (bid ? m_bBidChanged : m_bAskChanged).store(true, std::memory_order_release);
    // A level that is created and emptied again by parked trades within this call still reports 2,
    // not 4.
    flags |= (created || removed) ? 2 : 4;
    if (update)
        updateDeltaLocked();
    return true;
}

// The queue's map entry has to go last: `it` and its key are read by the steps before, and erasing
// it may destroy the queue.
void CQuoteQueues::removeQueue(bool bid, QueueMap::iterator it)
{
    // Leaving the probe makes the level's filed changes stale.
    SingleQueue& queue = *it->second;
    if (queue.m_pBookLevel) {
        (bid ? m_mapBids : m_mapAsks).erase(it->first);
        // A reader may still hold the queue from `getQueue`; without this it would keep pointing
        // at a record that is no longer in the book.
        queue.m_pBookLevel.reset();
    }
    levelsOf(bid).erase(it->first);
    (bid ? m_mapBidQueues : m_mapAskQueues).erase(it);
}

bool CQuoteQueues::deal(const mwservice::CInstrumentDetailPtr& instrument,
                        const boost::shared_ptr<quoter::TransactionData>& tick, int& flags, bool update)
{
    if (!tick)
        return false;
    Lock lock(m_mutex);
    const QuoteStore::Holder holder(*m_pStore);
    // Three independent table slots: let their fetches overlap.
    const int64_t key = dealKey(tick->m_nBuyOrderNo, tick->m_nSellOrderNo);
    m_setDealKeys.prefetch(key);
    if (tick->m_nBuyOrderNo > 0)
        m_mapOrderPrice.prefetch(tick->m_nBuyOrderNo);
    if (tick->m_nSellOrderNo > 0)
        m_mapOrderPrice.prefetch(tick->m_nSellOrderNo);
    if (!sameInstrument(instrument)) {
        flags = 16;
        return false;
    }
    // Checked before the key is stored, so a trade refused for its volume does not block a later
    // one with the same pair of numbers.
    if (!isAcceptedVolume(tick->m_nVolume)) {
        warnRefused(RefusedDealVolume, utils::bfmt("order book: refused trade %1%/%2% with volume %3%",
                                                   tick->m_nBuyOrderNo, tick->m_nSellOrderNo, tick->m_nVolume));
        return false;
    }
    // The pair is stored even if neither side can be applied below. A repeat is then dropped,
    // while the first tick may still be waiting in a parked list.
    if (!m_setDealKeys.insert(key))
        return false;
    // Parked trades advance the book's time too, and with it the age of the other levels' changes.
    if (tick->m_time > m_nLastTime)
        m_nLastTime = tick->m_time;

    bool applied = false;
    // The sides are independent. If buy order 7 is queued and sell order 9 has not arrived, the
    // buy queue is reduced, the tick is parked under 9, and the call returns true.
    for (const bool bid : {true, false}) {
        const int64_t orderNo = bid ? static_cast<int64_t>(tick->m_nBuyOrderNo)
                                    : static_cast<int64_t>(tick->m_nSellOrderNo);
        // Accepted order numbers are above 0: nothing to look up below that.
        const int32_t* found = orderNo > 0 ? m_mapOrderPrice.find(orderNo) : nullptr;
        // 0 can stand for an unknown order because stored indexes are either 1 and above or a
        // negated market kind.
        const int32_t index = found ? *found : 0;
        bool sideApplied = false;
        if (index != 0) {
            // No slot means that the order's level has left the book since the order was accepted.
            if (LevelSlot* slot = levelsOf(bid).find(index)) {
                const QueueMap::iterator queueIt = slot->entry;
                // The map's own pointer: valid until the queue leaves the book.
                const std::shared_ptr<SingleQueue>& queue = queueIt->second;
                bool removedAhead = false;
                if (queue->dealWith(tick, queue->m_pBookLevel, m_nLotSize, &removedAhead, m_pStore.get())) {
                    // The trade took the last of the queue, so the whole level goes; otherwise the
                    // level stays and its change is filed for the later reset.
                    if (!queue->m_bActive) {
                        flags |= 2;
                        removeQueue(bid, queueIt);
                    } else {
                        flags |= 4;
                        if (queue->m_pBookLevel)
                            fileChange(bid, index, *slot);
                    }
                    (bid ? m_bBidChanged : m_bAskChanged).store(true, std::memory_order_release);
                    sideApplied = true;
                    applied = true;
                } else if (removedAhead) {
                    // Orders ahead of the missing one left: the level shows the rest.
                    flags |= 4;
                    (bid ? m_bBidChanged : m_bAskChanged).store(true, std::memory_order_release);
                }
            }
        }
        // A number above the side's mark is taken as not yet arrived, and the tick waits for it.
        // At or below the mark the order was seen and is no longer queued, so this side is
        // dropped. The marks are never below 0, so numbers of 0 and below are not parked.
        if (!sideApplied) {
            const int64_t lastNo = bid ? m_nLastOrderNo : m_nLastSellOrderNo;
            if (orderNo > lastNo)
                (bid ? m_mapPendingBuyDeals : m_mapPendingSellDeals)[orderNo].push_back(tick);
        }
    }
    if (update)
        updateDeltaLocked();
    return applied;
}

CQuoteQueues::EntrustMap CQuoteQueues::getBids()
{
    Lock lock(m_mutex);
    return m_mapBids;
}

CQuoteQueues::EntrustMap CQuoteQueues::getAsks()
{
    Lock lock(m_mutex);
    return m_mapAsks;
}

void CQuoteQueues::copyLevels(bool bid, EntrustMap& out)
{
    Lock lock(m_mutex);
    // `out = levels`, walking both in key order: an entry that holds the
    // same record already (most of them, between two reads) is left as it
    // is, without touching the record's reference count.
    const EntrustMap& levels = bid ? m_mapBids : m_mapAsks;
    // One merge pass over two sorted maps. With 100 and 102 in `out` and 100 and 101 in the book,
    // 100 is kept, 101 is inserted before 102, and the final erase drops 102.
    auto at = out.begin();
    for (const auto& entry : levels) {
        while (at != out.end() && at->first < entry.first)
            at = out.erase(at);
        if (at != out.end() && at->first == entry.first) {
            if (at->second != entry.second)
                at->second = entry.second;
            ++at;
        } else {
            out.emplace_hint(at, entry.first, entry.second);
        }
    }
    out.erase(at, out.end());
}

// The caller shares ownership, so the queue stays alive even after its level leaves the book. A
// price that has no index gives null.
std::shared_ptr<SingleQueue> CQuoteQueues::getQueue(bool bid, double price)
{
    Lock lock(m_mutex);
    int32_t index = 0;
    if (!priceIndexOf(price, m_dPriceTick, index))
        return std::shared_ptr<SingleQueue>();
    const LevelSlot* slot = levelsOf(bid).find(index);
    return slot ? slot->entry->second : std::shared_ptr<SingleQueue>();
}

int64_t CQuoteQueues::lastTime() const
{
    Lock lock(m_mutex);
    return m_nLastTime;
}

// --- Change update -------------------------------------------------------------

void CQuoteQueues::fileChange(bool bid, int32_t index, LevelSlot& slot)
{
    // Refreshed even when the level is filed already, since `updateDeltaSide` relies on it to
    // recognise a busy level.
    slot.seenTime = slot.queue->m_nLastTime;
    // A level filed already keeps its filing: it is older than the queue's
    // time, and looked at again when it comes up.
    if (m_bDeltaWalk || slot.filedTime >= 0 || slot.queue->m_pBookLevel->m_nDelta == 0)
        return;
    fileAt(bid, index, slot, slot.seenTime);
}

void CQuoteQueues::fileAt(bool bid, int32_t index, LevelSlot& slot, int64_t time)
{
    slot.filedTime = time;
    // Keeps the lower bound that lets `updateDeltaLocked` return early; a filing older than the
    // bound would be overlooked.
    if (time < m_nFiledSince)
        m_nFiledSince = time;
    FiledChanges& changes = bid ? m_bidChanges : m_askChanges;
    // Appending is allowed only if the list stays sorted. With 100 and 200 in it, a filing at 200
    // or later is appended and one at 150 goes to the heap.
    if (changes.m_fifo.empty() || changes.m_fifo.back().time <= time) {
        changes.m_fifo.push_back(FiledChange{time, index});
    } else {
        changes.m_late.push_back(FiledChange{time, index});
        // `FiledChange` compares in reverse, so the standard max-heap keeps the oldest filing at
        // the front.
        std::push_heap(changes.m_late.begin(), changes.m_late.end());
    }
}

void CQuoteQueues::updateDelta()
{
    Lock lock(m_mutex);
    updateDeltaLocked();
}

int64_t CQuoteQueues::oldestFiling(const FiledChanges& changes) const
{
    // The largest value stands for no filing; it lets `std::min` pick the other side and makes the
    // early test in `updateDeltaLocked` return.
    int64_t oldest = std::numeric_limits<int64_t>::max();
    if (!changes.m_fifo.empty())
        oldest = changes.m_fifo.front().time;
    if (!changes.m_late.empty() && changes.m_late.front().time < oldest)
        oldest = changes.m_late.front().time;
    return oldest;
}

inline void CQuoteQueues::updateDeltaLocked()
{
    if (m_bDeltaWalk) {
        walkDeltaSide(true);
        walkDeltaSide(false);
        return;
    }
    // The usual tick finds no filing old enough: one comparison. Both times
    // are at least 0 (they only ever rise from 0), so the difference cannot
    // overflow.
    if (m_nLastTime - m_nFiledSince <= kDeltaQuietTime)
        return;
    updateDeltaSide(true);
    updateDeltaSide(false);
    // Taken afresh once both sides are done, because filings were removed and others added under
    // newer times.
    m_nFiledSince = std::min(oldestFiling(m_bidChanges), oldestFiling(m_askChanges));
}

void CQuoteQueues::updateDeltaSide(bool bid)
{
    FiledChanges& changes = bid ? m_bidChanges : m_askChanges;
    // Both times are at least 0 (they only ever rise from 0), so the
    // differences cannot overflow.
    for (;;) {
        // Takes the older front of the two sorted sources, so filings come up in time order across
        // both.
        const bool fromFifo = !changes.m_fifo.empty() &&
                              (changes.m_late.empty() || changes.m_fifo.front().time <= changes.m_late.front().time);
        if (!fromFifo && changes.m_late.empty())
            break;
        const int64_t time = fromFifo ? changes.m_fifo.front().time : changes.m_late.front().time;
        // The oldest filing is not old enough, so none behind it is either. This also ends the
        // loop after refilings, because a level is filed again only under a time that is still
        // within the quiet period.
        if (m_nLastTime - time <= kDeltaQuietTime)
            break;
        int32_t index = 0;
        if (fromFifo) {
            index = changes.m_fifo.front().index;
            changes.m_fifo.pop_front();
        } else {
            // `pop_heap` moves the oldest filing to the back, where it is read and then removed.
            std::pop_heap(changes.m_late.begin(), changes.m_late.end());
            index = changes.m_late.back().index;
            changes.m_late.pop_back();
        }
        LevelSlot* slot = levelsOf(bid).find(index);
        if (!slot || slot->filedTime != time)
            continue;  // stale: the level left the book (and maybe came back)
        // A queue that came back at the index after leaving is filed under
        // its own times: an entry of the one before it that carries the
        // same time stands for its own.
        slot->filedTime = -1;
        // With a filing at 1000, a last change at 3500 and the book at 4200, the filing is 3200 ms
        // old but the change only 700. The level is filed again under 3500 and comes up once the
        // book passes 6500.
        if (m_nLastTime - slot->seenTime <= kDeltaQuietTime) {
            // Busy since its filing: filed again, the queue left untouched.
            // (A change reset meanwhile, by the model's snapshot
            // reconciliation, is reset again when the level goes quiet.)
            fileAt(bid, index, *slot, slot->seenTime);
            continue;
        }
        const SingleQueue& queue = *slot->queue;
        // The queue's own time decides, as it can be later than `seenTime`: `deal` does not file a
        // change when only orders ahead of a missing one left.
        if (m_nLastTime - queue.m_nLastTime > kDeltaQuietTime)
            queue.m_pBookLevel->m_nDelta = 0;
        else
            fileAt(bid, index, *slot, queue.m_nLastTime);
    }
}

// Walks queues and records side by side, both sorted by index. Market queues have negative indexes
// and no record, so they are passed over while `levelIt` waits at the first limit level.
void CQuoteQueues::walkDeltaSide(bool bid)
{
    const QueueMap& queues = bid ? m_mapBidQueues : m_mapAskQueues;
    const EntrustMap& levels = bid ? m_mapBids : m_mapAsks;
    auto levelIt = levels.begin();
    for (const auto& entry : queues) {
        while (levelIt != levels.end() && levelIt->first < entry.first)
            ++levelIt;
        if (levelIt == levels.end())
            break;
        if (levelIt->first != entry.first || levelIt->second->m_nDelta == 0)
            continue;
        if (m_nLastTime - entry.second->m_nLastTime > kDeltaQuietTime)
            levelIt->second->m_nDelta = 0;
    }
}

void CQuoteQueues::setDeltaWalk(bool walk)
{
    Lock lock(m_mutex);
    if (m_bDeltaWalk == walk)
        return;
    m_bDeltaWalk = walk;
    // No filings are made in walk mode, so the list has to be rebuilt from the queues when
    // switching back. When switching to the walk, this just empties it.
    refileChanges();
}

void CQuoteQueues::refileChanges()
{
    m_bidChanges.clear();
    m_askChanges.clear();
    m_nFiledSince = std::numeric_limits<int64_t>::max();
    for (const bool bid : {true, false}) {
        QueueMap& queues = bid ? m_mapBidQueues : m_mapAskQueues;
        for (auto& entry : queues) {
            LevelSlot* slot = levelsOf(bid).find(entry.first);
            // Must come before `fileChange`, which leaves a level alone if it still looks filed.
            // The slot is used unchecked because every queue in the map has one in the probe.
            slot->filedTime = -1;
            if (entry.second->m_pBookLevel)
                fileChange(bid, entry.first, *slot);
        }
    }
}

// --- Clearing -------------------------------------------------------------------

void CQuoteQueues::clear()
{
    Lock lock(m_mutex);
    const QuoteStore::Holder holder(*m_pStore);
    clearEntrustsLocked();
    clearTransactionsLocked();
}

void CQuoteQueues::clearEntrusts()
{
    Lock lock(m_mutex);
    const QuoteStore::Holder holder(*m_pStore);
    // Taken trades and parked trades survive this call, so a trade seen before is still refused as
    // a repeat, and a parked one still waits for its order number.
    clearEntrustsLocked();
}

void CQuoteQueues::clearTransactions()
{
    Lock lock(m_mutex);
    clearTransactionsLocked();
}

void CQuoteQueues::clearEntrustsLocked()
{
    m_mapOrderPrice.clear();
    m_mapBidQueues.clear();
    m_mapAskQueues.clear();
    m_mapBids.clear();
    m_mapAsks.clear();
    // The probe holds iterators into the queue maps and plain queue pointers. It is emptied under
    // the same lock, so no lookup can meet the leftovers.
    m_bidLevels.clear();
    m_askLevels.clear();
    m_bidChanges.clear();
    m_askChanges.clear();
    m_nFiledSince = std::numeric_limits<int64_t>::max();
    // Comes after the queues are cleared, because their orders use the store's nodes and records.
    m_pStore->trim();
    // With the marks back at 0, numbering may start again from 1.
    m_nLastOrderNo = 0;
    m_nLastSellOrderNo = 0;
    m_nLastTime = 0;
    // Makes a reader that polls the flags fetch the emptied maps.
    m_bBidChanged.store(true);
    m_bAskChanged.store(true);
}

void CQuoteQueues::clearTransactionsLocked()
{
    // Once the keys are gone, a trade taken earlier would be accepted again, so a replay of the
    // trades needs the orders reset as well.
    m_setDealKeys.clear();
    m_mapPendingBuyDeals.clear();
    m_mapPendingSellDeals.clear();
}

// --- Self-check -----------------------------------------------------------------

bool CQuoteQueues::checkConsistency(std::string* problem) const
{
    Lock lock(m_mutex);
    std::ostringstream out;
    for (const bool bid : {true, false}) {
        const char* side = bid ? "bid" : "ask";
        const QueueMap& queues = bid ? m_mapBidQueues : m_mapAskQueues;
        const EntrustMap& levels = bid ? m_mapBids : m_mapAsks;
        for (const auto& entry : queues) {
            const SingleQueue& queue = *entry.second;
            // Book lock first, then queue lock, the order the class keeps everywhere.
            Lock queueLock(queue.m_mutex);
            int64_t total = 0;
            int64_t count = 0;
            for (const auto& quote : queue.m_mapQuotes) {
                total += quote.second->remaining();
                ++count;
            }
            if (total != queue.m_nTotalVolume || count != queue.m_nCount)
                out << side << " queue " << entry.first << ": total " << queue.m_nTotalVolume << " count "
                    << queue.m_nCount << ", orders hold " << total << " in " << count << "; ";
            auto levelIt = levels.find(entry.first);
            // A limit queue must share the very same record object with the level map; a market
            // queue must have none in either place.
            const bool paired = entry.first >= 1 ? levelIt != levels.end() && levelIt->second == queue.m_pBookLevel
                                                 : levelIt == levels.end() && !queue.m_pBookLevel;
            if (!paired)
                out << side << " queue " << entry.first << " is not paired with its level record; ";
            const LevelSlot* slot = (bid ? m_bidLevels : m_askLevels).find(entry.first);
            if (!slot || slot->queue != entry.second.get() || slot->entry->second != entry.second)
                out << side << " queue " << entry.first << " is missing from the level probe; ";
        }
        // The loop above starts from the queues and cannot see a probe entry left over from a
        // removed one; comparing the sizes does.
        if ((bid ? m_bidLevels : m_askLevels).size() != queues.size())
            out << side << " level probe holds " << (bid ? m_bidLevels : m_askLevels).size() << " levels for "
                << queues.size() << " queues; ";
        for (const auto& entry : levels) {
            if (entry.first < 1 || !queues.count(entry.first))
                out << side << " level record at " << entry.first << " without a queue; ";
        }
    }
    const std::string text = out.str();
    // Written on success too, so an old description in the caller's string is replaced by an empty
    // one.
    if (problem)
        *problem = text;
    return text.empty();
}

} // namespace KQ
