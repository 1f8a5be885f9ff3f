/*
 * Checks that the data centre answers history requests through callbacks on its own worker thread,
 * in the order they were asked, and that instrument lookups go to an installed provider. The test
 * fills a series, queues three requests, waits for the worker to go idle and only then reads what
 * the callbacks recorded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "feedhub/datacenter.h"
#include "tickbase/klinedata.h"

namespace {

// Echoes the asked market and code in a new record, so a non-null answer shows that the lookup was
// passed on to it.
class StubImp : public quoter::IInstrumentImp
{
public:
    std::map<std::string, mwservice::CInstrumentDetailPtr> getAllInstruments() override { return {}; }
    std::map<std::string, mwservice::CInstrumentDetailPtr> getMarketInstruments(const std::string&) override
    {
        return {};
    }
    mwservice::CInstrumentDetailPtr getInstrument(const std::string& market, const std::string& code) override
    {
        return mwservice::CInstrumentDetailPtr(new mwservice::CInstrumentDetail(market, code));
    }
    std::string getKwplCode(const std::string& code) override { return code; }
};

TEST(DataCenterThreads, AsyncAnswersComeFromTheWorkerInOrder)
{
    se::DataCenter* dc = utils::CSingletonT<se::DataCenter>::instance();
    dc->clear();
    quoter::KLineData k;
    k.m_dClose = 9.5;
    dc->setSeries("SH", "600000", 1010, {k.clone()});

    std::vector<int> order;
    std::atomic<bool> onWorker{true};
    std::mutex m;
    auto cb = [&](int tag) {
        return [&, tag](int, int, const std::vector<quoter::QuoterBasePtr>& records) {
            onWorker = onWorker && dc->isWorkerThread();
            std::lock_guard<std::mutex> lock(m);
            // Packs the request's tag and record count into one number: tag 1 with one record
            // gives 11, tag 2 with none gives 20.
            order.push_back(tag * 10 + int(records.size()));
        };
    };
    quoter::TSMetaInfo close("SH", "600000", 1010, 6000);
    quoter::TSMetaInfo none("SH", "600001", 1010, 6000);
    dc->getCloseQuote(close, cb(1));
    dc->requestHistoryQuote(none, quoter::TRegionInfo(), cb(2));
    dc->getCloseQuote(close, cb(3));
    ASSERT_TRUE(dc->waitIdle());
    EXPECT_TRUE(onWorker);
    EXPECT_EQ(order, (std::vector<int>{11, 20, 31}));
    EXPECT_EQ(dc->calls().front(), "getCloseQuote(SH, 600000, 1010, 6000)");

    EXPECT_FALSE(dc->getInstrument("SH", "600000"));
    dc->setInstrumentImp(quoter::IInstrumentImpPtr(new StubImp));
    EXPECT_EQ(dc->getInstrument("SH", "600000")->InstrumentID, "600000");
    // Takes the stub out before the singleton is released.
    dc->setInstrumentImp(quoter::IInstrumentImpPtr());
    utils::CSingletonT<se::DataCenter>::release();
}

} // namespace
