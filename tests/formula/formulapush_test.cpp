// Whole-market and push-quote subscriptions: keys, fan-out on the GUI thread,
// notations, unrequests.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "common/log.h"
#include "formula_fixture.h"
#include "support/logcapture.h"
#include "support/qvtest.h"

namespace {

using namespace formulatest;
using KQ::CFormulaManager;
// Checks how the formula manager routes whole-market tables and push quotes between callers and a
// test engine. A test registers windows, whose callbacks record what they receive, then delivers a
// table in engine notation from an engine thread. The helpers wait for that thread and then spin
// the event loop, because the manager's callbacks run later on the GUI thread. What the windows
// recorded, and the calls the engine logged, are compared with exact texts. Ids come from counters
// that outlive a manager, so tests compare them relatively or read them back, except the one that
// runs first.
typedef std::vector<std::string> Texts;
typedef QVector<QString> QTexts;

// log4cxx's integer for the INFO level, the level at which the unrequest messages are looked up.
const int kInfo = 20000;

// Evaluated inside a callback, it tells whether that callback runs on the thread that owns the
// application object; the windows store the answer with each call.
bool onGui()
{
    return QThread::currentThread() == qApp->thread();
}

// Hands back a copy, so a delivery carries its own value and no test depends on how long the made
// object lives.
se::RPCFormulaMetaResult meta(const std::string& name)
{
    return *makeMeta(name);
}

// Builds one row per number, in order, so {1.5, 2.5} becomes two rows. The windows read the first
// value of each row back, which makes the recorded list directly comparable with this argument.
std::vector<se::RPCFormulaInstantResult> rows(std::initializer_list<double> values)
{
    std::vector<se::RPCFormulaInstantResult> out;
    for (double v : values)
        out.push_back(*makeRow(v));
    return out;
}

// What one window's whole-market callback saw.
struct WholeWindow
{
    struct Call
    {
        QString market;
        QTexts codes;
        std::string column;
        std::vector<double> values;
        bool gui = false;
    };
    // Calls in order of arrival; its size also proves that a table came exactly once or not at
    // all.
    std::vector<Call> calls;
    // The returned function keeps a plain pointer to this window. The window must therefore stay
    // alive and in place as long as a delivery can still reach the subscription.
    KQ::WholeMarketQuoterCallback callback()
    {
        return [this](QString market, const QTexts& codes, const se::RPCFormulaMetaResult& m,
                      const QVector<se::RPCFormulaInstantResult>& r) {
            // An empty name list gives an empty column text instead of an out-of-range read. The
            // thread check belongs here, since it must run while the callback does.
            Call c{market, codes, m.m_vecNames.empty() ? std::string() : m.m_vecNames[0], {}, onGui()};
            for (const auto& row : r)
                c.values.push_back(row.m_vecValues.at(0));
            calls.push_back(c);
        };
    }
};

// What one window's push callback saw.
struct PushWindow
{
    struct Call
    {
        se::PushQuoteParam param;
        QTexts markets;
        QTexts codes;
        QString column;
        std::vector<double> values;
        bool gui = false;
    };
    std::vector<Call> calls;
    // Optional hook run from inside the callback, for tests that change subscriptions while a
    // delivery is being handed out.
    std::function<void(se::PushQuoteParam&)> onCall;
    // Same lifetime rule as for the whole-market window: the function points back at this object.
    // Here the manager hands over its Qt-typed results, so value(0) yields an empty text or 0
    // where a list is empty.
    KQ::PushQuoterCallback callback()
    {
        return [this](se::PushQuoteParam& p, const QTexts& markets, const QTexts& codes, const KQ::CFormulaMetaResult& m,
                      const QVector<KQ::CFormulaInstantResult>& r) {
            // The parameter is copied before the hook runs, since the hook gets it by non-const
            // reference and could change it.
            Call c{p, markets, codes, m.m_vecNames.value(0), {}, onGui()};
            for (const auto& row : r)
                c.values.push_back(row.m_vecValues.value(0));
            // Recorded ahead of the hook, so the call counts even when the hook removes the very
            // subscription it came from.
            calls.push_back(c);
            if (onCall)
                onCall(p);
        };
    }
};

// Start tag 3 and ascending order are fixed because the expected log lines and engine calls spell
// them out as "m_startTag: 3" and "m_ascOrDsc: 1". Changing them here means changing those texts.
se::PushQuoteParam pushParam(const std::string& sector, const Texts& markets = {}, bool engineFlag = false, int mode = 0)
{
    se::PushQuoteParam p;
    p.m_bEngineNotation = engineFlag;
    p.m_strSector = sector;
    p.m_startTag = 3;
    p.m_mode = mode;
    p.m_ascOrDsc = true;
    p.m_vecMarkets = markets;
    return p;
}

// The parameter with the sector and markets of its engine form.
se::PushQuoteParam engineForm(se::PushQuoteParam p, const std::string& sector, const Texts& markets = {})
{
    // Both fields are replaced, so leaving out the markets clears the list. The flag, tag, mode
    // and order stay as the caller set them, which the match at the engine needs.
    p.m_strSector = sector;
    p.m_vecMarkets = markets;
    return p;
}

// Shared by the tests below; the two helpers hide the hop from engine thread to GUI thread, so a
// test can check its windows right after a delivery.
class FormulaPushTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Expected codes such as "cu2409#SF" rest on this: converted codes carry a visible mark,
        // "#" for exchange notation and "@" for engine notation, while an unconverted code shows
        // none.
        tagCodeConversions();
    }
    // Delivers on an engine thread and lets the queued slot run.
    static void deliverPush(const se::PushQuoteParam& engineParam, const Texts& markets, const Texts& codes,
                            double value = 1.0)
    {
        // Waiting comes first because the engine thread is what queues the GUI slot; spinning
        // earlier could find nothing to run. A failed ASSERT leaves just this helper, and the test
        // goes on.
        ASSERT_TRUE(engine()->deliverPush(engineParam, markets, codes, meta("PRICE"), rows({value}), 1).wait());
        qvtest::spin(5);
    }
    // Takes the market in engine notation, "SF" and not "SHFE". It uses engine thread 2 where the
    // push helper uses 1, so neither path depends on one particular thread.
    static void deliverWhole(const std::string& engineMarket, const Texts& codes, std::initializer_list<double> values)
    {
        ASSERT_TRUE(engine()->deliverWholeMarket(engineMarket, codes, meta("LAST"), rows(values), 2).wait());
        qvtest::spin(5);
    }
};

