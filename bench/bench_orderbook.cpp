// bench-libs: qv_market qv_formula
//
// The thousand-level order book.
//
// BM_LiveTicks/N: live `doEntrust`/`doTransaction` records (a prebuilt stream
// of N ticks, about 50 % orders, 30 % trades, 20 % cancellations over
// 2,000 price levels holding about 50,000 resting orders, 0 to 2 ms apart,
// busiest near the touch as a real feed is) into a model loaded with 50,000
// orders. ticks_per_s is the model's rate on the whole stream (target:
// >= 5 M); uniform_ticks_per_s the same for a stream that acts at any level
// with the same chance; walk_ratio is, on the same first 20,000 ticks, the
// time per tick of a model whose change update walks every level after each
// tick over that of the normal model (target: >= 100); allocs_per_order,
// allocs_per_trade and allocs_per_cancel count the allocations (operator
// new) a tick of each kind makes on average, in an untimed pass over the
// same stream (target 0 for trades and cancellations). floor_ticks_per_s
// (uniform_floor_ticks_per_s) is the rate of `FloorBook` below on the same
// stream: what the structures the book must keep cost alone, the bound of
// ticks_per_s; floor_ratio is the model's time over that. With N = 1 M the
// book's tables of order prices and taken trades outgrow the caches (about
// one random memory access per tick, whatever the structure).
//
// BM_Record: one `quoter::LevelThousandData` record (`tryCreateItemData`
// after one live tick) of a book with N levels a side and 50 orders per
// level: record_ms, the mean time of one record (target for 1,000 levels in
// all: <= 0.5 ms).
//
// BM_FeedLatency: a feed thread sends 200,000 live ticks a second, each
// timed, while the model's own 100 ms cycle builds records for a callback
// (timer_*), and again while another thread builds records back to back
// (busy_*): p50, p99 and p999 tick latency in microseconds.
//
// BM_Load: an order load of 500,000 orders, then a trade load of 500,000
// trades (the first record of the trade load replays the stored orders);
// load_ms is the time of both loads. BM_LoadMemory: resident memory the
// ticks themselves take (ticks_mb) and what a model that stored and
// applied 1,000,000 orders and 1,000,000 trades adds (model_mb).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <chrono>
#include <cstdio>
#include <deque>
#include <random>
#include <thread>

#include <boost/make_shared.hpp>

#include "formula/formulamanager.h"
#include "hubcore/datacenter.h"
#include "market/depththousanditemmodel.h"
#include "market/flatint64map.h"
#include "market/quotestore_p.h"
#include "market/singlequeue.h"
#include "market/stockmanager.h"
#include "support/benchmain.h"

// The counting allocator: every operator new of the program goes through
// here; while a thread's switch is on, its allocations are counted.
namespace {
thread_local bool t_countAllocations = false;
thread_local long t_allocations = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (t_countAllocations)
        ++t_allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (t_countAllocations)
        ++t_allocations;
    return std::malloc(size ? size : 1);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using qvbench::Clock;

double residentMb()
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/** Gives the benchmark a model's protected book. */
class BenchModel : public KQ::CDepthThousandItemModel
{
public:
    using CDepthThousandItemModel::book;
};
typedef boost::shared_ptr<BenchModel> BenchModelPtr;

quoter::OrderDataPtr makeOrder(int64_t time, int64_t no, double price, int64_t volume, bool buy)
{
    auto tick = boost::make_shared<quoter::OrderData>();
    tick->m_time = time;
    tick->m_dPrice = price;
    tick->m_nVolume = volume;
    tick->m_nOrderNo = no;
    tick->m_nOrderKind = 1;
    tick->m_nSide = buy ? 1 : 2;
    return tick;
}

quoter::TransactionDataPtr makeDeal(int64_t time, int64_t buyNo, int64_t sellNo, int64_t volume, double price,
                                    int kind)
{
    auto tick = boost::make_shared<quoter::TransactionData>();
    tick->m_time = time;
    tick->m_dPrice = price;
    tick->m_nVolume = volume;
    tick->m_nBuyOrderNo = static_cast<int32_t>(buyNo);
    tick->m_nSellOrderNo = static_cast<int32_t>(sellNo);
    tick->m_nTradeKind = kind;
    return tick;
}

/** One tick of a stream: an order or a trade. */
struct Tick
{
    quoter::OrderDataPtr order;
    quoter::TransactionDataPtr deal;
};

/**
 * Builds a book of `levelsPerSide` bid levels (price indexes below 10000)
 * and as many ask levels, `perLevel` orders each, and then a live stream
 * that keeps it about that size. The generator keeps its own copy of every
 * queue, so each trade names the front order of its level and each
 * cancellation an order that rests.
 *
 * Where the stream acts: like a real feed, near the touch (orders and
 * cancellations at a distance from the best price drawn from an exponential
 * law with a mean of 10 levels, trades at the best level of a side); with
 * `uniform`, at any level with the same chance (trades too), the worst case
 * for the caches.
 */
class StreamMaker
{
public:
    StreamMaker(int levelsPerSide, int perLevel, unsigned seed)
        : m_levels(2 * levelsPerSide), m_perSide(levelsPerSide), m_target(2 * levelsPerSide * perLevel), m_rng(seed)
    {
        for (int round = 0; round < perLevel; ++round) {
            for (int level = 0; level < 2 * levelsPerSide; ++level)
                m_load.push_back(addOrder(level));
        }
    }

