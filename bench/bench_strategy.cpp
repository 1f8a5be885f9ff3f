// bench-libs: qv_strategy qv_catalog qv_formula qv_market qv_records
//
// The auto-balance tick against the GUI thread: 1,000 running auto-balance
// strategies (none due), ticked once a second on the strand "pyautobalance",
// while a GUI-side loop looks strategies up by id (`getStrategy`, which takes
// the registry lock the tick holds for its pass). Reported: the loop's
// latency percentiles over about 2.5 s with the tick running, beside the
// same loop with no auto-balance run counted (idle), and their ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <vector>

#include "basekit/logcenter.h"
#include "basekit/timehelpers.h"
#include "strategy/strategytrademanager.h"
#include "support/benchmain.h"

namespace {

const int kRecords = 1000;

KQ::CStrategyTradeManager* manager()
{
    return utils::CSingletonT<KQ::CStrategyTradeManager>::instance();
}

struct Latencies
{
    double p50 = 0, p99 = 0, p999 = 0, max = 0;
    size_t calls = 0;
};

Latencies loop(double seconds)
{
    std::vector<double> ns;
    ns.reserve(8 << 20);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    KQ::CStrategyTradeManager::StrategyPtr out;
    int id = 0;
    while (std::chrono::steady_clock::now() < end) {
        id = id % kRecords + 1;
        const auto a = std::chrono::steady_clock::now();
        manager()->getStrategy(id, out);
        const auto b = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(out.get());
        ns.push_back(std::chrono::duration<double, std::nano>(b - a).count());
    }
    std::sort(ns.begin(), ns.end());
    Latencies l;
    l.calls = ns.size();
    auto at = [&](double q) { return ns[std::min(ns.size() - 1, static_cast<size_t>(q * ns.size()))]; };
    l.p50 = at(0.50);
    l.p99 = at(0.99);
    l.p999 = at(0.999);
    l.max = ns.back();
    return l;
}

void BM_AutoBalanceTickAgainstLookups(benchmark::State& state)
{
    // Ten in the morning; every run started at 10:00, balance at 23:59: never due.
    utils::setClock([] { return 1700013600.0; });
    for (int i = 0; i < kRecords; ++i) {
        KQ::CStrategyTradeManager::StrategyPtr s(new KQ::CTradeStrategyData);
        s->m_nScriptType = 2;
        s->m_qsName = QStringLiteral("S%1").arg(i);
        s->m_qsAccount = QStringLiteral("acc");
        s->m_bAutoBalance = true;
        s->m_nBalanceTime = 2359;
        manager()->addStrategy(s);
    }
    Latencies idle, ticking;
    for (auto _ : state) {
        idle = loop(2.5);
        for (int id = 1; id <= kRecords; ++id)
            manager()->runStrategy(id);
        ticking = loop(2.5);
        for (int i = 0; i < kRecords; ++i)
            manager()->stopStrategy(QStringLiteral("S%1").arg(i), QStringLiteral("acc"));
    }
    state.counters["idle_p50_ns"] = idle.p50;
    state.counters["idle_p99_ns"] = idle.p99;
    state.counters["idle_p999_ns"] = idle.p999;
    state.counters["idle_max_ns"] = idle.max;
    state.counters["tick_p50_ns"] = ticking.p50;
    state.counters["tick_p99_ns"] = ticking.p99;
    state.counters["tick_p999_ns"] = ticking.p999;
    state.counters["tick_max_ns"] = ticking.max;
    state.counters["p99_ratio"] = ticking.p99 / idle.p99;
    state.counters["max_ratio"] = ticking.max / idle.max;
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    utils::setClock({});
}
BENCHMARK(BM_AutoBalanceTickAgainstLookups)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarksWithoutManager(argc, argv, [] { utils::CLogCenter::setLogEnabled(false); });
}
