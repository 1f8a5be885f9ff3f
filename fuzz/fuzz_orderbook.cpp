// fuzz-libs: qv_market qv_formula
//
// The thousand-level order book's feed on arbitrary bytes. The bytes become
// order, trade, cancellation and ten-level snapshot records of feed phases
// 0, 3 and live, with record builds between, fed alike to two models: one as
// shipped and one whose change update walks every level. After every step
// nothing may crash or hit undefined behaviour, each queue's total and count
// equal its orders' remaining volumes, level records exist only at indexes
// of 1 or more that have a queue, and both models show the same levels; the
// records both build are the same. The order and trade ticks also go
// straight to a bare book and to the book in its plain first form
// (tests/market/orderbookreference_fixture.h): the same answers and flags,
// and after every tick the same queues, orders, levels, parked trades and
// times.
//
// Step layout (see `Reader`): one op byte (op % 5: order, trade,
// cancellation, snapshot, record build; op / 5 % 3: phase 0, 3 or live),
// then the step's fields. Prices are offsets around 10.00 with a few codes
// for hostile values (NaN, infinity, the missing marker, 0, negative, beyond
// 32 bits); volumes are 16-bit with codes for negative, beyond 32 bits and
// missing. Snapshot volumes stay below 65,536 lots: the filler orders that
// complete a level grow with the volume.
//
// Seeds in corpus/orderbook/: small hand-made streams (see its README).
#include <QCoreApplication>

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "basekit/logcenter.h"
#include "formula/formulamanager.h"
#include "formula/icmetatypes.h"
#include "hubcore/datacenter.h"
#include "market/depththousanditemmodel.h"
#include "market/quotequeues.h"
#include "market/stockmanager.h"
#include "bookprobe.h"
#include "orderbookreference_fixture.h"

namespace {

class Model : public KQ::CDepthThousandItemModel
{
public:
    using CDepthThousandItemModel::book;
};
typedef boost::shared_ptr<Model> ModelPtr;

class Reader
{
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t word() { return static_cast<uint16_t>(byte() << 8 | byte()); }

    double price()
    {
        const uint8_t code = byte();
        switch (code) {
        case 250: return std::nan("");
        case 251: return std::numeric_limits<double>::infinity();
        case 252: return quoter::INVALID_DOUBLE;
        case 253: return 0.0;
        case 254: return -1.0;
        case 255: return 1e12;
        default: return 10.00 + 0.01 * (static_cast<int>(code % 40) - 20);
        }
    }

