// bench-libs: qv_formula
//
// The formula road: history results handed to the engine's history function
// of a `requestFormula` subscription on 4 engine threads, through the formula
// manager's queued signal and callback map, to the window's history callback
// on the GUI thread. Baseline, in the same run: the same 4 engine threads
// emitting a bare Qt queued signal that carries one boost::shared_ptr to a
// receiver on the GUI thread. 20,000 results per pass, each with its own
// records, reported as results per second and as the ratio of the road's
// time to the bare signal's (1.0 = as fast). For reference,
// three_arg_signal_ratio is a bare signal with the road's three arguments
// (id, meta-result, result) against the same baseline: the part of the
// ratio that Qt's per-argument copies of a queued signal take.
//
// The shared logger runs at INFO, as in production, so the road's DEBUG
// line per result is gated off; BM_FormulaRoadDebugLog shows the cost with
// the line built and handed to a logger without appenders.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>

#include <log4cxx/level.h>

#include <atomic>
#include <chrono>

#include "calcor/enginedriver.h"
#include "calcor/formuladispatch.h"
#include "common/log.h"
#include "formula/formulamanager.h"
#include "support/benchmain.h"

namespace {

const int kThreads = 4;
const int kResults = 20000;

class Emitter : public QObject
{
    Q_OBJECT
signals:
    void sigResult(const se::RPCFormulaResultPtr& result);
    void sigThree(std::string, const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr& result);
};

se::EngineDriver* engine()
{
    return se::EngineDriver::getInstance();
}

// One engine thread's results: each its own records, as the engine makes them.
struct Batch
{
    std::vector<se::RPCFormulaMetaResultPtr> metas;
    std::vector<se::RPCFormulaResultPtr> results;
};

std::vector<Batch> makeBatches()
{
    std::vector<Batch> batches(kThreads);
    for (Batch& b : batches) {
        for (int i = 0; i < kResults / kThreads; ++i) {
            b.metas.emplace_back(new se::RPCFormulaMetaResult);
            b.results.emplace_back(new se::RPCFormulaResult);
        }
    }
    return batches;
}

// Runs `produce(batch, i)` for every result of its batch on each of the
// engine threads and spins the GUI loop until `received` reaches kResults.
template <class Produce>
double passSeconds(Produce produce, const std::atomic<int>& received)
{
    const std::vector<Batch> batches = makeBatches();
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < kThreads; ++t) {
        const Batch* batch = &batches[t];
        engine()->runOnEngineThread(
            [produce, batch] {
                for (size_t i = 0; i < batch->results.size(); ++i)
                    produce(*batch, i);
            },
            t);
    }
    while (received.load(std::memory_order_relaxed) < kResults)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = qvbench::secondsSince(start);
    engine()->waitIdle();
    return seconds;
}

struct Road
{
    Road()
    {
        engine()->reset();
        engine()->setAutoHistory(false);
        KQ::CFormulaParam param;
        param.m_strMarket = "SH";
        param.m_strCode = "600000";
        param.m_strFormulaName = "MACD";
        manager()->requestFormula(
            param, [this](bool, QString answered, bson::BSONObj, KQ::CFormulaParam&) { id = answered.toStdString(); },
            [this](const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr& result, QString, int, QString,
                   bool) {
                benchmark::DoNotOptimize(result.get());
                received.fetch_add(1, std::memory_order_relaxed);
            },
            {});
        history = engine()->lastCall("subscribeFormula").value<se::FormulaDispatch::HistoryCallback>(2);
        engine()->waitIdle(); // the answer: the id's callbacks are stored
        QCoreApplication::processEvents();
        QObject::connect(&emitter, &Emitter::sigResult, &receiver,
                         [this](const se::RPCFormulaResultPtr& r) {
                             benchmark::DoNotOptimize(r.get());
                             received.fetch_add(1, std::memory_order_relaxed);
                         },
                         Qt::AutoConnection);
        QObject::connect(&emitter, &Emitter::sigThree, &receiver,
                         [this](std::string, const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr& r) {
                             benchmark::DoNotOptimize(r.get());
                             received.fetch_add(1, std::memory_order_relaxed);
                         },
                         Qt::AutoConnection);
    }

    ~Road() { utils::CSingletonT<KQ::CFormulaManager>::release(); }

    static KQ::CFormulaManager* manager() { return utils::CSingletonT<KQ::CFormulaManager>::instance(); }

    double roadPass()
    {
        received = 0;
        const se::FormulaDispatch::HistoryCallback fn = history;
        const std::string i = id;
        return passSeconds([fn, i](const Batch& b, size_t n) { fn(i, b.metas[n], b.results[n]); }, received);
    }

    double barePass()
    {
        received = 0;
        Emitter* e = &emitter;
        return passSeconds([e](const Batch& b, size_t n) { emit e->sigResult(b.results[n]); }, received);
    }

    double threePass()
    {
        received = 0;
        Emitter* e = &emitter;
        const std::string i = id;
        return passSeconds([e, i](const Batch& b, size_t n) { emit e->sigThree(i, b.metas[n], b.results[n]); },
                           received);
    }

    se::FormulaDispatch::HistoryCallback history;
    std::string id;
    Emitter emitter;
    QObject receiver;
    std::atomic<int> received{0};
};

void measure(benchmark::State& state, const log4cxx::LevelPtr& level)
{
    g_MWStdLogger->setLevel(level);
    Road road;
    double roadSeconds = 0, bareSeconds = 0, threeSeconds = 0;
    for (auto _ : state) {
        const double seconds = road.roadPass();
        state.SetIterationTime(seconds);
        roadSeconds += seconds;
        bareSeconds += road.barePass();
        threeSeconds += road.threePass();
    }
    state.counters["three_arg_signal_ratio"] = threeSeconds / bareSeconds;
    state.counters["results_per_s"] = benchmark::Counter(double(state.iterations()) * kResults / roadSeconds);
    state.counters["bare_signal_per_s"] = benchmark::Counter(double(state.iterations()) * kResults / bareSeconds);
    state.counters["ratio_to_bare_signal"] = roadSeconds / bareSeconds;
    state.counters["ratio_to_three_arg_signal"] = roadSeconds / threeSeconds;
    g_MWStdLogger->setLevel(log4cxx::Level::getInfo());
}

void BM_FormulaRoad(benchmark::State& state)
{
    measure(state, log4cxx::Level::getInfo());
}
BENCHMARK(BM_FormulaRoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FormulaRoadDebugLog(benchmark::State& state)
{
    measure(state, log4cxx::Level::getDebug());
}
BENCHMARK(BM_FormulaRoadDebugLog)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarksWithoutManager(argc, argv);
}

#include "bench_formula_road.moc"
