// bench-libs: qv_market qv_formula
//
// The market views.
//
// BM_ClipboardBuild: the search automaton over 150,000 keywords (the codes
// and names of 75,000 instruments, cleaned as clipboard recognition cleans
// them): build_ms, and build_mb, the memory the automaton holds
// (allocator's count of bytes in use before and after).
//
// BM_ClipboardScan: one search of a 1 MB text of digit runs and names with
// a callback that counts, in bytes/s (scan_mb_per_s, target >= 300), against
// `std::string::find` of every keyword over a 16 KB slice of the same text
// (find_mb_per_s, bytes of text per second of all the finds); scan_ratio is
// the first over the second (target >= 1,000).
//
// BM_ClipboardParse: the whole road of one copied 1 MB text on the parser
// thread (cleaning, search, resolution of each keyword found into entries):
// first_parse_ms includes building the automaton, parse_ms is a later one;
// scan_ms is the automaton's search alone of the same cleaned text with a
// callback that counts, run in turn with each parse, and parse_over_scan
// the ratio of the two (target <= 2). resolve_ms: the exchange client's
// (stand-in's) share, its answers for the keywords found asked alone;
// finish_ms: the manager's turning of the keywords found into entries
// alone (those answers included).
//
// BM_Sort/N: one quote-field sorting run over N listed instruments (stand-in
// quote cache, engine call log off), each run publishing a new order:
// run_ms (target <= 2 at 5,000) and ratio_to_5000 (the run over 5,000 of
// the same keys in the same program; target <= 15 at 50,000), against the
// same run in the literal form (a map from key to list, `QList::contains`
// for every membership test, trading asked per instrument):
// contains_form_ms and speedup; lookups_ms is what the run's record and
// cached-quote lookups alone take (the stand-ins' speed, one record and one
// shared quote handed out per key: a floor of any run), run_over_lookups
// the run over them. get_latency_p99_us / _max_us: how long
// `getStockList` on this thread waits while runs go on on the strand.
//
// BM_Aggregates: net buying of 10,000 instruments a tick: one pushed table
// read and merged per tick (tick_ms, on the strand), and the latency of
// `getCodeNetBuyingValue` from this thread meanwhile (getter_ns).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMap>
#include <QSet>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "basekit/acautomata.h"
#include "calcor/enginedriver.h"
#include "codehelp/keywordtext.h"
#include "formula/formulamanager.h"
#include "hubcore/datacenter.h"
#include "hubcore/tradercenter.h"
#include "market/clipboardmanager.h"
#include "market/multistockmanager.h"
#include "market/parsestockcodethread.h"
#include "market/stockmanager.h"
#include "market/strandwork_p.h"
#include "market/temporarydatamanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/timeservice.h"
#include "seatcfg/userconfig.h"
#include "tickbase/quoteralldata.h"
#include "support/benchmain.h"

namespace KQ {

// The strand of the aggregates, for posting ticks and waiting for them.
class CTemporaryDataManagerTestAccess
{
public:
    static void tick(CTemporaryDataManager* m)
    {
        detail::postGuarded(*m->m_strand, m->m_guard, [m] { m->updateData(); });
    }
    static bool drain(CTemporaryDataManager* m) { return detail::drainStrand(*m->m_strand, 60000); }
};

// The manager's turning of keywords found into entries, alone.
class CClipboardManagerTestAccess
{
public:
    static void finish(CClipboardManager* m, const std::vector<std::string>& keywords) { m->finishParse(keywords); }
};

} // namespace KQ

namespace {

using qvbench::Clock;
typedef mwservice::CInstrumentDetailPtr Ptr;

const int kInstruments = 75000;
const size_t kTextBytes = 1 << 20;
const size_t kSliceBytes = 16 << 10;

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd; // small blocks and mapped ones
}

// Names from a pool of common characters, two to four of them.
const char* const kHan[] = {"平", "安", "银", "行", "浦", "发", "招", "商", "中", "国", "石", "油", "化", "工",
                            "电", "力", "科", "技", "万", "华", "通", "信", "能", "源", "医", "药", "汽", "车",
                            "钢", "铁", "建", "设", "交", "航", "海", "天", "地", "产", "金", "融", "光", "伏"};
const size_t kHanCount = sizeof(kHan) / sizeof(kHan[0]);

