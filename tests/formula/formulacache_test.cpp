// History supplement, cached quotes and the quote data centre, as the engine
// and the data centre see them.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "calcor/enginehooks.h"
#include "feedhub/datacenter.h"
#include "formula_fixture.h"
#include "support/qvtest.h"

namespace {

using namespace formulatest;
using KQ::CFormulaManager;
typedef std::vector<std::string> Texts;

class FormulaCacheTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The base set-up resets the engine, so the conversion handlers are installed after it.
        EngineFixture::SetUp();
        tagCodeConversions();
        dataCenter()->clear();
    }
    void TearDown() override
    {
        // Data centre requests are answered asynchronously, and callbacks may refer to a test's
        // objects or the manager. They have to finish before the data centre is cleared and the
        // base releases the managers.
        dataCenter()->waitIdle();
        dataCenter()->clear();
        EngineFixture::TearDown();
    }
    static se::DataCenter* dataCenter() { return utils::CSingletonT<se::DataCenter>::instance(); }
};

// Written in the caller's notation, with the exchange code "CZCE" and plain contract codes, so
// that a conversion on the way to the engine shows up as "ZF" and "SR2409@ZF".
se::RPCFetchCacheDataParam fetchRequest()
{
    se::RPCFetchCacheDataParam request;
    request.m_strMarket = "CZCE";
    request.m_vecCodes = {"SR2409", "CF2501"};
    request.m_nStartTime = 5;
    request.m_nEndTime = 6;
    return request;
}