// First in this file: no other test of the process has taken an id yet
// (ctest also runs every test in a process of its own).
TEST_F(FormulaPushTest, IdsOfEachKindCountApartFromZero)
{
    CFormulaManager* m = manager();
    EXPECT_EQ(m->requestWholeMarketQuoter("SH", {}), 0);
    EXPECT_EQ(m->requestPushQuoter(pushParam("SH"), {}), 0);
    EXPECT_EQ(m->requestPushQuoter(pushParam("SZ"), {}), 1);
    // Two push ids were handed out in between, yet this is 1 and not 3: the two kinds do not share
    // a counter.
    EXPECT_EQ(m->requestWholeMarketQuoter("SZ", {}), 1);
    // A new manager goes on counting.
    releaseManagers();
    // Push ids 0 and 1 went to the released manager, so 2 shows that the counter does not belong
    // to the manager object.
    EXPECT_EQ(manager()->requestPushQuoter(pushParam("SH"), {}), 2);
}

// The manager subscribes at the engine once per request, even for a market it already has. One
// delivery must still call each window a single time, not once per engine subscription.
TEST_F(FormulaPushTest, WholeMarketTableReachesEverySubscriberOfTheMarketOnce)
{
    CFormulaManager* m = manager();
    engine()->clearCalls();
    WholeWindow first, second, other;
    const int a = m->requestWholeMarketQuoter("SHFE", first.callback());
    const int b = m->requestWholeMarketQuoter("SHFE", second.callback());
    m->requestWholeMarketQuoter("DCE", other.callback());
    // Compared relative to the first id, because the starting value depends on which tests ran
    // before in the process.
    EXPECT_EQ(b, a + 1);
    EXPECT_EQ(engineCalls(), (Texts{"subscribeWholeMarketQuoter(SF, <fn>)", "subscribeWholeMarketQuoter(SF, <fn>)",
                                    "subscribeWholeMarketQuoter(DF, <fn>)"}));

    // One code of each sort: a dated contract, one holding "00" and one ending in "L1". Just the
    // first is expected to gain a mark.
    deliverWhole("SF", {"cu2409", "cu00", "IFL1"}, {1.5, 2.5, 3.5});

    for (WholeWindow* w : {&first, &second}) {
        ASSERT_EQ(w->calls.size(), 1u);
        const WholeWindow::Call& c = w->calls[0];
        EXPECT_EQ(c.market, "SHFE");
        // Continuous and index contracts keep their code; the rest is the engine's exchange form.
        EXPECT_EQ(c.codes, (QTexts{"cu2409#SF", "cu00", "IFL1"}));
        EXPECT_EQ(c.column, "LAST");
        EXPECT_EQ(c.values, (std::vector<double>{1.5, 2.5, 3.5}));
        EXPECT_TRUE(c.gui);
    }
    // "DCE" went out as "DF", so a table for "SF" must not touch it.
    EXPECT_TRUE(other.calls.empty());
}