struct Market
{
    std::vector<Ptr> records;
    std::vector<std::string> keywords;
    std::string text; // 1 MB of digit runs and names
};

const Market& market()
{
    static const Market m = [] {
        Market out;
        std::mt19937 rng(42);
        std::vector<int> codes(1000000);
        for (int i = 0; i < 1000000; ++i)
            codes[static_cast<size_t>(i)] = i;
        std::shuffle(codes.begin(), codes.end(), rng);
        for (int i = 0; i < kInstruments; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%06d", codes[static_cast<size_t>(i)]);
            std::string name;
            const int len = 2 + static_cast<int>(rng() % 3);
            for (int k = 0; k < len; ++k)
                name += kHan[rng() % kHanCount];
            name += std::to_string(i % 100);
            out.records.push_back(Ptr(new mwservice::CInstrumentDetail(i % 2 ? "SH" : "SZ", code, name)));
            out.keywords.push_back(KQ::toKeywordText(std::string(code)));
            out.keywords.push_back(KQ::toKeywordText(name));
        }
        while (out.text.size() < kTextBytes) {
            if (rng() % 3 == 0) {
                for (int k = 0, n = 1 + static_cast<int>(rng() % 6); k < n; ++k)
                    out.text += kHan[rng() % kHanCount];
            } else {
                for (int k = 0, n = 4 + static_cast<int>(rng() % 12); k < n; ++k)
                    out.text += static_cast<char>('0' + rng() % 10);
            }
            out.text += rng() % 2 ? " " : ",";
        }
        out.text.resize(kTextBytes);
        return out;
    }();
    return m;
}

int countMatch(const AcMatch* match, void* param)
{
    *static_cast<size_t*>(param) += match->count;
    return 0;
}

AcAutomata* buildAutomaton(const std::vector<std::string>& keywords)
{
    AcAutomata* a = ac_automata_init(&countMatch);
    for (size_t i = 0; i < keywords.size(); ++i) {
        AcPattern p;
        p.text = keywords[i].data();
        p.length = keywords[i].size();
        p.number = static_cast<long>(i + 1);
        ac_automata_add(a, &p);
    }
    ac_automata_finalize(a);
    return a;
}

