// The output filter of one Python run: records from engine threads reach
// only the filter of their id, in order, on the GUI thread.
#include <QThread>

#include <boost/make_shared.hpp>

#include "formula/formulamanager.h"
#include "strategy/processrunner_p.h"
#include "strategy/subscriptloginfo.h"
#include "support/qvtest.h"
#include "strategy_fixture.h"

using namespace strategytest;

namespace {

// Two parts serve the tests: deliver() sends records through the engine and lets the GUI loop run,
// and a Sink notes what a filter passed on. The checks read the Sink after deliver() has returned,
// so its plain members need no lock as long as callbacks run on the GUI thread.
class SubScriptLogInfoTest : public StrategyFixture
{
protected:
    void SetUp() override
    {
        StrategyFixture::SetUp();
        // Registers the engine's Python output road.
        utils::CSingletonT<KQ::CFormulaManager>::instance()->initUserConfig("", "");
    }

    static se::RPCStdOutPutDataPtr record(const std::string& id, const std::string& text)
    {
        se::RPCStdOutPutDataPtr r = boost::make_shared<se::RPCStdOutPutData>();
        r->m_strPath = "/py/s.py";
        r->m_strId = id;
        r->m_strText = text;
        return r;
    }

    /** Delivers the records on engine thread `thread` and waits until they were handed on. */
    static void deliver(const std::vector<se::RPCStdOutPutDataPtr>& records, int thread = 1)
    {
        // Each pass overwrites the handle, so the wait below is for the last record of the list
        // only.
        se::Delivery last;
        for (const se::RPCStdOutPutDataPtr& r : records)
            last = engine()->deliverPythonOutput(r, thread);
        ASSERT_TRUE(last.wait());
        // Running the GUI event loop lets calls queued to this thread arrive before the caller
        // checks its Sink.
        qvtest::spin(30);
    }

    struct Sink
    {
        std::vector<std::string> texts;
        bool allOnGui = true;
        KQ::PythonOutputCallback callback()
        {
            // The callback holds a pointer to this Sink, so the Sink must stay in place while a
            // filter can still call it.
            return [this](QString&, boost::shared_ptr<se::RPCStdOutPutData> r) {
                // One call on another thread turns the flag false for good. It also stays true
                // when no call came, so the tests check the texts as well.
                allOnGui = allOnGui && QThread::currentThread() == QCoreApplication::instance()->thread();
                texts.push_back(r->m_strText);
            };
        }
    };
};

TEST_F(SubScriptLogInfoTest, EachFilterGetsOnlyItsOwnRunInOrder)
{
    // Both filters use formula "F", so only the run id can tell their records apart.
    KQ::CSubScriptLogInfo first, second;
    Sink a, b;
    first.setInfo("F", a.callback());
    second.setInfo("F", b.callback());
    first.subscribe("F", "run-1");
    second.subscribe("F", "run-2");
    std::vector<se::RPCStdOutPutDataPtr> records;
    // Even numbers go to run-1 and odd ones to run-2: 0, 2, ... 18 and 1, 3, ... 19, ten records
    // each, interleaved on one engine thread.
    for (int i = 0; i < 20; ++i)
        records.push_back(record(i % 2 ? "run-2" : "run-1", std::to_string(i)));
    // No filter subscribes to run-3, so "other" must show up in neither list.
    records.push_back(record("run-3", "other"));
    deliver(records);
    EXPECT_EQ(a.texts, (std::vector<std::string>{"0", "2", "4", "6", "8", "10", "12", "14", "16", "18"}));
    EXPECT_EQ(b.texts, (std::vector<std::string>{"1", "3", "5", "7", "9", "11", "13", "15", "17", "19"}));
    EXPECT_TRUE(a.allOnGui);
    EXPECT_TRUE(b.allOnGui);
}

TEST_F(SubScriptLogInfoTest, SubscriptionRules)
{
    KQ::CSubScriptLogInfo filter;
    Sink sink;
    filter.setInfo("F", sink.callback());
    EXPECT_EQ(filter.getFormula(), QStringLiteral("F"));
    deliver({record("", "empty id"), record("x", "not yet")});
    EXPECT_EQ(sink.texts, std::vector<std::string>{"empty id"}) << "before subscribe the id is empty";

    filter.subscribe("G", "x");
    deliver({record("x", "other formula")});
    EXPECT_EQ(sink.texts.size(), 1u) << "subscribe for another formula is ignored";

    filter.subscribe("F", "x");
    deliver({record("x", "now")});
    EXPECT_EQ(sink.texts.back(), "now");

    KQ::CSubScriptLogInfo silent;
    silent.subscribe("", "x");
    deliver({record("x", "to nobody")});
    EXPECT_EQ(sink.texts.back(), "to nobody") << "a filter without a callback changes nothing";
    // A null record must be survived both without a callback and with one; getting past these
    // calls is the whole check.
    silent.onPythonLog(se::RPCStdOutPutDataPtr());
    filter.onPythonLog(se::RPCStdOutPutDataPtr());
}

TEST_F(SubScriptLogInfoTest, ACallbackThatChangesItsIdMovesTheFilter)
{
    KQ::CSubScriptLogInfo filter;
    std::vector<std::string> texts;
    filter.setInfo("F", [&](QString& id, boost::shared_ptr<se::RPCStdOutPutData> r) {
        texts.push_back(r->m_strText);
        // The id arrives by reference, so this write changes what the filter matches from the next
        // record on.
        id = QStringLiteral("next");
    });
    filter.subscribe("F", "first");
    // "1" matches "first" and moves the filter to "next"; "2" still carries "first" and is
    // dropped; "3" matches the new id.
    deliver({record("first", "1"), record("first", "2"), record("next", "3")});
    EXPECT_EQ(texts, (std::vector<std::string>{"1", "3"}));
}

TEST_F(SubScriptLogInfoTest, RunnerRecordsReachTheFilterOnTheGuiThread)
{
    KQ::CSubScriptLogInfo filter;
    Sink sink;
    filter.setInfo("F", sink.callback());
    filter.subscribe("F", "7");
    // This thread is not one of the engine's: the records enter through postPythonOutput instead
    // of deliver().
    ASSERT_TRUE(qvtest::runOnForeignThread([] {
        for (int i = 0; i < 5; ++i)
            KQ::detail::postPythonOutput("/py/s.py", "7", std::to_string(i));
    }));
    qvtest::spin(30);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
    EXPECT_TRUE(sink.allOnGui);
}

} // namespace
