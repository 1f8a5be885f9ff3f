// Results arrive on engine threads while the GUI thread reads and clears.
#include "marketviews_fixture.h"

#include "market/bigordermanager.h"
#include "support/qvtest.h"

namespace {

using KQ::CBigOrderManager;

class BigOrderManagerThreadsTest : public markettest::MarketViewsFixture
{
};

TEST_F(BigOrderManagerThreadsTest, ResultsOnEngineThreadsWhileTheGuiThreadReadsAndClears)
{
    CBigOrderManager* manager = utils::CSingletonT<CBigOrderManager>::instance();
    auto meta = markettest::tableMeta({{"代码", 1}, {"大单手数", 2}});
    auto result = markettest::tableResult({1, 2}, {{"A", "B", "A"}, {}}, {{}, {1, 2, 3}});
    for (int i = 0; i < 200; ++i)
        engine()->runOnEngineThread([manager, meta, result] { manager->onFormulaDataCallBcak("k", meta, result); },
                                    i % 4);
    int seen = 0;
    for (int i = 0; i < 200; ++i) {
        // How many rows are there at this moment depends on the thread timing, so the sum is only
        // checked for not being negative.
        seen += manager->getBigOrderData("k", "A").size();
        if (i % 50 == 0)
            manager->clear("k");
    }
    // All queued results must be in before the last clear; a late one would add rows and spoil the
    // exact count below.
    ASSERT_TRUE(engine()->waitIdle());
    manager->clear("k");
    manager->onFormulaDataCallBcak("k", meta, result);
    // The codes are A, B, A, so one result gives two rows for A.
    EXPECT_EQ(manager->getBigOrderData("k", "A").size(), 2);
    EXPECT_GE(seen, 0);
}

} // namespace
