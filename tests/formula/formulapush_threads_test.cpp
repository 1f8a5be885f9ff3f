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

    // Stable subscribers count what they get; everything runs on the GUI
    // thread. Shared with the callbacks, which the manager keeps past this
    // frame when an assertion ends the test early.
    struct State
    {
        int wholeSeen = 0, pushSeen = 0, offGui = 0, afterRemoval = 0;
        int64_t selfId = -1;
        int selfSeen = 0;
        std::deque<bool> removedFlags; // one per churned pair; references stay valid
    };
    const auto st = std::make_shared<State>();
    auto gui = [] { return QThread::currentThread() == qApp->thread(); };
    m->requestWholeMarketQuoter("SHFE", [st, gui](QString, const QVector<QString>&, const se::RPCFormulaMetaResult&,
                                            const QVector<se::RPCFormulaInstantResult>&) {
        ++st->wholeSeen;
        st->offGui += !gui();
    });
    m->requestPushQuoter(param, [st, gui](se::PushQuoteParam&, const QVector<QString>&, const QVector<QString>&,
                                    const KQ::CFormulaMetaResult&, const QVector<KQ::CFormulaInstantResult>&) {
        ++st->pushSeen;
        st->offGui += !gui();
    });
    // One push subscriber leaves from inside its own callback.
    st->selfId = m->requestPushQuoter(param, [st, m](se::PushQuoteParam& p, const QVector<QString>&, const QVector<QString>&,
                                             const KQ::CFormulaMetaResult&, const QVector<KQ::CFormulaInstantResult>&) {
        ++st->selfSeen;
        m->unrequestPushQuoter(st->selfId, p);
    });

    const se::RPCFormulaMetaResult meta = *makeMeta("LAST");
    const std::vector<se::RPCFormulaInstantResult> rows = {*makeRow(1.0)};
    for (int i = 0; i < kDeliveries; ++i) {
        engine()->deliverWholeMarket("SF", {"cu2409"}, meta, rows, i % 8);
        engine()->deliverPush(engineParam, {}, {"cu2409"}, meta, rows, (i + 3) % 8);
        if (i % 50 == 0) {
            // Churn: a subscriber that is removed again before any event is processed.
            st->removedFlags.push_back(false);
            bool* removed = &st->removedFlags.back();
            const int w = m->requestWholeMarketQuoter(
                "SHFE", [st, removed](QString, const QVector<QString>&, const se::RPCFormulaMetaResult&,
                                      const QVector<se::RPCFormulaInstantResult>&) { st->afterRemoval += *removed; });
            const int64_t p = m->requestPushQuoter(
                param, [st, removed](se::PushQuoteParam&, const QVector<QString>&, const QVector<QString>&,
                                     const KQ::CFormulaMetaResult&, const QVector<KQ::CFormulaInstantResult>&) {
                    st->afterRemoval += *removed;
                });
            qvtest::spin(1);
            m->unrequestWholeMarketQuoter(w, "SHFE");
            m->unrequestPushQuoter(p, param);
            *removed = true;
            qvtest::spin(1);
        }
    }
    ASSERT_TRUE(engine()->waitIdle(20000));
    ASSERT_TRUE(qvtest::waitFor([st] { return st->wholeSeen == kDeliveries && st->pushSeen == kDeliveries; }, 20000))
        << st->wholeSeen << " " << st->pushSeen;
    qvtest::spin(20);
    EXPECT_EQ(st->wholeSeen, kDeliveries);
    EXPECT_EQ(st->pushSeen, kDeliveries);
    EXPECT_EQ(st->selfSeen, 1);
    EXPECT_EQ(st->offGui, 0);
    EXPECT_EQ(st->afterRemoval, 0);
}

} // namespace
