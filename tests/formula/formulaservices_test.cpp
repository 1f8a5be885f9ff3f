// Sectors, trading records, connections and the other forwarders: what
// reaches the engine, the instrument list handed to it, and the notification
// signals.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>

#include "formula_fixture.h"
#include "hubcore/tradercenter.h"
#include "market/stockmanager.h"
#include "support/qvtest.h"

namespace {

using namespace formulatest;
using KQ::CFormulaManager;
typedef std::vector<std::string> Texts;

// Sets the product as well as market and code, because the instrument list groups contracts by
// product when a 00 instrument is expanded.
mwservice::CInstrumentDetailPtr futures(const std::string& market, const std::string& code, const std::string& product)
{
    mwservice::CInstrumentDetailPtr d(new mwservice::CInstrumentDetail(market, code));
    d->ProductID = product;
    return d;
}

// Adds instrument set-up to the engine fixture. The stock manager and the trader centre are
// process-wide, so whatever a test installs has to be removed again before the next one.
class FormulaServicesTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // Releasing the singleton discards installed and custom instruments, and the next use of
        // stocks() creates a fresh one. Without both this and the clear below, a later test could
        // find contracts it never installed.
        utils::CSingletonT<KQ::CStockManager>::release();
        mwservice::TraderCenter::instance()->clear();
        EngineFixture::TearDown();
    }
    static KQ::CStockManager* stocks() { return utils::CSingletonT<KQ::CStockManager>::instance(); }
    // The trader centre's instruments, installed through the instrument list.
    static void install(const std::vector<mwservice::CInstrumentDetailPtr>& records)
    {
        mwservice::DataCenterPtr center(new mwservice::DataCenter);
        center->addInstruments(records);
        stocks()->initInstrumentsToDataCenter(center);
    }
};

