// Whole-market and push tables delivered from eight engine threads while the
// GUI thread subscribes and unsubscribes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <deque>

#include "formula_fixture.h"
#include "support/qvtest.h"

namespace {

using namespace formulatest;
using KQ::CFormulaManager;

class FormulaPushThreadsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine()->setEngineThreadCount(8);
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        engine()->setEngineThreadCount(4);
    }
};

TEST_F(FormulaPushThreadsTest, DeliveriesRaceSubscriptionChanges)
{
    const int kDeliveries = 1000; // of each kind
    CFormulaManager* m = manager();
    se::PushQuoteParam param;
    param.m_strSector = "SHFE";
    se::PushQuoteParam engineParam = param;
    engineParam.m_strSector = "SF";

    // Stable subscribers count what they get; everything runs on the GUI thread.
    int wholeSeen = 0, pushSeen = 0, offGui = 0, afterRemoval = 0;
    auto gui = [&] { return QThread::currentThread() == qApp->thread(); };
    m->requestWholeMarketQuoter("SHFE", [&](QString, const QVector<QString>&, const se::RPCFormulaMetaResult&,
                                            const QVector<se::RPCFormulaInstantResult>&) {
        ++wholeSeen;
        offGui += !gui();
    });
    m->requestPushQuoter(param, [&](se::PushQuoteParam&, const QVector<QString>&, const QVector<QString>&,
                                    const KQ::CFormulaMetaResult&, const QVector<KQ::CFormulaInstantResult>&) {
        ++pushSeen;
        offGui += !gui();
    });
    // One push subscriber leaves from inside its own callback.
    int64_t selfId = -1;
    int selfSeen = 0;
    selfId = m->requestPushQuoter(param, [&](se::PushQuoteParam& p, const QVector<QString>&, const QVector<QString>&,
                                             const KQ::CFormulaMetaResult&, const QVector<KQ::CFormulaInstantResult>&) {
        ++selfSeen;
        m->unrequestPushQuoter(selfId, p);
    });

    std::deque<bool> removedFlags; // one per churned pair; references stay valid
    const se::RPCFormulaMetaResult meta = *makeMeta("LAST");
    const std::vector<se::RPCFormulaInstantResult> rows = {*makeRow(1.0)};
    for (int i = 0; i < kDeliveries; ++i) {
        engine()->deliverWholeMarket("SF", {"cu2409"}, meta, rows, i % 8);
        engine()->deliverPush(engineParam, {}, {"cu2409"}, meta, rows, (i + 3) % 8);
        if (i % 50 == 0) {
            // Churn: a subscriber that is removed again before any event is processed.
            removedFlags.push_back(false);
            bool& removed = removedFlags.back();
            const int w = m->requestWholeMarketQuoter(
                "SHFE", [&](QString, const QVector<QString>&, const se::RPCFormulaMetaResult&,
                            const QVector<se::RPCFormulaInstantResult>&) { afterRemoval += removed; });
            const int64_t p = m->requestPushQuoter(
                param, [&](se::PushQuoteParam&, const QVector<QString>&, const QVector<QString>&,
                           const KQ::CFormulaMetaResult&, const QVector<KQ::CFormulaInstantResult>&) {
                    afterRemoval += removed;
                });
            qvtest::spin(1);
            m->unrequestWholeMarketQuoter(w, "SHFE");
            m->unrequestPushQuoter(p, param);
            removed = true;
            qvtest::spin(1);
        }
    }
    ASSERT_TRUE(engine()->waitIdle(20000));
    ASSERT_TRUE(qvtest::waitFor([&] { return wholeSeen == kDeliveries && pushSeen == kDeliveries; }, 20000))
        << wholeSeen << " " << pushSeen;
    qvtest::spin(20);
    EXPECT_EQ(wholeSeen, kDeliveries);
    EXPECT_EQ(pushSeen, kDeliveries);
    EXPECT_EQ(selfSeen, 1);
    EXPECT_EQ(offGui, 0);
    EXPECT_EQ(afterRemoval, 0);
}

} // namespace
