// bench-libs: qv_sector qv_market qv_formula qv_records
//
// The sector tree core.
//
// BM_ListClassification: `updateSystemSectorList` over 100,000 instruments
// of 30 markets. update_ms is the whole call, fetching the list from the data
// centre included; fetch_list_ms is that fetch alone
// (`CStockManager::getStockList`: the data-centre stand-in's answer and the
// list made of it), measured in the same iteration; classify_ms is the
// classification's own part, update_ms minus fetch_list_ms. classify_ratio
// is classify_ms against walking the same list doing only the market-kind
// lookup. lock_hold_ms is the time the classification alone holds the
// system-list lock (its whole run), reader_wait_ms the longest a reader on
// another thread waited for `getSectorStockList` meanwhile.
//
// BM_MapClassification: ten map classifications of the same instruments in
// a row; first_ms and last_ms show the time stays flat, size_growth the
// members added after the first run (0: re-filing replaces, never repeats).
//
// BM_StockSectorList: `getStockSectorList` over 150 system lists holding
// 150,000 members, 10,000 calls, against sorting every list on every call
// (sort_ratio: how many times faster than sorting each time).
//
// BM_AddCodes: 5,000 codes into a cache of 5,000, against a scan of the list
// per code (scan_ratio).
//
// BM_GetCache8Threads: `getCache` of 1,000 known names on 8 threads at once
// against 1 thread (scaling: 8.0 = never waiting).
//
// BM_SaveAll: `saveAll` of 1,000 dirty caches; getcache_wait_ms is the
// longest a `getCache` on another thread waited meanwhile (the writes happen
// outside the set's lock).
//
// BM_InitWeightShares: 300,000 weighted records given their instruments'
// names and closes; ns_per_record.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "basekit/stocktypecenter.h"
#include "calcor/authcenter.h"
#include "calcor/enginedriver.h"
#include "codehelp/instrumentkeys.h"
#include "formula/formulamanager.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "sector/sectorlrucache.h"
#include "sector/sectormanager.h"
#include "support/sectorbenchmain.h"

namespace {

typedef mwservice::CInstrumentDetailPtr Ptr;
using qvbench::Clock;

// Dealt out one market at a time, 100,000 instruments over 30 markets give the first ten markets
// 3,334 each and the rest 3,333, so the per-market number passed to codeFor runs from 0 to 3333 at
// most.
const int kInstruments = 100000;
const int kMarkets = 30;

std::string marketName(int m)
{
    // The array is sized by kMarkets, so the two must change together: with fewer names than
    // kMarkets the tail would be null pointers, and building a std::string from one is undefined.
    static const char* const kNames[kMarkets] = {
        "SH", "SZ", "BJ", "SF", "DF", "ZF", "IF", "GF", "INE", "WP", "HKIF", "SHO", "SZO", "HGT", "SGT",
        "NEEQ", "HK", "OF", "BKZS", "GI", "FI", "MCX", "TW", "NYSE", "NASDAQ", "LSE", "YSWP", "ZDY", "CFFEX", "SHFE"};
    return kNames[m % kMarkets];
}

// Gives each market codes of its own shape, so the classification meets different kinds of
// instrument. The codes are deterministic, which keeps runs comparable.
std::string codeFor(const std::string& market, int n)
{
    // Every seventh code is moved up by 88000: n = 7 gives 688007, n = 8 gives 600008. With n
    // below 3,334 the two ranges stay apart and no code repeats.
    if (market == "SH")
        return std::to_string(600000 + n % 10000 + (n % 7 == 0 ? 88000 : 0));
    if (market == "SZ")
        return std::to_string(100000 + n).substr(1, 6);
    // n = 11 gives "rb2411", n = 13 gives "m2413&x" and n = 0 gives "rb2400&x". Only n % 100
    // enters the number, so codes repeat within a market: n = 1 and n = 101 are both "m2401".
    if (market == "SF" || market == "DF" || market == "ZF" || market == "IF" || market == "SHFE")
        return (n % 11 == 0 ? "rb" : "m") + std::to_string(2400 + n % 100) + (n % 13 == 0 ? "&x" : "");
    // The suffix follows the parity of n: 7 gives "ES7.CME", 8 gives "ES8.LME".
    if (market == "WP")
        return "ES" + std::to_string(n) + (n % 2 ? ".CME" : ".LME");
    return std::to_string(100000 + n);
}

// Builds the shared test instruments. The order is round-robin by market, so neighbours in the
// list belong to different markets and a classification cannot profit from long runs of one
// market.
std::vector<Ptr> makeRecords()
{
    std::vector<Ptr> records;
    records.reserve(kInstruments);
    for (int i = 0; i < kInstruments; ++i) {
        const std::string market = marketName(i % kMarkets);
        // The remainder picks the market and the quotient the number inside it: i = 61 is
        // instrument 2 of market 1, "SZ".
        Ptr r(new mwservice::CInstrumentDetail(market, codeFor(market, i / kMarkets), "Name" + std::to_string(i)));
        if (market == "BKZS")
            r->InstrumentName = (i % 3 ? "SW1" : "GN") + std::to_string(i);
        r->ExchangeInstrumentID = r->InstrumentID;
        // Marks 2,000 instruments as suspended. Since 50 and 30 share the factor 10, they fall
        // only on market indexes 0, 10 and 20, which are SH, HKIF and FI; 667 of them are in SH.
        r->IsSuspended = i % 50 == 0;
        records.push_back(r);
    }
    return records;
}

// Sets up the process-wide singletons for one benchmark and takes them down again when it leaves
// scope. Declare it before asking for the sector manager, so that the root folder and the
// instruments are in place first.
struct Installed
{
    // Declared first, so it is destroyed last: the folder is still on disk while the destructor
    // body releases the managers.
    QTemporaryDir root;
    std::vector<Ptr> records;