// A table of calls, each with the exact list of engine operations it should cause. An empty list
// is a claim too: the member must not touch the engine.
TEST_F(FormulaServicesTest, ForwardersReachTheirEngineOperation)
{
    CFormulaManager* m = manager();
    std::map<std::string, std::vector<se::RPCSectorStock>> sectors;
    std::map<std::string, Texts> industries;
    std::string sector = "MINE";
    Texts codes = {"SH600000"};
    // The lambdas in the table capture these locals by reference, so they have to be declared
    // before it and stay alive until the loop ends.
    quoter::TRegionInfo region;
    int first = -1, second = -1;
    int number = 4;
    se::RPCFormulaParam param;
    struct Case
    {
        const char* name;
        std::function<void()> call;
        Texts expected;
    };
    // The expected texts show what arrives, not what was passed: enum values appear as their
    // numbers, so SectorOP_Custom reads 1, and the exchanges SH and SF come out sorted.
    const Case cases[] = {
        {"all sector members", [&] { m->getAllSectorStock(sectors); }, {"getAllSectorStock()"}},
        {"industry members", [&] { m->getIndustrySectorStock(industries); }, {"getIndustrySectorStock()"}},
        {"custom sector changed", [&] { m->customerSectorListChanged(sector, codes, se::SectorOP_Custom, {}); },
         {"customerSectorListChanged(MINE, [SH600000], 1, <empty fn>)"}},
        {"exchanges", [&] { m->initExchange({"SH", "SF"}); }, {"initExchange([SF, SH])"}},
        {"whole quote division", [&] { m->setWholeQuote(mwservice::CWholeQuotedivisionPtr()); },
         {"setWholeQuote(<null>)"}},
        {"lite whole quote level", [&] { m->setLiteWholeQuoteLevel(2); }, {"setLiteWholeQuoteLevel(2)"}},
        {"compact quote data", [&] { m->setExtendCompactQuoteData(1); }, {"setExtendCompactQuoteData(1)"}},
        {"resubscribe whole quotes", [&] { m->resubWholeQuote(se::EProxyType_ForeignQuote); }, {"resubWholeQuote(2)"}},
        {"quoter detail", [&] { m->getQuoterDetail(se::EProxyType_Quote); }, {"getQuoterDetail(0)"}},
        {"quote connection", [&] { m->getQuoteConnection(se::EProxyType_Quote); }, {"getQuoteConnection(0)"}},
        {"connected number", [&] { m->getQuoterConnectedNum(); }, {"getQuoterConnectedNum()"}},
        {"CTP connection", [&] { m->isCtpConnect(); }, {"isCtpConnect()"}},
        {"reconnect", [&] { m->reconnectServer(se::EProxyType_Trade); }, {"reconnectServer(11)"}},
        {"cached dividends", [&] { m->initCacheDividData(); }, {"initQSDataDivid()"}},
        {"init finished", [&] { m->isInitFinish(); }, {"isInitFinish()"}},
        {"quote region does nothing", [&] { m->setEnabledQuoteRegion(region); }, {}},
        {"start a strategy", [&] { m->startFormulaTrading("S1"); }, {"startFormulaTrading(S1)"}},
        {"pause a strategy", [&] { m->pauseFormulaTrading("S1"); }, {"pauseFormulaTrading(S1)"}},
        {"trade records", [&] { m->subscribeFormulaTradingRecoder("S1", {}); },
         {"subscribeFormulaTradingRecoder(S1, <empty fn>)"}},
        {"end trade records", [&] { m->unsubscribeFormulaTradingRecoder("S1", number); },
         {"unSubscribeFormulaTradingRecoder(S1, 4)"}},
        {"order callback", [&] { m->registerOrderCallBack({}); }, {"registerOrderCallBack(<empty fn>)"}},
        {"python runtime does nothing", [&] { m->setPyRuntimePath(L"/usr/bin"); }, {}},
        {"model results do nothing", [&] { m->subScribeModelResult("K", {}, {}); }, {}},
        {"cloud formula does nothing", [&] { m->requestFormulaInCloud("a", "b", param, {}); }, {}},
        {"cloud save does nothing", [&] { m->saveIndexInCloud({{"a", "b"}}, {}); }, {}},
        {"user right", [&] { m->canAuthUse("L2"); }, {"canAuthUse(L2)"}},
        {"right limits", [&] { m->getAuthLimit(first, second); }, {"getAuthLimit()"}},
        {"hidden value", [&] { m->lookHideVar("V", 7); }, {"lookHideValue(V, 7)"}},
        {"basket signal only", [&] { m->addSectorToBasketTree("B"); }, {}},
        {"event signal only", [&] { m->sendTempHandleEvent(1, 2, 3, "t", nullptr); }, {}},
        {"index signal only", [&] { m->updateIndex("I", 1, 2, se::EFormulaLanguage_Python, se::ERunMode_Normal); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty call list, so the comparison sees only its own calls. The
        // whole list is compared, and an extra call fails as surely as a missing one.
        engine()->clearCalls();
        c.call();
        EXPECT_EQ(engineCalls(), c.expected);
    }
}

TEST_F(FormulaServicesTest, AnswersArePassedOn)
{
    engine()->setAnswer("canAuthUse", false);
    engine()->setAnswer("getAuthLimit", std::make_pair(3, 9));
    engine()->setAnswer("lookHideValue", std::string("secret"));
    engine()->setAnswer("isInitFinish", false);
    engine()->setAnswer("getQuoterConnectedNum", 5);
    engine()->setAnswer("subscribeFormulaTradingRecoder", 77);
    engine()->setCtpConnected(true);
    CFormulaManager* m = manager();
    // Both start at 0, so the 3 and 9 found later can only have been written by getAuthLimit
    // through its reference parameters.
    int first = 0, second = 0;
    m->getAuthLimit(first, second);
    EXPECT_FALSE(m->canAuthUse("L2"));
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(3, 9));
    EXPECT_EQ(m->lookHideVar("V", 1), "secret");
    EXPECT_FALSE(m->isInitFinish());
    EXPECT_EQ(m->getQuoterConnectedNum(), 5);
    EXPECT_EQ(m->subscribeFormulaTradingRecoder("S1", {}), 77);
    EXPECT_TRUE(m->isCtpConnect());
    // The two differently named members have to report the same connection state.
    EXPECT_EQ(m->isCtpConnect(), m->isCtpConnected());
}

TEST_F(FormulaServicesTest, InstrumentListForTheEngine)
{
    // The set is built to tell close cases apart: three cu contracts on SHFE, one of another
    // product, one cu contract on DCE, and a stock without a product.
    install({futures("SHFE", "cu00", "cu"), futures("SHFE", "cu2409", "cu"), futures("SHFE", "cu2410", "cu"),
             futures("SHFE", "al2409", "al"), futures("DCE", "cu2409", "cu"),
             mwservice::CInstrumentDetailPtr(new mwservice::CInstrumentDetail("SH", "600000"))});
    struct Case
    {
        const char* name;
        QVector<QString> keys;
        Texts expected;
    };
    // In the last case SHFEcu00 brings in cu00, cu2409 and cu2410. SHFEcu2409 was asked for as
    // well but appears once, al2409 stands for itself, and the DCE contract stays out because its
    // market differs. In the results, the code comes before the market and SHFE is written SF.
    const Case cases[] = {
        {"unknown keys", {"SH999999", "XX1"}, {}},
        {"a stock, twice", {"SH600000", "SH600000"}, {"600000.SH"}},
        {"a product's 00 instrument and one of its contracts",
         {"SHFEcu2409", "SHFEcu00", "SHFEal2409"},
         {"al2409.SF", "cu00.SF", "cu2409.SF", "cu2410.SF"}},
    };
    CFormulaManager* m = manager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine()->clearCalls();
        m->synchroStockListData(c.keys);
        // The engine is called once even when no key is known; it then receives an empty list.
        EXPECT_EQ(engineCalls().size(), 1u);
        EXPECT_EQ(engine()->lastCall("synchroStockListData").value<Texts>(0), c.expected);
    }
}