    const std::vector<quoter::OrderDataPtr>& load() const { return m_load; }

    std::vector<Tick> live(size_t count, bool uniform = false)
    {
        std::vector<Tick> out;
        out.reserve(count);
        std::exponential_distribution<double> distance(0.1);
        while (out.size() < count) {
            m_time += m_rng() % 3;
            const bool bid = m_rng() % 2;
            const auto pick = [&]() {
                const int d = uniform ? static_cast<int>(m_rng() % m_perSide)
                                      : std::min(m_perSide - 1, static_cast<int>(distance(m_rng)));
                return bid ? d : m_perSide + d;  // level 0 and level m_perSide are the touch
            };
            const double addChance = 0.5 + double(m_target - m_resting) / double(m_target);
            const double roll = double(m_rng() % 1000) / 1000.0;
            int level = pick();
            Tick tick;
            if (roll < addChance) {
                tick.order = addOrder(level);
            } else if (roll < addChance + (1.0 - addChance) * 0.6) {
                if (!uniform) {
                    // The best level of the side that holds orders.
                    level = bid ? 0 : m_perSide;
                    while (m_levels[level].empty() && level + 1 < (bid ? m_perSide : 2 * m_perSide))
                        ++level;
                }
                std::deque<std::pair<int64_t, int64_t>>& queue = m_levels[level];
                if (queue.empty()) {
                    tick.order = addOrder(level);
                } else {
                    auto& front = queue.front();
                    const int64_t volume = std::min<int64_t>(front.second, 100 * (1 + m_rng() % 5));
                    tick.deal =
                        makeDeal(m_time, bid ? front.first : 0, bid ? 0 : front.first, volume, price(level), 0);
                    front.second -= volume;
                    if (front.second == 0) {
                        queue.pop_front();
                        --m_resting;
                    }
                }
            } else {
                std::deque<std::pair<int64_t, int64_t>>& queue = m_levels[level];
                if (queue.empty()) {
                    tick.order = addOrder(level);
                } else {
                    const size_t at = m_rng() % queue.size();
                    const auto victim = queue[at];
                    tick.deal =
                        makeDeal(m_time, bid ? victim.first : 0, bid ? 0 : victim.first, victim.second, 0.0, 3);
                    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at));
                    --m_resting;
                }
            }
            out.push_back(tick);
        }
        return out;
    }

private:
    double price(int level) const
    {
        return level < m_perSide ? (9999 - level) * 0.01 : (10000 + level - m_perSide) * 0.01;
    }

    quoter::OrderDataPtr addOrder(int level)
    {
        const int64_t volume = 100 * (1 + m_rng() % 10);
        m_levels[level].emplace_back(++m_lastNo, volume);
        ++m_resting;
        return makeOrder(m_time, m_lastNo, price(level), volume, level < m_perSide);
    }

    std::vector<std::deque<std::pair<int64_t, int64_t>>> m_levels;
    int m_perSide = 0;
    int m_target = 0;
    int m_resting = 0;
    int64_t m_lastNo = 0;
    int64_t m_time = 1700000000000;
    std::mt19937 m_rng;
    std::vector<quoter::OrderDataPtr> m_load;
};

