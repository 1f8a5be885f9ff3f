// bench-libs: qv_formula
//
// The whole-market road: one 5,000-row table of a market (codes, the column
// description, 36 values per row) handed to the engine's whole-market
// function on an engine thread, through the formula manager's queued signal,
// the code conversion back to exchange notation and the subscriber table, to
// the callbacks of 4 subscribers of that market on the GUI thread. Baseline,
// in the same run: a plain copy of the same table (codes, description and
// rows). Reported as table rows per second reaching every subscriber and as
// the ratio of the road's time to the copy's (1.0 = as fast as one copy).
//
// Second baseline, in the same run: the copies the fixed signal and callback
// types force on any implementation (forced_copies_ms), made and freed on
// the threads where the road makes and frees them: the engine's by-value
// arguments (codes, description, rows) and Qt's queued copy of the signal's
// arguments (the same three) on the engine thread, handed to the GUI thread
// in one queued call that makes the subscribers' QVector forms (the codes as
// QString, the rows in a QVector). ratio_to_forced_copies is the road's time
// over that (target <= 1.2): what the road spends beyond them (the engine's
// code conversions, the subscriber lookup and the four calls).
//
// The engine stand-in's call log is switched off so that its bookkeeping of
// the 5,000 code conversions per table does not count; the conversions
// themselves (the engine's rule) do. The market is a futures exchange whose
// codes ("cu2000".."cu6999") are ordinary contracts, converted by the engine,
// except the 95 holding "00" after their first letter (such as "cu2001"),
// which the rule keeps as continuous codes without asking it.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>

#include "calcor/enginedriver.h"
#include "calcor/formuladispatch.h"
#include "formula/formulamanager.h"
#include "strkit/strconv.h"
#include "support/benchmain.h"

namespace {

const int kRows = 5000;
const int kColumns = 36;
const int kSubscribers = 4;

se::EngineDriver* engine()
{
    return se::EngineDriver::getInstance();
}

struct Table
{
    std::vector<std::string> codes;
    se::RPCFormulaMetaResult meta;
    std::vector<se::RPCFormulaInstantResult> rows;
};

Table makeTable()
{
    Table t;
    t.meta.m_nMetaFlag = kColumns;
    for (int c = 0; c < kColumns; ++c)
        t.meta.m_vecNames.push_back("C" + std::to_string(c));
    for (int i = 0; i < kRows; ++i) {
        t.codes.push_back("cu" + std::to_string(2000 + i));
        se::RPCFormulaInstantResult row;
        row.m_time.m_nTime = 1704159000000LL + i;
        for (int c = 0; c < kColumns; ++c)
            row.m_vecValues.push_back(i + c * 0.01);
        t.rows.push_back(std::move(row));
    }
    return t;
}

struct Road
{
    Road() : table(makeTable())
    {
        engine()->reset();
        KQ::CFormulaManager* m = utils::CSingletonT<KQ::CFormulaManager>::instance();
        for (int s = 0; s < kSubscribers; ++s) {
            m->requestWholeMarketQuoter("SHFE", [this](QString, const QVector<QString>& codes,
                                                       const se::RPCFormulaMetaResult&,
                                                       const QVector<se::RPCFormulaInstantResult>& rows) {
                benchmark::DoNotOptimize(codes.constData());
                benchmark::DoNotOptimize(rows.constData());
                ++received;
            });
        }
        engineFn = engine()->lastCall("subscribeWholeMarketQuoter").value<se::FormulaDispatch::WholeMarketCallback>(1);
        engine()->setCallLogEnabled(false);
    }

    ~Road()
    {
        utils::CSingletonT<KQ::CFormulaManager>::release();
        engine()->reset();
    }

    double roadPass()
    {
        received = 0;
        const se::FormulaDispatch::WholeMarketCallback fn = engineFn;
        const Table* t = &table;
        const auto start = std::chrono::steady_clock::now();
        engine()->runOnEngineThread([fn, t] { fn("SF", t->codes, t->meta, t->rows); }, 0);
        while (received < kSubscribers)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = qvbench::secondsSince(start);
        engine()->waitIdle();
        return seconds;
    }

    double copyPass()
    {
        const auto start = std::chrono::steady_clock::now();
        Table copy = table;
        benchmark::DoNotOptimize(copy.rows.data());
        benchmark::DoNotOptimize(copy.codes.data());
        return qvbench::secondsSince(start);
    }

    /**
     * The copies the road's types force, made where the road makes them: on
     * the engine thread the engine's by-value arguments and the queued
     * connection's copy of the signal's arguments; on the GUI thread the
     * subscribers' QVector forms; each freed where the road frees it.
     */
    double forcedCopiesPass()
    {
        struct Queued
        {
            std::vector<std::string> codes;
            se::RPCFormulaMetaResult meta;
            std::vector<se::RPCFormulaInstantResult> rows;
        };
        forcedDone = 0;
        const Table* t = &table;
        int* done = &forcedDone;
        const auto start = std::chrono::steady_clock::now();
        engine()->runOnEngineThread(
            [t, done] {
                // The engine's callback takes its arguments by value.
                const std::vector<std::string> codes = t->codes;
                const se::RPCFormulaMetaResult meta = t->meta;
                const std::vector<se::RPCFormulaInstantResult> rows = t->rows;
                // A queued connection copies every argument on the emitting thread.
                auto queued = std::make_shared<Queued>(Queued{codes, meta, rows});
                QMetaObject::invokeMethod(
                    qApp,
                    [queued, done] {
                        // The subscribers' callback takes QVectors: the codes as QString, the rows copied in.
                        QVector<QString> exchangeCodes;
                        exchangeCodes.reserve(static_cast<int>(queued->codes.size()));
                        for (const std::string& code : queued->codes)
                            exchangeCodes.append(ZB::sToQs(code));
                        const QVector<se::RPCFormulaInstantResult> qRows(queued->rows.begin(), queued->rows.end());
                        benchmark::DoNotOptimize(exchangeCodes.constData());
                        benchmark::DoNotOptimize(qRows.constData());
                        ++*done;
                    },
                    Qt::QueuedConnection);
            },
            0);
        while (forcedDone < 1)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds = qvbench::secondsSince(start);
        engine()->waitIdle();
        return seconds;
    }

    const Table table;
    se::FormulaDispatch::WholeMarketCallback engineFn;
    int received = 0;   // GUI thread only
    int forcedDone = 0; // GUI thread only
};

void BM_WholeMarketToFourSubscribers(benchmark::State& state)
{
    Road road;
    double roadSeconds = 0, copySeconds = 0, forcedSeconds = 0;
    for (auto _ : state) {
        const double seconds = road.roadPass();
        state.SetIterationTime(seconds);
        roadSeconds += seconds;
        copySeconds += road.copyPass();
        forcedSeconds += road.forcedCopiesPass();
    }
    const double tables = double(state.iterations());
    state.counters["rows_per_s"] = benchmark::Counter(tables * kRows / roadSeconds);
    state.counters["copy_rows_per_s"] = benchmark::Counter(tables * kRows / copySeconds);
    state.counters["ratio_to_plain_copy"] = roadSeconds / copySeconds;
    state.counters["forced_copies_ms"] = forcedSeconds / tables * 1000.0;
    state.counters["ratio_to_forced_copies"] = roadSeconds / forcedSeconds;
}
BENCHMARK(BM_WholeMarketToFourSubscribers)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarksWithoutManager(argc, argv);
}