TEST_F(FormulaServicesTest, ContinuousInstrumentWithoutADataCentreGoesAlone)
{
    // No data centre is installed here, so there are no sibling contracts to expand to. The key is
    // only for lookup: the cu00.SF that is sent comes from the market and code of the stored
    // detail.
    stocks()->insertCustomDetail("SFZDYcu00", futures("SHFE", "cu00", "cu"));
    manager()->synchroStockListData({"SFZDYcu00"});
    EXPECT_EQ(engine()->lastCall("synchroStockListData").value<Texts>(0), Texts{"cu00.SF"});
}

TEST_F(FormulaServicesTest, NotificationsEmitOnTheCallersThreadInTheirOrder)
{
    CFormulaManager* m = manager();
    // The spies have to exist before the members are called, as a signal emitted earlier would not
    // be recorded.
    QSignalSpy basket(m, &CFormulaManager::sigAddToBasket);
    QSignalSpy event(m, &CFormulaManager::sigTempHandleEvent);
    QSignalSpy index(m, &CFormulaManager::sigUpdateIndex);
    int pointee = 0;

    // Written as UTF-8 bytes so that the text does not depend on the encoding of the source file;
    // it must come through the signal unchanged.
    m->addSectorToBasketTree(QString::fromUtf8("\xe8\x87\xaa\xe9\x80\x89"));
    m->sendTempHandleEvent(1, 2, 3, "text", &pointee);
    // The run mode is a cast number so that it can be recognised in the signal. The arguments do
    // not keep their order: 1, 2, language and 5 are emitted as 2, 1, 5 and language, which slots
    // connected to the signal have to follow.
    m->updateIndex("N", 1, 2, se::EFormulaLanguage_Python, static_cast<se::ERunMode>(5));

    // Direct connections: emitted before the members return.
    ASSERT_EQ(basket.count(), 1);
    EXPECT_EQ(basket[0][0].toString(), QString::fromUtf8("\xe8\x87\xaa\xe9\x80\x89"));
    ASSERT_EQ(event.count(), 1);
    EXPECT_EQ(event[0][0].toInt(), 1);
    EXPECT_EQ(event[0][1].toInt(), 2);
    EXPECT_EQ(event[0][2].toInt(), 3);
    EXPECT_EQ(event[0][3].toString(), "text");
    // The address itself is carried through the signal, so a receiver sees the caller's own
    // object, which has to stay alive while it is used.
    EXPECT_EQ(event[0][4].value<void*>(), &pointee);
    ASSERT_EQ(index.count(), 1);
    EXPECT_EQ(index[0][0].toString(), "N");
    EXPECT_EQ(index[0][1].toInt(), 2); // b
    EXPECT_EQ(index[0][2].toInt(), 1); // a
    EXPECT_EQ(index[0][3].toInt(), 5); // run mode
    EXPECT_EQ(index[0][4].toInt(), 1); // language
}

TEST_F(FormulaServicesTest, CallbacksGoToTheEngineUnchanged)
{
    CFormulaManager* m = manager();
    // Counters are atomic because the callbacks run on engine threads while the test thread reads
    // them.
    std::atomic<int> sector{0}, records{0}, orders{0};
    std::atomic<bool> onEngine{true};
    // Starts at true and stays false once any callback has run elsewhere. The three counts checked
    // below make sure that it was really called.
    auto note = [&] { onEngine = onEngine && se::EngineDriver::isEngineThread(); };
    // Scripts the result code 0, which the sector callback must receive for its counter to go up.
    engine()->queueAnswer("customerSectorListChanged", 0);
    std::string name = "MINE";
    Texts codes;
    m->customerSectorListChanged(name, codes, se::SectorOP_Position, [&](int r) {
        sector += r == 0;
        note();
    });
    // The returned number identifies this subscription and is needed again to end it.
    const int n = m->subscribeFormulaTradingRecoder(
        "S1", [&](const std::string& id, const std::vector<se::PassorderArgumentsPtr>& r) {
            // Counts only a delivery with the right id and exactly one record; the record itself
            // is null, so its content is not read.
            records += id == "S1" && r.size() == 1;
            note();
        });
    m->registerOrderCallBack([&](std::string a, std::string b) {
        orders += a == "o" && b == "p";
        note();
    });
    ASSERT_TRUE(engine()->deliverTradeRecords("S1", {se::PassorderArgumentsPtr()}).wait());
    ASSERT_TRUE(engine()->deliverOrder("o", "p").wait());
    // The sector callback has no delivery of its own to wait for, so the test waits until the
    // engine has no work left before reading the counters.
    engine()->waitIdle();
    EXPECT_EQ(sector.load(), 1);
    EXPECT_EQ(records.load(), 1);
    EXPECT_EQ(orders.load(), 1);
    EXPECT_TRUE(onEngine.load());

    m->unsubscribeFormulaTradingRecoder("S1", n);
    // After the unsubscribe the delivery still completes, so wait() succeeds, but delivered() is
    // false because no callback is registered for S1 any more.
    const se::Delivery late = engine()->deliverTradeRecords("S1", {});
    ASSERT_TRUE(late.wait());
    EXPECT_FALSE(late.delivered());
}

} // namespace
