// bench-libs: qv_sector qv_market qv_formula qv_records
//
// The sector sources.
//
// BM_LgtMembership: 1,000,000 `isLGTSectorStock` calls over a "陆港通" of
// 3,000 members (half of the asked instruments are members), against a scan
// of the member codes for each call (scan_ratio: how many times faster).
//
// BM_SectorByIndustry: 10,000 `getSectorByIndustry` calls over 500
// industries of 20 members, against the walk over the industries in name
// order (walk_ratio).
//
// BM_CodeMaps: the three code maps built cold over 2,000 industry and
// concept sectors (member files read anew), 50,000 instruments and 2,000
// sector indices of those industries:
// code2sector_ms, often_ms, index_ms per builder; query_wait_ms the longest
// a `getStockSectorNames` on another thread waited meanwhile.
//
// BM_CenterAnswer: `centerGetSectorStocksCallBack` from 4 threads at once
// over a user sector and a system list while the GUI thread adds and removes
// sectors: calls_per_s of all four together.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>

#include "calcor/authcenter.h"
#include "calcor/enginedriver.h"
#include "formula/formulamanager.h"
#include "hubcore/datacenter.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "sector/sectormanager.h"
#include "support/sectorbenchmain.h"

namespace {

typedef mwservice::CInstrumentDetailPtr Ptr;
using qvbench::Clock;

// Opens the manager's protected builders and its centre callback to the benchmarks, so each can be
// run and timed alone. The calls run on the calling thread, on the manager passed in.
struct Access : public KQ::CSectorManager
{
    static void fill(KQ::CSectorManager* m) { (m->*(&Access::fillIndustrySectorCodeMap))(); }
    static void code2Sector(KQ::CSectorManager* m) { (m->*(&Access::updateCode2Sector))(); }
    static void often(KQ::CSectorManager* m) { (m->*(&Access::updateOftenCode2Sector))(false); }
    static void index(KQ::CSectorManager* m) { (m->*(&Access::updateOftenCode2Index))(); }
    static void center(KQ::CSectorManager* m, const std::string& name, std::vector<std::string>& codes)
    {
        (m->*(&Access::centerGetSectorStocksCallBack))(name, codes);
    }
};

std::string code(int i)
{
    // Gives the bare code without a market. Callers add "SH" in front for manager keys or ".SH"
    // behind for the scan's codes.
    return std::to_string(600000 + i);
}

// Sets up the process-wide singletons for one benchmark and takes them down again at scope end.
// Each benchmark declares it first, so it outlives the manager and sector pointers used in the
// body.
struct Installation
{
    // As a member, the folder is removed only after the destructor body has run, so it still
    // exists while the managers are released.
    QTemporaryDir root;
    explicit Installation(int instruments, int sectorIndices = 0)
    {
        KQ::setRootDir(root.path());
        std::vector<Ptr> records;
        for (int i = 0; i < instruments; ++i)
            records.push_back(Ptr(new mwservice::CInstrumentDetail("SH", code(i), "N" + std::to_string(i))));
        // Sector indices named after the industries "SW1S<n>" (see BM_CodeMaps).
        for (int i = 0; i < sectorIndices; ++i)
            records.push_back(Ptr(new mwservice::CInstrumentDetail("BKZS", std::to_string(880000 + i),
                                                                   "SW1S" + std::to_string(i) + "JY")));
        mwservice::DataCenterPtr dc(new mwservice::DataCenter);
        dc->addInstruments(records);
        KQ::CStockManager::instance()->initInstrumentsToDataCenter(dc);
        // The exchange client receives the same record objects as the data centre, so both
        // describe one set of instruments.
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
        // These are the two markets the records above use.
        utils::CSingletonT<se::CAuthCenter>::instance()->setAuthrisedMarkets({"SH", "BKZS"});
        // Runs last, once the root folder, instruments and authorised markets are in place.
        KQ::CSectorManager::instance()->init();
    }
    ~Installation()
    {
        KQ::CSectorManager::release();
        KQ::CStockManager::release();
        mwservice::TraderCenter::instance()->clear();
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->clear();
        // Drops the canned engine answers, so a table set by one benchmark does not reach the
        // next.
        se::EngineDriver::getInstance()->clearAnswers();
        KQ::resetAppFolders();
    }
};

void BM_LgtMembership(benchmark::State& state)
{
    Installation installation(6000);
    KQ::CSectorManager* m = KQ::CSectorManager::instance();
    KQ::CSectorDetail* lgt = m->addSector(m->getUserSector(), QStringLiteral("陆港通"), 2, 2, 3);
    QVector<QString> keys;
    std::vector<std::string> codes;
    // Only even offsets become members, 600000 to 605998. The calls below cycle through all 6,000
    // codes, so every second one is a hit.
    for (int i = 0; i < 3000; ++i) {
        keys.append(QStringLiteral("SH") + QString::fromStdString(code(i * 2)));
        codes.push_back(code(i * 2) + ".SH");
    }
    m->addStockListToSector(lgt->sectorName(), keys);
    const int calls = 1000000;
    double fast = 0, scan = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        long hits = 0;
        // The timed span includes building each code string; the scan below builds its strings
        // inside its span too.
        for (int i = 0; i < calls; ++i)
            hits += m->isLGTSectorStock("SH", code(i % 6000));
        const double t = qvbench::secondsSince(start);
        fast += t;
        state.SetIterationTime(t);
        benchmark::DoNotOptimize(hits);
        // Baseline: a scan of the member codes, over a tenth of the calls.
        start = Clock::now();
        for (int i = 0; i < calls / 10; ++i) {
            const std::string wanted = code(i % 6000) + ".SH";
            // A code that is not a member is compared with all 3,000 entries before the scan gives
            // up.
            hits += std::find(codes.begin(), codes.end(), wanted) != codes.end();
        }
        // Scaled by ten to stand for the full million calls, which puts scan and fast on the same
        // footing for the ratio.
        scan += qvbench::secondsSince(start) * 10;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["ns_per_call"] = fast / double(state.iterations()) / calls * 1e9;
    state.counters["scan_ratio"] = scan / fast;
}
BENCHMARK(BM_LgtMembership)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SectorByIndustry(benchmark::State& state)
{
    Installation installation(100);
    KQ::CSectorManager* m = KQ::CSectorManager::instance();
    std::map<std::string, std::vector<std::string>> table;
    for (int s = 0; s < 500; ++s) {
        // Starting at 1000 keeps every number four digits long, so name order matches numeric
        // order: "SW1I1000" to "SW1I1499".
        std::vector<std::string>& members = table["SW1I" + std::to_string(1000 + s)];
        for (int k = 0; k < 20; ++k)
            members.push_back("SH" + code(s * 20 + k));
    }
    // The answer is registered before the fill, and the map is copied out after it, so the walk
    // searches the manager's own data.
    se::EngineDriver::getInstance()->setAnswer("getIndustrySectorStock", table);
    Access::fill(m);
    QMap<QString, QMap<QString, QVector<QString>>> map;
    m->getIndustrySectorStock(map);
    const QMap<QString, QVector<QString>> group = map.value(QStringLiteral("申万一级行业板块"));
    std::mt19937 rng(5);
    // Offsets 10000 to 10999 belong to no industry, so about one key in eleven is a miss. The
    // fixed seed asks for the same keys in each run.
    std::uniform_int_distribution<int> pick(0, 10999);
    QList<QString> asked;
    for (int i = 0; i < 10000; ++i)
        asked.append(QStringLiteral("SH") + QString::fromStdString(code(pick(rng))));
    double fast = 0, walk = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        long found = 0;
        for (const QString& key : asked)
            found += !m->getSectorByIndustry(QStringLiteral("申万一级行业板块"), key).isEmpty();
        const double t = qvbench::secondsSince(start);
        fast += t;
        state.SetIterationTime(t);
        start = Clock::now();
        for (const QString& key : asked) {
            // The walk stops at the first industry holding the key. For SH605000 it passes 250
            // industries of 20 members first, and for a miss it passes all 500.
            for (auto it = group.constBegin(); it != group.constEnd(); ++it) {
                if (it.value().contains(key)) {
                    ++found;
                    break;
                }
            }
        }
        walk += qvbench::secondsSince(start);
        // Both loops add to found, so neither can be dropped as unused work.
        benchmark::DoNotOptimize(found);
    }
    state.counters["us_per_call"] = fast / double(state.iterations()) / asked.size() * 1e6;
    state.counters["walk_ratio"] = walk / fast;
}
BENCHMARK(BM_SectorByIndustry)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CodeMaps(benchmark::State& state)
{
    Installation installation(50000, 2000);
    KQ::CSectorManager* m = KQ::CSectorManager::instance();
    // 2,000 sectors below the SW, concept and region groups, 40 members
    // each, and a sector index of every one of them.
    KQ::CSectorDetail* index = m->getSector(QStringLiteral("指数板块"));
    // Eight types with 250 sectors each give the 2,000 sectors that the installation's index count
    // must match.
    const int types[] = {10, 11, 12, 5, 4, 7, 14, 13};
    int sector = 0;
    for (int type : types) {
        KQ::CSectorDetail* group = m->addSector(index, KQ::getSectorTypeName(type), 3, 0, type);
        // The sector number runs on across the groups, so names go from "SW1S0" to "SW1S1999"
        // without repeats and each one meets its index.
        for (int s = 0; s < 250; ++s, ++sector) {
            KQ::CSectorDetail* node = m->addSector(group, QStringLiteral("SW1S%1").arg(sector), 3, 2, type);
            QVector<QString> keys;
            for (int k = 0; k < 40; ++k)
                keys.append(QStringLiteral("SH") + QString::fromStdString(code((sector * 37 + k * 101) % 50000)));
            m->addStockListToSector(node->sectorName(), keys);
        }
    }
    m->saveSettings(); // member files on disk, the cache set empty: builds read them cold
    double code2sector = 0, often = 0, indexMaps = 0, worstWait = 0;
    for (auto _ : state) {
        // Repeated in each pass, outside the timing, so that every pass starts from the same cold
        // state.
        m->saveSettings();
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto wait = std::make_shared<std::atomic<long long>>(0);
        std::thread reader([stop, wait, m] {
            while (!stop->load()) {
                auto start = Clock::now();
                m->getStockSectorNames(QStringLiteral("SH600100"));
                const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
                // Only this thread writes the maximum, so a separate load and store loses no
                // update.
                if (ns > wait->load())
                    wait->store(ns);
                // The pause keeps the reader from holding the manager busy without a break while
                // the builders run.
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
        auto start = Clock::now();
        Access::code2Sector(m);
        const double a = qvbench::secondsSince(start);
        start = Clock::now();
        Access::often(m);
        const double b = qvbench::secondsSince(start);
        start = Clock::now();
        Access::index(m);
        const double c = qvbench::secondsSince(start);
        // The reader runs through all three builders, so the longest wait may come from any of
        // them. Joining it before reading wait ensures that its last query is counted.
        stop->store(true);
        reader.join();
        code2sector += a;
        often += b;
        indexMaps += c;
        // Unlike the build times, which are averaged, this keeps the worst wait over all passes,
        // converted from nanoseconds to milliseconds.
        worstWait = std::max(worstWait, double(wait->load()) / 1e6);
        // The sum leaves out saving the settings and starting and joining the reader.
        state.SetIterationTime(a + b + c);
    }
    const double n = double(state.iterations());
    state.counters["code2sector_ms"] = code2sector / n * 1000.0;
    state.counters["often_ms"] = often / n * 1000.0;
    state.counters["index_ms"] = indexMaps / n * 1000.0;
    state.counters["query_wait_ms"] = worstWait;
}
BENCHMARK(BM_CodeMaps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CenterAnswer(benchmark::State& state)
{
    Installation installation(5000);
    KQ::CSectorManager* m = KQ::CSectorManager::instance();
    KQ::CSectorDetail* user = m->addSector(m->getUserSector(), QStringLiteral("U"), 2, 2, 3);
    QVector<QString> keys;
    for (int k = 0; k < 200; ++k)
        keys.append(QStringLiteral("SH") + QString::fromStdString(code(k * 7)));
    m->addStockListToSector(user->sectorName(), keys);
    double total = 0;
    long calls = 0;
    for (auto _ : state) {
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto count = std::make_shared<std::atomic<long>>(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([stop, count, m, t] {
                // Each thread fills its own vector, reused from call to call, so the threads share
                // only the manager, the stop flag and the counter.
                std::vector<std::string> codes;
                while (!stop->load()) {
                    // Threads 1 and 3 ask for the user sector, threads 0 and 2 for the system
                    // list.
                    Access::center(m, t % 2 ? "U" : "上证A股", codes);
                    // Relaxed order is enough for a plain tally, because the total is read only
                    // after the threads are joined.
                    count->fetch_add(1, std::memory_order_relaxed);
                }
            });
        }
        auto start = Clock::now();
        for (int round = 0; round < 200; ++round) {
            // Each round adds a sector and removes it at once, so the sector tree keeps changing
            // under the callbacks but ends each round as it began.
            KQ::CSectorDetail* node = m->addSector(m->getUserSector(), QStringLiteral("T%1").arg(round), 2, 2, 3);
            m->removeSector(node);
        }
        // If the 200 rounds finish early, the callers go on until half a second has passed. If
        // they take longer, this wait is skipped.
        while (qvbench::secondsSince(start) < 0.5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop->store(true);
        for (std::thread& t : threads)
            t.join();
        // Measured after the joins, so the time also covers the calls that were still running when
        // stop was set, which are counted too.
        const double t = qvbench::secondsSince(start);
        total += t;
        calls += count->load();
        state.SetIterationTime(t);
    }
    state.counters["calls_per_s"] = double(calls) / total;
}
BENCHMARK(BM_CenterAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runSectorBenchmarks(argc, argv, qvbench::engineCallLogOff);
}