    int64_t volume()
    {
        const uint16_t code = word();
        switch (code) {
        case 0xFFFF: return -1;
        case 0xFFFE: return int64_t(1) << 33;
        case 0xFFFD: return quoter::INVALID_INT64;
        default: return code;
        }
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void sameLevels(const KQ::CQuoteQueues::EntrustMap& a, const KQ::CQuoteQueues::EntrustMap& b)
{
    check(a.size() == b.size());
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        check(ia->first == ib->first && ia->first >= 1);
        const KQ::EntrustData& x = *ia->second;
        const KQ::EntrustData& y = *ib->second;
        check(x.m_nVolume == y.m_nVolume && x.m_nDelta == y.m_nDelta && x.m_nCount == y.m_nCount);
    }
}

void sameRecords(const quoter::QuoterBasePtr& a, const quoter::QuoterBasePtr& b)
{
    const auto x = boost::dynamic_pointer_cast<quoter::LevelThousandData>(a);
    const auto y = boost::dynamic_pointer_cast<quoter::LevelThousandData>(b);
    check(x && y);
    check(x->m_time == y->m_time && x->m_vecBidPrices == y->m_vecBidPrices &&
          x->m_vecBidVolumes == y->m_vecBidVolumes && x->m_vecBidCounts == y->m_vecBidCounts &&
          x->m_mapBidQueues == y->m_mapBidQueues && x->m_vecAskPrices == y->m_vecAskPrices &&
          x->m_vecAskVolumes == y->m_vecAskVolumes && x->m_vecAskCounts == y->m_vecAskCounts &&
          x->m_mapAskQueues == y->m_mapAskQueues);
    check(x->m_vecBidPrices.size() == x->m_vecBidVolumes.size() &&
          x->m_vecAskPrices.size() == x->m_vecAskCounts.size());
}

/** Equal, or both not a number (a market order's pseudo-level keeps the tick's price). */
bool samePrice(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

void sameSide(orderbooktest::BookProbe& book, const orderbooktest::ReferenceBook& ref, bool bid)
{
    const KQ::CQuoteQueues::QueueMap& queues = bid ? book.m_mapBidQueues : book.m_mapAskQueues;
    const auto& refQueues = bid ? ref.bidQueues : ref.askQueues;
    check(queues.size() == refQueues.size());
    auto r = refQueues.begin();
    for (auto q = queues.begin(); q != queues.end(); ++q, ++r) {
        const KQ::SingleQueue& queue = *q->second;
        const orderbooktest::RefQueue& expected = r->second;
        check(q->first == r->first && queue.m_bActive == expected.active && queue.m_nLastTime == expected.lastTime &&
              samePrice(queue.m_dPrice, expected.price) && queue.m_nTotalVolume == expected.total &&
              queue.m_nCount == expected.count && queue.m_nDelta == expected.delta &&
              queue.m_mapQuotes.size() == expected.quotes.size());
        auto e = expected.quotes.begin();
        for (auto o = queue.m_mapQuotes.begin(); o != queue.m_mapQuotes.end(); ++o, ++e) {
            const KQ::SingleQuote& quote = *o->second;
            check(o->first == e->first && quote.m_nOrderNo == e->first && quote.m_nTime == e->second.time &&
                  quote.m_nVolume == e->second.volume && quote.m_nDealVolume == e->second.dealVolume &&
                  quote.m_nStatus == e->second.status);
        }
    }
    const KQ::CQuoteQueues::EntrustMap& levels = bid ? book.m_mapBids : book.m_mapAsks;
    const auto& refLevels = bid ? ref.bids : ref.asks;
    check(levels.size() == refLevels.size());
    auto l = refLevels.begin();
    for (auto level = levels.begin(); level != levels.end(); ++level, ++l) {
        const KQ::EntrustData& x = *level->second;
        check(level->first == l->first && x.m_dPrice == l->second.price && x.m_nVolume == l->second.volume &&
              x.m_nDelta == l->second.delta && x.m_nCount == l->second.count);
    }
    const auto& pending = bid ? book.m_mapPendingBuyDeals : book.m_mapPendingSellDeals;
    const auto& refPending = bid ? ref.pendingBuy : ref.pendingSell;
    check(pending.size() == refPending.size());
    for (const auto& entry : refPending) {
        const auto it = pending.find(entry.first);
        check(it != pending.end() && it->second.size() == entry.second.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    utils::CLogCenter::setLogEnabled(false);
    KQ::registerIcMetaTypes();
    utils::CSingletonT<KQ::CFormulaManager>::instance();
    auto stock = boost::make_shared<mwservice::CInstrumentDetail>("SH", "600000", "Stock");
    stock->PriceTick = 0.01;
    mwservice::DataCenterPtr dc(new mwservice::DataCenter);
    dc->addInstruments({stock});
    utils::CSingletonT<KQ::CStockManager>::instance()->initInstrumentsToDataCenter(dc);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelPtr models[2] = {ModelPtr(new Model), ModelPtr(new Model)};
    models[1]->book().setDeltaWalk(true);
    for (const ModelPtr& model : models)
        model->setStock(QStringLiteral("SH600000"));
    // The instrument the bare book compares ticks with (the reference takes
    // every tick as its own).
    static const mwservice::CInstrumentDetailPtr kStock(new mwservice::CInstrumentDetail("SH", "600000", "Stock"));
    orderbooktest::BookProbe book;
    book.setStockData(kStock, 0.01, 100);
    orderbooktest::ReferenceBook ref(0.01, 100);

    Reader in(data, size);
    int64_t time = 1000;
    int64_t lastNo = 0;
    int64_t key = 0;
    for (int step = 0; step < 400 && !in.atEnd(); ++step) {
        const uint8_t op = in.byte();
        static const int kPhases[] = {0, 3, 9};
        const int phase = kPhases[(op / 5) % 3];
        time += in.byte() * 10;  // up to 2.55 s a step: changes age out
        quoter::QuoterBasePtr record;
        switch (op % 5) {
        case 0: {
            auto order = boost::make_shared<quoter::OrderData>();
            order->m_time = time;
            lastNo += static_cast<int8_t>(in.byte());  // repeats and steps back too
            order->m_nOrderNo = lastNo;
            order->m_dPrice = in.price();
            order->m_nVolume = in.volume();
            order->m_nOrderKind = in.byte() % 8;
            order->m_nSide = in.byte() % 4;
            record = order;
            break;
        }
        case 1:
        case 2: {
            auto deal = boost::make_shared<quoter::TransactionData>();
            deal->m_time = time;
            const uint8_t buy = in.byte();
            const uint8_t sell = in.byte();
            deal->m_nBuyOrderNo = buy ? static_cast<int32_t>(lastNo + 8 - buy % 32) : 0;
            deal->m_nSellOrderNo = sell ? static_cast<int32_t>(lastNo + 8 - sell % 32) : 0;
            deal->m_dPrice = in.price();
            deal->m_nVolume = in.volume();
            deal->m_nTradeKind = op % 5 == 2 ? 3 : 0;
            record = deal;
            break;
        }
        case 3: {
            auto depth = boost::make_shared<quoter::QuoterDepthData>();
            depth->m_time = time - 20 + in.byte() % 40;
            depth->m_dLastPrice = in.price();
            const uint8_t cumulative = in.byte();
            depth->m_nVolume = cumulative == 255 ? quoter::INVALID_INT64 : int64_t(cumulative) * 100 + time;
            const uint8_t counts = in.byte();
            for (int i = 0; i < (counts & 15) % 11; ++i) {
                depth->m_dBidPrice[i] = in.price();
                const uint16_t v = in.word();
                depth->m_nBidVolume[i] = v == 0xFFFF ? quoter::INVALID_INT64 : v == 0xFFFE ? (int64_t(1) << 32) - 1 : v;
            }
            for (int i = 0; i < (counts >> 4) % 11; ++i) {
                depth->m_dAskPrice[i] = in.price();
                const uint16_t v = in.word();
                depth->m_nAskVolume[i] = v == 0xFFFF ? quoter::INVALID_INT64 : v == 0xFFFE ? (int64_t(1) << 32) - 1 : v;
            }
            record = depth;
            break;
        }
        default: {
            ++key;
            const double price = in.price();
            const bool bid = in.byte() & 1;
            for (const ModelPtr& model : models) {
                model->tryCreateItemData(key % 3);
                auto queue = model->getQueue(bid, price);
                check(static_cast<bool>(queue));
            }
            sameRecords(models[0]->getItemData(key % 3), models[1]->getItemData(key % 3));
            break;
        }
        }

        for (const ModelPtr& model : models) {
            if (!record)
                break;
            switch (record->kind()) {
            case quoter::EQuoterKind_Order: model->doEntrust(phase, record); break;
            case quoter::EQuoterKind_Transaction: model->doTransaction(phase, record); break;
            default: model->doQuoter(0, record); break;
            }
        }
        if (record && (record->kind() == quoter::EQuoterKind_Order || record->kind() == quoter::EQuoterKind_Transaction)) {
            // Live ticks run the change update, load records not (as the model feeds its book).
            const bool update = phase != 3;
            int flags = 0;
            int refFlags = 0;
            bool ok = false;
            bool refOk = false;
            if (record->kind() == quoter::EQuoterKind_Order) {
                const auto tick = boost::static_pointer_cast<quoter::OrderData>(record);
                ok = book.order(kStock, tick, flags, update);
                refOk = ref.order(*tick, refFlags, update);
            } else {
                const auto tick = boost::static_pointer_cast<quoter::TransactionData>(record);
                ok = book.deal(kStock, tick, flags, update);
                refOk = ref.deal(*tick, refFlags, update);
            }
            check(ok == refOk && flags == refFlags && book.m_nLastTime == ref.lastTime &&
                  book.m_nLastOrderNo == ref.lastOrderNo);
            sameSide(book, ref, true);
            sameSide(book, ref, false);
            check(book.checkConsistency());
        }
        for (const ModelPtr& model : models)
            check(model->book().checkConsistency());
        sameLevels(models[0]->book().getBids(), models[1]->book().getBids());
        sameLevels(models[0]->book().getAsks(), models[1]->book().getAsks());
    }
    return 0;
}
