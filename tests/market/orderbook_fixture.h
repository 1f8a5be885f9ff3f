#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bookprobe.h"
#include "market/depththousanditemmodel.h"
#include "market/quotequeues.h"
#include "market_fixture.h"
#include "tickbase/orderdata.h"
#include "tickbase/quoterdepthdata.h"
#include "tickbase/transactiondata.h"

// Ticks and probes shared by the order-book tests.

namespace orderbooktest {

constexpr int kBuy = 1;
constexpr int kSell = 2;
constexpr int kLimit = 1;
constexpr int kCancel = 3;

/** A limit order (kind 1) unless `kind` says otherwise. */
quoter::OrderDataPtr order(int64_t time, int64_t no, double price, int64_t volume, int side = kBuy,
                           int kind = kLimit);
/** A trade (kind 0) or, with kind 3, a cancellation. */
quoter::TransactionDataPtr deal(int64_t time, int32_t buyNo, int32_t sellNo, int64_t volume, double price = 10.0,
                                int kind = 0);
quoter::TransactionDataPtr cancel(int64_t time, int32_t buyNo, int32_t sellNo, int64_t volume);

/** Price and volume (in lots) of one snapshot level. */
typedef std::pair<double, int64_t> DepthLevel;
/** A snapshot: bids best first, asks best first, last price, cumulative volume. */
quoter::QuoterDepthDataPtr depth(int64_t time, const std::vector<DepthLevel>& bids,
                                 const std::vector<DepthLevel>& asks, double lastPrice = 10.0,
                                 int64_t cumulative = 0);

/** The model with its protected members in reach. */
class ModelProbe : public KQ::CDepthThousandItemModel
{
public:
    using CDepthThousandItemModel::CDepthThousandItemModel;
    using CDepthThousandItemModel::book;
    using CDepthThousandItemModel::getAsks;
    using CDepthThousandItemModel::getBids;
    using CDepthThousandItemModel::isContinousStatus;
    using CDepthThousandItemModel::sendData;
};
typedef boost::shared_ptr<ModelProbe> ModelProbePtr;

/** Remaining volumes of a queue's orders, in queue order. */
std::vector<int64_t> remainings(const KQ::SingleQueue& queue);
/** Order numbers of a queue, in queue order. */
std::vector<int64_t> orderNumbers(const KQ::SingleQueue& queue);

/**
 * Model tests: the instrument list holds "SH600000" (tick 0.01, lot 100),
 * "SZ131810" (a Shenzhen repo, tick 0.001, lot 10) and "SH600009" (tick 0).
 */
class OrderBookFixture : public markettest::MarketFixture
{
protected:
    void SetUp() override;

public:
    /** A model on "SH600000" (unless `key` says otherwise). */
    static ModelProbePtr makeModel(bool depthPaced = false, const QString& key = QStringLiteral("SH600000"));
    /** Both loads in: an order load and a trade load of the given ticks (each may be empty). */
    static void load(KQ::CDepthThousandItemModel& model, const std::vector<quoter::OrderDataPtr>& orders,
                     const std::vector<quoter::TransactionDataPtr>& deals);
    /** checkUpdate's result, flags and levels. */
    struct Update
    {
        bool changed = false;
        int flags = 0;
        std::vector<KQ::EntrustDataPtr> bids;
        std::vector<KQ::EntrustDataPtr> asks;
        double price = 0.0;
        int volume = 0;
    };
    static Update update(KQ::CDepthThousandItemModel& model);
};

} // namespace orderbooktest
