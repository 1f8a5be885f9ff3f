/*
 * Drives the merge-request manager against a test engine and follows a formula key from
 * subscription to release. A request is answered at once with an id, then subscribed with the
 * engine, whose results reach the subscriber's callbacks on the GUI thread. ModelWindow plays the
 * subscriber and records what its three callbacks receive. Engine deliveries are waited for first
 * and the GUI-side callbacks separately, because the two do not finish together.
 */
#include <gtest/gtest.h>

#include <QThread>

#include "calcor/enginedriver.h"
#include "formula/mergerequestmanager.h"
#include "formula_fixture.h"
#include "support/qvtest.h"

namespace {

using namespace formulatest;
using KQ::CMergeRequestManager;

struct ModelWindow
{
    // The defaults are the opposite of what a history result should bring (index 0, empty ids,
    // flag false, GUI thread), so a value that was not filled in fails the checks.
    struct Seen
    {
        QString id;
        int index = -1;
        bool emptyIds = false;
        bool flag = true;
        bool onGui = false;
        se::RPCFormulaResultPtr result;
    };
    std::vector<Seen> histories;
    std::vector<Seen> rows;
    std::vector<QVector<QString>> responses;
    std::vector<size_t> engineCallsAtResponse;

    // The callbacks capture this window's address, so it must outlive any call to them. The
    // response also notes how many engine subscriptions existed when it ran, which shows the order
    // of answer and subscription.
    KQ::FormulasResponseCallback response()
    {
        return [this](bool ok, const QVector<QString>& ids, bson::BSONObj obj, const QVector<KQ::CFormulaParam>& p) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(obj.isEmpty());
            EXPECT_EQ(p.size(), 1);
            responses.push_back(ids);
            engineCallsAtResponse.push_back(se::EngineDriver::getInstance()->callCount("subscribeModelResult"));
        };
    }
    KQ::FormulaHistoryCallback history()
    {
        return [this](const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr& result, QString id,
                      int index, const QVector<QString>& ids, bool flag) {
            histories.push_back(Seen{id, index, ids.isEmpty(), flag, QThread::currentThread() == qApp->thread(),
                                     result});
        };
    }
    KQ::FormulaRealtimeCallback realtime()
    {
        return [this](int index, QString id, const se::RPCFormulaInstantResultPtr&) {
            // A realtime callback has no id list and no flag; the true and false here are fillers.
            rows.push_back(Seen{id, index, true, false, QThread::currentThread() == qApp->thread(), {}});
        };
    }
};

class MergeRequestTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Without automatic history, the results a window sees are those a test delivers itself.
        engine()->setAutoHistory(false);
        manager(); // hands the model-key manager its engine
    }
    static CMergeRequestManager* merge() { return utils::CSingletonT<CMergeRequestManager>::instance(); }

    // Returns the newest id, which works because the response runs inside requestFormulas. Without
    // a response the result is an empty string.
    QString request(const QString& key, ModelWindow& w)
    {
        QVector<KQ::CFormulaParam> params(1);
        merge()->requestFormulas(key, params, w.response(), w.history(), w.realtime());
        return w.responses.empty() ? QString() : w.responses.back().value(0);
    }
};

TEST_F(MergeRequestTest, EachSubscriberHasItsOwnIdSubscriptionAndResults)
{
    ModelWindow one, two;
    EXPECT_EQ(request("K", one), "K_1");
    EXPECT_EQ(request("K", two), "K_2");
    // Answered at once with the id alone, before the engine was asked.
    EXPECT_EQ(one.responses, (std::vector<QVector<QString>>{{"K_1"}}));
    EXPECT_EQ(one.engineCallsAtResponse, std::vector<size_t>{0});
    // One subscription existed by now, the one made for K_1; that of K_2 had not been made yet.
    EXPECT_EQ(two.engineCallsAtResponse, std::vector<size_t>{1});
    EXPECT_EQ(callsAmong({"subscribeModelResult"}),
              (std::vector<std::string>{"subscribeModelResult(K, <fn>, <fn>)", "subscribeModelResult(K, <fn>, <fn>)"}));

    const auto result = makeResult(2.0);
    ASSERT_TRUE(engine()->deliverModelHistory(2, makeMeta(), result, 1).wait()); // handle 2 is K_2's
    ASSERT_TRUE(engine()->deliverModelRealtime(1, 5, makeRow(), 2).wait());
    ASSERT_TRUE(qvtest::waitFor([&] { return two.histories.size() == 1 && one.rows.size() == 1; }));
    // Gives a wrongly routed result time to arrive before the two empty lists are checked.
    qvtest::spin(10);
    EXPECT_TRUE(one.histories.empty());
    EXPECT_TRUE(two.rows.empty());
    const ModelWindow::Seen& h = two.histories[0];
    EXPECT_EQ(h.id, "K_2");
    EXPECT_EQ(h.index, 0);
    EXPECT_TRUE(h.emptyIds);
    EXPECT_FALSE(h.flag);
    EXPECT_TRUE(h.onGui);
    EXPECT_EQ(h.result.get(), result.get());
    EXPECT_EQ(one.rows[0].id, "K_1");
    EXPECT_EQ(one.rows[0].index, 5);
    EXPECT_TRUE(one.rows[0].onGui);
}

