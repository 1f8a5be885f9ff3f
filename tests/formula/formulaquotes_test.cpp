// Quote subscriptions: what the engine is asked, and what reaches the
// subscriber's function on the engine's thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "feedhub/proxytypes.h"
#include "formula_fixture.h"
#include "tickbase/quoteaux.h"
#include "tickbase/quoterdepthdata.h"

namespace {

using namespace formulatest;
using KQ::CFormulaManager;
// Checks how the formula manager turns quote requests into engine calls, and how quotes travel
// back. Each test sets the engine's connection state, calls the manager and compares the recorded
// calls with exact texts. Where data matters, it delivers records and waits before looking at what
// the subscriber got. Unlike whole-market and push results, these callbacks run directly on an
// engine thread, so what they write is atomic or guarded by a mutex. Mirror subscriptions are
// filtered by a function of the manager's own, while plain quote and tick functions are passed
// through.
typedef std::vector<std::string> Texts;

class FormulaQuotesTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The tests count quotes exactly, so subscribers should see what a test delivers and
        // nothing sent on the engine's own accord.
        engine()->setAutoHistory(false);
        tagCodeConversions();
    }
    void TearDown() override
    {
        // The market-to-proxy table is not part of the manager, and one test writes to it.
        // Clearing it here, where it happens even after a failed assertion, keeps the entry from
        // leaking into the next test.
        se::clearQuoteProxyTypes();
        EngineFixture::TearDown();
    }
};

// What a mirror subscriber saw.
struct Mirror
{
    // The callback runs on an engine thread while the test body reads from its own.
    std::mutex mutex;
    std::vector<quoter::QuoterAllDataPtr> quotes;
    // Once false it stays false, so a single call on a wrong thread is not hidden by later correct
    // ones.
    bool allOnEngine = true;

    CFormulaManager::MirrorQuoteCallback callback()
    {
        return [this](quoter::QuoterAllDataPtr quote) {
            std::lock_guard<std::mutex> lock(mutex);
            quotes.push_back(quote);
            allOnEngine = allOnEngine && se::EngineDriver::isEngineThread();
        };
    }
};

// The time region as the recorded call prints it. Callers of a mirror subscription pass no region,
// so this one is supplied by the manager.
const char* const kMirrorRegion = "(631123200000, 0)-(2147483632000, 0)|1";

TEST_F(FormulaQuotesTest, MirrorOfACtpKindWithCtpConnectedTakesTheCtpRoute)
{
    engine()->setCtpConnected(true);
    CFormulaManager* m = manager();
    engine()->clearCalls();
    Mirror mirror;
    // No engine subscription id comes back on this route; -2 stands for it and must be handed back
    // when unsubscribing.
    EXPECT_EQ(m->subscribeMirrorQuoter(se::EProxyType_Ctp, "SHFE", "cu2409", true, mirror.callback()), -2);
    EXPECT_EQ(engineCalls(), (Texts{"isCtpConnect()", "subscribeCtpQuoter(SHFE, cu2409, <fn>)"}));

    quoter::QuoterAllDataPtr quote(new quoter::QuoterAllData);
    ASSERT_TRUE(engine()->deliverCtpQuote("SHFE", "cu2409", quote).wait());
    ASSERT_TRUE(engine()->deliverCtpQuote("SHFE", "cu2409", quoter::QuoterAllDataPtr()).wait()); // dropped
    EXPECT_EQ(mirror.quotes, std::vector<quoter::QuoterAllDataPtr>{quote});
    EXPECT_TRUE(mirror.allOnEngine);

    engine()->clearCalls();
    // The kind given here is the plain quote kind, yet the CTP call is made: the id -2 picks the
    // route, not the proxy type.
    m->unsubMirrorQuoter(se::EProxyType_Quote, -2, "SHFE", "cu2409", false);
    EXPECT_EQ(engineCalls(), Texts{"unsubCtpQuoter(SHFE, cu2409)"});
}

