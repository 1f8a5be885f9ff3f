// Pushed tables, quote replies and ticks on their threads while the GUI
// thread switches net buying and other threads read the totals; then the
// manager goes with work still queued.
#include "marketviews_fixture.h"

#include <boost/make_shared.hpp>

#include <atomic>
#include <memory>
#include <thread>

#include "support/qvtest.h"
#include "support/readerthreads.h"
#include "tickbase/quoteaux.h"

namespace {

using KQ::CTemporaryDataManager;
using KQ::CTemporaryDataManagerTestAccess;
using markettest::inst;

class TemporaryDataManagerThreadsTest : public markettest::MarketViewsFixture
{
};

TEST_F(TemporaryDataManagerThreadsTest, PushesRepliesAndReadersAgainstSwitchesAndRelease)
{
    formulaManager();
    CTemporaryDataManager* manager = utils::CSingletonT<CTemporaryDataManager>::instance();
    markettest::SignalCounter changes(manager, &CTemporaryDataManager::sigSendNetBuyingChange);
    manager->startOrStopNetBuying(true);
    auto meta = markettest::tableMeta({{"代码", 1}, {"净买入", 2}});
    auto result = markettest::tableResult({1, 2}, {{"600000.sh", "000001.sz"}, {}}, {{}, {1.0, 2.0}});
    const QList<mwservice::CInstrumentDetailPtr> list = {inst("SH", "600000"), inst("SZ", "000001")};

    auto sums = std::make_shared<std::atomic<long>>(0);
    // Threads 0 and 1 push and tick, thread 2 reads the totals.
    qvtest::ReaderThreads threads(3, [manager, meta, result, list, sums](int thread, int) {
        if (thread < 2) {
            manager->onPushData("k", meta, result);
            manager->onQuotesAuxCallBack(0, 0, {boost::make_shared<quoter::QuoteAux>()}, "SH600000");
            CTemporaryDataManagerTestAccess::tick(manager);
            std::this_thread::yield();
            return;
        }
        const double total = manager->getStockListNetBuyingTotal(list) + manager->getCodeNetBuyingValue("SH600000")
            + manager->getCodeTransactionValue("SH600000").first;
        if (total >= 0)
            ++*sums;
    });
    for (int i = 0; i < 40; ++i) {
        manager->startOrStopNetBuying(i % 3 != 0);
        manager->startOrStopTotalBuySell(true);
        manager->queryStockListTotalBuySell(list);
        qvtest::spin(2);
    }
    manager->startOrStopNetBuying(true);
    EXPECT_TRUE(changes.waitFor(1));
    threads.stop();
    EXPECT_GT(sums->load(), 0);
    EXPECT_TRUE(CTemporaryDataManagerTestAccess::drain(manager));
    EXPECT_EQ(manager->getStockListNetBuyingTotal(list), 3.0);

    // Gone with queued work, an armed timer and replies on engine threads
    // (the engine keeps delivering to the ended subscription).
    engine()->setAutoHistory(false);
    engine()->setDeliverAfterUnsubscribe(true);
    manager->queryStockListTotalBuySell({inst("SH", "601988")});
    const int64_t id = 1000 + static_cast<int64_t>(engine()->callCount("subDataByMeta"));
    auto aux = boost::make_shared<quoter::QuoteAux>();
    for (int i = 0; i < 30; ++i) {
        manager->onPushData("k", meta, result);
        engine()->deliverQuotes(id, 0, 0, {aux}, i % 3);
    }
    utils::CSingletonT<CTemporaryDataManager>::release();
    for (int i = 0; i < 10; ++i)
        engine()->deliverQuotes(id, 0, 0, {aux}, i % 3);
    ASSERT_TRUE(engine()->waitIdle());
}

} // namespace
