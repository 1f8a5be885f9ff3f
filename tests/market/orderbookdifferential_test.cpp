// The book against its plain first form (orderbookreference_fixture.h) on
// random streams: the same answers and flags for every tick, and after
// every tick the same levels, queues, orders, parked trades and times.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "orderbook_fixture.h"
#include "orderbookreference_fixture.h"

namespace {

using namespace orderbooktest;

// Set on the book and passed with its ticks, so the instrument check, which ReferenceBook does not
// have, refuses nothing here and cannot make the two differ.
const mwservice::CInstrumentDetailPtr kBookStock(new mwservice::CInstrumentDetail("SH", "600000", "Stock"));

// Walks both books' maps in step, so a difference in key order fails as well as one in content. A
// failed ASSERT leaves only this function; the caller has to ask HasFatalFailure before it goes
// on.
void expectSameSide(BookProbe& book, const ReferenceBook& ref, bool bid, int step)
{
    SCOPED_TRACE(std::string(bid ? "bid" : "ask") + " side, step " + std::to_string(step));
    const auto& queues = bid ? book.m_mapBidQueues : book.m_mapAskQueues;
    const auto& refQueues = bid ? ref.bidQueues : ref.askQueues;
    // The sizes are compared before each walk in step, because the loops test only the book's
    // iterator for the end and would otherwise run past the reference's.
    ASSERT_EQ(queues.size(), refQueues.size());
    auto r = refQueues.begin();
    for (auto q = queues.begin(); q != queues.end(); ++q, ++r) {
        ASSERT_EQ(q->first, r->first);
        const KQ::SingleQueue& queue = *q->second;
        const RefQueue& expected = r->second;
        ASSERT_EQ(queue.m_bActive, expected.active) << q->first;
        ASSERT_EQ(queue.m_nLastTime, expected.lastTime) << q->first;
        ASSERT_EQ(queue.m_dPrice, expected.price) << q->first;
        ASSERT_EQ(queue.m_nTotalVolume, expected.total) << q->first;
        ASSERT_EQ(queue.m_nCount, expected.count) << q->first;
        ASSERT_EQ(queue.m_nDelta, expected.delta) << q->first;
        ASSERT_EQ(queue.m_mapQuotes.size(), expected.quotes.size()) << q->first;
        auto e = expected.quotes.begin();
        for (auto o = queue.m_mapQuotes.begin(); o != queue.m_mapQuotes.end(); ++o, ++e) {
            ASSERT_EQ(o->first, e->first);
            ASSERT_EQ(o->second->m_nOrderNo, e->first);
            ASSERT_EQ(o->second->m_nTime, e->second.time);
            ASSERT_EQ(o->second->m_nVolume, e->second.volume);
            ASSERT_EQ(o->second->m_nDealVolume, e->second.dealVolume);
            ASSERT_EQ(o->second->m_nStatus, e->second.status);
        }
        // The queue found by price is the one the map holds (pseudo-levels
        // of market orders are not found by price).
        if (q->first >= 1) {
            ASSERT_EQ(book.getQueue(bid, queue.m_dPrice).get(), q->second.get()) << q->first;
        }
    }
    const KQ::CQuoteQueues::EntrustMap levels = bid ? book.getBids() : book.getAsks();
    const auto& refLevels = bid ? ref.bids : ref.asks;
    ASSERT_EQ(levels.size(), refLevels.size());
    auto l = refLevels.begin();
    for (auto level = levels.begin(); level != levels.end(); ++level, ++l) {
        ASSERT_EQ(level->first, l->first);
        ASSERT_EQ(level->second->m_dPrice, l->second.price) << level->first;
        ASSERT_EQ(level->second->m_nVolume, l->second.volume) << level->first;
        ASSERT_EQ(level->second->m_nDelta, l->second.delta) << level->first;
        ASSERT_EQ(level->second->m_nCount, l->second.count) << level->first;
    }
    const auto& pending = bid ? book.m_mapPendingBuyDeals : book.m_mapPendingSellDeals;
    const auto& refPending = bid ? ref.pendingBuy : ref.pendingSell;
    ASSERT_EQ(pending.size(), refPending.size());
    // Parked trades are looked up by order number, so the two containers may differ in iteration
    // order. Only the number of trades parked under an order is compared, not their fields.
    for (const auto& entry : refPending) {
        auto it = pending.find(entry.first);
        ASSERT_TRUE(it != pending.end()) << entry.first;
        ASSERT_EQ(it->second.size(), entry.second.size()) << entry.first;
    }
}

/**
 * Streams over a dozen prices a side, limit and market orders, order
 * numbers mostly rising with repeats and steps back, trades and
 * cancellations of resting, gone, future and unknown orders (one side or
 * both named), volumes of 0 and hostile ones, and times that jump, repeat
 * and go back.
 */
TEST(OrderBookDifferentialTest, RandomStreamsMatchThePlainBook)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The generator is seeded with the loop's number alone, so a failing seed named in the
        // trace can be run again by itself.
        std::mt19937 rng(seed);
        BookProbe book;
        book.setStockData(kBookStock, 0.01, 100);
        ReferenceBook ref(0.01, 100);
        int64_t time = 1000;
        int64_t nextNo = 1;
        for (int step = 0; step < 800; ++step) {
            const unsigned jump = rng() % 10;
            // Six rolls in ten move time on by 0 to 399, two repeat it, one adds 3500, which is
            // past the 3000 after which a level's change is zeroed, and one goes back by 700. The
            // clamp below keeps time from going negative.
            time += jump < 6 ? static_cast<int64_t>(rng() % 400) : jump < 8 ? 0 : jump < 9 ? 3500 : -700;
            if (time < 0)
                time = 0;
            const unsigned what = rng() % 20;
            int flags = 0;
            int refFlags = 0;
            bool ok = false;
            bool refOk = false;
            if (what < 9) {
                const unsigned numbering = rng() % 20;
                // With nextNo at 10, roll 0 gives 9, 8 or 7, which repeats a number or steps back.
                // Roll 1 gives 13 and leaves 10 to 12 unused, so trades that name them find no
                // order.
                const int64_t no = numbering == 0 ? nextNo - 1 - static_cast<int64_t>(rng() % 3)
                                 : numbering == 1 ? nextNo + 3 // a gap: later trades may name the skipped ones
                                                  : nextNo;
                // A step back must not lower the counter, or the orders after it would be refused
                // for their numbers too.
                nextNo = std::max(nextNo, no + 1);
                const bool buy = rng() % 2;
                const unsigned kindRoll = rng() % 20;
                // Kind 0 here, side 3 and the volume of -5 below are there to be refused, and both
                // books must refuse them without a trace.
                const int kind = kindRoll == 0 ? 2 : kindRoll == 1 ? 4 : kindRoll == 2 ? 0 : kLimit;
                const int side = rng() % 40 == 0 ? 3 : buy ? kBuy : kSell;
                // Bids lie from 9.89 to 10.00 and asks from 10.01 to 10.12, so each side has
                // twelve prices and the two ranges do not meet.
                const double price = buy ? 10.00 - 0.01 * (rng() % 12) : 10.01 + 0.01 * (rng() % 12);
                const int64_t volume = rng() % 50 == 0 ? -5 : 50 * static_cast<int64_t>(1 + rng() % 20);
                const auto tick = order(time, no, price, volume, side, kind);
                ok = book.order(kBookStock, tick, flags, true);
                refOk = ref.order(*tick, refFlags, true);
            } else {
                // Gives 0 for no order, a number from nextNo to nextNo + 3 for one still to come,
                // or else one from 1 to nextNo, whose order may be resting, gone or skipped.
                const auto pick = [&]() -> int32_t {
                    const unsigned r = rng() % 10;
                    if (r == 0)
                        return 0;
                    if (r == 1)
                        return static_cast<int32_t>(nextNo + rng() % 4); // not arrived yet
                    return static_cast<int32_t>(1 + rng() % static_cast<uint64_t>(nextNo));
                };
                const unsigned sides = rng() % 4;
                const int32_t buyNo = sides == 1 ? 0 : pick();
                const int32_t sellNo = sides == 0 ? 0 : pick();
                // The value 2^40 does not fit 32 bits and has to be refused. The usual volumes run
                // from 0 to 650 in steps of 50, so they also cover half lots at a lot size of 100.
                const int64_t volume = what == 19 ? 0 : rng() % 60 == 0 ? int64_t(1) << 40
                                                                        : 50 * static_cast<int64_t>(rng() % 14);
                const auto tick = what >= 16 ? cancel(time, buyNo, sellNo, volume) : deal(time, buyNo, sellNo, volume);
                ok = book.deal(kBookStock, tick, flags, true);
                refOk = ref.deal(*tick, refFlags, true);
                if (rng() % 10 == 0) {
                    // The same trade again: taken once only.
                    ok = book.deal(kBookStock, tick, flags, true) || ok;
                    // The call stands to the left of ||, so it runs even when the first one
                    // succeeded. The flags of both calls gather in the same variable.
                    refOk = ref.deal(*tick, refFlags, true) || refOk;
                }
            }
            ASSERT_EQ(ok, refOk) << "step " << step;
            ASSERT_EQ(flags, refFlags) << "step " << step;
            ASSERT_EQ(book.m_nLastTime, ref.lastTime) << "step " << step;
            ASSERT_EQ(book.m_nLastOrderNo, ref.lastOrderNo) << "step " << step;
            expectSameSide(book, ref, true, step);
            expectSameSide(book, ref, false, step);
            std::string problem;
            ASSERT_TRUE(book.checkConsistency(&problem)) << problem;
            // The ASSERTs inside expectSameSide do not end this test, so it stops here; otherwise
            // later steps would only report the results of the first difference.
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
