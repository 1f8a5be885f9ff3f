/*
 * Runs read calls of the sector manager on four threads while the test's own thread rebuilds and
 * edits the same manager, and in one test lets eight threads ask a single cache set for the same
 * name. The manager is filled before the readers start, because that first filling is not part of
 * the race. Most answers obtained during the race are dropped, as they depend on timing; only
 * answers that must hold through the reloads are counted when wrong. The exact checks follow once
 * the threads have stopped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "market/sectorservices.h"
#include "sector_fixture.h"
#include "support/readerthreads.h"

namespace {

using namespace sectortest;
using Ptr = mwservice::CInstrumentDetailPtr;

// Adds nothing to SectorFixture; it only gives these tests a suite name of their own.
class SectorThreads : public SectorFixture
{
};

// Readers on four threads use the members other threads may call while the
// GUI thread rebuilds the catalogue and edits the tree and the members.
TEST_F(SectorThreads, ReadersWhileTheGuiThreadBuildsAndEdits)
{
    setMarkets({"SH", "SZ", "IF"});
    std::vector<Ptr> records;
    for (int i = 0; i < 200; ++i) {
        records.push_back(inst("SH", std::to_string(600000 + i)));
        // Pads to six digits, so i = 7 gives 600007 in SH and 000007 in SZ. The 400 records made
        // here are the number checked at the end.
        records.push_back(inst("SZ", QString::number(i).rightJustified(6, QLatin1Char('0')).toStdString()));
    }
    install(records);
    KQ::CSectorManager* manager = sectors();
    manager->init();
    // Written straight into the manager's table, so it has to happen before the readers start
    // asking for this code.
    SectorAccess::industryByCode(manager)[1].insert("SH600000", QStringLiteral("银行"));
    KQ::CSectorDetail* user = manager->addSector(manager->getUserSector(), QStringLiteral("CACHED"), 2, 2, 3);
    manager->addStockToSector(user, QStringLiteral("SH600001"));

    qvtest::ReaderThreads readers(4, [manager](int t, int) {
        KQ::ISectorLists* lists = KQ::CSectorServices::sectorLists();
        const QString names[] = {QStringLiteral("沪深A股"), QStringLiteral("CACHED"), QStringLiteral("OTHER"),
                                 QStringLiteral("MOVING")};
        QList<Ptr> out;
        // The two lookups overlap between threads: t = 3 asks for MOVING and then for 沪深A股, which
        // t = 0 asks for as well.
        lists->getSectorStockList(names[t % 4], out);
        lists->getSectorStockList(names[(t + 1) % 4], out);
        SectorAccess::callIsSystemSector(manager, "上证A股");
        manager->getIndustryByCode("SH600000", 1);
        manager->getSector(QStringLiteral("moving"));
        manager->getStockSizeBySector(QStringLiteral("CACHED"));
        manager->getAllSectorList();
    });

    for (int round = 0; round < 20; ++round) {
        manager->init();
        KQ::CSectorDetail* moving = manager->addSector(manager->getUserSector(), QStringLiteral("MOVING"), 2, 2, 3);
        // Puts CACHED back to file type 3, so that the later call with 4 is a real change in every
        // round.
        manager->addSector(manager->getUserSector(), QStringLiteral("CACHED"), 2, 2, 3);
        manager->addStockToSector(moving, QStringLiteral("SH600002"));
        // The pointer from addSector is still used after both renames, so a rename has to keep the
        // same node.
        manager->renameSector(QStringLiteral("MOVING"), QStringLiteral("MOVED"));
        manager->renameSector(QStringLiteral("MOVED"), QStringLiteral("MOVING"));
        manager->removeSector(moving);
        // A move to another file type replaces the cache readers ask for;
        // the save writes and drops caches while they hold them.
        manager->addSector(manager->getSector(QStringLiteral("D概念")), QStringLiteral("CACHED"), 2, 2, 4);
        manager->saveSettings();
        manager->updateSystemSectorList();
        SectorAccess::callLoadSystemStockList(manager);
    }
    // Let every reader finish at least one round before stopping.
    ASSERT_TRUE(readers.waitForRounds(1));
    readers.stop();
    QList<Ptr> out;
    EXPECT_TRUE(manager->getSectorStockList(QStringLiteral("沪深A股"), out));
    // 200 SH and 200 SZ records; twenty rebuilds may neither lose nor double one.
    EXPECT_EQ(out.size(), 400);
}

// Two threads asking the cache set for the same new sector get one object,
// read once.
TEST_F(SectorThreads, CacheSetMakesOneObjectPerNameUnderContention)
{
    writeFile(QStringLiteral("externaldata/Sector/我的/SHARED"), "a,b,c");
    auto caches = std::make_shared<KQ::CSectorLruCache>();
    for (int round = 0; round < 20; ++round) {
        const QString name = QStringLiteral("SHARED");
        // Sized before the threads start. Each thread writes only its own slot and the vector does
        // not grow, so no lock is needed; the joins make the slots readable here.
        auto got = std::make_shared<std::vector<KQ::CSectorLruCache::CachePtr>>(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([caches, name, got, t] { (*got)[t] = caches->getCache(name, 3); });
        for (std::thread& thread : threads)
            thread.join();
        for (const auto& cache : *got)
            EXPECT_EQ(cache, got->front());
        EXPECT_EQ(got->front()->size(), 3);
        // Forgets the name, so that the next round races to create the object again instead of
        // finding the old one.
        caches->removeCache(name);
    }
}

} // namespace

namespace {

// Reaches a member that outside code may not call. Naming it through the derived class satisfies
// the access rule, while the resulting pointer still applies to a plain CSectorManager; no
// ThreadAccess object is made.
struct ThreadAccess : public KQ::CSectorManager
{
    static void center(KQ::CSectorManager* m, const std::string& name, std::vector<std::string>& codes)
    {
        (m->*(&ThreadAccess::centerGetSectorStocksCallBack))(name, codes);
    }
};

// The answers other threads ask of the sources while the GUI thread reloads
// the industries and the index constituents.
TEST_F(SectorThreads, SourceAnswersWhileTheGuiThreadReloads)
{
    setMarkets({"SH", "SZ", "HGT", "SGT", "BKZS"});
    std::vector<Ptr> records;
    for (int i = 0; i < 100; ++i)
        records.push_back(inst("SH", std::to_string(600000 + i)));
    // The same code in both connect markets is what makes isHSgtCoincideCode("00700") true below.
    records.push_back(inst("HGT", "00700"));
    records.push_back(inst("SGT", "00700"));
    records.push_back(inst("SH", "000300", "沪深300"));
    install(records);
    engine()->setAnswer("getIndustrySectorStock",
                        std::map<std::string, std::vector<std::string>>{{"SW1银行", {"SH600000", "SH600001"}},
                                                                        {"SW2股份行", {"SH600002"}}});
    std::vector<se::RPCSectorStock> weights(3);
    for (int i = 0; i < 3; ++i) {
        weights[i].m_strMarket = "SH";
        weights[i].m_strCode = std::to_string(600000 + i);
    }
    engine()->setAnswer("getAllSectorStock", std::map<std::string, std::vector<se::RPCSectorStock>>{{"SH000300", weights}});
    KQ::CSectorManager* manager = sectors();
    manager->init();
    KQ::CSectorDetail* lgt = manager->addSector(manager->getUserSector(), QStringLiteral("陆港通"), 2, 2, 3);
    manager->addStockToSector(lgt, QStringLiteral("SH600005"));
    KQ::CSectorDetail* user = manager->addSector(manager->getUserSector(), QStringLiteral("U"), 2, 2, 3);
    manager->addStockToSector(user, QStringLiteral("SH600006"));
    SectorAccess::callInitWeightShares(manager);

    // Readers only count failures; the test's thread asserts the total once they have stopped.
    auto wrong = std::make_shared<std::atomic<int>>(0);
    qvtest::ReaderThreads readers(4, [wrong, manager](int, int round) {
        // The name changes with the round: round 7 gives index 2, SW1银行. NOBODY is set up nowhere
        // in this test and covers an unknown name.
        const std::string names[] = {"沪深A股", "U", "SW1银行", "沪深300", "NOBODY"};
        std::vector<std::string> codes;
        ThreadAccess::center(manager, names[round % 5], codes);
        // The loop below does not edit this sector, so the answer must stay true throughout. A
        // reload that emptied the set before refilling it would be counted here.
        if (!manager->isLGTSectorStock("SH", "600005"))
            wrong->fetch_add(1);
        if (!manager->isHSgtCoincideCode("00700"))
            wrong->fetch_add(1);
        manager->getStockSectorNames(QStringLiteral("SH600000"));
        manager->getStockIndexCodes(QStringLiteral("SH600000"));
    });
    for (int round = 0; round < 20; ++round) {
        manager->reLoadIndustrySectorStock();
        manager->loadIndexSectorStock();
        manager->reLoadSectorStock();
        manager->loadSectorIndexConstituents();
    }
    ASSERT_TRUE(readers.waitForRounds(1));
    readers.stop();
    EXPECT_EQ(wrong->load(), 0);
    std::vector<std::string> codes;
    ThreadAccess::center(manager, "U", codes);
    // Entered as SH600006, the code comes back with the market behind it. The reloads must leave
    // this user sector's single member in place.
    EXPECT_EQ(codes, std::vector<std::string>{"600006.SH"});
}

} // namespace
