// Output side of the thousand-level model: the 100 ms timer cycle, the
// thousand-level records, the callbacks and the records kept under keys.
#include "market/depththousanditemmodel.h"

#include <algorithm>

#include <boost/asio/placeholders.hpp>
#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include "common/log.h"
#include "market/orderbookrules_p.h"

namespace KQ {

using namespace orderbook;

// bookOwned needs no check here: the queue does not leave this method, so even the live one can be
// read without a copy.
void CDepthThousandItemModel::queueVolumes(bool bid, double price, std::vector<int>& out)
{
    bool bookOwned = false;
    const std::shared_ptr<SingleQueue> queue = shownQueue(bid, price, bookOwned);
    // The book's queue is read in place, under its lock.
    queue->remainingVolumes(out);
}

// Rows with the same position in the price, volume and count lists describe one level, while the
// queues are keyed by price index and so are unaffected by the reversal of the bids.
quoter::LevelThousandDataPtr CDepthThousandItemModel::buildRecord(const std::vector<EntrustPtr>& bids,
                                                                   const std::vector<EntrustPtr>& asks)
{
    quoter::LevelThousandDataPtr record = boost::make_shared<quoter::LevelThousandData>();
    Lock lock(m_mutex);
    record->m_time = m_queues.lastTime();

    const auto addQueue = [this](bool bid, double price, std::map<int, std::vector<int>>& queues) {
        int32_t index = 0;
        // A price that has no index keeps its row in the lists but gets no queue entry.
        if (!priceIndexOf(price, m_dPriceTick, index))
            return;
        // Levels come in ascending index: each one goes last, without a
        // search (the hint is only a hint, so any other order stays right).
        const auto it = queues.emplace_hint(queues.end(), index, std::vector<int>());
        queueVolumes(bid, price, it->second);
    };

    size_t noted = 0;
    record->m_vecBidPrices.reserve(bids.size());
    record->m_vecBidVolumes.reserve(bids.size());
    record->m_vecBidCounts.reserve(bids.size());
    for (const EntrustPtr& level : bids) {
        if (!level)
            continue;
        record->m_vecBidPrices.push_back(level->m_dPrice);
        record->m_vecBidVolumes.push_back(level->m_nVolume);
        record->m_vecBidCounts.push_back(level->m_nCount);
        addQueue(true, level->m_dPrice, record->m_mapBidQueues);
        ++noted;
    }
    // All three lists are reversed together to keep their rows matched: 9.98, 9.99, 10.00 becomes
    // 10.00, 9.99, 9.98. Asks already start with the best price.
    if (noted) {
        // Noted in ascending price; the record starts with the best bid.
        std::reverse(record->m_vecBidPrices.begin(), record->m_vecBidPrices.end());
        std::reverse(record->m_vecBidVolumes.begin(), record->m_vecBidVolumes.end());
        std::reverse(record->m_vecBidCounts.begin(), record->m_vecBidCounts.end());
    }

    for (const EntrustPtr& level : asks) {
        if (!level)
            continue;
        record->m_vecAskPrices.push_back(level->m_dPrice);
        record->m_vecAskVolumes.push_back(level->m_nVolume);
        record->m_vecAskCounts.push_back(level->m_nCount);
        addQueue(false, level->m_dPrice, record->m_mapAskQueues);
    }
    return record;
}

// Returns null when nothing is pending. The shown records are used without copying because the
// lock is held until buildRecord has taken their values. Only the newest record is kept in
// m_vecLastData.
quoter::LevelThousandDataPtr CDepthThousandItemModel::refreshRecordLocked()
{
    int flags = 0;
    double price = 0.0;
    int volume = 0;
    std::vector<EntrustPtr> bids;
    std::vector<EntrustPtr> asks;
    if (!checkUpdateLocked(flags, bids, asks, price, volume))
        return quoter::LevelThousandDataPtr();
    const quoter::LevelThousandDataPtr record = buildRecord(bids, asks);
    m_vecLastData.assign(1, record);
    return record;
}

void CDepthThousandItemModel::sendData(const boost::system::error_code& error)
{
    Lock lock(m_mutex);
    // The wait is over whatever its result, so this is cleared before the early return; otherwise
    // start would refuse to arm the timer again.
    m_bArmed = false;
    if (error || m_bStopped)
        return;  // the cycle ends

    if (const quoter::LevelThousandDataPtr record = refreshRecordLocked()) {
        if (!m_mapCallbacks.empty()) {
            // A copy: a callback may add or remove callbacks.
            const std::map<int, ThousandCallback> callbacks = m_mapCallbacks;
            // Callbacks run with the model lock held, so a slow one delays every other thread that
            // needs the model.
            for (const auto& entry : callbacks) {
                if (entry.second)
                    entry.second(0, 0, QuoterVector(1, record));
            }
        }
    }
    // Armed again only after the callbacks have returned, and also when there was nothing to send.
    // The cycles therefore cannot overlap, and the period is 100 ms plus the time of the work.
    armTimerLocked();
}

void CDepthThousandItemModel::armTimerLocked()
{
    m_pTimer->expires_from_now(boost::posix_time::microseconds(100000));
    // The bound shared pointer keeps the model alive while the wait is pending. It throws when no
    // shared pointer owns the model, and m_bArmed is then still false.
    m_pTimer->async_wait(boost::bind(&CDepthThousandItemModel::sendData, shared_from_this(),
                                     boost::asio::placeholders::error));
    m_bArmed = true;
}

// Returns false when stopped or already armed; arming twice would cancel the pending wait and run
// its handler with an error.
bool CDepthThousandItemModel::start()
{
    Lock lock(m_mutex);
    if (m_bStopped || m_bArmed)
        return false;
    try {
        armTimerLocked();
    } catch (const boost::bad_weak_ptr&) {
        QV_WARN(g_MWStdLogger, "order book: start needs the model held by a shared pointer");
        return false;
    }
    return true;
}

// A second callback under the same key replaces the first.
void CDepthThousandItemModel::addCallback(int key, const ThousandCallback& fn)
{
    Lock lock(m_mutex);
    m_mapCallbacks[key] = fn;
}

// A callback removed by another callback during a cycle may still be called once, since that cycle
// works from its copy.
void CDepthThousandItemModel::removeCallback(int key)
{
    Lock lock(m_mutex);
    m_mapCallbacks.erase(key);
}

void CDepthThousandItemModel::sendThousandData(ThousandCallback fn)
{
    if (!fn)
        return;
    // Copied under the lock and passed on after its release, so fn does not hold up the model.
    // Before the first record is built, fn gets an empty list.
    QuoterVector latest;
    {
        Lock lock(m_mutex);
        latest = m_vecLastData;
    }
    fn(0, 0, latest);
}

// With no change pending, the last record built is stored under the key. If there is none yet,
// nothing is stored.
void CDepthThousandItemModel::tryCreateItemData(int64_t key)
{
    Lock lock(m_mutex);
    if (const quoter::LevelThousandDataPtr record = refreshRecordLocked()) {
        m_mapItems[key] = record;
    } else if (!m_vecLastData.empty()) {
        m_mapItems[key] = m_vecLastData.back();
    }
}

quoter::QuoterBasePtr CDepthThousandItemModel::getItemData(int64_t key)
{
    Lock lock(m_mutex);
    auto it = m_mapItems.find(key);
    if (it != m_mapItems.end())
        return it->second;
    // An unknown key yields a new empty record rather than null, and it is not stored.
    return boost::make_shared<quoter::LevelThousandData>();
}

void CDepthThousandItemModel::saveAllData()
{
    clear(true, false);
}

} // namespace KQ
