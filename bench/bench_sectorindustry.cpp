// bench-libs: qv_sector qv_market qv_formula qv_records
//
// The industry classification round trip.
//
// BM_IndustryRoundTrip: a reply of 500 SW industries with 30 member keys
// each (15,000 keys) parsed into the manager's tables, saved to the
// industry file and read back (`processAllSectorList` on the manager's
// thread, then `loadIndustryDataInfo`): roundtrip_ms. Against it, the same
// two tables built from a prepared vector of (name, level, key) triples
// (build_ms); roundtrip_ratio is the first divided by the second.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "formula/formulamanager.h"
#include "hubcore/datacenter.h"
#include "hubcore/tradercenter.h"
#include "runsite/appfolders.h"
#include "runsite/msgservice.h"
#include "sector/sectormanager.h"
#include "sector/sectortypes.h"
#include "strkit/strconv.h"
#include "support/benchmain.h"

namespace {

using qvbench::Clock;

// Deriving from the manager gives this struct access to its protected members. The member pointer,
// once formed through Access, is applied to the manager itself, so no Access object is ever
// created.
struct Access : public KQ::CSectorManager
{
    static void process(KQ::CSectorManager* m, const bson::BSONObj& reply)
    {
        (m->*(&Access::processAllSectorList))(reply);
    }
};

const int kIndustries = 500;
const int kKeysEach = 30;

std::string industryName(int i)
{
    // The digit after "SW" cycles through 1, 2 and 3, and the trailing index keeps names unique: 0
    // gives "SW1行业0" and 4 gives "SW2行业4".
    return "SW" + std::to_string(1 + i % 3) + "行业" + std::to_string(i);
}

std::string memberCode(int i, int k)
{
    // Each industry owns its own run of 30 codes: industry 1 has 600030 to 600059, and the last
    // code is 614999. Because no code repeats, the final count can expect exactly 15,000 keys.
    return std::to_string(600000 + i * kKeysEach + k);
}

bson::BSONObj makeReply()
{
    bson::BSONObjBuilder reply;
    for (int i = 0; i < kIndustries; ++i) {
        // The market is written once before the list, so industry 0 reads "SH:600000,600001" and
        // so on up to 600029.
        std::string members = "SH:";
        for (int k = 0; k < kKeysEach; ++k) {
            if (k)
                members += ',';
            members += memberCode(i, k);
        }
        reply.append(std::to_string(i), BSON("1" << industryName(i) << "2" << "申万行业" << "4" << members));
    }
    return reply.obj();
}

void BM_IndustryRoundTrip(benchmark::State& state)
{
    QTemporaryDir root;
    // The root folder is redirected before the manager is first requested here.
    KQ::setRootDir(root.path());
    KQ::ensureBsonDriver();
    boost::shared_ptr<mwservice::DataCenter> days(new mwservice::DataCenter);
    days->setCurrentTradeDate("20240614");
    mwservice::TraderCenter::instance()->setDataCenter(days);
    KQ::CSectorManager* manager = KQ::CSectorManager::instance();
    const bson::BSONObj reply = makeReply();

    // Names, levels and joined keys such as "SH600000" are worked out before timing, so the
    // baseline pays only for filling the two tables.
    std::vector<std::tuple<std::string, int, std::string>> prepared;
    for (int i = 0; i < kIndustries; ++i)
        for (int k = 0; k < kKeysEach; ++k)
            prepared.emplace_back(industryName(i), KQ::swIndustryLevel(industryName(i)), "SH" + memberCode(i, k));

    double roundTrip = 0, build = 0;
    size_t keys = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Access::process(manager, reply);
        manager->loadIndustryDataInfo();
        const double t = qvbench::secondsSince(start);
        roundTrip += t;
        state.SetIterationTime(t);
        // Emptied outside both timed spans, so messages do not build up from pass to pass.
        KQ::getMsgService()->clear();

        const Clock::time_point built = Clock::now();
        KQ::CSectorManager::IndustryLevelMap levels;
        KQ::CSectorManager::IndustryStockMap stocks;
        for (const auto& triple : prepared) {
            levels[std::get<1>(triple)].insert(std::get<2>(triple), ZB::sToQs(std::get<0>(triple)));
            stocks[std::get<0>(triple)].push_back(std::get<2>(triple));
        }
        build += qvbench::secondsSince(built);
        // Reset in each pass, so the check after the loop sees the last build only.
        keys = 0;
        for (const auto& level : levels)
            keys += level.second.size();
        benchmark::DoNotOptimize(stocks);
    }
    // SH600000 is the first member of industry 0, whose name carries level 1, so the manager must
    // find it. The key count covers the baseline tables.
    if (manager->getIndustryByCode("SH600000", 1).isEmpty() || keys != size_t(kIndustries * kKeysEach))
        state.SkipWithError("the round trip lost keys");
    const double n = double(state.iterations());
    state.counters["roundtrip_ms"] = roundTrip / n * 1000.0;
    state.counters["build_ms"] = build / n * 1000.0;
    state.counters["roundtrip_ratio"] = roundTrip / build;
    // The manager is released while the temporary root folder still exists, since root is
    // destroyed on return.
    KQ::CSectorManager::release();
    mwservice::TraderCenter::instance()->clear();
}
BENCHMARK(BM_IndustryRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return qvbench::runBenchmarks(argc, argv, {}, [] { KQ::CSectorManager::release(); });
}