TEST_F(FormulaCacheTest, SynchronousMembersReachTheirEngineOperation)
{
    CFormulaManager* m = manager();
    se::RPCFetchCacheDataParam request = fetchRequest();
    std::vector<quoter::QuoterBasePtr> out;
    quoter::TSMetaInfo meta("CZCE", "SR2409", 3000, 60000);
    quoter::TSMRequest tsm;
    quoter::FieldTable table;
    se::RPCWindRequestParam wind;
    struct Case
    {
        const char* name;
        std::function<void()> call;
        Texts expected;
    };
    // The expected texts fix which arguments are converted. Futures codes are tagged with the
    // engine's market name, which shows that the market is converted before the code. The stock
    // code 600000 passes untouched, and getLatestQuoteTime keeps "SHFE". An id of -1 goes to a
    // different engine operation than a single id, and the two fetchCacheData overloads, with a
    // callback or an output vector, also reach different ones.
    const Case cases[] = {
        {"stop every supplement", [&] { m->stopSupleData(-1); }, {"se::stopGetHistoryData()"}},
        {"stop one supplement", [&] { m->stopSupleData(0); }, {"stopSupleData(0)"}},
        {"fetch with a callback", [&] { m->fetchCacheData(request, [](std::map<std::string, std::vector<quoter::QuoterBasePtr>>) {}); },
         {"fetchCacheData(ZF|[SR2409@ZF, CF2501@ZF]|5|6|0|0|0, <fn>)"}},
        {"fetch synchronously", [&] { m->fetchCacheData(request, out); },
         {"fetchCacheDataSync(ZF|[SR2409@ZF, CF2501@ZF]|5|6|0|0|0)"}},
        {"drop a cached series", [&] { m->removeMeta(meta); }, {"removeMeta(ZF|SR2409@ZF|3000|60000||)"}},
        {"field table", [&] { m->requestSync(tsm, table); }, {"requestSync(<quoter::TSMRequest>)"}},
        {"index last", [&] { EXPECT_EQ(m->requestIndexLast({}, "000300", {}), 0); },
         {"requestIndexLast(<empty fn>, 000300, <empty fn>)"}},
        {"vendor data", [&] { m->requestWindData(wind, [](se::RPCWindDataParam, utils::MWError) {}); },
         {"requestWindData(<se::RPCWindRequestParam>, <fn>)"}},
        {"meta result", [&] { m->getMetaResult(7, "MA"); }, {"getMetaResult(7, MA)"}},
        {"realtime cache value", [&] { m->getRtCacheData("SH600000", "CLOSE", 99, 2); },
         {"getRtCacheData(SH600000, CLOSE, 99, 2)"}},
        {"cached quote of a futures market", [&] { m->getQuoterAllDataFromCache("CZCE", "SR2409"); },
         {"getQuoterAllDataFromCache(ZF, SR2409@ZF)"}},
        {"cached quote of a stock market", [&] { m->getQuoterAllDataFromCache("SH", "600000"); },
         {"getQuoterAllDataFromCache(SH, 600000)"}},
        {"latest quote time", [&] { m->getLatestQuoteTime("SHFE"); }, {"getLatestQuoteTime(SHFE)"}},
        {"default quote columns", [&] { KQ::CFormulaMetaResult meta; m->requestDefaultQuoterMeta(meta); },
         {"getDefaultQuoterMeta()"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the calls of earlier cases, so the comparison below covers one member at a time.
        engine()->clearCalls();
        c.call();
        EXPECT_EQ(engineCalls(), c.expected);
    }
    // The callers' records stay in their own notation.
    EXPECT_EQ(request.m_strMarket, "CZCE");
    // The manager has to convert a copy. Two cases above share this request, so a conversion in
    // place would hand the second one codes that are already tagged.
    EXPECT_EQ(request.m_vecCodes, (Texts{"SR2409", "CF2501"}));
    EXPECT_EQ(meta.m_strMarket, "CZCE");
    EXPECT_EQ(meta.m_strCode, "SR2409");
}

TEST_F(FormulaCacheTest, CachedQuoteOfAFuturesCodeIsConvertedUnderTheEngineMarket)
{
    // A notation that only the engine's market name knows: under the exchange
    // code "SHFE" the engine would not recognise the contract.
    engine()->clearAnswers("getStockCodeInKwpl");
    // Replaces the tagging handler from SetUp: "cu2409" becomes "CU2409" under "SF" and comes back
    // unchanged under any other market.
    engine()->setHandler("getStockCodeInKwpl", [](const se::CallRecord& call) {
        return boost::any(call.value<std::string>(0) == "SF" ? std::string("CU2409") : call.value<std::string>(1));
    });
    quoter::QuoterAllDataPtr quote(new quoter::QuoterAllData);
    // The quote is found under "CU2409" alone. The call below gets it if "SHFE" is first turned
    // into "SF" and the code is then converted with that; in the other order the lookup answers
    // with an empty value.
    engine()->setHandler("getQuoterAllDataFromCache", [quote](const se::CallRecord& call) {
        return call.value<std::string>(1) == "CU2409" ? boost::any(quote) : boost::any();
    });
    EXPECT_EQ(manager()->getQuoterAllDataFromCache("SHFE", "cu2409"), quote);
}

TEST_F(FormulaCacheTest, SynchronousFetchHandsBackTheEngineRecords)
{
    quoter::QuoterBasePtr record(new quoter::QuoterAllData);
    engine()->setAnswer("fetchCacheDataSync", std::vector<quoter::QuoterBasePtr>{record});
    se::RPCFetchCacheDataParam request = fetchRequest();
    std::vector<quoter::QuoterBasePtr> out;
    manager()->fetchCacheData(request, out);
    ASSERT_EQ(out.size(), 1u);
    // Compares pointers: the caller gets the engine's own record, not a copy of it.
    EXPECT_EQ(out[0], record);
}

TEST_F(FormulaCacheTest, DefaultQuoteColumnsComeFromTheEngineRecord)
{
    se::RPCFormulaMetaResultPtr meta = makeMeta("OPEN");
    engine()->queueAnswer("getDefaultQuoterMeta", meta);
    KQ::CFormulaMetaResult out;
    manager()->requestDefaultQuoterMeta(out);
    EXPECT_EQ(out.m_vecNames, QVector<QString>{"OPEN"});

    // An engine that gives no record leaves the caller's record alone.
    engine()->queueAnswer("getDefaultQuoterMeta", se::RPCFormulaMetaResultPtr());
    // `out` still holds OPEN from the first request, so clearing it or filling it with defaults
    // would show here.
    manager()->requestDefaultQuoterMeta(out);
    EXPECT_EQ(out.m_vecNames, QVector<QString>{"OPEN"});
}

TEST_F(FormulaCacheTest, CloseAndHistoryQuotesGoToTheDataCentre)
{
    CFormulaManager* m = manager();
    dataCenter()->clearCalls();
    engine()->clearCalls();
    mwservice::CInstrumentDetailPtr instrument(new mwservice::CInstrumentDetail("SHFE", "cu2409"));
    quoter::TSMetaInfo meta("SHFE", "cu2409", 1010, 86400000);
    quoter::TRegionInfo region;
    region.m_startTime.m_nTime = 100;
    region.m_endTime.m_nTime = 200;
    // Atomic because the data centre may answer on a thread of its own. The callback holds a
    // reference to it, so the test waits for the data centre before reading it.
    std::atomic<int> answers{0};
    auto callback = [&](int, int, const std::vector<quoter::QuoterBasePtr>&) { ++answers; };

    m->requestClosedQuote(instrument, callback, KQ::ESubscribeType_Snapshot);
    m->requestClosedQuote(instrument, callback, KQ::ESubscribeType_Close);
    // A value outside the enumerators used above: it is treated like Close and asks for 1010,
    // where Snapshot asks for 3000.
    m->requestClosedQuote(instrument, callback, static_cast<KQ::ESubscribeType>(7));
    m->requestClosedQuote(mwservice::CInstrumentDetailPtr(), callback, KQ::ESubscribeType_Snapshot);
    m->requestHistoryQuote(meta, region, callback);
    ASSERT_TRUE(dataCenter()->waitIdle());

    // Close quotes go out under the caller's market "SHFE", while the history request is converted
    // to "SF". The code stays "cu2409" without a tag in both, so neither passes through the
    // engine's code conversion.
    EXPECT_EQ(dataCenter()->calls(), (Texts{"getCloseQuote(SHFE, cu2409, 3000, 6000)",
                                            "getCloseQuote(SHFE, cu2409, 1010, 6000)",
                                            "getCloseQuote(SHFE, cu2409, 1010, 6000)",
                                            "requestHistoryQuote(SF, cu2409, 1010, 86400000, 100, 200)"}));
    EXPECT_EQ(answers.load(), 4); // the empty instrument asked nothing and is never answered
    EXPECT_TRUE(engineCalls().empty());
}

TEST_F(FormulaCacheTest, LocalQuoteStoreWritesAndReadsBelowTheDataFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.path() + "/bin"));
    // The current directory belongs to the whole process, so it is put back at the end for the
    // tests that follow and before the temporary folder is removed.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tmp.path() + "/bin")); // "../datadir" is <tmp>/datadir

    quoter::QuoterAllDataPtr first(new quoter::QuoterAllData);
    // Different prices tell the two writes apart: appending would give two records, and keeping
    // the first would give 10.5.
    first->m_dLastPrice = 10.5;
    quoter::QuoterAllDataPtr second(new quoter::QuoterAllData);
    second->m_dLastPrice = 11.0;
    const quoter::TSMetaInfo meta("SH", "600000", 3000, 0);
    CFormulaManager* m = manager();
    m->writeCacheData(meta, {first});
    m->writeCacheData(meta, {second}); // "wb" replaces the series

    std::vector<quoter::QuoterBasePtr> out;
    m->readCacheData(meta, out);
    // From the change of directory on, checks use EXPECT and the next line copes with an empty
    // result. An ASSERT would return early and leave the process in the temporary folder.
    EXPECT_EQ(out.size(), 1u);
    auto read = out.empty() ? quoter::QuoterAllDataPtr() : boost::dynamic_pointer_cast<quoter::QuoterAllData>(out[0]);
    EXPECT_TRUE(read && read->m_dLastPrice == 11.0);
    EXPECT_TRUE(QFileInfo::exists(tmp.path() + "/datadir"));

    // Nothing stored for another series: out keeps what it held.
    m->readCacheData(quoter::TSMetaInfo("SH", "600001", 3000, 0), out);
    // A read that finds nothing neither clears the vector nor adds to it, so a caller who reuses
    // one cannot tell a miss from its size alone.
    EXPECT_EQ(out.size(), 1u);
    QDir::setCurrent(previous);
}

} // namespace