    Installed()
    {
        // The root folder is redirected before any manager is touched, which keeps the benchmark's
        // files inside the temporary folder.
        KQ::setRootDir(root.path());
        records = makeRecords();
        mwservice::DataCenterPtr dc(new mwservice::DataCenter);
        dc->addInstruments(records);
        KQ::CStockManager::instance()->initInstrumentsToDataCenter(dc);
        // The exchange client gets the same record pointers as the data centre, so both answer
        // with identical instruments.
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
        std::set<std::string> markets;
        for (int m = 0; m < kMarkets; ++m)
            markets.insert(marketName(m));
        // All 30 markets are authorised before init() runs, and init() comes last, once
        // instruments, client and markets are filled.
        utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets(markets);
        KQ::CSectorManager::instance()->init();
    }
    // The singletons outlive this object, and several benchmarks run in one process, so what the
    // constructor filled has to be released or cleared here. Members are destroyed after this
    // body, so the folder and the records still exist during these calls.
    ~Installed()
    {
        KQ::CSectorManager::release();
        KQ::CStockManager::release();
        mwservice::TraderCenter::instance()->clear();
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->clear();
        KQ::resetAppFolders();
    }
};

void BM_ListClassification(benchmark::State& state)
{
    Installed installed;
    KQ::CSectorManager* manager = KQ::CSectorManager::instance();
    QList<Ptr> list;
    // Fetched once outside the timing. The classification-only run and the baseline both walk this
    // same list, so neither includes a fetch.
    KQ::CStockManager::instance()->getStockList(list);
    const mwservice::StockTypeCenter* types = utils::CSingletonT<mwservice::StockTypeCenter>::instance();

    // These are sums in seconds over the iterations, except worstWait, which is a maximum in
    // milliseconds.
    double update = 0, baseline = 0, worstWait = 0, hold = 0, fetch = 0;
    for (auto _ : state) {
        // The flag and the wait are shared pointers captured by value, so the reader thread owns
        // its part of both. They are new in each iteration, so no wait carries over.
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto wait = std::make_shared<std::atomic<long long>>(0);
        // The reader runs through both the full update and the classification-only run below, so
        // the longest wait can come from either. The time it records is that of the whole call,
        // copying the list included, not just the wait for the lock.
        std::thread reader([stop, wait, manager] {
            while (!stop->load()) {
                QList<Ptr> out;
                auto start = Clock::now();
                manager->getSectorStockList(QStringLiteral("沪深A股"), out);
                const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
                // Load followed by store is enough without a compare-and-swap because this thread
                // is the only writer. The main thread reads the value after the join.
                if (ns > wait->load())
                    wait->store(ns);
                // The pause keeps the reader from hammering the lock without a break, which would
                // slow down the very classification being timed.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
        auto start = Clock::now();
        manager->updateSystemSectorList();
        const double t = qvbench::secondsSince(start);
        // The classification alone, which holds the lock for its run (the
        // lists are full now: every filing replaces in place).
        start = Clock::now();
        manager->addStockListToSector(list);
        hold += qvbench::secondsSince(start);
        // The flag must be set before the join, or the reader would loop for ever. Once it is
        // joined, the fetch and the baseline below run without a competing thread.
        stop->store(true);
        reader.join();
        update += t;
        worstWait = std::max(worstWait, double(wait->load()) / 1e6);
        // With UseManualTime the benchmark reports only what is passed here, so the second
        // classification, the fetch and the baseline do not enter the reported time.
        state.SetIterationTime(t);

        start = Clock::now();
        QList<Ptr> fetched;
        KQ::CStockManager::instance()->getStockList(fetched);
        fetch += qvbench::secondsSince(start);

        start = Clock::now();
        // The sum gives the lookups a result, and DoNotOptimize keeps the compiler from dropping
        // the loop.
        long sum = 0;
        for (const Ptr& r : list)
            sum += types->getMarketEnumFromString(r->ExchangeID);
        benchmark::DoNotOptimize(sum);
        baseline += qvbench::secondsSince(start);
    }
    const double n = double(state.iterations());
    // update and fetch come from separate calls, so noise could make the fetch the longer one; the
    // clamp keeps the derived time from going negative.
    const double classify = std::max(0.0, update - fetch);
    state.counters["update_ms"] = update / n * 1000.0;
    state.counters["classify_ms"] = classify / n * 1000.0;
    state.counters["baseline_ms"] = baseline / n * 1000.0;
    // Both are totals over the same iterations, so the iteration count cancels out.
    state.counters["classify_ratio"] = classify / baseline;
    state.counters["lock_hold_ms"] = hold / n * 1000.0;
    state.counters["fetch_list_ms"] = fetch / n * 1000.0;
    state.counters["reader_wait_ms"] = worstWait;
}
BENCHMARK(BM_ListClassification)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MapClassification(benchmark::State& state)
{
    Installed installed;
    KQ::CSectorManager* manager = KQ::CSectorManager::instance();
    // Keyed by market and code, so records that share both collapse into the last one. The
    // repeating futures codes make this map smaller than the 100,000 records.
    std::map<std::string, Ptr> all;
    for (const Ptr& r : installed.records)
        all[r->ExchangeID + r->InstrumentID] = r;
    // Adds up the sizes of eleven lists; an instrument counts once for every list it is in. A
    // classification that appended instead of replacing would make this total rise from round to
    // round.
    auto totalSize = [manager] {
        long total = 0;
        for (const char* name : {"沪深A股", "上证A股", "深证A股", "中金所", "大商所", "郑商所", "上期所", "沪深停盘",
                                 "连续合约", "新三板", "开放基金"})
            total += manager->getSectorStockList(QString::fromUtf8(name)).size();
        return total;
    };
    double first = 0, last = 0;
    long firstSize = 0, growth = 0;
    // The installation lives outside this loop, so the second iteration's round 0 already meets
    // lists filled by the first. first_ms is therefore the mean of one early filing and one
    // repeat.
    for (auto _ : state) {
        double total = 0;
        for (int round = 0; round < 10; ++round) {
            auto start = Clock::now();
            manager->addStockListToSector(all);
            const double t = qvbench::secondsSince(start);
            total += t;
            // The reference size is taken after the first round has filed everything, and after t
            // was read, so the counting is not timed.
            if (round == 0) {
                first += t;
                firstSize = totalSize();
            }
            if (round == 9)
                last += t;
        }
        // Growth is summed over the iterations and not divided by their number, so repeated
        // members show up in full.
        growth += totalSize() - firstSize;
        state.SetIterationTime(total);
    }
    const double n = double(state.iterations());
    state.counters["first_ms"] = first / n * 1000.0;
    state.counters["last_ms"] = last / n * 1000.0;
    state.counters["size_growth"] = double(growth);
}
BENCHMARK(BM_MapClassification)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StockSectorList(benchmark::State& state)
{
    QTemporaryDir root;
    KQ::setRootDir(root.path());
    // 150 system lists of 1,000 members each over 20,000 instruments.
    std::vector<Ptr> records;
    // These instruments sit in a single market, with codes "C0.X" to "C19999.X", so the market
    // plays no part in telling them apart.
    for (int i = 0; i < 20000; ++i)
        records.push_back(Ptr(new mwservice::CInstrumentDetail("WP", "C" + std::to_string(i) + ".X")));
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
    KQ::CSectorManager* manager = KQ::CSectorManager::instance();
    manager->init();
    // The fixed seed gives the same picks in every run, so results can be compared. The
    // distribution includes both ends, hence the size minus one.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pick(0, int(records.size()) - 1);
    KQ::CExchangeClient* client = utils::CManualSingletonT<KQ::CExchangeClient>::instance();
    std::map<std::string, std::string> products;
    std::map<std::string, Ptr> all;
    for (int s = 0; s < 150; ++s) {
        const std::string product = "P" + std::to_string(s);
        products[product] = "SECTOR" + std::to_string(s);
        for (int m = 0; m < 1000; ++m) {
            // A copy is filed, not the shared record: ProductID differs per sector, and one
            // instrument can be picked for several sectors.
            Ptr r(new mwservice::CInstrumentDetail(*records[pick(rng)]));
            r->ProductID = product;
            // The product prefix keeps one instrument's entries for different sectors apart.
            // Picking the same instrument twice for one product overwrites the first entry, so a
            // list can end up slightly below 1,000.
            all[product + r->InstrumentID] = r;
        }
    }
    // The table maps "P7" to "SECTOR7" and so on. It has to be set before the classification,
    // which needs it to turn a ProductID into a list name.
    client->setOutterProducts(products);
    // The map classification files the products' lists (out of order).
    manager->addStockListToSector(all);
    // The lists filled above get sector nodes of the same names under the root.
    for (int s = 0; s < 150; ++s)
        manager->addSector(manager->getRootSector(), QStringLiteral("SECTOR%1").arg(s), 1, 2, 0);
    // The keys are market followed by code, such as "WPC17.X", and are prepared beforehand so that
    // building strings is not timed. The same key can occur more than once.
    QList<QString> keys;
    for (int i = 0; i < 10000; ++i) {
        const Ptr& r = records[pick(rng)];
        keys.append(QString::fromStdString(r->ExchangeID + r->InstrumentID));
    }

    double kept = 0, resorted = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        long hits = 0;
        for (const QString& key : keys)
            hits += manager->getStockSectorList(key).size();
        const double t = qvbench::secondsSince(start);
        kept += t;
        state.SetIterationTime(t);
        benchmark::DoNotOptimize(hits);

        // Baseline: what each call did when every list was sorted again.
        std::vector<std::vector<Ptr>> lists;
        // The lists are copied before the clock restarts, so the baseline pays for sorting and
        // searching but not for fetching the lists.
        for (int s = 0; s < 150; ++s) {
            QList<Ptr> l = manager->getSectorStockList(QStringLiteral("SECTOR%1").arg(s));
            lists.emplace_back(l.begin(), l.end());
        }
        start = Clock::now();
        // Sorting 150 lists per call is slow, so only 200 calls are run and the time is scaled up
        // by 10,000 / 200 = 50 to match the number of keys.
        const int baselineCalls = 200;
        for (int c = 0; c < baselineCalls; ++c) {
            Ptr probe = client->getInstrument(keys[c]);
            for (auto& l : lists) {
                // Without a disturbance each sort after the first would meet a fully sorted list.
                // Shuffling the first two elements needs a list of at least two members.
                std::shuffle(l.begin(), l.begin() + 2, rng); // a changed list
                std::sort(l.begin(), l.end(), KQ::instrumentPtrLessThan);
                // The search must use the same comparison as the sort, or its result is
                // meaningless.
                hits += std::binary_search(l.begin(), l.end(), probe, KQ::instrumentPtrLessThan);
            }
        }
        resorted += qvbench::secondsSince(start) * (double(keys.size()) / baselineCalls);
        benchmark::DoNotOptimize(hits);
    }
    const double n = double(state.iterations());
    // Total seconds divided by iterations and by the 10,000 keys give the time per call, shown in
    // microseconds.
    state.counters["us_per_call"] = kept / n / keys.size() * 1e6;
    state.counters["sort_every_call_us"] = resorted / n / keys.size() * 1e6;
    state.counters["sort_ratio"] = resorted / kept;
    // Same take-down as in Installed, less the stock manager and the trader centre, which this
    // benchmark does not fill. The temporary folder goes only when the function returns.
    KQ::CSectorManager::release();
    client->clear();
    KQ::resetAppFolders();
}
BENCHMARK(BM_StockSectorList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddCodes(benchmark::State& state)
{
    QTemporaryDir root;
    KQ::setRootDir(root.path());
    // The two sets have no code in common, so all 5,000 timed codes are new and none takes the
    // shortcut of being already present.
    std::vector<std::string> held, more;
    for (int i = 0; i < 5000; ++i) {
        held.push_back(std::to_string(100000 + i) + ".SH");
        more.push_back(std::to_string(200000 + i) + ".SZ");
    }
    double added = 0, scanned = 0;
    for (auto _ : state) {
        // A new cache per iteration, filled with the first 5,000 codes before the clock starts, so
        // each timed call begins from the same size.
        KQ::SecotrCache cache("BENCH", 3);
        cache.addCodes(held);
        auto start = Clock::now();
        cache.addCodes(more);
        const double t = qvbench::secondsSince(start);
        added += t;
        state.SetIterationTime(t);
        cache.removeAll();

        QList<std::string> list(held.begin(), held.end());
        start = Clock::now();
        // contains() walks the whole list for each missing code. The list grows from 5,000 to
        // 10,000 meanwhile, which makes about 37.5 million string comparisons.
        for (const std::string& code : more) {
            if (!list.contains(code))
                list.append(code);
        }
        scanned += qvbench::secondsSince(start);
        benchmark::DoNotOptimize(list.size());
    }
    state.counters["add_ms"] = added / double(state.iterations()) * 1000.0;
    state.counters["scan_ratio"] = scanned / added;
    KQ::resetAppFolders();
}
BENCHMARK(BM_AddCodes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GetCache8Threads(benchmark::State& state)
{
    QTemporaryDir root;
    KQ::setRootDir(root.path());
    auto caches = std::make_shared<KQ::CSectorLruCache>();
    auto names = std::make_shared<std::vector<QString>>();
    // The 1,000 caches are created up front, so the threads below look up existing names and do
    // not measure creation.
    for (int i = 0; i < 1000; ++i) {
        names->push_back(QStringLiteral("S%1").arg(i));
        caches->getCache(names->back(), 3);
    }
    const int perThread = 200000;
    // Returns the wall time from starting the first thread to joining the last, thread creation
    // included. 200,000 lookups a thread keep that overhead small.
    auto run = [caches, names, perThread](int threads) {
        auto start = Clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([caches, names, perThread, t] {
                long sum = 0;
                // Each thread starts seven names further on, thread 3 at "S21", so the threads do
                // not walk the names in step from the same place. Every name is asked for 200
                // times per thread.
                for (int i = 0; i < perThread; ++i)
                    sum += caches->getCache((*names)[(i + t * 7) % names->size()], 3)->type();
                benchmark::DoNotOptimize(sum);
            });
        }
        for (std::thread& th : pool)
            th.join();
        return qvbench::secondsSince(start);
    };
    // Eight threads do eight times the work, so equal times for both runs mean a scaling of 8.0,
    // and an eight-fold time means 1.0, no gain from the extra threads.
    double one = 0, eight = 0;
    for (auto _ : state) {
        one += run(1);
        const double t = run(8);
        eight += t;
        state.SetIterationTime(t);
    }
    // Rate of 8 threads (8x the work) over the rate of one.
    state.counters["scaling"] = (8.0 * one) / eight;
    state.counters["ns_per_get_1_thread"] = one / double(state.iterations()) / perThread * 1e9;
    KQ::resetAppFolders();
}
BENCHMARK(BM_GetCache8Threads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveAll(benchmark::State& state)
{
    QTemporaryDir root;
    KQ::setRootDir(root.path());
    auto caches = std::make_shared<KQ::CSectorLruCache>();
    double saved = 0, worstWait = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            caches->getCache(QStringLiteral("D%1").arg(i), 3)->addCodes({"600000.SH", std::to_string(i) + ".SZ"});
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto wait = std::make_shared<std::atomic<long long>>(0);
        // Unlike the reader in BM_ListClassification, this thread asks again without a pause, so a
        // lock held even briefly during the save is likely to be noticed.
        std::thread other([caches, stop, wait] {
            while (!stop->load()) {
                auto start = Clock::now();
                caches->getCache(QStringLiteral("OTHER"), 3);
                const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
                if (ns > wait->load())
                    wait->store(ns);
            }
        });
        auto start = Clock::now();
        caches->saveAll();
        const double t = qvbench::secondsSince(start);
        stop->store(true);
        other.join();
        saved += t;
        // Converts nanoseconds to milliseconds and keeps the worst case over all iterations; an
        // average would hide a single long block.
        worstWait = std::max(worstWait, double(wait->load()) / 1e6);
        state.SetIterationTime(t);
    }
    state.counters["saveall_ms"] = saved / double(state.iterations()) * 1000.0;
    state.counters["getcache_wait_ms"] = worstWait;
    KQ::resetAppFolders();
}
BENCHMARK(BM_SaveAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Gives the benchmark access to a protected member function. No object of this type is ever
// created.
struct WeightAccess : public KQ::CSectorManager
{
    // Naming the member through the derived class satisfies the protected-access rule, yet the
    // pointer's type still belongs to CSectorManager, so it can be called on the plain manager.
    static bool call(KQ::CSectorManager* m) { return (m->*(&WeightAccess::initWeightShares))(); }
};

void BM_InitWeightShares(benchmark::State& state)
{
    QTemporaryDir root;
    KQ::setRootDir(root.path());
    std::vector<Ptr> records;
    // Even numbers go to SZ and odd ones to SH, with codes 100000 to 149999. The table below uses
    // the same rule, so matching numbers give matching instruments.
    for (int i = 0; i < 50000; ++i)
        records.push_back(Ptr(new mwservice::CInstrumentDetail(i % 2 ? "SH" : "SZ", std::to_string(100000 + i))));
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
    std::map<std::string, std::vector<se::RPCSectorStock>> table;
    for (int s = 0; s < 300; ++s) {
        std::vector<se::RPCSectorStock>& members = table["SECTOR" + std::to_string(s)];
        for (int m = 0; m < 1000; ++m) {
            se::RPCSectorStock stock;
            // The number wraps at 60,000 while only 50,000 instruments exist, so one record in six
            // has no instrument: sector 50, member 0 gives code 150000, which is unknown, and
            // sector 60 starts again at 100000.
            const int i = (s * 1000 + m) % 60000; // some unknown
            stock.m_strMarket = i % 2 ? "SH" : "SZ";
            stock.m_strCode = std::to_string(100000 + i);
            members.push_back(stock);
        }
    }
    se::EngineDriver::getInstance()->setAnswer("getAllSectorStock", table);
    KQ::CSectorManager* manager = KQ::CSectorManager::instance();
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        WeightAccess::call(manager);
        const double t = qvbench::secondsSince(start);
        total += t;
        state.SetIterationTime(t);
    }
    // 300,000 is 300 sectors of 1,000 records; it must be changed along with the loops above.
    state.counters["ns_per_record"] = total / double(state.iterations()) / 300000.0 * 1e9;
    se::EngineDriver::getInstance()->clearAnswers("getAllSectorStock");
    KQ::CSectorManager::release();
    utils::CManualSingletonT<KQ::CExchangeClient>::instance()->clear();
    KQ::resetAppFolders();
}
BENCHMARK(BM_InitWeightShares)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// The BENCHMARK lines register their functions during static initialisation, so they are already
// known when main starts.
int main(int argc, char** argv)
{
    return qvbench::runSectorBenchmarks(argc, argv, qvbench::engineCallLogOff);
}