// A CTP kind first asks for the CTP connection and, without one, falls back to the ordinary
// connection of its proxy. If that is down too, the result is -100 and nothing is subscribed.
TEST_F(FormulaQuotesTest, MirrorSubscriptionByConnection)
{
    struct Case
    {
        const char* name;
        se::EProxyType proxy;
        bool ctp;
        bool connected;
        int64_t result;
        Texts expected;
    };
    // The caller's market and code stay in front, and their engine forms "SF" and "cu2409@SHFE"
    // follow in fields of their own.
    const std::string sub = std::string("subDataByMeta(12, SHFE|cu2409|3000|0|SF|cu2409@SHFE, ") + kMirrorRegion
        + ", 2, false, true, <fn>)";
    const Case cases[] = {
        {"not connected", se::EProxyType_Quote, false, false, -100, {"isConnected(0)"}},
        {"CTP kind without CTP, not connected", se::EProxyType_Ctp, false, false, -100,
         {"isCtpConnect()", "isConnected(12)"}},
        {"CTP kind without CTP, connected", se::EProxyType_Ctp, false, true, 1001,
         {"isCtpConnect()", "isConnected(12)", sub}},
    };
    CFormulaManager* m = manager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh engine, which is why the id 1001 can be expected. The
        // fixture's two settings have to be made again after it.
        engine()->reset();
        tagCodeConversions();
        engine()->setAutoHistory(false);
        engine()->setCtpConnected(c.ctp);
        engine()->setConnected(c.proxy, c.connected);
        // Comes after the setup so that the record holds the calls of this one subscription.
        engine()->clearCalls();
        // The callback is empty, yet the expected call shows a filled function: the engine
        // receives the manager's wrapper, not the caller's function.
        EXPECT_EQ(m->subscribeMirrorQuoter(c.proxy, "SHFE", "cu2409", true, {}), c.result);
        EXPECT_EQ(engineCalls(), c.expected);
    }
}

// The last record of a batch decides. A full quote is handed on as the same object, a depth
// snapshot becomes a new full quote, and an empty batch or another kind of record calls nobody.
TEST_F(FormulaQuotesTest, MirrorHandsOnTheLastFullQuoteOfEachBatch)
{
    engine()->setConnected(se::EProxyType_Quote, true);
    Mirror mirror;
    const int64_t id = manager()->subscribeMirrorQuoter(se::EProxyType_Quote, "SH", "600000", false, mirror.callback());
    ASSERT_EQ(id, 1001);

    quoter::QuoterAllDataPtr full(new quoter::QuoterAllData);
    full->m_dLastPrice = 10.0;
    boost::shared_ptr<quoter::QuoterDepthData> depth(new quoter::QuoterDepthData);
    depth->m_dLastPrice = 12.5;
    depth->m_dPreClose = 12.0;
    boost::shared_ptr<quoter::QuoteAux> aux(new quoter::QuoteAux);

    ASSERT_TRUE(engine()->deliverQuotes(id, 0, 0, {depth, full}).wait()); // the full quote, the last record
    // The full quote in front has 10.0 and the snapshot 12.5; finding 12.5 later proves that the
    // last record was taken.
    ASSERT_TRUE(engine()->deliverQuotes(id, 0, 0, {full, depth}).wait()); // the snapshot as a full quote
    ASSERT_TRUE(engine()->deliverQuotes(id, 0, 0, {}).wait());            // nothing
    // There is no falling back to the full quote standing before the last record.
    ASSERT_TRUE(engine()->deliverQuotes(id, 0, 0, {full, aux}).wait());   // another kind: dropped

    std::lock_guard<std::mutex> lock(mirror.mutex);
    // Four batches went in, and two of them yield a quote.
    ASSERT_EQ(mirror.quotes.size(), 2u);
    EXPECT_EQ(mirror.quotes[0], full);
    ASSERT_TRUE(mirror.quotes[1]);
    EXPECT_DOUBLE_EQ(mirror.quotes[1]->m_dLastPrice, 12.5);
    EXPECT_DOUBLE_EQ(mirror.quotes[1]->m_dPreClose, 12.0);
    EXPECT_TRUE(mirror.allOnEngine);
}

