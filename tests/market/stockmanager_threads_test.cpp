// Strands and worker threads look instruments and constituents up while the
// GUI thread reinstalls the list and the engine re-indexes it.
#include "market_fixture.h"

#include <QDateTime>

#include <atomic>
#include <memory>
#include <thread>

#include "calcor/authcenter.h"
#include "feedhub/datacenter.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "support/qvtest.h"
#include "support/readerthreads.h"

namespace {

using KQ::CStockManager;
using markettest::inst;
typedef mwservice::CInstrumentDetailPtr Ptr;
typedef std::map<std::string, std::vector<se::RPCSectorStock>> Sectors;

// The generator and the readers share this bound, so an index a reader picks names a code that
// every generation contains.
const int kInstruments = 200;

std::string code(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d", 600000 + i);
    return buf;
}

/** Generation g's records: every name says its generation. */
std::vector<Ptr> generation(int g)
{
    std::vector<Ptr> records;
    for (int i = 0; i < kInstruments; ++i)
        records.push_back(inst("SH", code(i), "g" + std::to_string(g)));
    // With the same code on two exchanges, a bare-code lookup has to settle on one, and the
    // readers accept only the SZ one.
    records.push_back(inst("SH", "000001", "index"));
    records.push_back(inst("SZ", "000001", "stock"));
    return records;
}

/** Sector "X" holds 10 constituents in even generations and 20 in odd ones. */
Sectors sectors(int g)
{
    Sectors map;
    // Size and weight change together, 10 at 0.1 or 20 at 0.05, so a list mixed from two
    // generations gives itself away by a weight that does not match its length.
    const int n = g % 2 ? 20 : 10;
    for (int i = 0; i < n; ++i)
        map["X"].push_back({"SH", code(i), "engine", 1.0 / n, 1.0});
    map["Y"].push_back({"SZ", "000001", "engine", 1.0, 1.0});
    return map;
}

class StockManagerThreadsTest : public markettest::MarketFixture
{
};

// The readers tolerate misses, since the loop keeps clearing the manager, but they count a wrong
// or half-replaced answer as a fault.
TEST_F(StockManagerThreadsTest, LookupsAndConstituentsWhileTheGuiThreadReinstalls)
{
    formulaManager();
    CStockManager* manager = utils::CSingletonT<CStockManager>::instance();
    utils::CSingletonT<se::CAuthCenter>::instance();
    const int today = static_cast<int>(QDateTime(QDate(2024, 3, 1), QTime(0, 0)).toSecsSinceEpoch());
    // Widening to int64_t comes before the multiplication, because about 1709 million seconds
    // times 1000 does not fit an int. The dates must be in place before the readers start checking
    // them.
    utils::CSingletonT<se::DataCenter>::instance()->setTraderDateList(
        "SH", {int64_t(today - 86400) * 1000, int64_t(today) * 1000});

    // Captured by value as a shared pointer, so the counter lives as long as any copy of the
    // lambda. Readers only count; the test thread asserts at the end.
    auto faults = std::make_shared<std::atomic<int>>(0);
    auto check = [faults](bool ok) {
        if (!ok)
            ++*faults;
    };
    qvtest::ReaderThreads readers(4, [check, manager, today](int seed, int n) {
        // Spreads the lookups over the list: seed 2 with n 150 gives 212, which wraps to index 12.
        const int i = (seed * 31 + n) % kInstruments;
        const QString key = QString::fromStdString("SH" + code(i));
        if (const Ptr d = manager->getInstrumentDetail(key))
            check(d->ExchangeID + d->InstrumentID == key.toStdString());
        if (const Ptr d = manager->getInstrumentDetail(QString("SH"), QString::fromStdString(code(i))))
            check(d->InstrumentID == code(i));
        if (const Ptr d = manager->getInstrumentDetail(std::string("SH"), code(i)))
            check(d->InstrumentID == code(i));
        if (const Ptr d = manager->getInstrumentDetail(QString("SHZDY%1").arg(i % 3)))
            check(d->InstrumentID == "ZDY" + std::to_string(i % 3));
        QVector<Ptr> multi;
        if (manager->getMultiStockDetail("1", multi))
            check(multi.size() <= 2);
        // The code either resolves to its SZ key or comes back unchanged; SH000001 would count as
        // a fault.
        const std::string bare = manager->getStockKeyByCode("000001");
        check(bare == "SZ000001" || bare == "000001");

        std::vector<se::RPCSectorStock> x;
        if (manager->getSectorStock("X", x)) {
            check(x.size() == 10 || x.size() == 20);
            // Exact comparison works because sectors() computed the weight with the same division,
            // 1.0 by the list length.
            for (const se::RPCSectorStock& s : x)
                check(s.m_dWeight == 1.0 / x.size());
        }
        const Sectors all = manager->getSectorStockList();
        for (const auto& sector : all) {
            if (sector.first == "X")
                check(sector.second.size() == 10 || sector.second.size() == 20);
        }
        check(manager->getWeightSectorList().size() <= 3);
        check(manager->getCustomTradeDate("SHZDY0") >= 0);
        check(manager->getLastTradingDay() > 0);
        // Expected to hold through every reinstall: the trade dates are set once before the loop,
        // and its clear() must leave them alone.
        check(manager->getShiftTradeDate("SH", today, -1) == today - 86400);
        QList<Ptr> list;
        manager->getStockList(list);
        QString defaultCode;
        manager->getDefaultCode(defaultCode);
        check(defaultCode.isEmpty() || defaultCode == "SH600000" || defaultCode == "SZ000001");
        check(manager->getMarketList().size() == 7);
    });

    for (int g = 0; g < 60; ++g) {
        manager->clear();
        const std::vector<Ptr> records = generation(g);
        const mwservice::DataCenterPtr dc = mwservice::TraderCenter::instance()->installInstruments(records, "20240301");
        engine()->setAnswer("getAllSectorStock", sectors(g));
        manager->initInstrumentsToDataCenter(dc);
        QMap<QString, QVector<Ptr>> lists;
        for (const Ptr& r : records)
            lists[QString::fromStdString(r->ExchangeID)].append(r);
        manager->stockListCallBack(lists, bson::BSONObj());
        manager->setSecondCompletionBit();
        for (int z = 0; z < 3; ++z)
            manager->insertCustomDetail(QString("SHZDY%1").arg(z), inst("SH", "ZDY" + std::to_string(z)));
        manager->insertCustomTradeDate("SHZDY0", g);
        // g + 1 has the other parity, so this list differs in size from the engine's: for g = 0
        // the engine answers with 10 constituents and this call passes 20.
        manager->setSectorStock("X", sectors(g + 1)["X"]);
        engine()->callUpdateInstrumentHook(g % 4);
        manager->onTradeDateChanged("SH");
        manager->resetInstrument({{"SZ", {inst("SZ", "000001", "stock")}}});
        manager->reloadSectorStock();
        qvtest::spin(1);
    }
    readers.stop();
    engine()->waitIdle();

    EXPECT_EQ(faults->load(), 0);
    // Without a completed round, zero faults would prove nothing.
    EXPECT_GT(readers.rounds(), 0);
    EXPECT_TRUE(manager->finish());
}

TEST_F(StockManagerThreadsTest, AReaderSeesUserDefinedInstrumentsInsertedSinceItsLastLookup)
{
    CStockManager* manager = utils::CSingletonT<CStockManager>::instance();
    manager->insertCustomDetail("SHZDY001", inst("SH", "ZDY001"));
    std::atomic<int> step{0};
    bool first = false, second = false;
    std::thread reader([&] {
        first = bool(manager->getInstrumentDetail(QString("SHZDY001")));
        // Looked up before it exists, so a miss remembered for this thread would surface at the
        // repeat lookup below.
        second = bool(manager->getInstrumentDetail(QString("SHZDY002")));
        // Step 1 hands the results to the test thread and step 2 hands control back after the
        // insert. The bools are not atomic, so each side touches them only after the other's step
        // or the join.
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        second = bool(manager->getInstrumentDetail(QString("SHZDY002")));
    });
    while (step.load() != 1)
        std::this_thread::yield();
    EXPECT_FALSE(second);
    manager->insertCustomDetail("SHZDY002", inst("SH", "ZDY002"));
    step = 2;
    reader.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

} // namespace
