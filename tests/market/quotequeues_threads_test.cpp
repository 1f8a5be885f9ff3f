// The book's order records on other threads: a reader that copied a queue's
// orders keeps them while the feed drops and replaces orders, and lets go of
// them on its own thread, some only after the book is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "market/quotequeues.h"
#include "orderbook_fixture.h"

namespace {

using namespace orderbooktest;
using markettest::inst;

const mwservice::CInstrumentDetailPtr kStock = inst("SH", "600000");

/** An order record as the reader took it, and what it held then. */
struct Held
{
    std::shared_ptr<KQ::SingleQuote> quote;
    int64_t orderNo = 0;
    int64_t volume = 0;
};

TEST(QuoteQueuesThreadsTest, OrdersKeptByReadersOutliveTheirDropAndTheBook)
{
    auto book = std::make_shared<KQ::CQuoteQueues>();
    book->setStockData(kStock, 0.01, 100);
    std::atomic<bool> fed{false};
    std::atomic<int> changed{0};
    std::vector<Held> kept;  // the reader's, handed over at the end

    std::thread feeder([&] {
        std::mt19937 rng(3);
        int64_t no = 0;
        std::vector<int64_t> resting[2];
        for (int i = 0; i < 40000; ++i) {
            const int side = static_cast<int>(rng() % 2);
            int flags = 0;
            if (rng() % 2 || resting[side].size() < 4) {
                ++no;
                book->order(kStock, order(1000 + i, no, side ? 10.00 : 10.01, 100 * (1 + rng() % 5), side ? kBuy : kSell),
                            flags, true);
                resting[side].push_back(no);
                continue;
            }
            // Cancel one, or trade the front one whole: both drop a record.
            const size_t at = rng() % 3 ? rng() % resting[side].size() : 0;
            const int32_t victim = static_cast<int32_t>(resting[side][at]);
            resting[side].erase(resting[side].begin() + static_cast<std::ptrdiff_t>(at));
            const auto tick = at ? cancel(1000 + i, side ? victim : 0, side ? 0 : victim, 0)
                                 : deal(1000 + i, side ? victim : 0, side ? 0 : victim, 1 << 20);
            book->deal(kStock, tick, flags, true);
        }
        fed = true;
    });

    std::thread reader([&] {
        std::mt19937 rng(5);
        std::vector<Held> held;
        while (!fed.load()) {
            const bool bid = rng() % 2;
            const std::shared_ptr<KQ::SingleQueue> queue = book->getQueue(bid, bid ? 10.00 : 10.01);
            if (!queue)
                continue;
            KQ::SingleQueue::QuoteMap quotes;
            queue->getQuotes(quotes);
            for (const auto& entry : quotes) {
                // Written only before the record is queued: read without the lock.
                held.push_back(Held{entry.second, entry.first, entry.second->m_nVolume});
            }
            // Let go of most on this thread, a record at a time, at random.
            while (held.size() > 64) {
                const size_t at = rng() % held.size();
                const Held& h = held[at];
                if (h.quote->m_nOrderNo != h.orderNo || h.quote->m_nVolume != h.volume)
                    ++changed;
                held[at] = std::move(held.back());
                held.pop_back();
            }
        }
        kept = std::move(held);
    });
    feeder.join();
    reader.join();

    // The last book reference goes; the records the reader kept stay whole.
    book.reset();
    ASSERT_FALSE(kept.empty());
    std::thread late([&] {
        for (const Held& h : kept) {
            if (h.quote->m_nOrderNo != h.orderNo || h.quote->m_nVolume != h.volume)
                ++changed;
        }
        kept.clear();
    });
    late.join();
    EXPECT_EQ(changed.load(), 0);
}

} // namespace
