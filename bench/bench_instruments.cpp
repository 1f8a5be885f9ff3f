// bench-libs: qv_market qv_formula
//
// The instrument list.
//
// BM_Install: 100,000 instruments over 30 markets installed as the host does
// it (a data centre filled with the records, `initInstrumentsToDataCenter`,
// which indexes them in the trader centre, and the per-market delivery that
// fills the name index), against making the same records alone in the same
// run: install_time_ratio is install time / record-making time, and
// install_mem_ratio the resident memory the installation adds
// (install_extra_mb) over what the records themselves take (records_mb).
// fill_ms, index_ms and names_ms split the time into the host's data
// centre, the trader centre's index and the manager's own name index.
//
// BM_LookupByKey: `getInstrumentDetail` by key over sets of 50,000 keys:
// hits, misses, "ZDY" keys (half registered) and a mix (70 % hits, 20 %
// misses, 10 % "ZDY"), each on one thread, against a bare QHash lookup of
// the hit keys' text; then hits and the mix on 8 threads at once, each
// thread doing the same number of lookups (scaling 8.0 = readers never wait
// for each other).
//
// BM_LookupByName: `getStockDetailByName` latency over the names of the
// installed instruments, against a bare QHash<QString, pointer> lookup of the
// same names (name_ratio: 1.0 = as fast).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "formula/formulamanager.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "support/benchmain.h"

