// The parameter-optimisation worker: requests queued to its thread,
// progress from the engine's thread, stops sent again once, and its release
// from any thread.
#include <QPointer>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "formula/formulamanager.h"
#include "strategy/optimizecalcworker.h"
#include "support/qtmessages.h"
#include "support/qvtest.h"
#include "strategy_fixture.h"

using namespace strategytest;

namespace {

class OptimizeWorkerTest : public StrategyFixture
{
protected:
    void SetUp() override
    {
        StrategyFixture::SetUp();
        // Asked for here, on the test's thread, before a worker's thread could be the first to do
        // so.
        utils::CSingletonT<KQ::CFormulaManager>::instance();
    }

    static se::RPCArguOptParam request(int maxRuns)
    {
        se::RPCArguOptParam p;
        p.m_nMaxRuns = maxRuns;
        p.m_strTarget = "profit";
        p.m_formulaParam.m_strFormulaName = "F";
        return p;
    }

    /** Asks the worker for a run and returns the engine's progress function. */
    static se::FormulaDispatch::OptimizeCallback start(KQ::COptimizeCalcWorker& worker, int maxRuns, int dialog)
    {
        // Counted before the emit, because the worker's thread may reach the engine at once. With
        // one earlier call recorded, the wait is for the second, so an older run's function is not
        // taken for this one's.
        const size_t before = engine()->callCount("formulaArguOpt");
        emit worker.sigDoFormulaOptimization(request(maxRuns), dialog, 0);
        EXPECT_TRUE(engine()->waitForCall("formulaArguOpt", before + 1));
        return engine()->lastCall("formulaArguOpt").value<se::FormulaDispatch::OptimizeCallback>(1);
    }

