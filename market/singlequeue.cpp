/*
 * Keeps the orders resting at one price on one side, in a map sorted by order number, with running
 * totals of volume and count beside it. `orderWith` adds an order, `dealWith` takes volume or
 * orders away, and `correctQueue` forces the total to a given figure by trimming the front or
 * appending filler orders. They change map and totals together under the recursive mutex. Readers
 * get copies, and an optional store passed by the caller recycles nodes and records.
 */
#include "market/singlequeue.h"

#include <algorithm>
#include <limits>

#include "market/orderbookrules_p.h"
#include "market/quotestore_p.h"

namespace KQ {

using namespace orderbook;

namespace {

int clampToInt(int64_t value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

} // namespace

SingleQueue::SingleQueue(double price, bool bid) : m_bBid(bid), m_dPrice(price) {}

SingleQueue::SingleQueue(const SingleQueue& other)
{
    // Held until the records are cloned, so no fill changes one midway; `getQuotes` locks again,
    // which the recursive mutex allows. Cloning keeps later fills in one queue from showing in the
    // other.
    boost::recursive_mutex::scoped_lock lock(other.m_mutex);
    m_bActive = other.m_bActive;
    m_bBid = other.m_bBid;
    m_nLastTime = other.m_nLastTime;
    m_dPrice = other.m_dPrice;
    m_nTotalVolume = other.m_nTotalVolume;
    m_nCount = other.m_nCount;
    m_nDelta = other.m_nDelta;
    QuoteMap quotes;
    other.getQuotes(quotes);
    for (const auto& entry : quotes)
        m_mapQuotes.emplace_hint(m_mapQuotes.end(), entry.first, std::make_shared<SingleQuote>(*entry.second));
}

SingleQueue::~SingleQueue() = default;

bool SingleQueue::order(const boost::shared_ptr<quoter::OrderData>& tick, const boost::shared_ptr<EntrustData>& level,
                        int lotSize)
{
    return orderWith(tick, level, lotSize, nullptr);
}

bool SingleQueue::deal(const boost::shared_ptr<quoter::TransactionData>& tick,
                       const boost::shared_ptr<EntrustData>& level, int lotSize, bool* removedAhead)
{
    return dealWith(tick, level, lotSize, removedAhead, nullptr);
}

SingleQueue::QuoteMap::iterator SingleQueue::dropQuote(QuoteMap::iterator it, orderbook::QuoteStore* store)
{
    if (!store)
        return m_mapQuotes.erase(it);
    // Found before `extract`, after which `it` no longer belongs to the map and cannot be
    // advanced.
    const QuoteMap::iterator next = std::next(it);
    store->keepNode(m_mapQuotes.extract(it));
    return next;
}

bool SingleQueue::orderWith(const boost::shared_ptr<quoter::OrderData>& tick,
                            const boost::shared_ptr<EntrustData>& level, int lotSize, orderbook::QuoteStore* store)
{
    if (!tick || !isAcceptedVolume(tick->m_nVolume))
        return false;
    const int lot = usableLotSize(lotSize);
    boost::recursive_mutex::scoped_lock lock(m_mutex);
    const int64_t no = tick->m_nOrderNo;
    // Order numbers arrive ascending, so the new order nearly always goes last.
    auto hint = m_mapQuotes.end();
    // With orders 5 and 9 queued, 7 gets the hint at 9 and goes in before it; a second 9 is
    // refused before anything has changed.
    if (!m_mapQuotes.empty() && m_mapQuotes.rbegin()->first >= no) {
        hint = m_mapQuotes.lower_bound(no);
        if (hint != m_mapQuotes.end() && hint->first == no)
            return false;
    }
    // Record and node are obtained before the totals change, so a failed allocation leaves volume
    // and count in step with the map.
    std::shared_ptr<SingleQuote> quote =
        store ? store->makeQuote(no, tick->m_nVolume) : std::make_shared<SingleQuote>(no, tick->m_nVolume);
    quote->m_nTime = tick->m_time;
    orderbook::QuoteStore::Node node = store ? store->takeNode() : orderbook::QuoteStore::Node();
    if (node) {
        // The key is writable only while the node is outside a map, so it is set before the
        // insert.
        node.key() = no;
        node.mapped() = std::move(quote);
        m_mapQuotes.insert(hint, std::move(node));
    } else {
        m_mapQuotes.emplace_hint(hint, no, std::move(quote));
    }
    touch();

    m_bActive = true;
    m_nTotalVolume += tick->m_nVolume;
    ++m_nCount;
    m_nDelta = static_cast<int32_t>(tick->m_nVolume);
    if (tick->m_time > m_nLastTime)
        m_nLastTime = tick->m_time;

    if (level) {
        level->m_dPrice = m_dPrice;
        level->m_nVolume = lotsOf(m_nTotalVolume, lot);
        level->m_nDelta = lotsOf(m_nDelta, lot);
        level->m_nCount = m_nCount;
    }
    return true;
}

// A false return can still mean a changed queue: orders ahead may have been dropped before the
// traded one proved absent, which `removedAhead` reports. It is only ever set to true here, so the
// caller must clear it first.
bool SingleQueue::dealWith(const boost::shared_ptr<quoter::TransactionData>& tick,
                           const boost::shared_ptr<EntrustData>& level, int lotSize, bool* removedAhead,
                           orderbook::QuoteStore* store)
{
    if (!tick || !isAcceptedVolume(tick->m_nVolume))
        return false;
    const int lot = usableLotSize(lotSize);
    boost::recursive_mutex::scoped_lock lock(m_mutex);
    if (m_mapQuotes.empty())
        return false;
    const int64_t no = m_bBid ? static_cast<int64_t>(tick->m_nBuyOrderNo) : static_cast<int64_t>(tick->m_nSellOrderNo);
    const int64_t volume = tick->m_nVolume;
    touch();

    // Kind 3 removes the order with exactly this number, whatever volume the tick carries, and
    // leaves those ahead of it queued.
    if (tick->m_nTradeKind == 3) {
        auto it = m_mapQuotes.find(no);
        if (it == m_mapQuotes.end())
            return false;
        m_nTotalVolume -= it->second->remaining();
        --m_nCount;
        dropQuote(it, store);
    } else {
        // Example: orders 5 (300 left) and 8 (200 left), trade of 100 for order 8. Order 5 goes
        // and the total falls from 500 to 200; order 8 then gives 100, leaving total 100 and count
        // 1.
        bool removed = false;
        auto it = m_mapQuotes.begin();
        while (it != m_mapQuotes.end()) {
            SingleQuote& quote = *it->second;
            if (it->first < no) {
                // Left the market ahead of the traded order.
                m_nTotalVolume -= quote.remaining();
                --m_nCount;
                // `quote` may dangle after this, so its remaining volume was subtracted first.
                it = dropQuote(it, store);
                removed = true;
                continue;
            }
            if (it->first > no) {
                // The traded order is not queued here.
                if (removed) {
                    if (level) {
                        level->m_nVolume = lotsOf(m_nTotalVolume, lot);
                        level->m_nCount = m_nCount;
                    }
                    if (removedAhead)
                        *removedAhead = true;
                }
                return false;
            }
            // Capped at what the order has left, so an oversized trade cannot eat into the volume
            // of the orders behind it.
            const int64_t taken = std::min(volume, quote.remaining());
            m_nTotalVolume -= taken;
            quote.m_nDealVolume += static_cast<int32_t>(taken);
            if (quote.m_nDealVolume >= quote.m_nVolume) {
                --m_nCount;
                dropQuote(it, store);
            } else {
                quote.m_nTime = tick->m_time;
                quote.m_nStatus = -1;
            }
            break;
        }
    }

    m_nDelta = -static_cast<int32_t>(volume);
    if (m_nTotalVolume > 0 && m_nCount > 0) {
        if (tick->m_time > m_nLastTime)
            m_nLastTime = tick->m_time;
    } else {
        m_bActive = false;
    }
    if (level) {
        level->m_nVolume = lotsOf(m_nTotalVolume, lot);
        level->m_nDelta = dealChangeLots(m_nDelta, lot, level->m_nDelta);
        level->m_nCount = m_nCount;
    }
    return true;
}

void SingleQueue::correctQueue(int64_t target)
{
    boost::recursive_mutex::scoped_lock lock(m_mutex);
    touch();
    // Example: 100, 200 and 300 left, target 350. The excess of 250 drops the first order, then
    // reaches -50 at the second, which is marked 200 - 50 = 150 further filled and keeps 50.
    if (m_nTotalVolume > target) {
        int64_t excess = m_nTotalVolume - target;
        auto it = m_mapQuotes.begin();
        while (it != m_mapQuotes.end()) {
            SingleQuote& quote = *it->second;
            const int64_t remaining = quote.remaining();
            excess -= remaining;
            if (excess >= 0) {
                --m_nCount;
                it = m_mapQuotes.erase(it);
                if (excess == 0)
                    break;
                continue;
            }
            quote.m_nDealVolume += static_cast<int32_t>(remaining + excess);
            break;
        }
    } else if (m_nTotalVolume < target) {
        int64_t missing = target - m_nTotalVolume;
        // Unsigned steps: a hostile highest order number wraps instead of overflowing.
        uint64_t next = m_mapQuotes.empty() ? 1u : static_cast<uint64_t>(m_mapQuotes.rbegin()->first) + 1u;
        while (missing > 0) {
            const int64_t volume = std::min(missing, kFillerVolume);
            const int64_t no = static_cast<int64_t>(next++);
            m_mapQuotes.emplace_hint(m_mapQuotes.end(), no, std::make_shared<SingleQuote>(no, volume));
            ++m_nCount;
            missing -= volume;
        }
    }
    m_nTotalVolume = target;
}

int SingleQueue::correctNumber(int64_t target) const
{
    boost::recursive_mutex::scoped_lock lock(m_mutex);
    if (m_nTotalVolume == target)
        return m_nCount;
    if (m_nTotalVolume < target)
        return clampToInt(static_cast<int64_t>(m_nCount) + fillerCount(target - m_nTotalVolume));
    // Mirrors the trimming in `correctQueue` without changing the queue, so the two must stay
    // alike: an order counts as gone only when the excess covers it fully. With 100, 200 and 300
    // left and target 350, the answer is 2.
    int64_t excess = m_nTotalVolume - target;
    int64_t count = m_nCount;
    for (const auto& entry : m_mapQuotes) {
        excess -= entry.second->remaining();
        if (excess < 0)
            break;
        --count;
        if (excess == 0)
            break;
    }
    return clampToInt(count);
}

int SingleQueue::correctNumber(int64_t from, int64_t to)
{
    if (to <= from)
        return 1;
    // Subtracted as unsigned, since the gap between far-apart signed values can exceed the
    // `int64_t` range.
    const uint64_t missing = static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
    // Rounds up: a gap of two and a half filler volumes needs 3 orders.
    const uint64_t count = missing / kFillerVolume + (missing % kFillerVolume ? 1 : 0);
    return count > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                           : static_cast<int>(count);
}

// Copies the map but shares its records, so a later partial fill shows through `out`.
void SingleQueue::getQuotes(QuoteMap& out) const
{
    boost::recursive_mutex::scoped_lock lock(m_mutex);
    out = m_mapQuotes;
}

void SingleQueue::remainingVolumes(std::vector<int>& out) const
{
    boost::recursive_mutex::scoped_lock lock(m_mutex);
    // Rebuilt only when stale, in ascending order number; clearing keeps the capacity for the next
    // build.
    if (m_bRemainingStale) {
        m_vecRemaining.clear();
        m_vecRemaining.reserve(m_mapQuotes.size());
        // Remaining volumes fit in 32 bits: accepted volumes do.
        for (const auto& entry : m_mapQuotes)
            m_vecRemaining.push_back(static_cast<int>(entry.second->remaining()));
        m_bRemainingStale = false;
    }
    out = m_vecRemaining;
}

} // namespace KQ
