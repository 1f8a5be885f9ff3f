/*
 * Keeps an order book in plain maps, as the yardstick for the differential test. An order or trade
 * is first checked, then applied to the queue at its price index, and the level record is brought
 * up to date from that queue. Trades whose order has not come yet are parked by order number, and
 * order() applies them when it arrives. The queue helpers only mark an emptied queue inactive;
 * order() and deal() erase it together with its level. The flags gain 2 when a level comes or goes
 * and 4 when one changes in place.
 */
#include "orderbookreference_fixture.h"

#include <algorithm>

#include "market/orderbookrules_p.h"

namespace orderbooktest {

// The arithmetic (price indexes, lots, acceptance of feed values) is the
// book's own: only the structures and the walks are plain here.
using KQ::orderbook::dealChangeLots;
using KQ::orderbook::isAcceptedVolume;
using KQ::orderbook::isMarketOrderKind;
using KQ::orderbook::lotsOf;
using KQ::orderbook::priceIndexOf;

bool ReferenceBook::queueOrder(RefQueue& q, const quoter::OrderData& tick, RefLevel* level)
{
    if (q.quotes.count(tick.m_nOrderNo))
        return false;
    RefQuote quote;
    quote.time = tick.m_time;
    quote.volume = tick.m_nVolume;
    q.quotes[tick.m_nOrderNo] = quote;
    q.active = true;
    q.total += tick.m_nVolume;
    ++q.count;
    // The change is that of the latest order, not a sum: 300 and then 200 shares at lot 100 give a
    // level volume of 5 and a change of 2.
    q.delta = static_cast<int32_t>(tick.m_nVolume);
    q.lastTime = std::max(q.lastTime, tick.m_time);
    if (level) {
        level->price = q.price;
        level->volume = lotsOf(q.total, m_lot);
        level->delta = lotsOf(q.delta, m_lot);
        level->count = q.count;
    }
    return true;
}

// A false result does not mean an untouched queue: orders ahead of a missing one may have been
// removed, so callers that care compare the count.
bool ReferenceBook::queueDeal(RefQueue& q, const quoter::TransactionData& tick, RefLevel* level)
{
    if (!isAcceptedVolume(tick.m_nVolume) || q.quotes.empty())
        return false;
    const int64_t no = q.bid ? tick.m_nBuyOrderNo : tick.m_nSellOrderNo;
    // A cancellation takes out what is left of its own order, whatever volume the tick names, and
    // leaves the orders ahead in place.
    if (tick.m_nTradeKind == 3) {
        auto it = q.quotes.find(no);
        if (it == q.quotes.end())
            return false;
        q.total -= it->second.remaining();
        --q.count;
        q.quotes.erase(it);
    } else {
        // With orders 10, 12 and 15 of 300, 500 and 200, a trade of 200 on 12 removes 10 and
        // leaves 300 on 12, so the total goes from 1000 to 500. If all numbers are lower, the loop
        // empties the queue and the trade counts as applied.
        bool removed = false;
        for (auto it = q.quotes.begin(); it != q.quotes.end();) {
            if (it->first < no) {
                q.total -= it->second.remaining();
                --q.count;
                it = q.quotes.erase(it);
                removed = true;
                continue;
            }
            // Numbers ascend, so a higher one proves that the order is not here. The level still
            // has to show the orders just removed, but its change stays as it was.
            if (it->first > no) {
                if (removed && level) {
                    level->volume = lotsOf(q.total, m_lot);
                    level->count = q.count;
                }
                return false;
            }
            // The cap keeps the remaining volume from going below zero when the trade is larger
            // than the order.
            const int64_t taken = std::min<int64_t>(tick.m_nVolume, it->second.remaining());
            q.total -= taken;
            it->second.dealVolume += static_cast<int32_t>(taken);
            if (it->second.dealVolume >= it->second.volume) {
                --q.count;
                q.quotes.erase(it);
            } else {
                it->second.time = tick.m_time;
                it->second.status = -1;
            }
            break;
        }
    }
    q.delta = -static_cast<int32_t>(tick.m_nVolume);
    if (q.total > 0 && q.count > 0)
        q.lastTime = std::max(q.lastTime, tick.m_time);
    else
        q.active = false;
    if (level) {
        level->volume = lotsOf(q.total, m_lot);
        // The level's previous change goes in as well, because a trade of 0 shares moves the
        // queue's time but not its change.
        level->delta = dealChangeLots(q.delta, m_lot, level->delta);
        level->count = q.count;
    }
    return true;
}

bool ReferenceBook::order(const quoter::OrderData& tick, int& flags, bool update)
{
    if (tick.m_nSide == 3 || tick.m_nOrderKind == 0 || tick.m_nOrderKind == 3 || !isAcceptedVolume(tick.m_nVolume))
        return false;
    const int kind = tick.m_nOrderKind;
    int32_t index = 0;
    // Market orders of kind 4 go to index -4, while priced orders need at least 1. That leaves 0
    // free to mean an unknown order in deal().
    if (isMarketOrderKind(kind))
        index = -kind;
    else if (!priceIndexOf(tick.m_dPrice, m_tick, index) || index < 1)
        return false;
    // Numbers must rise across both sides together. The checks above come first, so a refused
    // order does not use up its number.
    if (tick.m_nOrderNo <= lastOrderNo)
        return false;
    lastOrderNo = tick.m_nOrderNo;
    lastTime = std::max(lastTime, tick.m_time);
    m_orderPrice[tick.m_nOrderNo] = index;
    const bool bid = tick.m_nSide == 1;
    if (!bid)
        lastSellOrderNo = std::max(lastSellOrderNo, tick.m_nOrderNo);
    auto& queues = bid ? bidQueues : askQueues;
    auto& levels = bid ? bids : asks;
    bool created = false;
    if (!queues.count(index)) {
        RefQueue q;
        q.bid = bid;
        q.price = tick.m_dPrice;
        queues[index] = q;
        created = true;
        if (index >= 1)
            levels[index];
    }
    RefQueue& q = queues[index];
    RefLevel* level = index >= 1 ? &levels[index] : nullptr;
    if (!queueOrder(q, tick, level)) {
        if (created) {
            queues.erase(index);
            levels.erase(index);
        }
        return false;
    }
    auto& pending = bid ? pendingBuy : pendingSell;
    auto p = pending.find(tick.m_nOrderNo);
    if (p != pending.end()) {
        // Trades are tried in the order they were parked, and those that queueDeal refuses stay. A
        // parked 200 leaves 100 of a new order of 300.
        for (auto it = p->second.begin(); it != p->second.end();)
            it = queueDeal(q, *it, level) ? p->second.erase(it) : std::next(it);
        if (p->second.empty())
            pending.erase(p);
    }
    bool removed = false;
    if (!q.active) {
        queues.erase(index);
        levels.erase(index);
        removed = true;
    }
    flags |= (created || removed) ? 2 : 4;
    if (update)
        updateDelta();
    return true;
}

bool ReferenceBook::deal(const quoter::TransactionData& tick, int& flags, bool update)
{
    if (!isAcceptedVolume(tick.m_nVolume))
        return false;
    // The buy number fills the upper 32 bits and the sell number the lower: buy 1 and sell 2 give
    // 4294967298. Unsigned arithmetic keeps the shift defined for negative numbers. Volume and
    // time are not part of the key.
    const uint64_t key = (static_cast<uint64_t>(static_cast<int64_t>(tick.m_nBuyOrderNo)) << 32) +
                         static_cast<uint64_t>(static_cast<int64_t>(tick.m_nSellOrderNo));
    if (!m_dealKeys.insert(static_cast<int64_t>(key)).second)
        return false;
    lastTime = std::max(lastTime, tick.m_time);
    bool applied = false;
    for (const bool bid : {true, false}) {
        const int64_t no = bid ? tick.m_nBuyOrderNo : tick.m_nSellOrderNo;
        auto priced = m_orderPrice.find(no);
        const int32_t index = priced == m_orderPrice.end() ? 0 : priced->second;
        auto& queues = bid ? bidQueues : askQueues;
        auto& levels = bid ? bids : asks;
        bool sideApplied = false;
        if (index != 0 && queues.count(index)) {
            RefQueue& q = queues[index];
            RefLevel* level = index >= 1 ? &levels[index] : nullptr;
            const int32_t countBefore = q.count;
            if (queueDeal(q, tick, level)) {
                if (!q.active) {
                    flags |= 2;
                    queues.erase(index);
                    levels.erase(index);
                } else {
                    flags |= 4;
                }
                sideApplied = true;
                applied = true;
            } else if (q.count != countBefore) {
                flags |= 4;  // orders ahead of the missing one left
            }
        }
        // Each side decides for itself, so a trade can apply to the bid and wait for its sell
        // order. The number 0 does not wait, since the last numbers start at 0 and only rise.
        if (!sideApplied && no > (bid ? lastOrderNo : lastSellOrderNo))
            (bid ? pendingBuy : pendingSell)[no].push_back(tick);
    }
    if (update)
        updateDelta();
    return applied;
}

void ReferenceBook::updateDelta()
{
    for (const bool bid : {true, false}) {
        auto& queues = bid ? bidQueues : askQueues;
        auto& levels = bid ? bids : asks;
        for (auto& entry : queues) {
            auto level = levels.find(entry.first);
            if (level == levels.end() || level->second.delta == 0)
                continue;
            // Exactly 3000 still keeps the change: one made at 1000 stays at 4000 and goes at
            // 4001. Market-order queues have no level and were skipped above.
            if (lastTime - entry.second.lastTime > 3000)
                level->second.delta = 0;
        }
    }
}

} // namespace orderbooktest