namespace {

typedef mwservice::CInstrumentDetailPtr Ptr;
using qvbench::Clock;

const int kInstruments = 100000;
const int kMarkets = 30;
const int kKeys = 50000;
const int kThreads = 8;

/** Resident memory in MB, after handing freed memory back. */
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

std::string marketName(int m)
{
    static const char* const kNames[] = {"SH", "SZ", "BJ", "SF", "DF", "ZF", "IF", "GF", "INE", "WP",
                                         "HKIF", "SHO", "SZO", "HGT", "SGT", "NEEQ", "HK", "OF", "BKZS", "GI",
                                         "FI", "MCX", "TW", "F", "FIN", "JK", "THA", "NYSE", "NASDAQ", "LSE"};
    return kNames[m % kMarkets];
}

std::vector<Ptr> makeRecords()
{
    std::vector<Ptr> records;
    records.reserve(kInstruments);
    for (int i = 0; i < kInstruments; ++i) {
        Ptr r(new mwservice::CInstrumentDetail(marketName(i % kMarkets), std::to_string(100000 + i / kMarkets),
                                               "Name" + std::to_string(i)));
        r->ExchangeInstrumentID = r->InstrumentID;
        r->PreClosePrice = 10.0 + i % 100;
        r->TradingFlag = "00000010";
        records.push_back(r);
    }
    return records;
}

QMap<QString, QVector<Ptr>> byMarket(const std::vector<Ptr>& records)
{
    QMap<QString, QVector<Ptr>> lists;
    for (const Ptr& r : records)
        lists[QString::fromStdString(r->ExchangeID)].append(r);
    return lists;
}

KQ::CStockManager* stockManager()
{
    return utils::CSingletonT<KQ::CStockManager>::instance();
}

/** Seconds of the three steps of one installation. */
struct Steps
{
    double fill = 0;    // the host fills its data centre
    double index = 0;   // initInstrumentsToDataCenter: the trader centre indexes it
    double names = 0;   // the delivery: the name index
};

/** A fresh manager over a fresh data centre holding the records. */
Steps install(const std::vector<Ptr>& records, const QMap<QString, QVector<Ptr>>& lists)
{
    utils::CSingletonT<KQ::CStockManager>::release();
    mwservice::TraderCenter::instance()->clear();
    stockManager();
    Steps steps;
    auto start = Clock::now();
    mwservice::DataCenterPtr dc(new mwservice::DataCenter);
    dc->addInstruments(records);
    steps.fill = qvbench::secondsSince(start);
    start = Clock::now();
    stockManager()->initInstrumentsToDataCenter(dc);
    steps.index = qvbench::secondsSince(start);
    start = Clock::now();
    stockManager()->stockListCallBack(lists, bson::BSONObj());
    stockManager()->setSecondCompletionBit();
    steps.names = qvbench::secondsSince(start);
    return steps;
}

void uninstall()
{
    utils::CSingletonT<KQ::CStockManager>::release();
    mwservice::TraderCenter::instance()->clear();
}

void BM_Install(benchmark::State& state)
{
    uninstall();
    double makeSeconds = 0, installSeconds = 0, recordsMb = 0, extraMb = 0;
    Steps sum;
    for (auto _ : state) {
        const double before = residentMb();
        auto start = Clock::now();
        std::vector<Ptr> records = makeRecords();
        makeSeconds += qvbench::secondsSince(start);
        const double withRecords = residentMb();
        const QMap<QString, QVector<Ptr>> lists = byMarket(records);
        const double withLists = residentMb();

        const Steps steps = install(records, lists);
        const double t = steps.fill + steps.index + steps.names;
        sum.fill += steps.fill;
        sum.index += steps.index;
        sum.names += steps.names;
        installSeconds += t;
        state.SetIterationTime(t);
        recordsMb += withRecords - before;
        extraMb += residentMb() - withLists;
        uninstall();
    }
    const double n = double(state.iterations());
    state.counters["install_ms"] = installSeconds / n * 1000.0;
    state.counters["records_ms"] = makeSeconds / n * 1000.0;
    state.counters["fill_ms"] = sum.fill / n * 1000.0;
    state.counters["index_ms"] = sum.index / n * 1000.0;
    state.counters["names_ms"] = sum.names / n * 1000.0;
    state.counters["install_time_ratio"] = installSeconds / makeSeconds;
    // The library's own share (the delivery: stockListCallBack and its name
    // index) and the stand-ins' (the host's fill of the data centre, the
    // trader centre's index with the constituent reload), each over the
    // records alone.
    state.counters["library_ratio"] = sum.names / makeSeconds;
    state.counters["fill_ratio"] = sum.fill / makeSeconds;
    state.counters["index_ratio"] = sum.index / makeSeconds;
    state.counters["records_mb"] = recordsMb / n;
    state.counters["install_extra_mb"] = extraMb / n;
    state.counters["install_mem_ratio"] = extraMb / recordsMb;
}
BENCHMARK(BM_Install)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

/** Key sets of one kind each, and a bare hash of the hit keys' text. */
struct Lookups
{
    Lookups()
    {
        records = makeRecords();
        install(records, byMarket(records));
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, kInstruments - 1);
        for (int i = 0; i < kKeys; ++i) {
            const Ptr& r = records[pick(rng)];
            const QString key = QString::fromStdString(r->ExchangeID + r->InstrumentID);
            hits.append(key);
            bare.insert(QString::fromStdString(r->ExchangeID + r->InstrumentID), r);
            misses.append(QString::fromStdString(marketName(i) + "9" + std::to_string(i)));
            // 5,000 user-defined keys (each insert copies the snapshot), half
            // of them registered, cycled through the set.
            const QString custom = QString("SHZDY%1").arg(i % 5000);
            if (i < 5000 && i % 2)
                stockManager()->insertCustomDetail(custom, Ptr(new mwservice::CInstrumentDetail("SH", "ZDY")));
            zdy.append(custom);
        }
        for (int i = 0; i < kKeys; ++i) {
            const int kind = i % 10;
            mixed.append(kind < 7 ? hits[i] : kind < 9 ? misses[i] : zdy[i]);
        }
    }
    ~Lookups() { uninstall(); }