/** A model on SH600000 holding the loaded orders, live from now on. */
BenchModelPtr loadedModel(const std::vector<quoter::OrderDataPtr>& orders, bool walk = false)
{
    BenchModelPtr model(new BenchModel);
    model->setStock(QStringLiteral("SH600000"));
    model->book().setDeltaWalk(walk);
    for (size_t i = 0; i < orders.size(); ++i)
        model->doEntrust(i ? 3 : 0, orders[i]);
    model->doTransaction(0, quoter::QuoterBasePtr());
    int flags = 0;
    double price = 0;
    int volume = 0;
    std::vector<KQ::EntrustDataPtr> bids, asks;
    model->checkUpdate(flags, bids, asks, price, volume);
    return model;
}

void feed(KQ::CDepthThousandItemModel& model, const Tick& tick)
{
    if (tick.order)
        model.doEntrust(9, tick.order);
    else
        model.doTransaction(9, tick.deal);
}

double feedSeconds(KQ::CDepthThousandItemModel& model, const std::vector<Tick>& ticks, size_t count)
{
    const auto start = Clock::now();
    for (size_t i = 0; i < count; ++i)
        feed(model, ticks[i]);
    return qvbench::secondsSince(start);
}

/**
 * The bound the book's fixed structures set, for the same stream: only what
 * every tick must do whatever the rest of the book looks like, built as
 * well as those structures allow. A level's orders in a `std::map` of
 * `std::shared_ptr<SingleQuote>` (the queue's exported map, whose type
 * fixes its allocator: one node and one order record per order), with
 * the nodes of dropped orders reused and the records from the book's pool
 * (`std::allocate_shared`), as the book does; the level found at once (a
 * plain array by price index); the price index of every order number and
 * the key of every trade in the book's flat tables; and the three
 * recursive locks a tick takes, each once (model, book, queue). No level
 * records, change update, parked trades or stored ticks.
 */
class FloorBook
{
public:
    FloorBook() : m_levels(kIndexes), m_locks(kIndexes) {}

    void feed(const Tick& tick)
    {
        boost::recursive_mutex::scoped_lock model(m_model);
        boost::recursive_mutex::scoped_lock book(m_book);
        const KQ::orderbook::QuoteStore::Holder holder(m_store);
        if (tick.order) {
            const quoter::OrderData& o = *tick.order;
            const int32_t index = static_cast<int32_t>(o.m_dPrice / 0.01 + 0.5);
            m_prices.set(o.m_nOrderNo, index);
            boost::recursive_mutex::scoped_lock queue(m_locks[static_cast<size_t>(index)]);
            KQ::SingleQueue::QuoteMap& quotes = m_levels[static_cast<size_t>(index)];
            std::shared_ptr<KQ::SingleQuote> quote = m_store.makeQuote(o.m_nOrderNo, o.m_nVolume);
            quote->m_nTime = o.m_time;
            KQ::orderbook::QuoteStore::Node node = m_store.takeNode();
            if (node) {
                node.key() = o.m_nOrderNo;
                node.mapped() = std::move(quote);
                quotes.insert(quotes.end(), std::move(node));
            } else {
                quotes.emplace_hint(quotes.end(), o.m_nOrderNo, std::move(quote));
            }
            return;
        }
        const quoter::TransactionData& d = *tick.deal;
        if (!m_keys.insert((static_cast<int64_t>(d.m_nBuyOrderNo) << 32) + d.m_nSellOrderNo))
            return;
        const int64_t no = d.m_nBuyOrderNo ? d.m_nBuyOrderNo : d.m_nSellOrderNo;
        const int32_t* index = m_prices.find(no);
        if (!index)
            return;
        boost::recursive_mutex::scoped_lock queue(m_locks[static_cast<size_t>(*index)]);
        KQ::SingleQueue::QuoteMap& quotes = m_levels[static_cast<size_t>(*index)];
        if (d.m_nTradeKind == 3) {
            auto it = quotes.find(no);
            if (it != quotes.end())
                m_store.keepNode(quotes.extract(it));
            return;
        }
        auto it = quotes.begin();
        while (it != quotes.end() && it->first < no) {
            const auto next = std::next(it);
            m_store.keepNode(quotes.extract(it));
            it = next;
        }
        if (it == quotes.end() || it->first != no)
            return;
        it->second->m_nDealVolume += static_cast<int32_t>(d.m_nVolume);
        if (it->second->m_nDealVolume >= it->second->m_nVolume)
            m_store.keepNode(quotes.extract(it));
    }

private:
    static constexpr size_t kIndexes = 12000;  // the streams' prices, 90.00 to 110.00, index 9000 to 11000
    boost::recursive_mutex m_model;
    boost::recursive_mutex m_book;
    KQ::orderbook::QuoteStore m_store;
    std::vector<KQ::SingleQueue::QuoteMap> m_levels;
    std::vector<boost::recursive_mutex> m_locks;
    KQ::orderbook::FlatInt64Map<int32_t> m_prices;
    KQ::orderbook::FlatInt64Set m_keys;
};

