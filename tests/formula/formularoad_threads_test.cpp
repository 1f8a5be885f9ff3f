#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "formula_fixture.h"
#include "support/qvtest.h"

namespace {

using namespace formulatest;

std::string idOf(int n)
{
    return "F" + std::to_string(n);
}

// Eight engine threads deliver 100,000 results over 100 ids while the GUI
// thread requests, unrequests and removes ids and one window removes its
// own id from inside its callback. Nothing may reach a window after its id
// was removed, every result of an untouched id must arrive, and nothing may
// deadlock.
class FormulaRoadThreadsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine()->setEngineThreadCount(8);
        engine()->setAutoHistory(false);
        engine()->setDeliverAfterUnsubscribe(true); // rows keep coming after an unrequest
    }
    void TearDown() override
    {
        EngineFixture::TearDown();
        engine()->setEngineThreadCount(4);
    }
};

TEST_F(FormulaRoadThreadsTest, ResultsRequestsAndRemovalsRace)
{
    const int kIds = 100;
    const int kResults = 100000;
    const int kStable = 20;         // F1..F20: requested first, never touched
    const int kUnrequested = 40;    // F21..F40: unrequested while results flow
    const int kRemovedLast = 60;    // F41..F60: removed while results flow
    const int kSelfRemoving = 61;   // removes itself from inside its callback

    // Shared with the callbacks handed to the manager and the engine, which
    // may outlive this frame when an assertion ends the test early.
    struct State
    {
        // Written on engine threads by the response callbacks.
        std::mutex answeredMutex;
        std::set<std::string> answered;
        // GUI thread only.
        std::set<std::string> removed;
        std::map<std::string, int> delivered;
        int afterRemoval = 0;
        int offGui = 0;
        std::atomic<int> fed{0};
    };
    const auto st = std::make_shared<State>();

    KQ::CFormulaManager* m = manager();
    auto note = [st, m](const QString& qid) {
        const std::string id = qid.toStdString();
        if (QThread::currentThread() != qApp->thread())
            ++st->offGui;
        if (st->removed.count(id))
            ++st->afterRemoval;
        ++st->delivered[id];
        if (id == idOf(kSelfRemoving) && !st->removed.count(id)) {
            st->removed.insert(id);
            m->removeFormulaCallBackFuncMap({id});
        }
    };
    auto request = [&] {
        KQ::CFormulaParam param;
        param.m_strMarket = "SH";
        param.m_strCode = "600000";
        m->requestFormula(
            param,
            [st](bool, QString id, bson::BSONObj, KQ::CFormulaParam&) {
                std::lock_guard<std::mutex> lock(st->answeredMutex);
                st->answered.insert(id.toStdString());
            },
            [note](const se::RPCFormulaMetaResultPtr&, const se::RPCFormulaResultPtr&, QString id, int, QString,
                   bool) { note(id); },
            [note](int, QString id, const se::RPCFormulaInstantResultPtr&) { note(id); });
    };
    auto isAnswered = [&](const std::string& id) {
        std::lock_guard<std::mutex> lock(st->answeredMutex);
        return st->answered.count(id) > 0;
    };

    // Everything up to the self-removing id is st->answered before results flow:
    // results that reach an id before its answer are dropped, and on a loaded
    // machine a late-requested id could miss all of its results.
    int requested = 0;
    for (; requested < kSelfRemoving; ++requested)
        request();
    ASSERT_TRUE(qvtest::waitFor([&] { return isAnswered(idOf(requested)); }));
    ASSERT_TRUE(engine()->waitIdle());

    const se::RPCFormulaMetaResultPtr meta = makeMeta();
    const se::RPCFormulaResultPtr result = makeResult();
    const se::RPCFormulaInstantResultPtr row = makeRow();
    std::thread feeder([st, meta, result, row] {
        for (int i = 0; i < kResults; ++i) {
            const std::string id = idOf(1 + i % kIds);
            const int thread = i % 8;
            if (i % 2)
                engine()->deliverRealtime(id, i, row, thread);
            else
                engine()->deliverHistory(id, meta, result, thread);
            st->fed.store(i + 1, std::memory_order_relaxed);
        }
    });
    // Joined however the test ends.
    struct Joiner
    {
        std::thread& thread;
        ~Joiner() { join(); }
        void join()
        {
            if (thread.joinable())
                thread.join();
        }
    } joinFeeder{feeder};

    int unrequested = kStable;
    int removedUpTo = kUnrequested;
    QElapsedTimer timer;
    timer.start();
    while (st->fed.load() < kResults || unrequested < kUnrequested || removedUpTo < kRemovedLast || requested < kIds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        const int progress = st->fed.load();
        if (requested < kIds && progress > kResults / 10) {
            request();
            ++requested;
        }
        if (unrequested < kUnrequested && progress > kResults / 5)
            m->unrequestFormula(QString::fromStdString(idOf(++unrequested)));
        if (removedUpTo < kRemovedLast && progress > kResults / 4 && isAnswered(idOf(removedUpTo + 1))) {
            const std::string id = idOf(++removedUpTo);
            st->removed.insert(id);
            m->removeFormulaCallBackFuncMap({id});
        }
        ASSERT_LT(timer.elapsed(), 240000) << "no progress: fed " << progress;
    }
    joinFeeder.join();
    ASSERT_TRUE(engine()->waitIdle(60000));
    qvtest::spin(50);

    EXPECT_EQ(st->offGui, 0);
    EXPECT_EQ(st->afterRemoval, 0);
    EXPECT_GE(st->delivered[idOf(kSelfRemoving)], 1);
    const int perId = kResults / kIds;
    for (int n = 1; n <= kUnrequested; ++n)
        EXPECT_EQ(st->delivered[idOf(n)], perId) << idOf(n);
    for (int n = kUnrequested + 1; n <= kRemovedLast; ++n)
        EXPECT_LE(st->delivered[idOf(n)], perId) << idOf(n);
}

} // namespace
