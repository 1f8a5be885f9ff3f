// Timed and posted sorting runs on the strand while the GUI thread changes
// the list, the field and the accounts and reads the results, and the
// engine's quote cache changes under the runs; then the manager goes with
// runs queued and a wait armed.
#include "marketviews_fixture.h"

#include "seatcfg/userconfig.h"
#include "support/qvtest.h"

namespace {

using KQ::CMultiStockManager;
using KQ::CMultiStockManagerTestAccess;

class MultiStockManagerThreadsTest : public markettest::MarketViewsFixture
{
};

TEST_F(MultiStockManagerThreadsTest, RunsAgainstSettersGettersAndRelease)
{
    formulaManager();
    std::vector<mwservice::CInstrumentDetailPtr> records;
    QList<QString> keys;
    for (int i = 0; i < 40; ++i) {
        const std::string code = std::to_string(600000 + i);
        records.push_back(markettest::inst("SH", code));
        keys.append(QString::fromStdString("SH" + code));
        // Forty instruments share seven prices, 10 to 16, so the runs meet many equal keys.
        engine()->setCachedQuote("SH", code, markettest::quote(10 + i % 7));
    }
    installInstruments(records);
    engine()->setMarketTrading("SH", true);
    KQ::getUserConfig()->setSwitchValue("multiStockSort", true);
    KQ::getUserConfig()->setSwitchValue("multiStockPeriod", 0);
    utils::CSingletonT<KQ::CTemporaryDataManager>::instance();

    CMultiStockManager* manager = utils::CSingletonT<CMultiStockManager>::instance();
    markettest::SignalCounter sorted(manager, &CMultiStockManager::sigMultiStockSort);
    manager->setSortField(4, 0);
    manager->setStockList(keys);
    QMultiMap<QString, QString> accounts;
    accounts.insert(keys.at(0), "A");
    int reads = 0;
    for (int i = 0; i < 200; ++i) {
        // Puts a new quote object in the cache instead of changing the old one, which a run on the
        // strand may be reading.
        engine()->setCachedQuote("SH", std::to_string(600000 + i % 40), markettest::quote(1 + (i * 13) % 50));
        if (i % 10 == 0)
            manager->setSortField(4 + i % 3, i % 2);
        if (i % 25 == 0) {
            manager->setAccountlist(accounts);
            // Holds until the next setSortField, five or ten steps later, so both kinds of order
            // run under load.
            manager->setCustomFieldSortParam({{1.0, {keys.at(1) + "_B", keys.at(0)}}});
        }
        manager->recalculate(keys, i % 4 == 0);
        // What a getter returns depends on timing, so the sizes are only summed; the check after
        // the loop asks that some read found data.
        reads += manager->getStockList().size() + manager->getAccountList().size()
            + manager->getNoRepetionAccountList().size();
        if (i % 50 == 0) {
            manager->stopTimer();
            manager->startTimer();
        }
        // Lets queued signals reach the counter and gives the strand time to run between the
        // changes.
        qvtest::spin(1);
    }
    EXPECT_TRUE(CMultiStockManagerTestAccess::drain(manager));
    EXPECT_TRUE(sorted.waitFor(1));
    EXPECT_GT(reads, 0);
    // Queues runs without draining, so that the release below can meet unfinished work.
    for (int i = 0; i < 50; ++i)
        manager->recalculate(keys, true);
    utils::CSingletonT<CMultiStockManager>::release();
    // Keeps the event loop going after the release, so that anything left over from the manager
    // would show up within the test.
    qvtest::spin(20);
}

} // namespace