// Runs each member once and compares the complete engine call, which shows which fields are
// converted and which stay as given.
TEST_F(FormulaQuotesTest, MembersReachTheirEngineOperation)
{
    // Makes the market's quote proxy differ from the plain quote kind: the unsubscribe call below
    // must then carry 1 and not 0.
    se::setQuoteProxyType("SHFE", se::EProxyType_QuoteBackup);
    CFormulaManager* m = manager();
    const quoter::TSMetaInfo meta("SHFE", "cu2409", 1010, 60000);
    quoter::TRegionInfo region;
    region.m_startTime.m_nTime = 1;
    region.m_endTime.m_nTime = 2;
    std::vector<quoter::QuoterBasePtr> out;
    se::RPCFetchCacheDataParam ticks;
    ticks.m_strMarket = "CZCE";
    ticks.m_vecCodes = {"SR2409", "CF2501"};
    ticks.m_nEndTime = 9;
    // Its values turn up in none of the expected calls.
    const std::vector<int> unused = {1, 2};
    const CFormulaManager::QuoteDataCallback noQuotes;
    struct Case
    {
        const char* name;
        std::function<void()> call;
        Texts expected;
    };
    // The proxy kind decides the leading fields: "SF|cu2409@SHFE" for quotes, "SHFE|cu2409" for
    // trading. For ticks, 1704124800 seconds times 1000 is 1704124800000, far beyond a 32-bit
    // integer, so the product must be computed in 64 bits; the end time 9 passes unchanged. Empty
    // functions arrive as empty, since these members add no wrapper.
    const Case cases[] = {
        {"a quote kind: every field in the engine's notation",
         [&] { m->subscribeQuoter(se::EProxyType_Quote, meta, region, quoter::DataDemand_Once, true, false, noQuotes); },
         {"subDataByMeta(0, SF|cu2409@SHFE|1010|60000|SF|cu2409@SHFE, (1, 0)-(2, 0)|0, 1, true, false, <empty fn>)"}},
        {"a trading kind: the caller's market and code stay",
         [&] { m->subscribeQuoter(se::EProxyType_Trade, meta, region, quoter::DataDemand_Subscribe, false, true, noQuotes); },
         {"subDataByMeta(11, SHFE|cu2409|1010|60000|SF|cu2409@SHFE, (1, 0)-(2, 0)|0, 2, false, true, <empty fn>)"}},
        {"unsubscribe at the market's quote proxy", [&] { m->unsubQuoter(7, meta); },
         {"unsubDataByMeta(1, 7, SHFE|cu2409|1010|60000|SF|cu2409@SHFE, false)"}},
        {"mirror unsubscribe: -100 is an id like any other",
         [&] { m->unsubMirrorQuoter(se::EProxyType_Ctp, -100, "SHFE", "cu2409", true); },
         {"unsubDataByMeta(12, -100, SHFE|cu2409|3000|0|SF|cu2409@SHFE, true)"}},
        {"synchronous fetch", [&] { m->subScribeQuoterSync(meta, region, out, true); },
         {"subDataByMetaSync(SHFE|cu2409|1010|60000|SF|cu2409@SHFE, (1, 0)-(2, 0)|0, true)"}},
        {"cached ticks: seconds to 64-bit milliseconds, codes under the engine's market",
         [&] { m->fetchTickData(ticks, 1704124800, unused, {}); },
         {"fetchTickData(ZF|[SR2409@ZF, CF2501@ZF]|1704124800000|9|0|0|0, <empty fn>)"}},
        {"cached ticks from 0", [&] { m->fetchTickData(ticks, 0, unused, {}); },
         {"fetchTickData(ZF|[SR2409@ZF, CF2501@ZF]|0|9|0|0|0, <empty fn>)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine()->clearCalls();
        c.call();
        EXPECT_EQ(engineCalls(), c.expected);
    }
    // The request is the caller's: market, codes and start time are converted for the engine
    // without altering it, so the same object served two cases above.
    EXPECT_EQ(ticks.m_strMarket, "CZCE");
    EXPECT_EQ(ticks.m_vecCodes, (Texts{"SR2409", "CF2501"}));
    EXPECT_EQ(ticks.m_nStartTime, 0);
}

TEST_F(FormulaQuotesTest, SubscriberFunctionsGoToTheEngineUnchanged)
{
    CFormulaManager* m = manager();
    std::atomic<int> quotes{0};
    std::atomic<bool> onEngine{false};
    const int64_t id = m->subscribeQuoter(se::EProxyType_Quote, quoter::TSMetaInfo("SH", "600000", 3000, 0),
                                          quoter::TRegionInfo(), quoter::DataDemand_Subscribe, false, false,
                                          [&](int a, int b, std::vector<quoter::QuoterBasePtr> records) {
                                              onEngine = se::EngineDriver::isEngineThread();
                                              // With arguments 1 and 2 and one record this adds 4.
                                              // The record is a null pointer and still counts, so
                                              // the batch arrives unfiltered.
                                              quotes += a + b + static_cast<int>(records.size());
                                          });
    EXPECT_EQ(id, 1001);
    ASSERT_TRUE(engine()->deliverQuotes(id, 1, 2, {quoter::QuoterBasePtr()}).wait());
    EXPECT_EQ(quotes.load(), 4);
    EXPECT_TRUE(onEngine.load());

    std::map<std::string, std::vector<quoter::QuoterBasePtr>> ticks = {{"SR409", {}}};
    // Queued before the request, so that the answer is ready when the fetch asks for it.
    engine()->queueAnswer("fetchTickData", ticks);
    std::atomic<int> answers{0};
    se::RPCFetchCacheDataParam request;
    m->fetchTickData(request, 1, {}, [&](std::map<std::string, std::vector<quoter::QuoterBasePtr>> got) {
        // Adding 100 for a wrong map keeps the total from being 1 by accident; a second call would
        // show as well.
        answers += got.count("SR409") ? 1 : 100;
    });
    // The answer comes on another thread and its function refers to locals of this test, so it
    // must have finished before they are read or go away.
    engine()->waitIdle();
    EXPECT_EQ(answers.load(), 1);
}

} // namespace