    // Waits until the progress function has returned, so a test may check its direct effects on
    // the next line. A failed ASSERT leaves this helper, not the test that called it.
    static void report(const se::FormulaDispatch::OptimizeCallback& fn, int n, const std::string& var,
                       const std::vector<double>& values)
    {
        ASSERT_TRUE(engine()->runOnEngineThread([=] { fn(n, var, values); }, 1).wait());
    }
};

TEST_F(OptimizeWorkerTest, RequestRunsOnTheWorkersThreadAndReportsComeBackUnchanged)
{
    for (bool withFunction : {false, true}) {
        SCOPED_TRACE(withFunction ? "with a progress function" : "without");
        KQ::COptimizeCalcWorker worker;
        std::mutex mutex;
        std::vector<std::tuple<int, int, int, std::string, std::vector<double>>> seen;
        if (withFunction) {
            // Set before the request goes out, so it is in place for the first report. The lock
            // lets the function run on another thread than the one that reads `seen` below.
            worker.m_fnProgress = [&](int a, int b, int c, std::string v, std::vector<double> d,
                                      std::vector<std::string> s, std::vector<int> t) {
                std::lock_guard<std::mutex> lock(mutex);
                EXPECT_TRUE(s.empty() && t.empty());
                seen.emplace_back(a, b, c, v, d);
            };
        }
        QSignalSpy spy(&worker, &KQ::COptimizeCalcWorker::updateOptimizeProgress);
        const auto fn = start(worker, 40, 7);
        const se::CallRecord call = engine()->lastCall("formulaArguOpt");
        // The signal was emitted on this thread, so a different id shows that the request was
        // handed over rather than run in place.
        EXPECT_NE(call.thread, std::this_thread::get_id()) << "asked on the worker's thread";
        typedef std::map<std::string, std::vector<double>> Ranges;
        EXPECT_TRUE(call.value<Ranges>(2).empty());
        EXPECT_EQ(call.value<se::RPCArguOptParam>(0).m_strTarget, "profit");

        // The engine gives just the number, the name and the values. The worker adds the run count
        // and dialog id it kept from the request, so (3, "len", {1.5, 2.5}) comes out as (3, 40,
        // 7, "len", {1.5, 2.5}) and two empty lists.
        report(fn, 3, "len", {1.5, 2.5});
        ASSERT_TRUE(qvtest::waitFor([&] { return spy.count() == 1; }));
        const QList<QVariant> args = spy.at(0);
        EXPECT_EQ(args.at(0).toInt(), 3);
        EXPECT_EQ(args.at(1).toInt(), 40) << "the request's run count";
        EXPECT_EQ(args.at(2).toInt(), 7) << "the dialog id";
        EXPECT_EQ(args.at(3).value<std::string>(), "len");
        EXPECT_EQ(args.at(4).value<std::vector<double>>(), (std::vector<double>{1.5, 2.5}));
        EXPECT_TRUE(args.at(5).value<std::vector<std::string>>().empty());
        EXPECT_TRUE(args.at(6).value<std::vector<int>>().empty());
        std::lock_guard<std::mutex> lock(mutex);
        if (withFunction) {
            // Comparing the whole list also catches a function called twice for one report.
            EXPECT_EQ(seen, (std::vector<std::tuple<int, int, int, std::string, std::vector<double>>>{
                                {3, 40, 7, "len", {1.5, 2.5}}}));
        }
    }
}

TEST_F(OptimizeWorkerTest, AStopIsSentAgainOnceWithTheNextReport)
{
    KQ::COptimizeCalcWorker worker;
    const auto fn = start(worker, 10, 1);
    // Sends a stop at once and leaves one pending. The first report sends the pending one, which
    // makes two calls, and the second report finds nothing left to send.
    worker.stopDoFormulaOptimization();
    EXPECT_EQ(engine()->callCount("stopOptimizeArgu"), 1u) << "at once";
    report(fn, 1, "a", {});
    report(fn, 2, "a", {});
    EXPECT_EQ(engine()->callCount("stopOptimizeArgu"), 2u) << "again at the first report only";
}

TEST_F(OptimizeWorkerTest, ARequestClearsAStopAskedBeforeIt)
{
    KQ::COptimizeCalcWorker worker;
    // With no run under way the stop still goes out and stays pending. If the request below did
    // not clear it, the first report of the new run would send a second stop and end a run nobody
    // asked to stop.
    worker.stopDoFormulaOptimization();
    EXPECT_EQ(engine()->callCount("stopOptimizeArgu"), 1u);
    const auto fn = start(worker, 10, 1);
    report(fn, 1, "a", {});
    EXPECT_EQ(engine()->callCount("stopOptimizeArgu"), 1u) << "the request took the pending stop";
}

TEST_F(OptimizeWorkerTest, WorkersDestroyedMidReportDropTheirReports)
{
    // Atomic, because the direct connection below counts on whichever thread emits the signal.
    std::atomic<int> delivered{0};
    for (int i = 0; i < 100; ++i) {
        std::unique_ptr<KQ::COptimizeCalcWorker> worker(new KQ::COptimizeCalcWorker);
        QObject::connect(worker.get(), &KQ::COptimizeCalcWorker::updateOptimizeProgress, worker.get(),
                         [&delivered] { ++delivered; }, Qt::DirectConnection);
        const auto fn = start(*worker, 5, i);
        std::atomic<bool> go{true};
        // Takes the function by value but `go` by reference, so the flood must be waited for
        // before this round's `go` goes out of scope.
        const se::Delivery flood = engine()->runOnEngineThread([fn, &go] {
            for (int n = 0; n < 200 && go.load(); ++n)
                fn(n, "v", {1.0});
        }, 1 + i % 3);
        // Odd rounds give the flood 200 microseconds to get going and even rounds destroy the
        // worker straight away, so the destruction meets the reports at different points.
        if (i % 2)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        worker.reset();
        // The engine keeps the function; calls after the worker are no-ops.
        fn(999, "late", {});
        // Lowered only after the worker is gone. Lowering it earlier could end the flood before
        // the destruction and leave nothing to collide with.
        go.store(false);
        ASSERT_TRUE(flood.wait());
    }
    // Without this the test could pass although no report had ever reached a live worker.
    EXPECT_GT(delivered.load(), 0);
}

TEST_F(OptimizeWorkerTest, ReleasedFromAnyThreadItEndsItsThreadAndReportsNoMore)
{
    enum class Road { GuiThread, ForeignThread, DeleteLater, DeleteLaterFromTheEngine };
    const struct
    {
        Road road;
        const char* label;
    } roads[] = {{Road::GuiThread, "deleted on the GUI thread"},
                 {Road::ForeignThread, "deleted on another thread"},
                 {Road::DeleteLater, "deleteLater from the GUI thread"},
                 {Road::DeleteLaterFromTheEngine, "deleteLater from an engine thread"}};
    for (const auto& r : roads) {
        SCOPED_TRACE(r.label);
        // Begins before the worker is made, so warnings from its whole life are caught, down to
        // the end of its thread.
        const qvtest::QtMessageCapture qt; // "QThread::wait: Thread tried to wait on itself" and the like

        auto* worker = new KQ::COptimizeCalcWorker;
        std::atomic<int> functionCalls{0};
        worker->m_fnProgress = [&functionCalls](int, int, int, std::string, std::vector<double>,
                                                std::vector<std::string>, std::vector<int>) { ++functionCalls; };
        // Its thread makes the delivery queued, so `received` changes only while the GUI loop runs
        // and can be a plain int.
        QObject host; // a receiver on the GUI thread, as the dialog is
        int received = 0;
        QObject::connect(worker, &KQ::COptimizeCalcWorker::updateOptimizeProgress, &host, [&received] { ++received; });
        std::atomic<bool> destroyed{false};
        // Connected without a receiver, so it runs on the thread that destroys the worker, hence
        // the atomic.
        QObject::connect(worker, &QObject::destroyed, [&destroyed] { destroyed = true; });
        // Taken while the worker can still be asked. The pointer turns null by itself when the
        // thread object is deleted, which is what the wait below looks for.
        const QPointer<QThread> thread = worker->thread();
        ASSERT_NE(thread.data(), QThread::currentThread());

        const auto fn = start(*worker, 5, 1);
        report(fn, 1, "v", {1.0});
        // One report must arrive first, or the silence after the release would prove nothing.
        ASSERT_TRUE(qvtest::waitFor([&] { return received == 1; }));

        switch (r.road) {
        case Road::GuiThread:
            delete worker;
            break;
        case Road::ForeignThread:
            ASSERT_TRUE(qvtest::runOnForeignThread([worker] { delete worker; }));
            break;
        case Road::DeleteLater:
            worker->deleteLater();
            break;
        case Road::DeleteLaterFromTheEngine:
            // Waits for the deleteLater call alone; the deletion itself comes later, from the
            // event loop of the worker's thread.
            ASSERT_TRUE(engine()->runOnEngineThread([worker] { worker->deleteLater(); }, 1).wait());
            break;
        }
        ASSERT_TRUE(qvtest::waitFor([&] { return destroyed.load(); })) << "the worker is freed";
        ASSERT_TRUE(qvtest::waitFor([&] { return thread.isNull(); })) << "its thread ends and is freed";

        report(fn, 2, "late", {2.0}); // the engine still holds the progress function
        // A report wrongly queued would need the GUI loop to arrive, so the loop runs a while
        // before the counts are checked.
        qvtest::spin(50);
        EXPECT_EQ(received, 1) << "no report after the release";
        EXPECT_EQ(functionCalls.load(), 1);
        EXPECT_TRUE(qt.messages().isEmpty()) << qt.text();
    }
}

} // namespace