// Two subscribers share K while a third holds OTHER. The engine is told to unsubscribe K when the
// second of the two leaves, not at the first.
TEST_F(MergeRequestTest, TheKeyIsReleasedWithItsLastSubscriber)
{
    ModelWindow w1, w2, w3;
    const QString a = request("K", w1), b = request("K", w2);
    request("OTHER", w3);
    merge()->unrequestFormula(a);
    EXPECT_EQ(engine()->callCount("unsubscribeModelResult"), 0u);
    // Results still delivered for the released id are dropped.
    ASSERT_TRUE(engine()->deliverModelHistory(1, makeMeta(), makeResult()).wait());
    merge()->unrequestFormula(b);
    // The 2 matches the handle of b, the second subscription and the last to go.
    EXPECT_EQ(callsAmong({"unsubscribeModelResult"}), std::vector<std::string>{"unsubscribeModelResult(K, 2)"});
    // Unknown and already released ids are ignored, so the count stays at 1.
    merge()->unrequestFormula(QString("never-requested"));
    merge()->unrequestFormula(b);
    EXPECT_EQ(engine()->callCount("unsubscribeModelResult"), 1u);
    qvtest::spin(10);
    EXPECT_TRUE(w1.histories.empty());
}

TEST_F(MergeRequestTest, TheListFormReleasesTheKeyOnceInAnyOrder)
{
    ModelWindow w;
    const QString a = request("K", w), b = request("K", w), c = request("K", w);
    // The order differs from that of the requests on purpose: b comes last, so its handle 2 is the
    // one passed.
    merge()->unrequestFormula(QVector<QString>{c, a, b});
    EXPECT_EQ(callsAmong({"unsubscribeModelResult"}), std::vector<std::string>{"unsubscribeModelResult(K, 2)"});
}

TEST_F(MergeRequestTest, ALiveIdIsNeverHandedOutTwice)
{
    ModelWindow w;
    EXPECT_EQ(request("K", w), "K_1");
    EXPECT_EQ(request("K", w), "K_2");
    merge()->unrequestFormula(QString("K_1"));
    EXPECT_EQ(request("K", w), "K_3"); // counting live ids would give K_2 again
    EXPECT_EQ(request("K_", w), "K__1"); // another key, though its ids look alike
    merge()->unrequestFormula(QVector<QString>{"K_2", "K_3"});
    EXPECT_EQ(request("K", w), "K_1"); // none live: numbering starts again
    // A key that looks like a pattern is taken as it is.
    EXPECT_EQ(request("P%1", w), "P%1_1");
    // Chained arg() calls on "%1_%2" would put the number into the key's own %1 and give P2_%2.
    EXPECT_EQ(request("P%1", w), "P%1_2");
}

// The subscription is still open when the manager goes, so the engine can go on calling the
// functions it was given. Those calls must reach neither the destroyed manager nor the window.
TEST_F(MergeRequestTest, DestroyedManagerIgnoresLateResults)
{
    ModelWindow w;
    request("K", w);
    utils::CSingletonT<CMergeRequestManager>::release();
    ASSERT_TRUE(engine()->deliverModelHistory(1, makeMeta(), makeResult(), 1).wait());
    ASSERT_TRUE(engine()->deliverModelRealtime(1, 0, makeRow(), 2).wait());
    qvtest::spin(10);
    EXPECT_TRUE(w.histories.empty());
    EXPECT_TRUE(w.rows.empty());
}

} // namespace