double floorSeconds(const std::vector<quoter::OrderDataPtr>& load, const std::vector<Tick>& ticks)
{
    std::unique_ptr<FloorBook> book(new FloorBook);
    for (const quoter::OrderDataPtr& order : load)
        book->feed(Tick{order, quoter::TransactionDataPtr()});
    const auto start = Clock::now();
    for (const Tick& tick : ticks)
        book->feed(tick);
    return qvbench::secondsSince(start);
}

/** Allocations per tick of each kind: orders, trades, cancellations. */
struct AllocationCounts
{
    double order = 0, trade = 0, cancel = 0;
};

AllocationCounts countAllocations(KQ::CDepthThousandItemModel& model, const std::vector<Tick>& ticks)
{
    long allocations[3] = {0, 0, 0};
    long count[3] = {0, 0, 0};
    for (const Tick& tick : ticks) {
        const int kind = tick.order ? 0 : tick.deal->m_nTradeKind == 3 ? 2 : 1;
        t_allocations = 0;
        t_countAllocations = true;
        feed(model, tick);
        t_countAllocations = false;
        allocations[kind] += t_allocations;
        ++count[kind];
    }
    AllocationCounts out;
    out.order = count[0] ? double(allocations[0]) / double(count[0]) : 0.0;
    out.trade = count[1] ? double(allocations[1]) / double(count[1]) : 0.0;
    out.cancel = count[2] ? double(allocations[2]) / double(count[2]) : 0.0;
    return out;
}

