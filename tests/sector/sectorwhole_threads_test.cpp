/*
 * Puts the sector manager under load from both sides: four threads keep asking for members,
 * industries and codes while the test thread runs six rounds of rebuilding. The industry download
 * is answered by a scripted client registered with the connection singleton, so no server is
 * needed. Each round starts the work and then waits for two signals, one for the ex-rights sectors
 * and one for the parsed industries, before the next round may begin. The readers only count what
 * they find wrong, and the counters are checked once they have stopped.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <vector>

#include "common/textutil.h"
#include "divid_fixture.h"
#include "feedhub/proxyconns.h"
#include "market/sectorservices.h"
#include "sectorindustry_fixture.h"
#include "support/qvtest.h"
#include "support/readerthreads.h"

namespace {

using namespace sectortest;
using Ptr = mwservice::CInstrumentDetailPtr;

// Reaches protected members of the manager. A pointer to member named through the derived class
// may be formed here and still applies to a plain CSectorManager, so no WholeAccess object is
// needed.
struct WholeAccess : public KQ::CSectorManager
{
    static void reset(KQ::CSectorManager* m) { (m->*(&WholeAccess::resetComponentStocks))(); }
    static void center(KQ::CSectorManager* m, const std::string& name, std::vector<std::string>& codes)
    {
        (m->*(&WholeAccess::centerGetSectorStocksCallBack))(name, codes);
    }
};

// The connection singleton outlives a test, so it is emptied on both sides: before, to drop what
// an earlier test registered, and after, to let go of the scripted client.
class SectorWholeThreads : public DividFixture
{
protected:
    void SetUp() override
    {
        DividFixture::SetUp();
        KQ::ensureBsonDriver();
        utils::CSingletonT<se::CProxyConns>::instance()->clear();
    }
    void TearDown() override
    {
        DividFixture::TearDown();
        utils::CSingletonT<se::CProxyConns>::instance()->clear();
    }
};

// Every answer other threads may ask of the manager, read on four threads
// while the GUI thread rebuilds the catalogue, reloads the typed groups,
// fills the ex-rights sectors from their worker, resets the component stocks
// and takes in a downloaded classification that a download thread parses.
TEST_F(SectorWholeThreads, ReadersWhileEveryWriterRuns)
{
    setMarkets({"SH", "SZ", "HGT"});
    const int64_t now = nowMs();
    std::vector<Ptr> records;
    for (int i = 0; i < 100; ++i) {
        records.push_back(inst("SH", std::to_string(600000 + i)));
        records.push_back(inst("SZ", QString::number(i + 1).rightJustified(6, QLatin1Char('0')).toStdString()));
    }
    records.push_back(inst("SH", "110001"));
    installWatched(records);
    m_watched->setCurrentTradeDate("20240614");
    // Every fourth SH code, 600000, 600004 and so on up to 600096, gets an event dated kDay after
    // now, which makes 25 instruments.
    for (int i = 0; i < 100; i += 4)
        storeDivid("SH", std::to_string(600000 + i), {now + kDay});

    std::vector<bson::BSONObj> industries;
    // Industry i holds the ten codes from 600000 + 10 * i, so SW1行业3 covers 600030 to 600039. The
    // check of SH600035 at the end relies on this.
    for (int i = 0; i < 10; ++i) {
        std::string members = "SH:";
        for (int k = 0; k < 10; ++k)
            members += std::to_string(600000 + i * 10 + k) + ",";
        industries.push_back(industryRecord("SW1行业" + std::to_string(i), members));
    }
    net::ScriptedRPCClientPtr client(new net::ScriptedRPCClient(true));
    client->setDefault(net::ScriptedRPCClient::reply(industryReply(industries)));
    utils::CSingletonT<se::CProxyConns>::instance()->setRPCClient(se::EProxyType_Quote, client);

    KQ::CSectorManager* manager = sectors();
    manager->init();
    KQ::CSectorDetail* lgt = manager->addSector(manager->getUserSector(), QStringLiteral("陆港通"), 2, 2, 3);
    manager->addStockToSector(lgt, QStringLiteral("SH600005"));
    // The slot stays connected after the test body ends, so it shares ownership of the counter
    // instead of referring to a local variable.
    auto updates = std::make_shared<std::atomic<int>>(0);
    manager->industryUpdatedSignal().connect([updates] { ++*updates; });
    QSignalSpy divided(manager, &KQ::CSectorManager::sigDividSector);

    auto nullMembers = std::make_shared<std::atomic<int>>(0);
    qvtest::ReaderThreads readers(4, [nullMembers, manager](int t, int round) {
        KQ::ISectorLists* lists = KQ::CSectorServices::sectorLists();
        const QString names[] = {QStringLiteral("沪深除权"), QStringLiteral("沪深A股"), QStringLiteral("陆港通"),
                                 QStringLiteral("SW1行业3")};
        // In one round the four threads read four different lists. Thread 1 in round 6 gets i = 7,
        // reads names[3] and then asks the callback for names[0].
        const int i = t + round;
        QList<Ptr> out;
        lists->getSectorStockList(names[i % 4], out);
        for (const Ptr& member : out) {
            if (!member)
                nullMembers->fetch_add(1);
        }
        std::vector<std::string> codes;
        WholeAccess::center(manager, KQ::toUtf8(names[(i + 1) % 4]), codes);
        // 10 + i % 80 stays between 10 and 89, two digits, so the key is a six-digit code from
        // 600010 to 600089.
        manager->getIndustryByCode("SH6000" + std::to_string(10 + i % 80), 1);
        manager->isLGTSectorStock("SH", "600005");
        manager->getConvertibleCodeByStock(QStringLiteral("SH600000"));
    });

    for (int round = 0; round < 6; ++round) {
        // Taken before the work starts, so that a signal arriving early in this round is counted
        // and those of earlier rounds are not.
        const int dividedBefore = divided.count();
        const int updatesBefore = updates->load();
        manager->init();
        manager->reloadOtherSector();
        manager->initDividSector();
        // The request mark and the saved file both go, so that each round sends a new request; the
        // six calls expected at the end depend on it.
        IndustryAccess::clearRequested(manager);
        QFile::remove(KQ::getExternalDataDir() + QStringLiteral("/Industry/IndustryData.txt"));
        manager->tryRequestAllSectorData();
        WholeAccess::reset(manager);
        // Both results must be in before the next round, otherwise a late signal could be taken
        // for the answer of the following one.
        ASSERT_TRUE(qvtest::waitFor([&] { return divided.count() > dividedBefore && updates->load() > updatesBefore; }))
            << "round " << round << ": ex-rights " << divided.count() << ", downloads " << updates->load();
    }
    ASSERT_TRUE(readers.waitForRounds(1));
    // The readers use the manager through a plain pointer, so they stop before the test ends and
    // before the counter is read.
    readers.stop();
    EXPECT_EQ(nullMembers->load(), 0);
    EXPECT_EQ(client->callCount(), 6u);
    EXPECT_EQ(manager->getIndustryByCode("SH600035", 1), QStringLiteral("SW1行业3"));
}

} // namespace
