// bench-libs: qv_strategy qv_catalog qv_formula qv_market qv_records
//
// Python output to one run's filter: 20,000 records made on 4 threads go
// through `CFormulaManager::outputPythonInfo` (as the engine hands them
// over) to a `CSubScriptLogInfo` whose callback runs on the GUI thread.
// Baseline, in the same run: the same 4 threads emitting a bare Qt queued
// signal with one shared_ptr to a receiver on the GUI thread. Reported as
// the ratio of the two times (target: at most 1.5), and the same with 50
// more filters subscribed to other ids (each filter takes its own queued
// copy of every record, so that one is expected to scale with the filters).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>

#include <boost/make_shared.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "basekit/logcenter.h"
#include "formula/formulamanager.h"
#include "strategy/subscriptloginfo.h"
#include "support/benchmain.h"

namespace {

const int kThreads = 4;
const int kRecords = 20000;

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void sigRecord(se::RPCStdOutPutDataPtr record);
};

std::vector<std::vector<se::RPCStdOutPutDataPtr>> makeRecords()
{
    std::vector<std::vector<se::RPCStdOutPutDataPtr>> out(kThreads);
    for (auto& batch : out) {
        for (int i = 0; i < kRecords / kThreads; ++i) {
            se::RPCStdOutPutDataPtr r = boost::make_shared<se::RPCStdOutPutData>();
            r->m_strPath = "/python/S.py";
            r->m_strId = "12";
            r->m_strText = "line of output";
            batch.push_back(r);
        }
    }
    return out;
}

template <class Produce>
double pass(Produce produce, const std::atomic<int>& received)
{
    const auto records = makeRecords();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (const se::RPCStdOutPutDataPtr& r : records[t])
                produce(r);
        });
    while (received.load(std::memory_order_relaxed) < kRecords)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = qvbench::secondsSince(start);
    for (std::thread& t : threads)
        t.join();
    QCoreApplication::processEvents();
    return seconds;
}

void measure(benchmark::State& state, int otherFilters)
{
    KQ::CFormulaManager* service = utils::CSingletonT<KQ::CFormulaManager>::instance();
    std::atomic<int> received{0};
    KQ::CSubScriptLogInfo filter;
    filter.setInfo("S", [&](QString&, boost::shared_ptr<se::RPCStdOutPutData> r) {
        benchmark::DoNotOptimize(r.get());
        received.fetch_add(1, std::memory_order_relaxed);
    });
    filter.subscribe("S", "12");
    std::vector<std::unique_ptr<KQ::CSubScriptLogInfo>> others;
    for (int i = 0; i < otherFilters; ++i) {
        others.emplace_back(new KQ::CSubScriptLogInfo);
        others.back()->setInfo("S", [](QString&, boost::shared_ptr<se::RPCStdOutPutData>) {});
        others.back()->subscribe("S", QString::number(1000 + i));
    }
    Emitter emitter;
    QObject receiver;
    QObject::connect(&emitter, &Emitter::sigRecord, &receiver, [&](se::RPCStdOutPutDataPtr r) {
        benchmark::DoNotOptimize(r.get());
        received.fetch_add(1, std::memory_order_relaxed);
    });
    double road = 0, bare = 0;
    for (auto _ : state) {
        received = 0;
        const double seconds = pass([service](const se::RPCStdOutPutDataPtr& r) { service->outputPythonInfo(r); },
                                    received);
        state.SetIterationTime(seconds);
        road += seconds;
        received = 0;
        Emitter* e = &emitter;
        bare += pass([e](const se::RPCStdOutPutDataPtr& r) { emit e->sigRecord(r); }, received);
    }
    state.counters["records_per_s"] = benchmark::Counter(double(state.iterations()) * kRecords / road);
    state.counters["ratio_to_bare_signal"] = road / bare;
    utils::CSingletonT<KQ::CFormulaManager>::release();
}

void BM_PythonOutputToOneFilter(benchmark::State& state)
{
    measure(state, 0);
}
BENCHMARK(BM_PythonOutputToOneFilter)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PythonOutputWith50OtherFilters(benchmark::State& state)
{
    measure(state, 50);
}
BENCHMARK(BM_PythonOutputWith50OtherFilters)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarksWithoutManager(argc, argv, [] { utils::CLogCenter::setLogEnabled(false); });
}

#include "bench_strategy_output.moc"