void BM_LiveTicks(benchmark::State& state)
{
    const size_t length = static_cast<size_t>(state.range(0));
    StreamMaker maker(1000, 25, 11);
    const std::vector<Tick> stream = maker.live(length);
    StreamMaker uniformMaker(1000, 25, 12);
    const std::vector<Tick> uniformStream = uniformMaker.live(length, true);
    const size_t prefix = 20000;
    double fast = 0, uniform = 0, fastPrefix = 0, walkPrefix = 0, floor = 0, uniformFloor = 0;
    for (auto _ : state) {
        floor += floorSeconds(maker.load(), stream);
        uniformFloor += floorSeconds(uniformMaker.load(), uniformStream);
        BenchModelPtr model = loadedModel(maker.load());
        const double t = feedSeconds(*model, stream, stream.size());
        state.SetIterationTime(t);
        fast += t;
        model = loadedModel(uniformMaker.load());
        uniform += feedSeconds(*model, uniformStream, uniformStream.size());
        model = loadedModel(maker.load());
        fastPrefix += feedSeconds(*model, stream, prefix);
        BenchModelPtr walk = loadedModel(maker.load(), true);
        walkPrefix += feedSeconds(*walk, stream, prefix);
        std::string problem;
        if (!walk->book().checkConsistency(&problem))
            state.SkipWithError(problem.c_str());
    }
    const double n = double(state.iterations());
    state.counters["ticks_per_s"] = double(stream.size()) * n / fast;
    state.counters["ns_per_tick"] = fast / n / double(stream.size()) * 1e9;
    state.counters["uniform_ticks_per_s"] = double(uniformStream.size()) * n / uniform;
    state.counters["walk_ns_per_tick"] = walkPrefix / n / double(prefix) * 1e9;
    state.counters["walk_ratio"] = walkPrefix / fastPrefix;
    state.counters["floor_ticks_per_s"] = double(stream.size()) * n / floor;
    state.counters["floor_ratio"] = fast / floor;
    state.counters["uniform_floor_ticks_per_s"] = double(uniformStream.size()) * n / uniformFloor;
    state.counters["uniform_floor_ratio"] = uniform / uniformFloor;
    // Untimed: the same stream once more, counting the allocations of each tick.
    BenchModelPtr counted = loadedModel(maker.load());
    const AllocationCounts allocations = countAllocations(*counted, stream);
    state.counters["allocs_per_order"] = allocations.order;
    state.counters["allocs_per_trade"] = allocations.trade;
    state.counters["allocs_per_cancel"] = allocations.cancel;
}
BENCHMARK(BM_LiveTicks)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Record(benchmark::State& state)
{
    const int perSide = static_cast<int>(state.range(0));
    StreamMaker maker(perSide, 50, 5);
    const std::vector<Tick> stream = maker.live(200000);
    BenchModelPtr model = loadedModel(maker.load());
    size_t next = 0;
    int64_t key = 0;
    double total = 0;
    for (auto _ : state) {
        feed(*model, stream[next++ % stream.size()]);
        const auto start = Clock::now();
        model->tryCreateItemData(++key % 4);
        const double t = qvbench::secondsSince(start);
        state.SetIterationTime(t);
        total += t;
    }
    auto record = boost::dynamic_pointer_cast<quoter::LevelThousandData>(model->getItemData(key % 4));
    state.counters["levels"] = double(record->m_vecBidPrices.size() + record->m_vecAskPrices.size());
    state.counters["record_ms"] = total / double(state.iterations()) * 1000.0;
}
BENCHMARK(BM_Record)->Arg(500)->Arg(1000)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5);


struct Percentiles
{
    double p50 = 0, p99 = 0, p999 = 0;
};

Percentiles percentiles(std::vector<double>& us)
{
    Percentiles out;
    if (us.empty())
        return out;
    std::sort(us.begin(), us.end());
    out.p50 = us[us.size() / 2];
    out.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    out.p999 = us[std::min(us.size() - 1, us.size() * 999 / 1000)];
    return out;
}

/** Latencies (us) of ticks fed at `rate` a second while `during` runs beside the feed. */
std::vector<double> pacedLatencies(KQ::CDepthThousandItemModel& model, const std::vector<Tick>& ticks, double rate)
{
    std::vector<double> us;
    us.reserve(ticks.size());
    const auto start = Clock::now();
    for (size_t i = 0; i < ticks.size(); ++i) {
        const auto due = start + std::chrono::nanoseconds(static_cast<int64_t>(double(i) * 1e9 / rate));
        while (Clock::now() < due) {
        }
        const auto before = Clock::now();
        feed(model, ticks[i]);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    }
    return us;
}

void BM_FeedLatency(benchmark::State& state)
{
    StreamMaker maker(500, 50, 3);
    const std::vector<Tick> first = maker.live(400000);
    const std::vector<Tick> second = maker.live(400000);
    Percentiles timer, busy;
    int records = 0;
    for (auto _ : state) {
        BenchModelPtr model = loadedModel(maker.load());
        auto built = std::make_shared<std::atomic<int>>(0);
        model->addCallback(1, [built](int, int, std::vector<quoter::QuoterBasePtr>) { ++*built; });
        model->start();
        std::vector<double> us;
        std::thread feeder([&] { us = pacedLatencies(*model, first, 200000.0); });
        feeder.join();
        timer = percentiles(us);
        records = built->load();

        std::atomic<bool> done{false};
        std::thread builder([&] {
            int64_t key = 0;
            while (!done.load())
                model->tryCreateItemData(++key % 4);
        });
        std::thread feeder2([&] { us = pacedLatencies(*model, second, 200000.0); });
        feeder2.join();
        done = true;
        builder.join();
        busy = percentiles(us);
        model->saveAllData();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the cycle ends
        state.SetIterationTime(1.0);
    }
    state.counters["timer_p50_us"] = timer.p50;
    state.counters["timer_p99_us"] = timer.p99;
    state.counters["timer_p999_us"] = timer.p999;
    state.counters["timer_records"] = records;
    state.counters["busy_p50_us"] = busy.p50;
    state.counters["busy_p99_us"] = busy.p99;
    state.counters["busy_p999_us"] = busy.p999;
}
BENCHMARK(BM_FeedLatency)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

