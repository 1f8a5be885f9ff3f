/*
 * Holds the common main of the benchmark programs, with a timing helper and a switch for the
 * engine's call log. Both public runners go through run() and differ only in whether it creates
 * and releases the formula manager. The application object is a local made first, so it outlives
 * the setup, the benchmarks and both callbacks.
 */
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "calcor/enginedriver.h"
#include "common/singleton.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"

namespace qvbench {

namespace {

int run(int argc, char** argv, bool withManager, const std::function<void()>& before,
        const std::function<void()>& after)
{
    QCoreApplication app(argc, argv);
    KQ::registerIcMetaTypes(); // before any manager exists
    if (withManager)
        utils::CSingletonT<KQ::CFormulaManager>::instance();
    if (before)
        before();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Comes before the release below, so the callback can still rely on the formula manager.
    if (after)
        after();
    if (withManager)
        utils::CSingletonT<KQ::CFormulaManager>::release();
    return 0;
}

} // namespace

double secondsSince(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

void engineCallLogOff()
{
    se::EngineDriver::getInstance()->setCallLogEnabled(false);
}

int runBenchmarks(int argc, char** argv, std::function<void()> before, std::function<void()> after)
{
    return run(argc, argv, true, before, after);
}

int runBenchmarksWithoutManager(int argc, char** argv, std::function<void()> before, std::function<void()> after)
{
    return run(argc, argv, false, before, after);
}

} // namespace qvbench
