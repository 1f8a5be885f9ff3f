// bench-libs: qv_strategy qv_catalog qv_formula qv_market qv_records plat_storesvc
//
// The history store's flush: 10,000 cached records written to the
// persistence service by one flush on the store's thread, against a plain
// loop of the same `toBsonWithBson` and `asyncWriteData` calls (target: at
// most 1.2), each timed until the service has applied every write. Reported beside it: the p99 latency of an addition to the
// cache made on the GUI thread while a flush of 10,000 runs, against
// additions with no flush running (the flush swaps the list out, so an
// addition never waits for the persistence calls).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "basekit/logcenter.h"
#include "records/productbasicinfo.h"
#include "storesvc/persistservice.h"
#include "strategy/formulahistorydatamanager.h"
#include "support/benchmain.h"

namespace {

const int kRecords = 10000;

persist::CPersistService* service()
{
    return utils::CManualSingletonT<persist::CPersistService>::instance();
}

KQ::CFormulaHistoryDataManager* store()
{
    return utils::CSingletonT<KQ::CFormulaHistoryDataManager>::instance();
}

std::vector<boost::shared_ptr<mwservice::IData>> records()
{
    std::vector<boost::shared_ptr<mwservice::IData>> out;
    for (int i = 0; i < kRecords; ++i) {
        boost::shared_ptr<mwservice::CProductBasicInfo> p(new mwservice::CProductBasicInfo);
        p->m_strProductName = "product " + std::to_string(i);
        p->m_nProductID = i;
        out.push_back(p);
    }
    return out;
}

double p99(std::vector<double> ns)
{
    std::sort(ns.begin(), ns.end());
    return ns.empty() ? 0 : ns[std::min(ns.size() - 1, static_cast<size_t>(0.99 * ns.size()))];
}

void BM_HistoryFlush(benchmark::State& state)
{
    const auto all = records();
    std::vector<std::string> names;
    for (int i = 0; i < kRecords; ++i)
        names.push_back("strategy " + std::to_string(i));
    // The fastest pass of each side: the machine's load only ever adds time.
    double flush = 1e9, plain = 1e9;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            boost::shared_ptr<mwservice::IData> r = all[i];
            store()->addStrategyHistoryDataCache(names[i], r);
        }
        // Both sides are timed until the service has applied every write.
        auto a = std::chrono::steady_clock::now();
        QMetaObject::invokeMethod(store(), "slotTimeOut", Qt::BlockingQueuedConnection);
        service()->waitIdle(60000);
        const double f = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        service()->clear();

        a = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecords; ++i)
            service()->asyncWriteData("QvPersistData", "g_tradestrategy_historydatas_tag|" + names[i],
                                      all[i]->toBsonWithBson(), false);
        service()->waitIdle(60000);
        const double p = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
        service()->clear();
        state.SetIterationTime(f);
        flush = std::min(flush, f);
        plain = std::min(plain, p);
    }
    state.counters["fastest_flush_ms"] = flush * 1000;
    state.counters["fastest_loop_ms"] = plain * 1000;
    state.counters["ratio_to_plain_loop"] = flush / plain;
}
BENCHMARK(BM_HistoryFlush)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_AdditionDuringFlush(benchmark::State& state)
{
    const auto all = records();
    boost::shared_ptr<mwservice::IData> one = all.front();
    std::vector<double> idle, during;
    for (auto _ : state) {
        idle.clear();
        during.clear();
        for (int i = 0; i < 2000; ++i) {
            const auto a = std::chrono::steady_clock::now();
            store()->addStrategyHistoryDataCache("idle", one);
            idle.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count());
        }
        QMetaObject::invokeMethod(store(), "slotTimeOut", Qt::BlockingQueuedConnection);
        service()->waitIdle(60000);
        for (int i = 0; i < kRecords; ++i) {
            boost::shared_ptr<mwservice::IData> r = all[i];
            store()->addStrategyHistoryDataCache("bulk", r);
        }
        std::atomic<bool> done{false};
        QMetaObject::invokeMethod(store(), [&done] {
            QMetaObject::invokeMethod(store(), "slotTimeOut", Qt::DirectConnection);
            done = true;
        });
        // Additions while the flush runs (at most 20,000, so the next flush stays small).
        while (!done.load() && during.size() < 20000) {
            const auto a = std::chrono::steady_clock::now();
            store()->addStrategyHistoryDataCache("during", one);
            during.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count());
        }
        while (!done.load())
            std::this_thread::yield();
        service()->waitIdle(60000);
        QMetaObject::invokeMethod(store(), "slotTimeOut", Qt::BlockingQueuedConnection);
        service()->waitIdle(60000);
        service()->clear();
    }
    state.counters["idle_p99_ns"] = p99(idle);
    state.counters["during_flush_p99_ns"] = p99(during);
    state.counters["additions_during_flush"] = double(during.size());
    state.counters["p99_ratio"] = p99(during) / p99(idle);
}
BENCHMARK(BM_AdditionDuringFlush)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarksWithoutManager(
        argc, argv, [] { utils::CLogCenter::setLogEnabled(false); },
        [] { utils::CSingletonT<KQ::CFormulaHistoryDataManager>::release(); });
}
