// bench-libs: qv_sector qv_market qv_formula qv_records
//
// The ex-rights sectors.
//
// BM_SaveDividData: one `saveDividData` run over 5,000 stocks (2,500 of
// Shanghai, 2,500 of Shenzhen), each with a stored series of four ex-rights
// records (the last one of a third of them dated ahead: members = 1,668),
// until its lists have landed on the manager's thread and the three sectors
// are filled. run_ms per run;
// vs_prepared: how many times longer the run takes than building the same
// three lists from a prepared vector of (instrument, last record), that is
// the cost of asking the data centre and reading 5,000 stored series.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <boost/pointer_cast.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "basekit/markets.h"
#include "formula/formulamanager.h"
#include "hubcore/datacenter.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "runsite/appfolders.h"
#include "sector/sectormanager.h"
#include "tickbase/dividdata.h"
#include "tickbase/quoterpersist.h"
#include "support/sectorbenchmain.h"

namespace {

typedef mwservice::CInstrumentDetailPtr Ptr;
using qvbench::Clock;

struct Access : public KQ::CSectorManager
{
    static void save(KQ::CSectorManager* m) { (m->*(&Access::saveDividData))(); }
};

constexpr int64_t kDay = 86400000;

struct Installation
{
    QTemporaryDir root;
    QString previous = QDir::currentPath();
    std::vector<std::pair<Ptr, quoter::QuoterBasePtr>> prepared; // instrument, last stored record

    explicit Installation(int perMarket)
    {
        KQ::setRootDir(root.path());
        QDir().mkpath(root.path() + "/bin");
        QDir::setCurrent(root.path() + "/bin"); // the library's store "../datadir"
        quoter::QuoterPersist store((root.path() + "/datadir").toStdString());
        const int64_t now = QDateTime::currentSecsSinceEpoch() * 1000;
        std::vector<Ptr> records;
        for (int i = 0; i < 2 * perMarket; ++i) {
            const bool sh = i < perMarket;
            const int n = sh ? i : i - perMarket;
            // Shanghai A shares 600000-601999 and 603000-603499, Shenzhen 000001-002500.
            const std::string code = sh ? std::to_string(n < 2000 ? 600000 + n : 603000 + n - 2000)
                                        : QString::number(n + 1).rightJustified(6, '0').toStdString();
            Ptr record(new mwservice::CInstrumentDetail(sh ? "SH" : "SZ", code, "N" + code));
            records.push_back(record);
            std::vector<quoter::QuoterBasePtr> series;
            for (int k = 3; k >= 0; --k) {
                boost::shared_ptr<quoter::DividData> divid(new quoter::DividData);
                divid->m_nExDate = now - k * 365 * kDay + (n % 3 == 0 ? 30 * kDay : -30 * kDay);
                divid->m_dCash = 0.1 * k;
                series.push_back(divid);
            }
            store.writeData(quoter::TSMetaInfo(record->ExchangeID, code, 4000, 86400000), series, "wb");
            prepared.emplace_back(record, series.back());
        }
        mwservice::DataCenterPtr dc(new mwservice::DataCenter);
        dc->addInstruments(records);
        KQ::CStockManager::instance()->initInstrumentsToDataCenter(dc);
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->setInstruments(records);
    }
    ~Installation()
    {
        KQ::CSectorManager::release();
        KQ::CStockManager::release();
        mwservice::TraderCenter::instance()->clear();
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->clear();
        QDir::setCurrent(previous);
        KQ::resetAppFolders();
    }
};

void BM_SaveDividData(benchmark::State& state)
{
    Installation installation(2500);
    KQ::CSectorManager* m = KQ::CSectorManager::instance();
    int landed = 0;
    QObject::connect(m, &KQ::CSectorManager::sigDividSector, m, [&landed] { ++landed; });
    double run = 0, prepared = 0;
    int members = 0;
    for (auto _ : state) {
        const int before = landed;
        auto start = Clock::now();
        Access::save(m);
        while (landed == before)
            QCoreApplication::processEvents();
        const double t = qvbench::secondsSince(start);
        run += t;
        state.SetIterationTime(t);
        members = m->getSectorStockList(QStringLiteral("沪深除权")).size();

        // Baseline: the same three lists from the prepared records.
        start = Clock::now();
        const int64_t now = QDateTime::currentSecsSinceEpoch() * 1000;
        KQ::CSectorManager::StockList sh, sz, all;
        for (const auto& entry : installation.prepared) {
            const Ptr& record = entry.first;
            if (!isStock(record->ExchangeID, record->InstrumentID))
                continue;
            const auto last = boost::dynamic_pointer_cast<quoter::DividData>(entry.second);
            if (!last || last->m_nExDate <= now)
                continue;
            (record->ExchangeID == "SH" ? sh : sz).append(record);
        }
        all = sh + sz;
        prepared += qvbench::secondsSince(start);
        benchmark::DoNotOptimize(all);
    }
    state.counters["run_ms"] = run / double(state.iterations()) * 1e3;
    state.counters["vs_prepared"] = run / prepared;
    state.counters["members"] = members;
}
BENCHMARK(BM_SaveDividData)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runSectorBenchmarks(argc, argv, qvbench::engineCallLogOff);
}
