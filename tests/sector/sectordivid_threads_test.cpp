/*
 * Sets reads on four threads against repeated rewrites of the sector lists on the test's own
 * thread. The readers count wrong answers in a shared atomic, which is checked once they have
 * stopped. Each write round waits for its ex-rights computation to finish before the next begins,
 * and the final lists are compared with the installed data, so both the reads under way and the
 * end state are covered.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <memory>
#include <vector>

#include "divid_fixture.h"
#include "market/sectorservices.h"
#include "common/textutil.h"
#include "runsite/config.h"
#include "support/qvtest.h"
#include "support/readerthreads.h"

namespace {

using namespace sectortest;
using Ptr = mwservice::CInstrumentDetailPtr;

// Gives the test access to manager members it could not call directly. Naming a member through the
// derived struct yields a pointer to a member of the base, which can then be applied to the real
// manager; no object of this struct is ever created.
struct DividThreadAccess : public KQ::CSectorManager
{
    static void reset(KQ::CSectorManager* m) { (m->*(&DividThreadAccess::resetComponentStocks))(); }
    static void center(KQ::CSectorManager* m, const std::string& name, std::vector<std::string>& codes)
    {
        (m->*(&DividThreadAccess::centerGetSectorStocksCallBack))(name, codes);
    }
};

class SectorDividThreads : public DividFixture
{
};

// Readers on four threads use the members other threads may call while the
// GUI thread fills the ex-rights sectors from the worker's results, resets
// the component stocks for a new trading day and follows a stock-list
// change of the foreign futures.
TEST_F(SectorDividThreads, ReadersWhileTheGuiThreadFillsExRightsResetsAndFollowsListChanges)
{
    setMarkets({"SH", "SZ", "HGT", "WP"});
    KQ::CExchangeClient* client = utils::CManualSingletonT<KQ::CExchangeClient>::instance();
    client->setOutterMarkets({{"NYMEX", "纽约商业"}});
    client->setOutterProducts({{"CL", "原油"}});
    const int64_t now = nowMs();
    std::vector<Ptr> records;
    // Yields SH600000 to SH600099 and SZ000001 to SZ000100; the Shenzhen number is padded to six
    // digits.
    for (int i = 0; i < 100; ++i) {
        records.push_back(inst("SH", std::to_string(600000 + i)));
        records.push_back(inst("SZ", QString::number(i + 1).rightJustified(6, QLatin1Char('0')).toStdString()));
    }
    Ptr crude = inst("WP", "CL00");
    crude->ProductID = "CL";
    crude->ForeignMarketID = "NYMEX";
    crude->ContractKind = 1;
    records.push_back(crude);
    records.push_back(inst("SH", "110001")); // a convertible bond
    installWatched(records);
    // The step of 3 takes i = 0, 3, ..., 99, which is 34 stocks in each market and 68 in the
    // combined sector checked at the end.
    for (int i = 0; i < 100; i += 3) {
        storeDivid("SH", std::to_string(600000 + i), {now + kDay});
        storeDivid("SZ", QString::number(i + 1).rightJustified(6, QLatin1Char('0')).toStdString(), {now + kDay});
    }
    KQ::CSectorManager* manager = sectors();
    manager->init();
    KQ::getConfig()->setValue(QStringLiteral("dovaClient"), true);
    KQ::CSectorDetail* lgt = manager->addSector(manager->getUserSector(), QStringLiteral("陆港通"), 2, 2, 3);
    // This member is added before the readers start and the rounds below are not meant to remove
    // it, so a reader that misses it has seen a wrong state.
    manager->addStockToSector(lgt, QStringLiteral("SH600005"));
    QSignalSpy done(manager, &KQ::CSectorManager::sigDividSector);

    auto wrong = std::make_shared<std::atomic<int>>(0);
    qvtest::ReaderThreads readers(4, [wrong, manager](int t, int round) {
        KQ::ISectorLists* lists = KQ::CSectorServices::sectorLists();
        const QString names[] = {QStringLiteral("沪深除权"), QStringLiteral("沪市除权"), QStringLiteral("沪深A股"),
                                 QStringLiteral("原油")};
        // Thread number plus round shifts the starting name, so the threads read different sectors
        // at the same moment; the callback below takes the next name in the list.
        const int i = t + round;
        QList<Ptr> out;
        lists->getSectorStockList(names[i % 4], out);
        for (const Ptr& member : out) {
            if (!member)
                wrong->fetch_add(1);
        }
        std::vector<std::string> codes;
        DividThreadAccess::center(manager, KQ::toUtf8(names[(i + 1) % 4]), codes);
        if (!manager->isLGTSectorStock("SH", "600005"))
            wrong->fetch_add(1);
        manager->getConvertibleCodeByStock(QStringLiteral("SH600000"));
    });

    for (int round = 0; round < 10; ++round) {
        manager->initDividSector();
        DividThreadAccess::reset(manager);
        manager->slotStockListChange({"WP"});
        // Exactly one more result per round: waiting here keeps the next start from falling into a
        // running computation, where it would be ignored and the count would fall behind.
        ASSERT_TRUE(qvtest::waitFor([&done, round] { return done.count() == round + 1; }));
    }
    // Makes sure the readers really ran before they are stopped; otherwise a zero count of wrong
    // answers would prove nothing.
    ASSERT_TRUE(readers.waitForRounds(1));
    readers.stop();
    EXPECT_EQ(wrong->load(), 0);

    QList<Ptr> out;
    ASSERT_TRUE(manager->getSectorStockList(QStringLiteral("沪深除权"), out));
    EXPECT_EQ(out.size(), 68);
    EXPECT_EQ(childNames(manager->getSector(QStringLiteral("交易所"))), QStringList({"纽约商业"}));
}

} // namespace