// An id counts only together with its market. The two mismatched requests must change nothing, and
// the matching one must leave the other subscriber of the market in place.
TEST_F(FormulaPushTest, WholeMarketUnrequestStopsOnlyThatSubscriber)
{
    CFormulaManager* m = manager();
    WholeWindow first, second;
    const int a = m->requestWholeMarketQuoter("SH", first.callback());
    const int b = m->requestWholeMarketQuoter("SH", second.callback());
    engine()->clearCalls();
    m->unrequestWholeMarketQuoter(b + 100, "SH"); // unknown id
    m->unrequestWholeMarketQuoter(a, "SZ");       // unknown market
    m->unrequestWholeMarketQuoter(a, "SH");
    EXPECT_TRUE(engineCalls().empty()); // the engine is never told

    // The silence of the first window means something only because the second one receives this
    // same table.
    deliverWhole("SH", {"600000"}, {1});
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls.size(), 1u);

    m->unrequestWholeMarketQuoter(b, "SH");
    deliverWhole("SH", {"600000"}, {2});
    EXPECT_EQ(second.calls.size(), 1u); // the market's list is empty: nobody is called
}

// Each key gets the stream it subscribed, also where the engine's market
// does not convert back to the key: "HKEX" goes out as "HKIF", "HKIF" and
// every foreign exchange as "WP".
TEST_F(FormulaPushTest, WholeMarketTableReachesEveryKeyOfItsEngineMarket)
{
    CFormulaManager* m = manager();
    WholeWindow hkex, hkif, comex, wp, sh;
    m->requestWholeMarketQuoter("HKEX", hkex.callback());
    m->requestWholeMarketQuoter("HKIF", hkif.callback());
    m->requestWholeMarketQuoter("COMEX", comex.callback());
    m->requestWholeMarketQuoter("WP", wp.callback());
    m->requestWholeMarketQuoter("SH", sh.callback());

    // Reaches the key "HKEX" and not the key "HKIF", whose own subscription went out as "WP". The
    // name of the engine's market alone does not decide who is called.
    deliverWhole("HKIF", {"00700"}, {1});
    deliverWhole("WP", {"GC2412"}, {2});

    ASSERT_EQ(hkex.calls.size(), 1u);
    EXPECT_EQ(hkex.calls[0].market, "HKIF"); // the table's market, in exchange notation
    EXPECT_EQ(hkex.calls[0].values, (std::vector<double>{1}));
    for (WholeWindow* w : {&hkif, &comex, &wp}) {
        // Exactly one call, carrying 2: these three keys share "WP", and the table with 1 has
        // passed them by, "HKIF" included.
        ASSERT_EQ(w->calls.size(), 1u);
        EXPECT_EQ(w->calls[0].values, (std::vector<double>{2}));
    }
    EXPECT_TRUE(sh.calls.empty());
}

