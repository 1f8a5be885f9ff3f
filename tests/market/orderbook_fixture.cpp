/*
 * Builds feed ticks, reads queues back as plain number lists and sets up the instruments and
 * models that the order-book tests run on. The tick makers fill in only the fields that their
 * arguments name and leave the rest at the tick type's defaults. A cancellation is built through
 * deal, so both share one layout. In a model test SetUp has to register the instruments before
 * makeModel names one by its key; load then feeds the model and update gathers what it reports.
 */
#include "orderbook_fixture.h"

#include <boost/make_shared.hpp>

#include "hubcore/datacenter.h"
#include "market/stockmanager.h"

namespace orderbooktest {

quoter::OrderDataPtr order(int64_t time, int64_t no, double price, int64_t volume, int side, int kind)
{
    auto tick = boost::make_shared<quoter::OrderData>();
    tick->m_time = time;
    tick->m_dPrice = price;
    tick->m_nVolume = volume;
    tick->m_nOrderNo = no;
    tick->m_nOrderKind = kind;
    tick->m_nSide = side;
    return tick;
}

quoter::TransactionDataPtr deal(int64_t time, int32_t buyNo, int32_t sellNo, int64_t volume, double price, int kind)
{
    auto tick = boost::make_shared<quoter::TransactionData>();
    tick->m_time = time;
    tick->m_dPrice = price;
    tick->m_nVolume = volume;
    tick->m_nBuyOrderNo = buyNo;
    tick->m_nSellOrderNo = sellNo;
    tick->m_nTradeKind = kind;
    return tick;
}

quoter::TransactionDataPtr cancel(int64_t time, int32_t buyNo, int32_t sellNo, int64_t volume)
{
    return deal(time, buyNo, sellNo, volume, 0.0, kCancel);
}

quoter::QuoterDepthDataPtr depth(int64_t time, const std::vector<DepthLevel>& bids,
                                 const std::vector<DepthLevel>& asks, double lastPrice, int64_t cumulative)
{
    auto tick = boost::make_shared<quoter::QuoterDepthData>();
    tick->m_time = time;
    tick->m_dLastPrice = lastPrice;
    tick->m_nVolume = cumulative;
    // The cap of ten guards the level slots of the tick: of twelve bids the last two are dropped,
    // and with three bids the other slots keep their defaults.
    for (size_t i = 0; i < bids.size() && i < 10; ++i) {
        tick->m_dBidPrice[i] = bids[i].first;
        tick->m_nBidVolume[i] = bids[i].second;
    }
    for (size_t i = 0; i < asks.size() && i < 10; ++i) {
        tick->m_dAskPrice[i] = asks[i].first;
        tick->m_nAskVolume[i] = asks[i].second;
    }
    return tick;
}

// The result follows the iteration order of the map that getQuotes fills: orders 10 and 12 with
// 300 and 200 left give {300, 200}.
std::vector<int64_t> remainings(const KQ::SingleQueue& queue)
{
    KQ::SingleQueue::QuoteMap quotes;
    queue.getQuotes(quotes);
    std::vector<int64_t> out;
    for (const auto& entry : quotes)
        out.push_back(entry.second->remaining());
    return out;
}

std::vector<int64_t> orderNumbers(const KQ::SingleQueue& queue)
{
    KQ::SingleQueue::QuoteMap quotes;
    queue.getQuotes(quotes);
    std::vector<int64_t> out;
    for (const auto& entry : quotes)
        out.push_back(entry.first);
    return out;
}

void OrderBookFixture::SetUp()
{
    MarketFixture::SetUp();
    auto stock = markettest::inst("SH", "600000", "Stock");
    stock->PriceTick = 0.01;
    auto repo = markettest::inst("SZ", "131810", "Repo");
    repo->PriceTick = 0.001;
    auto noTick = markettest::inst("SH", "600009", "NoTick");
    noTick->PriceTick = 0.0;
    mwservice::DataCenterPtr dc(new mwservice::DataCenter);
    dc->addInstruments({stock, repo, noTick});
    // The stock manager is a singleton, so code that fetches it by itself sees the list set here.
    utils::CSingletonT<KQ::CStockManager>::instance()->initInstrumentsToDataCenter(dc);
}

ModelProbePtr OrderBookFixture::makeModel(bool depthPaced, const QString& key)
{
    ModelProbePtr model(new ModelProbe(depthPaced, 0));
    model->setStock(key);
    return model;
}

void OrderBookFixture::load(KQ::CDepthThousandItemModel& model, const std::vector<quoter::OrderDataPtr>& orders,
                            const std::vector<quoter::TransactionDataPtr>& deals)
{
    // An empty load still makes one call, with 0 and a null tick. Otherwise the first tick goes in
    // with 0 and the later ones with 3, so three orders give 0, 3, 3.
    if (orders.empty()) {
        model.doEntrust(0, quoter::QuoterBasePtr());
    } else {
        for (size_t i = 0; i < orders.size(); ++i)
            model.doEntrust(i == 0 ? 0 : 3, orders[i]);
    }
    if (deals.empty()) {
        model.doTransaction(0, quoter::QuoterBasePtr());
    } else {
        for (size_t i = 0; i < deals.size(); ++i)
            model.doTransaction(i == 0 ? 0 : 3, deals[i]);
    }
}

OrderBookFixture::Update OrderBookFixture::update(KQ::CDepthThousandItemModel& model)
{
    Update out;
    out.changed = model.checkUpdate(out.flags, out.bids, out.asks, out.price, out.volume);
    return out;
}

} // namespace orderbooktest
