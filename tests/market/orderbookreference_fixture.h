#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>

#include "tickbase/orderdata.h"
#include "tickbase/transactiondata.h"

// The order book in its plain first form, for differential tests: node
// maps and sets for everything (order prices, trade keys, parked trades,
// levels by price index), the level found by a map walk, the change update
// walking every level. The book's rules only, no locks and no instrument
// (every tick is taken as the book's instrument).

namespace orderbooktest {

struct RefQuote
{
    int64_t time = 0;
    int64_t volume = 0;
    int32_t dealVolume = 0;
    int32_t status = 1;
    int64_t remaining() const { return volume - dealVolume; }
};

struct RefLevel
{
    double price = 0.0;
    int32_t volume = 0;
    int32_t delta = 0;
    int32_t count = -1;
};

struct RefQueue
{
    std::map<int64_t, RefQuote> quotes;
    bool active = false;
    bool bid = true;
    int64_t lastTime = 0;
    double price = 0.0;
    int64_t total = 0;
    int32_t count = 0;
    int32_t delta = 0;
};

class ReferenceBook
{
public:
    explicit ReferenceBook(double tick, int lotSize) : m_tick(tick), m_lot(lotSize) {}

    bool order(const quoter::OrderData& tick, int& flags, bool update);
    bool deal(const quoter::TransactionData& tick, int& flags, bool update);
    void updateDelta();

    std::map<int32_t, RefQueue> bidQueues, askQueues;
    std::map<int32_t, RefLevel> bids, asks;
    int64_t lastTime = 0;
    int64_t lastOrderNo = 0;
    int64_t lastSellOrderNo = 0;
    std::map<int64_t, std::list<quoter::TransactionData>> pendingBuy, pendingSell;

private:
    bool queueOrder(RefQueue& queue, const quoter::OrderData& tick, RefLevel* level);
    bool queueDeal(RefQueue& queue, const quoter::TransactionData& tick, RefLevel* level);

    double m_tick;
    int m_lot;
    std::map<int64_t, int32_t> m_orderPrice;
    std::set<int64_t> m_dealKeys;
};

} // namespace orderbooktest