    /** Seconds for `threads` threads each looking every key of `keys` up `rounds` times. */
    template <typename Find>
    double pass(const QVector<QString>& keys, int threads, int rounds, Find find)
    {
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::atomic<long> found{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                ++ready;
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                long n = 0;
                for (int r = 0; r < rounds; ++r) {
                    for (int i = 0; i < keys.size(); ++i) {
                        // Each thread starts elsewhere in the keys.
                        const QString& key = keys[(i + t * (kKeys / kThreads)) % kKeys];
                        if (find(key))
                            ++n;
                    }
                }
                found += n;
            });
        }
        while (ready.load() < threads)
            std::this_thread::yield();
        const auto start = Clock::now();
        go.store(true, std::memory_order_release);
        for (std::thread& t : pool)
            t.join();
        const double s = qvbench::secondsSince(start);
        benchmark::DoNotOptimize(found.load());
        return s;
    }

    double manager(const QVector<QString>& keys, int threads, int rounds)
    {
        KQ::CStockManager* m = stockManager();
        return pass(keys, threads, rounds, [m](const QString& key) { return static_cast<bool>(m->getInstrumentDetail(key)); });
    }

    double bareHash(const QVector<QString>& keys, int rounds)
    {
        const QHash<QString, Ptr>& table = bare;
        return pass(keys, 1, rounds, [&table](const QString& key) { return static_cast<bool>(table.value(key)); });
    }

    std::vector<Ptr> records;
    QVector<QString> hits, misses, zdy, mixed;
    QHash<QString, Ptr> bare;
};

// Rates per second of one thread for each kind of key, the bare hash of the
// hit keys' text as the baseline (hit_vs_bare: 1.0 = as fast as the bare
// lookup), and the 8-thread scaling of hits and of the mix.
void BM_LookupByKey(benchmark::State& state)
{
    Lookups lookups;
    const int rounds = 4;
    double hit = 0, miss = 0, zdy = 0, mixed = 0, bare = 0, hit8 = 0, mixed8 = 0;
    for (auto _ : state) {
        hit += lookups.manager(lookups.hits, 1, rounds);
        miss += lookups.manager(lookups.misses, 1, rounds);
        zdy += lookups.manager(lookups.zdy, 1, rounds);
        mixed += lookups.manager(lookups.mixed, 1, rounds);
        bare += lookups.bareHash(lookups.hits, rounds);
        hit8 += lookups.manager(lookups.hits, kThreads, rounds);
        const double t = lookups.manager(lookups.mixed, kThreads, rounds);
        mixed8 += t;
        state.SetIterationTime(t);
    }
    const double n = double(state.iterations()) * rounds * kKeys;
    state.counters["hits_per_s"] = n / hit;
    state.counters["misses_per_s"] = n / miss;
    state.counters["zdy_per_s"] = n / zdy;
    state.counters["mixed_per_s"] = n / mixed;
    state.counters["bare_hash_per_s"] = n / bare;
    state.counters["hit_vs_bare"] = hit / bare;
    state.counters["miss_vs_hit"] = miss / hit;
    state.counters["zdy_vs_hit"] = zdy / hit;
    state.counters["scaling_8_threads_hits"] = (n * kThreads / hit8) / (n / hit);
    state.counters["scaling_8_threads"] = (n * kThreads / mixed8) / (n / mixed);
}
BENCHMARK(BM_LookupByKey)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LookupByName(benchmark::State& state)
{
    const std::vector<Ptr> records = makeRecords();
    install(records, byMarket(records));
    QHash<QString, Ptr> bare;
    QVector<QString> names;
    for (const Ptr& r : records) {
        // Keys of their own, as the manager's are: a lookup never finds its
        // own text already in the cache.
        bare.insert(QString::fromStdString(r->InstrumentName), r);
        names.append(QString::fromStdString(r->InstrumentName));
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(11));
    KQ::CStockManager* m = stockManager();
    double managerSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        long hits = 0;
        for (const QString& name : names) {
            Ptr out;
            if (m->getStockDetailByName(name, out))
                ++hits;
        }
        const double t = qvbench::secondsSince(start);
        managerSeconds += t;
        state.SetIterationTime(t);
        start = Clock::now();
        for (const QString& name : names) {
            if (bare.value(name))
                ++hits;
        }
        bareSeconds += qvbench::secondsSince(start);
        benchmark::DoNotOptimize(hits);
    }
    const double n = double(state.iterations()) * names.size();
    state.counters["ns_per_name"] = managerSeconds / n * 1e9;
    state.counters["bare_hash_ns"] = bareSeconds / n * 1e9;
    state.counters["name_ratio"] = managerSeconds / bareSeconds;
    uninstall();
}
BENCHMARK(BM_LookupByName)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarks(argc, argv, {}, [] { utils::CSingletonT<KQ::CStockManager>::release(); });
}