void BM_ClipboardBuild(benchmark::State& state)
{
    const Market& m = market();
    double total = 0, mb = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        const Clock::time_point start = Clock::now();
        AcAutomata* a = buildAutomaton(m.keywords);
        const double t = qvbench::secondsSince(start);
        mb += double(heapInUse() - before) / (1 << 20);
        state.SetIterationTime(t);
        total += t;
        ac_automata_release(a);
    }
    state.counters["keywords"] = double(m.keywords.size());
    state.counters["build_ms"] = total / state.iterations() * 1000;
    state.counters["build_mb"] = mb / state.iterations();
}
BENCHMARK(BM_ClipboardBuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ClipboardScan(benchmark::State& state)
{
    const Market& m = market();
    AcAutomata* a = buildAutomaton(m.keywords);
    double scan = 0;
    size_t hits = 0;
    for (auto _ : state) {
        AcText t;
        t.text = m.text.data();
        t.length = m.text.size();
        ac_automata_reset(a);
        const Clock::time_point start = Clock::now();
        ac_automata_search(a, &t, &hits);
        const double s = qvbench::secondsSince(start);
        state.SetIterationTime(s);
        scan += s;
    }
    ac_automata_release(a);

    // Baseline: every keyword found one by one in a 16 KB slice.
    const std::string slice = m.text.substr(0, kSliceBytes);
    size_t found = 0;
    const Clock::time_point start = Clock::now();
    for (const std::string& k : m.keywords) {
        for (size_t at = slice.find(k); at != std::string::npos; at = slice.find(k, at + 1))
            ++found;
    }
    const double findSeconds = qvbench::secondsSince(start);
    benchmark::DoNotOptimize(found);
    const double scanRate = double(m.text.size()) * state.iterations() / scan / 1e6;
    const double findRate = double(slice.size()) / findSeconds / 1e6;
    state.counters["matches_per_mb"] = double(hits) / state.iterations();
    state.counters["scan_mb_per_s"] = scanRate;
    state.counters["find_mb_per_s"] = findRate;
    state.counters["scan_ratio"] = scanRate / findRate;
}
BENCHMARK(BM_ClipboardScan)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void installMarket(const std::vector<Ptr>& records)
{
    mwservice::DataCenterPtr dc(new mwservice::DataCenter);
    dc->addInstruments(records);
    utils::CSingletonT<KQ::CStockManager>::instance()->initInstrumentsToDataCenter(dc);
}

void BM_ClipboardParse(benchmark::State& state)
{
    const Market& m = market();
    KQ::getUserConfig()->setClipboardEnabled(false);
    KQ::CClipboardManager* manager = utils::CSingletonT<KQ::CClipboardManager>::instance();
    manager->setOnlyStock(false);
    const std::string cleaned = KQ::toKeywordText(QString::fromStdString(m.text));
    KQ::CParseStockCodeThread* parser = new KQ::CParseStockCodeThread(manager);
    auto parse = [&] {
        const Clock::time_point start = Clock::now();
        parser->setText(cleaned);
        parser->start();
        parser->wait();
        return qvbench::secondsSince(start);
    };
    // The scan alone: the same keywords over the same cleaned text.
    AcAutomata* a = buildAutomaton(m.keywords);
    size_t hits = 0;
    auto scan = [&] {
        AcText t;
        t.text = cleaned.data();
        t.length = cleaned.size();
        ac_automata_reset(a);
        const Clock::time_point start = Clock::now();
        ac_automata_search(a, &t, &hits);
        return qvbench::secondsSince(start);
    };
    const double first = parse();
    manager->clear();
    double total = 0, scanned = 0;
    for (auto _ : state) {
        const double t = parse();
        state.SetIterationTime(t);
        total += t;
        manager->clear();
        scanned += scan(); // in turn with the parse, so that both see the same machine
    }
    benchmark::DoNotOptimize(hits);
    ac_automata_release(a);

    // The exchange client's share: the keywords found, resolved alone.
    const std::vector<std::string> found = parser->matchResult();
    KQ::CExchangeClient* exchange = utils::CManualSingletonT<KQ::CExchangeClient>::instance();
    const Clock::time_point start = Clock::now();
    size_t resolved = 0;
    for (const std::string& keyword : found) {
        QList<mwservice::CInstrumentDetailPtr> records;
        exchange->getCodeInstruments(keyword, records);
        resolved += size_t(records.size());
    }
    const double resolve = qvbench::secondsSince(start);
    benchmark::DoNotOptimize(resolved);
    manager->clear();
    const Clock::time_point finishStart = Clock::now();
    KQ::CClipboardManagerTestAccess::finish(manager, found);
    const double finish = qvbench::secondsSince(finishStart);

    const double n = double(state.iterations());
    state.counters["keywords_found"] = double(found.size());
    state.counters["first_parse_ms"] = first * 1000;
    state.counters["parse_ms"] = total / n * 1000;
    state.counters["scan_ms"] = scanned / n * 1000;
    state.counters["parse_over_scan"] = total / scanned;
    state.counters["resolve_ms"] = resolve * 1000;
    state.counters["finish_ms"] = finish * 1000;
    delete parser;
    utils::CSingletonT<KQ::CClipboardManager>::release();
}
BENCHMARK(BM_ClipboardParse)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// --- Sorting ------------------------------------------------------------------

struct SortMarket
{
    QList<QString> keys;
};

const SortMarket& sortMarket()
{
    static const SortMarket s = [] {
        // The first 50,000 instruments of the market, with cached quotes.
        SortMarket out;
        std::mt19937 rng(3);
        se::EngineDriver* engine = se::EngineDriver::getInstance();
        for (int i = 0; i < 50000; ++i) {
            const Ptr& d = market().records[static_cast<size_t>(i)];
            quoter::QuoterAllDataPtr q(new quoter::QuoterAllData);
            q->m_dLastPrice = 1 + double(rng() % 100000) / 100;
            q->m_dPreClose = 10;
            engine->setCachedQuote(d->ExchangeID, d->InstrumentID, q);
            out.keys.append(QString::fromStdString(d->ExchangeID + d->InstrumentID));
        }
        engine->setMarketTrading("SH", true);
        engine->setMarketTrading("SZ", true);
        return out;
    }();
    return s;
}

/**
 * The run as first written: trading asked per instrument, a map from key to
 * list for the order, `QList::contains` for the work list, the duplicate
 * list and the filter.
 */
QList<QString> containsFormRun(const QList<QString>& stock, bool ascending)
{
    KQ::CStockManager* stocks = utils::CSingletonT<KQ::CStockManager>::instance();
    KQ::CFormulaManager* formula = utils::CSingletonT<KQ::CFormulaManager>::instance();
    const int64_t now = KQ::getTimeService()->currentDateTime().toSecsSinceEpoch() * 1000;
    QMap<QString, quoter::QuoterAllDataPtr> collected;
    QList<QString> duplicates;
    bool trading = false;
    for (const QString& key : stock) {
        const Ptr d = stocks->getInstrumentDetail(key);
        if (!d)
            continue;
        if (formula->isTradingTime(d->ExchangeID, now))
            trading = true;
        if (quoter::QuoterAllDataPtr q = formula->getQuoterAllDataFromCache(d->ExchangeID, d->InstrumentID)) {
            if (collected.contains(key))
                duplicates.append(key);
            collected[key] = q;
        }
    }
    QList<QString> work;
    if (!trading)
        return work;
    QMap<double, QList<QString>> sortMap;
    for (auto it = collected.constBegin(); it != collected.constEnd(); ++it)
        sortMap[it.value()->m_dLastPrice].append(it.key());
    auto visit = [&](const QString& key) {
        if (work.contains(key))
            return;
        while (duplicates.contains(key)) {
            duplicates.removeOne(key);
            work.append(key);
        }
        work.append(key);
    };
    if (ascending) {
        for (auto it = sortMap.constBegin(); it != sortMap.constEnd(); ++it)
            for (const QString& k : it.value())
                visit(k);
    } else {
        for (auto it = sortMap.constEnd(); it != sortMap.constBegin();) {
            --it;
            for (int i = it.value().size() - 1; i >= 0; --i)
                visit(it.value().at(i));
        }
    }
    QList<QString> filtered;
    for (const QString& k : work) {
        if (stock.contains(k))
            filtered.append(k);
    }
    return filtered;
}

void BM_Sort(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const QList<QString> keys = sortMarket().keys.mid(0, n);
    se::EngineDriver::getInstance()->setCallLogEnabled(false);
    utils::CSingletonT<KQ::CMultiStockManager>::release();
    KQ::CMultiStockManager* manager = utils::CSingletonT<KQ::CMultiStockManager>::instance();
    manager->addStockList(keys);
    int order = 0;
    double total = 0;
    for (auto _ : state) {
        manager->setSortField(4, order ^= 1); // every run publishes a new order
        const Clock::time_point start = Clock::now();
        manager->checkStockSort(boost::system::error_code(), false);
        const double t = qvbench::secondsSince(start);
        state.SetIterationTime(t);
        total += t;
    }
    const double runMs = total / state.iterations() * 1000;

    // Beside a larger list, the same runs over its first 5,000 keys.
    double smallMs = runMs;
    if (n > 5000) {
        manager->setStockList(keys.mid(0, 5000));
        const int runs = 20;
        const Clock::time_point smallStart = Clock::now();
        for (int i = 0; i < runs; ++i) {
            manager->setSortField(4, order ^= 1);
            manager->checkStockSort(boost::system::error_code(), false);
        }
        smallMs = qvbench::secondsSince(smallStart) / runs * 1000;
        manager->setStockList(keys);
    }

    // What the run's lookups alone cost (record, trading switch, cached quote per key).
    KQ::CStockManager* stocks = utils::CSingletonT<KQ::CStockManager>::instance();
    KQ::CFormulaManager* formula = utils::CSingletonT<KQ::CFormulaManager>::instance();
    const Clock::time_point lookupStart = Clock::now();
    size_t found = 0;
    for (const QString& key : keys) {
        if (const Ptr d = stocks->getInstrumentDetail(key))
            found += formula->getQuoterAllDataFromCache(d->ExchangeID, d->InstrumentID) ? 1 : 0;
    }
    benchmark::DoNotOptimize(found);
    const double lookupMs = qvbench::secondsSince(lookupStart) * 1000;
    const Clock::time_point recordStart = Clock::now();
    for (const QString& key : keys)
        found += stocks->getInstrumentDetail(key) ? 1 : 0;
    benchmark::DoNotOptimize(found);
    const double recordMs = qvbench::secondsSince(recordStart) * 1000;

    // The literal form, a few runs (it grows with the square of N).
    const int baselineRuns = n > 10000 ? 1 : 3;
    const Clock::time_point start = Clock::now();
    size_t size = 0;
    for (int i = 0; i < baselineRuns; ++i)
        size += containsFormRun(keys, i % 2 == 0).size();
    benchmark::DoNotOptimize(size);
    const double containsMs = qvbench::secondsSince(start) / baselineRuns * 1000;

    // getStockList latency while runs go on on the strand.
    KQ::getUserConfig()->setSwitchValue("multiStockSort", true);
    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        while (!stop.load()) {
            manager->recalculate(keys, true);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<double> waits;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(n > 10000 ? 1500 : 500);
    while (Clock::now() < until) {
        const Clock::time_point t0 = Clock::now();
        benchmark::DoNotOptimize(manager->getStockList().size());
        waits.push_back(qvbench::secondsSince(t0) * 1e6);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    stop.store(true);
    feeder.join();
    utils::CSingletonT<KQ::CMultiStockManager>::release();
    KQ::getUserConfig()->setSwitchValue("multiStockSort", false);
    std::sort(waits.begin(), waits.end());

    state.counters["run_ms"] = runMs;
    state.counters["ratio_to_5000"] = runMs / smallMs;
    state.counters["lookups_ms"] = lookupMs;
    state.counters["run_over_lookups"] = runMs / lookupMs;
    state.counters["record_lookups_ms"] = recordMs;
    state.counters["contains_form_ms"] = containsMs;
    state.counters["speedup"] = containsMs / runMs;
    state.counters["get_latency_p50_us"] = waits[waits.size() / 2];
    state.counters["get_latency_p99_us"] = waits[waits.size() * 99 / 100];
    state.counters["get_latency_max_us"] = waits.back();
}
BENCHMARK(BM_Sort)->Arg(5000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

// --- Aggregates ---------------------------------------------------------------

void BM_Aggregates(benchmark::State& state)
{
    const int n = 10000;
    se::RPCFormulaMetaResultPtr meta(new se::RPCFormulaMetaResult);
    meta->m_nMetaFlag = 2;
    meta->m_vecNames = {"代码", "净买入"};
    meta->m_vecColumnInts = {{1}, {2}};
    se::RPCFormulaResultPtr result(new se::RPCFormulaResult);
    result->m_vecInts2 = {1, 2};
    result->m_vecTexts.resize(2);
    result->m_vecValues.resize(2);
    std::vector<QString> keys;
    for (int i = 0; i < n; ++i) {
        result->m_vecTexts[0].push_back(std::to_string(600000 + i) + ".sh");
        result->m_vecValues[1].push_back(i * 0.5);
        keys.push_back(QString("SH%1").arg(600000 + i));
    }
    KQ::CTemporaryDataManager* manager = utils::CSingletonT<KQ::CTemporaryDataManager>::instance();
    manager->startOrStopNetBuying(true);

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<double> readSeconds{0};
    std::thread reader([&] {
        size_t i = 0;
        while (!stop.load()) {
            const Clock::time_point t0 = Clock::now();
            for (int k = 0; k < 1000; ++k)
                benchmark::DoNotOptimize(manager->getCodeNetBuyingValue(keys[(i++) % keys.size()]));
            readSeconds.store(readSeconds.load() + qvbench::secondsSince(t0));
            reads += 1000;
        }
    });
    double total = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        manager->onPushData("k", meta, result);
        KQ::CTemporaryDataManagerTestAccess::tick(manager);
        KQ::CTemporaryDataManagerTestAccess::drain(manager);
        const double t = qvbench::secondsSince(start);
        state.SetIterationTime(t);
        total += t;
    }
    stop.store(true);
    reader.join();
    utils::CSingletonT<KQ::CTemporaryDataManager>::release();
    state.counters["tick_ms"] = total / state.iterations() * 1000;
    state.counters["getter_ns"] = readSeconds.load() / double(std::max(1L, reads.load())) * 1e9;
}
BENCHMARK(BM_Aggregates)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarks(
        argc, argv,
        [] {
            installMarket(market().records);
            utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(market().records);
        },
        [] {
            utils::CSingletonT<KQ::CMultiStockManager>::release();
            utils::CSingletonT<KQ::CTemporaryDataManager>::release();
            utils::CSingletonT<KQ::CClipboardManager>::release();
            utils::CSingletonT<KQ::CStockManager>::release();
        });
}