// The parameter is matched back as the caller gave it, whatever the engine's
// form of its sector and markets converts back to.
TEST_F(FormulaPushTest, PushResultsFindTheirSubscribersWhateverTheParameterHolds)
{
    // Separates what the caller asks, what the engine should be sent, what it delivers and what
    // the windows should see, so each conversion can be checked by itself.
    struct Case
    {
        const char* name;
        se::PushQuoteParam param;
        se::PushQuoteParam sent; // as the engine receives it
        Texts markets; // as delivered, engine notation
        Texts codes;
        QTexts expectedMarkets;
        QTexts expectedCodes;
    };
    // Whether a "00" matters depends on the market. "600000" under "SH" is marked although it
    // holds zeros, while "00700" under "HKIF" has "00" at index 3 and is left alone; "09988" has
    // none and is marked. In the last row the market stays "WP", since several exchanges share it
    // and it does not lead back to "CME".
    const Case cases[] = {
        {"stock market", pushParam("SH"), engineForm(pushParam("SH"), "SH"), {}, {"600000"}, {}, {"600000#SH"}},
        {"futures exchange sector", pushParam("SHFE"), engineForm(pushParam("SHFE"), "SF"), {}, {"cu2409"}, {},
         {"cu2409#SF"}},
        {"futures exchanges in the market list", pushParam("BK0001", {"SHFE", "DCE"}),
         engineForm(pushParam("BK0001"), "BK0001", {"SF", "DF"}), {"SF", "DF"}, {"cu2409", "m2409"},
         {"SHFE", "DCE"}, {"cu2409#SF", "m2409#DF"}},
        // "HKIF" counts as a futures market, so a code holding "00" after its first
        // character stays as it is.
        {"HKEX", pushParam("HKEX"), engineForm(pushParam("HKEX"), "HKIF"), {}, {"00700", "09988"}, {},
         {"00700", "09988#HKIF"}},
        {"a foreign exchange", pushParam("CME", {"CME"}), engineForm(pushParam("CME"), "WP", {"WP"}), {"WP"},
         {"ES2409"}, {"WP"}, {"ES2409#WP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the subscriptions of the previous case, whose callbacks point at windows that no
        // longer exist.
        releaseManagers();
        CFormulaManager* m = manager();
        PushWindow first, second;
        engine()->clearCalls();
        m->requestPushQuoter(c.param, first.callback());
        m->requestPushQuoter(c.param, second.callback());
        // Argument 0 of the latest call, thus of the second request; both requests use the same
        // parameter and must be sent in the same form.
        EXPECT_EQ(engine()->lastCall("subscribePushQuoter").value<se::PushQuoteParam>(0), c.sent);

        deliverPush(c.sent, c.markets, c.codes, 7.0);
        for (PushWindow* w : {&first, &second}) {
            ASSERT_EQ(w->calls.size(), 1u);
            const PushWindow::Call& got = w->calls[0];
            // The subscriber gets its own parameter back, "SHFE" where the engine was sent "SF".
            EXPECT_EQ(got.param, c.param);
            EXPECT_EQ(got.markets, c.expectedMarkets);
            EXPECT_EQ(got.codes, c.expectedCodes);
            EXPECT_EQ(got.column, "PRICE");
            EXPECT_EQ(got.values, std::vector<double>{7.0});
            EXPECT_TRUE(got.gui);
        }
    }
}

// Two parameters with one engine form are one stream at the engine, which
// delivers it to one subscription only: both keys must get it.
TEST_F(FormulaPushTest, PushKeysWithOneEngineFormShareTheStream)
{
    CFormulaManager* m = manager();
    PushWindow exchange, engineNamed, other;
    const se::PushQuoteParam byExchange = pushParam("SHFE");
    const se::PushQuoteParam byEngine = pushParam("SF");
    m->requestPushQuoter(byExchange, exchange.callback());
    m->requestPushQuoter(byEngine, engineNamed.callback());
    m->requestPushQuoter(pushParam("DCE"), other.callback());

    // This form equals that of both keys: apart from the sector their fields are the same, and
    // "SF" is already the engine's name.
    deliverPush(engineForm(byExchange, "SF"), {}, {"cu2409"}, 4.0);

    ASSERT_EQ(exchange.calls.size(), 1u);
    ASSERT_EQ(engineNamed.calls.size(), 1u);
    EXPECT_EQ(exchange.calls[0].param, byExchange); // each key with its own parameter
    EXPECT_EQ(engineNamed.calls[0].param, byEngine);
    for (PushWindow* w : {&exchange, &engineNamed}) {
        EXPECT_EQ(w->calls[0].codes, QTexts{"cu2409#SF"});
        EXPECT_EQ(w->calls[0].values, std::vector<double>{4.0});
    }
    EXPECT_TRUE(other.calls.empty());
}

// Engine notation needs both the flag and mode 1. Each of the other combinations tested gives
// exchange notation, for markets and codes alike.
TEST_F(FormulaPushTest, PushNotationFollowsTheLeadingFlagAndMode)
{
    struct Case
    {
        bool flag;
        int mode;
        QTexts markets;
        QTexts codes;
    };
    // Three markets arrive with two codes. The market list keeps its length of three, but just the
    // first two entries are filled, hence the trailing empty text in each row.
    const Case cases[] = {
        {true, 1, {"SF", "DF", ""}, {"cu2409@SF", "m2409@DF"}},
        {true, 2, {"SHFE", "DCE", ""}, {"cu2409#SF", "m2409#DF"}},
        {false, 1, {"SHFE", "DCE", ""}, {"cu2409#SF", "m2409#DF"}},
        {false, 0, {"SHFE", "DCE", ""}, {"cu2409#SF", "m2409#DF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flag) + "/" + std::to_string(c.mode));
        // Needed in every round, as the window of the round before is gone while its callback
        // would still be registered.
        releaseManagers();
        PushWindow window;
        const se::PushQuoteParam param = pushParam("BK0001", {"SHFE", "DCE", "CZCE"}, c.flag, c.mode);
        manager()->requestPushQuoter(param, window.callback());
        // Fewer codes than markets: the surplus market stays an empty text.
        deliverPush(engineForm(param, "BK0001", {"SF", "DF", "ZF"}), {"SF", "DF", "ZF"}, {"cu2409", "m2409"});
        ASSERT_EQ(window.calls.size(), 1u);
        EXPECT_EQ(window.calls[0].markets, c.markets);
        EXPECT_EQ(window.calls[0].codes, c.codes);
    }
}

// Follows two subscribers of one parameter until none is left, then removes the last id once more.
// The log text tells whether the parameter was still known; the engine is told in either case.
TEST_F(FormulaPushTest, PushUnrequestLogsAndAlwaysEndsTheIdAtTheEngine)
{
    CFormulaManager* m = manager();
    PushWindow first, second;
    const se::PushQuoteParam param = pushParam("SHFE");
    const int64_t a = m->requestPushQuoter(param, first.callback());
    const int64_t b = m->requestPushQuoter(param, second.callback());
    // Argument 2 is the function the manager gave the engine. Keeping it allows a result to be
    // sent after the subscription has ended.
    const auto engineFn = engine()->lastCall("subscribePushQuoter").value<se::FormulaDispatch::PushCallback>(2);

    const std::string found =
        "[CFormulaManager::unrequestPushQuoter] erase funcList. sector: SHFE, m_startTag: 3, m_mode: 0, m_ascOrDsc: 1";
    const std::string missing = "[CFormulaManager::unrequestPushQuoter]no find param in m_mapPushQuoter. sector: "
                                "SHFE, m_startTag: 3, m_mode: 0, m_ascOrDsc: 1";
    qvtest::LogCapture log;
    engine()->clearCalls();
    m->unrequestPushQuoter(a, param);
    EXPECT_TRUE(log.contains(found, kInfo));
    // The parameter goes out as the caller wrote it, with sector "SHFE", followed by the id being
    // ended.
    EXPECT_EQ(engineCalls(), Texts{"unsubPushQuoter(0|SHFE|3|0|1|[]|[], " + std::to_string(a) + ")"});

    deliverPush(engineForm(param, "SF"), {}, {"cu2409"});
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls.size(), 1u);

    m->unrequestPushQuoter(b, param); // the last one: the parameter's entry goes
    log.clear();
    engine()->clearCalls();
    m->unrequestPushQuoter(b, param);
    EXPECT_TRUE(log.contains(missing, kInfo));
    EXPECT_EQ(engineCalls(), Texts{"unsubPushQuoter(0|SHFE|3|0|1|[]|[], " + std::to_string(b) + ")"});

    // A late result for the parameter reaches nobody.
    runOnEngineQuietly([&] { engineFn({}, {"cu2409"}, meta("PRICE"), rows({1})); });
    // The check is that nothing happens, so the event loop gets longer than usual for a queued
    // slot to show up.
    qvtest::spin(20);
    EXPECT_EQ(second.calls.size(), 1u);
}

TEST_F(FormulaPushTest, PushTraceLinesNameTheParameter)
{
    // The logger is shared by the whole process, so its level is kept here and put back once the
    // delivery is done.
    const log4cxx::LevelPtr previous = g_MWStdLogger->getLevel();
    g_MWStdLogger->setLevel(log4cxx::Level::getTrace());
    CFormulaManager* m = manager();
    PushWindow window;
    const se::PushQuoteParam param = pushParam("SHFE");
    m->requestPushQuoter(param, window.callback());
    // Starts after the subscription, so the captured lines come from the delivery.
    qvtest::LogCapture log;
    deliverPush(engineForm(param, "SF"), {}, {"cu2409"});
    // Restored ahead of the checks. An ASSERT failing inside the delivery helper returns only from
    // that helper, so this line is still reached.
    g_MWStdLogger->setLevel(previous);
    // log4cxx's integer for the TRACE level.
    const int kTrace = 5000;
    // The engine's form on the engine thread, the subscriber's on the GUI thread.
    EXPECT_TRUE(log.contains(utils::logPrefix(m, "KQ::CFormulaManager::pushCallback")
                                 + "[pushquoter]. sector: SF, m_startTag: 3, m_mode: 0, m_ascOrDsc: 1",
                             kTrace));
    EXPECT_TRUE(log.contains(utils::logPrefix(m, "KQ::CFormulaManager::slot_pushQuoter")
                                 + "[pushquoter]. sector: SHFE, m_startTag: 3, m_mode: 0, m_ascOrDsc: 1",
                             kTrace));
}

// The hook removes an entry and adds another parameter while the manager is walking the
// subscribers, so the fan-out must tolerate changes to the lists it works from.
TEST_F(FormulaPushTest, PushCallbackMayUnrequestItsOwnIdDuringFanOut)
{
    CFormulaManager* m = manager();
    PushWindow first, second;
    const se::PushQuoteParam param = pushParam("SH");
    // Captured by reference, since the id is known only once the request returns. The callback
    // runs later, from the event loop, and by then finds the real value.
    int64_t firstId = -1;
    first.onCall = [&](se::PushQuoteParam& p) {
        m->unrequestPushQuoter(firstId, p);
        m->requestPushQuoter(pushParam("SZ"), {}); // and subscribe anew
    };
    firstId = m->requestPushQuoter(param, first.callback());
    m->requestPushQuoter(param, second.callback());

    deliverPush(engineForm(param, "SH"), {}, {"600000"});
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 1u); // the delivery under way still reaches everyone
    // The removal takes effect from this second delivery on: the first window stays at one call
    // and the other reaches two.
    deliverPush(engineForm(param, "SH"), {}, {"600000"});
    EXPECT_EQ(first.calls.size(), 1u);
    EXPECT_EQ(second.calls.size(), 2u);
}

} // namespace
