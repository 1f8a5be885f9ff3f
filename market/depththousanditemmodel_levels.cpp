// The shown levels of the thousand-level model: the book's levels brought in
// line with the newer snapshot, the crossed-book trim, and the queue at one
// price completed to the snapshot's volume.
#include "market/depththousanditemmodel.h"

#include "market/orderbookrules_p.h"

namespace KQ {

using namespace orderbook;

// Levels come in ascending price index, so the best bid is the last entry. The pointers are the
// model's own records, unlike the copies that checkUpdate hands out.
void CDepthThousandItemModel::getBids(std::vector<EntrustPtr>& out)
{
    shownLevels(true, out);
}

void CDepthThousandItemModel::getAsks(std::vector<EntrustPtr>& out)
{
    shownLevels(false, out);
}

// Without an instrument it returns before touching out, so the caller's old contents stay.
// checkUpdateLocked calls it with the lock already held, so m_mutex has to be recursive.
void CDepthThousandItemModel::shownLevels(bool bid, std::vector<EntrustPtr>& out)
{
    Lock lock(m_mutex);
    if (!m_pInstrument)
        return;
    EntrustMap& shown = bid ? m_mapShowBids : m_mapShowAsks;
    // The order matters: the book's levels come over first and the snapshot's corrections go on
    // top. In any other load state the shown map is passed on as it stands.
    if (m_nLoadState == 3) {
        if (bid ? m_queues.takeBidChanged() : m_queues.takeAskChanged())
            m_queues.copyLevels(bid, shown);
        if (m_queues.lastTime() < m_nDepthTime)
            reconcileShown(bid);
    }
    out.clear();
    out.reserve(shown.size());
    for (const auto& entry : shown)
        out.push_back(entry.second);
}

// Two passes: the first aligns or adds each snapshot level, the second drops shown levels inside
// the snapshot's range that it lacks. With snapshot bids at indexes 97, 99 and 100 and shown bids
// at 96, 97, 98, 99 and 101, index 100 is added, 101 and 98 go, and 96 stays because the snapshot
// does not reach that deep.
void CDepthThousandItemModel::reconcileShown(bool bid)
{
    EntrustMap& shown = bid ? m_mapShowBids : m_mapShowAsks;
    const std::map<int32_t, EntrustPtr>& depth = bid ? m_mapDepthBids : m_mapDepthAsks;
    if (depth.empty()) {
        if (!shown.empty()) {
            shown.clear();
            m_nUpdateFlags |= 2;
        }
        return;
    }

    for (const auto& entry : depth) {
        const EntrustData& level = *entry.second;
        // Widened before multiplying: 30,000,000 lots of 100 make 3,000,000,000 shares, too many
        // for 32 bits.
        const int64_t depthShares = static_cast<int64_t>(level.m_nVolume) * m_nLotSize;
        auto it = shown.find(entry.first);
        if (it != shown.end()) {
            // The book's own record takes the snapshot's volume.
            EntrustData& record = *it->second;
            if (record.m_nVolume != level.m_nVolume) {
                // With a queue at this price the count is worked out from it for the new volume;
                // without one the snapshot's own count is used.
                const std::shared_ptr<SingleQueue> queue = m_queues.getQueue(bid, record.m_dPrice);
                record.m_nCount = queue ? queue->correctNumber(depthShares) : level.m_nCount;
                record.m_nVolume = level.m_nVolume;
                // The difference comes from changing source, not from an order or a trade, so no
                // change is shown.
                record.m_nDelta = 0;
            }
        } else {
            // A copy, so that later changes to the shown record do not reach the snapshot's map.
            EntrustPtr added(new EntrustData(level));
            added->m_nCount = SingleQueue::correctNumber(0, depthShares);
            shown.emplace(entry.first, added);
            m_nUpdateFlags |= 2;
        }
    }

    const int32_t lowest = depth.begin()->first;
    const int32_t highest = depth.rbegin()->first;
    if (bid) {
        // From the best bid down; levels at or below the snapshot's lowest stay.
        auto it = shown.end();
        // The iterator stays one past the level being examined, so after an erase std::prev
        // reaches the next lower level.
        while (it != shown.begin()) {
            auto current = std::prev(it);
            if (current->first <= lowest)
                break;
            if (current->first > highest || !depth.count(current->first)) {
                shown.erase(current);
                m_nUpdateFlags |= 2;
            } else {
                it = current;
            }
        }
    } else {
        // From the best ask up; levels at or above the snapshot's highest stay.
        auto it = shown.begin();
        while (it != shown.end() && it->first < highest) {
            if (it->first < lowest || !depth.count(it->first)) {
                it = shown.erase(it);
                m_nUpdateFlags |= 2;
            } else {
                ++it;
            }
        }
    }
}

bool CDepthThousandItemModel::checkUpdate(int& flags, std::vector<EntrustPtr>& bids, std::vector<EntrustPtr>& asks,
                                          double& price, int& volume)
{
    Lock lock(m_mutex);
    if (!checkUpdateLocked(flags, bids, asks, price, volume))
        return false;
    // The caller gets records of its own: the shown ones keep changing.
    for (std::vector<EntrustPtr>* side : {&bids, &asks}) {
        for (EntrustPtr& level : *side)
            level.reset(new EntrustData(*level));
    }
    return true;
}

// Reading takes the pending flags, so a second call with no change in between returns false.
// checkUpdate and refreshRecordLocked draw on the same flags.
bool CDepthThousandItemModel::checkUpdateLocked(int& flags, std::vector<EntrustPtr>& bids,
                                                std::vector<EntrustPtr>& asks, double& price, int& volume)
{
    if (m_nUpdateFlags == 0)
        return false;
    // Both sides are brought up to date before the flags are read below, because reconciling can
    // itself raise bit 2.
    shownLevels(true, bids);
    shownLevels(false, asks);

    bool crossed = false;
    // Equal best prices count as crossed too. Only the output lists are trimmed, back to the
    // snapshot's best prices; the shown maps keep their levels.
    if (m_bContinuous && !bids.empty() && !asks.empty() &&
        !(asks.front()->m_dPrice > bids.back()->m_dPrice + kPriceEpsilon)) {
        while (!bids.empty() && bids.back()->m_dPrice > m_dDepthBestBid + kPriceEpsilon)
            bids.pop_back();
        size_t front = 0;
        while (front < asks.size() && asks[front]->m_dPrice < m_dDepthBestAsk - kPriceEpsilon)
            ++front;
        asks.erase(asks.begin(), asks.begin() + static_cast<std::ptrdiff_t>(front));
        m_nUpdateFlags |= 2;
        crossed = true;
    }

    if (m_queues.lastTime() < m_nDepthVolumeTime || crossed) {
        price = m_dDepthPrice;
        volume = m_nDepthVolume;
    } else {
        price = m_dLastPrice;
        volume = m_nLastVolume;
    }
    flags = m_nUpdateFlags;
    m_nUpdateFlags = 0;
    return true;
}

// When bookOwned comes back true, the result is the book's live queue, which the caller must lock
// or copy. Otherwise it is a new queue or a corrected copy that belongs to the caller.
std::shared_ptr<SingleQueue> CDepthThousandItemModel::shownQueue(bool bid, double price, bool& bookOwned)
{
    // Under the model lock (callers hold it).
    std::shared_ptr<SingleQueue> queue = m_queues.getQueue(bid, price);
    bookOwned = static_cast<bool>(queue);
    if (!queue)
        queue = std::make_shared<SingleQueue>(price, bid);

    int64_t total = 0;
    {
        boost::recursive_mutex::scoped_lock queueLock(queue->m_mutex);
        // A queue at least as recent as the snapshot needs no correction.
        if (queue->m_nLastTime >= m_nDepthTime)
            return queue;
        total = queue->m_nTotalVolume;
    }
    int32_t index = 0;
    if (!priceIndexOf(price, m_dPriceTick, index))
        return queue;
    const std::map<int32_t, EntrustPtr>& depth = bid ? m_mapDepthBids : m_mapDepthAsks;
    auto it = depth.find(index);
    if (it == depth.end())
        return queue;
    const int32_t depthVolume = it->second->m_nVolume;
    const int32_t lots = total == 0 ? 0 : lotsOf(total, m_nLotSize);
    if (lots == depthVolume)
        return queue;
    // The book's queue is never corrected: a copy takes the snapshot's volume.
    std::shared_ptr<SingleQueue> corrected = std::make_shared<SingleQueue>(*queue);
    corrected->correctQueue(static_cast<int64_t>(depthVolume) * m_nLotSize);
    bookOwned = false;
    return corrected;
}

std::shared_ptr<SingleQueue> CDepthThousandItemModel::getQueue(bool bid, double price)
{
    Lock lock(m_mutex);
    bool bookOwned = false;
    std::shared_ptr<SingleQueue> queue = shownQueue(bid, price, bookOwned);
    // A new or corrected queue is already private, so only the book's own is copied.
    if (bookOwned)
        queue = std::make_shared<SingleQueue>(*queue);
    return queue;
}

} // namespace KQ