/** `count` orders over 2,000 levels and `count` trades that fill parts of them. */
void makeLoad(size_t count, std::vector<quoter::OrderDataPtr>& orders, std::vector<quoter::TransactionDataPtr>& deals)
{
    std::mt19937 rng(17);
    orders.reserve(count);
    deals.reserve(count);
    const int64_t time = 1700000000000;
    for (size_t i = 0; i < count; ++i) {
        const int level = static_cast<int>(rng() % 2000);
        const bool buy = level < 1000;
        const double price = buy ? (9999 - level) * 0.01 : (9000 + level) * 0.01;
        orders.push_back(makeOrder(time + int64_t(i) / 10, int64_t(i) + 1, price, 1000, buy));
    }
    for (size_t i = 0; i < count; ++i) {
        const int64_t no = 1 + int64_t(rng() % count);
        const bool buy = orders[no - 1]->m_nSide == 1;
        deals.push_back(makeDeal(time + int64_t(count + i) / 10, buy ? no : 0, buy ? 0 : no, 100 * (1 + rng() % 4),
                                 orders[no - 1]->m_dPrice, rng() % 10 ? 0 : 3));
    }
}

void loadInto(KQ::CDepthThousandItemModel& model, const std::vector<quoter::OrderDataPtr>& orders,
              const std::vector<quoter::TransactionDataPtr>& deals)
{
    for (size_t i = 0; i < orders.size(); ++i)
        model.doEntrust(i ? 3 : 0, orders[i]);
    for (size_t i = 0; i < deals.size(); ++i)
        model.doTransaction(i ? 3 : 0, deals[i]);
}

void BM_Load(benchmark::State& state)
{
    std::vector<quoter::OrderDataPtr> orders;
    std::vector<quoter::TransactionDataPtr> deals;
    makeLoad(500000, orders, deals);
    double total = 0;
    for (auto _ : state) {
        BenchModelPtr model(new BenchModel);
        model->setStock(QStringLiteral("SH600000"));
        const auto start = Clock::now();
        loadInto(*model, orders, deals);
        const double t = qvbench::secondsSince(start);
        state.SetIterationTime(t);
        total += t;
    }
    state.counters["load_ms"] = total / double(state.iterations()) * 1000.0;
}
BENCHMARK(BM_Load)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = residentMb();
        std::vector<quoter::OrderDataPtr> orders;
        std::vector<quoter::TransactionDataPtr> deals;
        makeLoad(1000000, orders, deals);
        const double withTicks = residentMb();
        BenchModelPtr model(new BenchModel);
        model->setStock(QStringLiteral("SH600000"));
        loadInto(*model, orders, deals);
        const double withModel = residentMb();
        state.counters["ticks_mb"] = withTicks - before;
        state.counters["model_mb"] = withModel - withTicks;
        state.SetIterationTime(1.0);
    }
}
BENCHMARK(BM_LoadMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarks(
        argc, argv,
        [] {
            auto stock = boost::make_shared<mwservice::CInstrumentDetail>("SH", "600000", "Stock");
            stock->PriceTick = 0.01;
            mwservice::DataCenterPtr dc(new mwservice::DataCenter);
            dc->addInstruments({stock});
            utils::CSingletonT<KQ::CStockManager>::instance()->initInstrumentsToDataCenter(dc);
        },
        [] { utils::CSingletonT<KQ::CStockManager>::release(); });
}
