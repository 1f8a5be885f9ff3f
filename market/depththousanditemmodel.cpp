/*
 * Collects the order, trade and snapshot feed of one instrument and keeps its order book in step.
 * Order and trade records are appended to stored lists first; m_nLoadState gathers one bit per
 * kind of load, and once both are set replayAll builds the queues from those lists and later
 * records go straight to the book. Snapshots take a separate path into per-side level maps and a
 * volume difference. Each path reports through m_nUpdateFlags. An instrument must be set first,
 * since the feed methods drop records without one, and the recursive model lock covers all this
 * state.
 */
#include "market/depththousanditemmodel.h"

#include <cmath>
#include <limits>

#include "basekit/markets.h"
#include "basekit/stockkey.h"
#include "common/log.h"
#include "market/orderbookrules_p.h"
#include "market/stockmanager.h"

namespace KQ {

using namespace orderbook;

namespace {

// Each kind needs a bit of its own, because all kinds share the one m_nWarned mask.
enum ModelWarning : unsigned
{
    EmptyDepthLevel = 1u << 0,
    MissingDepthVolume = 1u << 1,
};

/** Added to an order's traded volume for a loaded cancellation: more than any order holds. */
constexpr int64_t kCancelledVolume = 10000000000LL;

} // namespace

CDepthThousandItemModel::CDepthThousandItemModel() : CDepthThousandItemModel(false, -1) {}

CDepthThousandItemModel::CDepthThousandItemModel(bool depthPaced, int /*unused*/)
    : m_pStrand(utils::CSingletonT<net::RPCEngine>::instance()->getStrand("datasource_callback")),
      m_bDepthPaced(depthPaced)
{
    m_pTimer.reset(new boost::asio::deadline_timer(m_pStrand->context()));
}

CDepthThousandItemModel::~CDepthThousandItemModel()
{
    clear(true, true);
}

// --- Instrument -----------------------------------------------------------------

void CDepthThousandItemModel::setStock(const QString& key)
{
    // Looked up before the model lock is taken, so feeding threads do not wait for the search.
    const mwservice::CInstrumentDetailPtr instrument =
        utils::CSingletonT<CStockManager>::instance()->getInstrumentDetail(key);
    Lock lock(m_mutex);
    m_pInstrument = instrument;
    initStockParams();
    m_nUpdateFlags = 1;
}

void CDepthThousandItemModel::initStockParams()
{
    // setStock and clear already hold this lock when they call in, which works only because the
    // mutex is recursive.
    Lock lock(m_mutex);
    if (m_pInstrument) {
        // The model keeps the checked tick for its own level indices, while the book below
        // receives the instrument's raw one.
        m_dPriceTick = usablePriceTick(m_pInstrument->PriceTick);
        if (isLoan(m_pInstrument->ExchangeID, m_pInstrument->InstrumentID, 0) ||
            isShenzhenGovernmentLoanRepurchase(m_pInstrument->InstrumentID))
            m_nLotSize = 10;
        else
            m_nLotSize = 100;
    } else {
        m_dPriceTick = kDefaultPriceTick;
        m_nLotSize = 1;
    }
    // The book warns once about an unusable tick of the instrument.
    m_queues.setStockData(m_pInstrument, m_pInstrument ? m_pInstrument->PriceTick : m_dPriceTick, m_nLotSize);
}

std::string CDepthThousandItemModel::getStockKey()
{
    Lock lock(m_mutex);
    if (!m_pInstrument)
        return std::string();
    return utils::qvStockKey(m_pInstrument->ExchangeID, m_pInstrument->InstrumentID);
}

void CDepthThousandItemModel::clear(bool stop, bool clearItems)
{
    // Taken first, so that no tick reaches the book between its clearing and
    // the reset of the model's own state.
    Lock lock(m_mutex);
    if (clearItems)
        m_mapItems.clear();
    m_dPriceTick = kDefaultPriceTick;
    m_dLastPrice = quoter::INVALID_DOUBLE;
    m_dDepthPrice = quoter::INVALID_DOUBLE;
    m_nLastVolume = 0;
    m_nDepthVolume = 0;
    m_nDepthVolumeTime = 0;
    m_pLastDepth.reset();
    m_listOrders.clear();
    m_listDeals.clear();
    m_mapDepthAsks.clear();
    m_mapDepthBids.clear();
    m_mapDealVolume.clear();
    m_mapShowAsks.clear();
    m_mapShowBids.clear();
    m_dDepthBestAsk = 1e10;
    m_dDepthBestBid = 0.0;
    m_nDepthTime = 0;
    m_bContinuous = false;
    // From here live ticks are only stored again, until a load of each kind has arrived.
    m_nLoadState = 0;
    m_nUpdateFlags = 1;
    if (stop)
        m_bStopped = true;
    m_queues.clear();
    // Restores the tick and lot size of the kept instrument, undoing the default tick set above,
    // and hands them to the book just cleared.
    initStockParams();
}

// --- Order and trade ticks ----------------------------------------------------------

void CDepthThousandItemModel::doEntrust(int phase, const quoter::QuoterBasePtr& record)
{
    // Live ticks are applied under the model lock too: a replay, a clear or
    // the snapshot reconciliation never interleaves with them. The
    // instrument changes only under this lock, so it is read in place.
    Lock lock(m_mutex);
    const mwservice::CInstrumentDetailPtr& instrument = m_pInstrument;
    if (!instrument)
        return;

    if (phase != 0 && phase != 3) {
        quoter::OrderDataPtr order = tickAs<quoter::OrderData>(record);
        if (!order)
            return;
        // The stored copy is the one handed on: no further reference count.
        const quoter::OrderDataPtr& stored = m_listOrders.push_back(std::move(order));
        // A live order that comes before both loads is not lost: it sits in m_listOrders and
        // enters the book with the next full replay.
        if (m_nLoadState == 3) {
            int flags = 0;
            if (m_queues.order(instrument, stored, flags, true) && !m_bDepthPaced)
                m_nUpdateFlags |= flags;
        }
        return;
    }

    const quoter::OrderDataPtr order = tickAs<quoter::OrderData>(record);
    if (phase == 0)
        m_listOrders.clear();
    if (order)
        m_listOrders.push_back(order);
    // Set even when the record held no order, so an empty load still counts as arrived and cannot
    // hold the book back.
    m_nLoadState |= 2;
    if (m_nLoadState != 3)
        return;

    if (phase == 0) {
        if (!replayAll(instrument))
            return;
    } else if (order) {
        // With 500 ordered and 300 traded the order goes into the book; with 500 traded, or a
        // cancellation's 10^10 added, it is left out.
        const int64_t* traded = m_mapDealVolume.find(order->m_nOrderNo);
        if (traded && order->m_nVolume <= *traded)
            return;  // filled or cancelled during the load
        int flags = 0;
        // Only a refusal with flags 16 ends the call here; after any other refusal the update
        // below still happens.
        if (!m_queues.order(instrument, order, flags, false) && flags == 16)
            return;
    }
    // Load records pass false to the book and are followed by this one call, whereas live ones
    // pass true and need none. Flag 1 is then raised even with depth pacing.
    m_queues.updateDelta();
    m_nUpdateFlags |= 1;
}

void CDepthThousandItemModel::doTransaction(int phase, const quoter::QuoterBasePtr& record)
{
    Lock lock(m_mutex);
    const mwservice::CInstrumentDetailPtr& instrument = m_pInstrument;
    if (!instrument)
        return;

    if (phase != 0 && phase != 3) {
        quoter::TransactionDataPtr live = tickAs<quoter::TransactionData>(record);
        if (!live)
            return;
        const quoter::TransactionDataPtr& deal = m_listDeals.push_back(std::move(live));
        if (m_nLoadState == 3) {
            int flags = 0;
            if (m_queues.deal(instrument, deal, flags, true)) {
                if (!m_bDepthPaced)
                    m_nUpdateFlags |= flags;
                // Kind 3 is a cancellation, so it must not change the last price or volume. Depth
                // pacing holds back the flags above, but not this.
                if (deal->m_nTradeKind != 3)
                    setLastTrade(*deal);
            }
        }
        return;
    }

    const quoter::TransactionDataPtr deal = tickAs<quoter::TransactionData>(record);
    if (phase == 0) {
        m_listDeals.clear();
        // The totals are derived from the stored trades, so they restart together. An order load
        // leaves them alone, because the trades may have been loaded first.
        m_mapDealVolume.clear();
    }
    if (deal) {
        m_listDeals.push_back(deal);
        noteLoadedDeal(*deal);
    }
    m_nLoadState |= 1;
    if (m_nLoadState != 3)
        return;

    // A further record needs only its own trade applied; a first record replaced the whole list
    // and needs the full rebuild.
    if (phase == 3) {
        if (deal) {
            int flags = 0;
            if (!m_queues.deal(instrument, deal, flags, false) && flags == 16)
                return;
            if (deal->m_nTradeKind != 3)
                setLastTrade(*deal);
        }
    } else if (m_listOrders.empty()) {
        // With no stored orders there are no queues for the trades to act on, so the book is
        // emptied and the trades are not replayed.
        m_queues.clearEntrusts();
        m_queues.clearTransactions();
    } else if (!replayAll(instrument)) {
        return;
    }
    m_queues.updateDelta();
    m_nUpdateFlags |= 1;
}

void CDepthThousandItemModel::noteLoadedDeal(const quoter::TransactionData& deal)
{
    // A tick the book would refuse (hostile volume) counts for nothing here either.
    if (!isAcceptedVolume(deal.m_nVolume))
        return;
    // The large amount makes the test "ordered volume <= traded" true for a cancelled order
    // whatever its size, so one comparison covers both filled and cancelled.
    const int64_t add = deal.m_nTradeKind == 3 ? kCancelledVolume : deal.m_nVolume;
    // A trade of 300 adds 300 to the buying and to the selling order; number 0 names no order and
    // is skipped.
    for (const int32_t orderNo : {deal.m_nBuyOrderNo, deal.m_nSellOrderNo}) {
        if (orderNo == 0)
            continue;
        int64_t* traded = nullptr;
        // The 0 is only the start for a new number. An existing total has to stay, since an order
        // may be filled by several trades.
        m_mapDealVolume.insert(orderNo, 0, &traded);
        *traded = addSaturated(*traded, add);
    }
}

void CDepthThousandItemModel::setLastTrade(const quoter::TransactionData& deal)
{
    // Checked before the cast below narrows the volume to 32 bits.
    if (!isAcceptedVolume(deal.m_nVolume))
        return;
    const int32_t volume = static_cast<int32_t>(deal.m_nVolume);
    m_dLastPrice = deal.m_dPrice;
    // Converts to lots, rounding halves up and giving at least 1: with a lot of 100, a volume of
    // 250 gives 3, 249 gives 2 and 40 gives 1.
    m_nLastVolume = volume >= m_nLotSize ? static_cast<int32_t>(static_cast<double>(volume) / m_nLotSize + 0.5) : 1;
}

bool CDepthThousandItemModel::replayAll(const mwservice::CInstrumentDetailPtr& instrument)
{
    // The model lock is held by the caller for the whole replay.
    m_queues.clearEntrusts();
    m_queues.clearTransactions();
    // Numbers of the orders left out of the first pass. The second pass needs them to recognise
    // trades that have nothing left to act on.
    FlatInt64Set finished;
    const bool ordersReplayed = m_listOrders.forEach([&](const quoter::OrderDataPtr& order) {
        const int64_t* traded = m_mapDealVolume.find(order->m_nOrderNo);
        if (traded && order->m_nVolume <= *traded) {
            finished.insert(order->m_nOrderNo);
            return true;
        }
        int flags = 0;
        // Counts as success unless the book refused with flags 16, which fails the whole replay
        // and makes the caller return without raising a flag.
        return m_queues.order(instrument, order, flags, false) || flags != 16;
    });
    if (!ordersReplayed)
        return false;
    return m_listDeals.forEach([&](const quoter::TransactionDataPtr& deal) {
        const int64_t buyNo = deal->m_nBuyOrderNo;
        const int64_t sellNo = deal->m_nSellOrderNo;
        // One unfinished side is enough: if buy order 11 is finished and sell order 12 still
        // rests, the trade must reduce 12. It is skipped when each side is finished or has number
        // 0.
        const bool replay =
            (buyNo != 0 && !finished.contains(buyNo)) || (sellNo != 0 && !finished.contains(sellNo));
        if (!replay)
            return true;
        int flags = 0;
        if (!m_queues.deal(instrument, deal, flags, false) && flags == 16)
            return false;
        if (deal->m_nTradeKind != 3)
            setLastTrade(*deal);
        return true;
    });
}

// --- Snapshots ------------------------------------------------------------------------

bool CDepthThousandItemModel::isContinousStatus(const quoter::QuoterDepthDataPtr& depth)
{
    if (!depth)
        return false;
    // Only the first level counts. One empty side still passes: a bid of 10.00 with an ask of 0 is
    // continuous, while 0 with 0 is not.
    const double bid = depth->m_dBidPrice[0];
    const double ask = depth->m_dAskPrice[0];
    if (std::fabs(bid) <= kPriceEpsilon && std::fabs(ask) <= kPriceEpsilon)
        return false;
    // An auction shows one matching price on both sides.
    if (std::fabs(bid - ask) <= kPriceEpsilon)
        return false;
    return true;
}

void CDepthThousandItemModel::doQuoter(int /*unused*/, const quoter::QuoterBasePtr& record)
{
    Lock lock(m_mutex);
    if (!m_pInstrument)
        return;
    const quoter::QuoterDepthDataPtr depth = boost::dynamic_pointer_cast<quoter::QuoterDepthData>(record);
    // A snapshot with the same time as the last one used is dropped as well.
    if (!depth || depth->m_time <= m_nDepthTime)
        return;
    m_bContinuous = isContinousStatus(depth);
    // Leaves before m_nDepthTime and the level maps are touched, so those still describe the last
    // continuous snapshot.
    if (!m_bContinuous)
        return;

    m_nDepthTime = depth->m_time;
    const int64_t bookTime = m_queues.lastTime();
    // Without pacing only a snapshot later than the book matters: with the book at 1000, one at
    // 1500 raises 4 and one at 900 raises nothing. With pacing both raise 2. A book time of 0
    // raises 1 instead, and before both loads nothing is raised.
    if (m_bDepthPaced || m_nDepthTime > bookTime) {
        if (bookTime == 0) {
            if (m_nLoadState == 3)
                m_nUpdateFlags |= 1;
        } else if (m_nLoadState == 3) {
            m_nUpdateFlags |= m_bDepthPaced ? 2 : 4;
        }
    }

    m_dDepthPrice = depth->m_dLastPrice;
    // A snapshot without a usable cumulative volume takes no part in the
    // volume difference (the subtraction would overflow on the marker).
    if (depth->m_nVolume < 0 || depth->m_nVolume == quoter::INVALID_INT64) {
        warnOnce(m_nWarned, MissingDepthVolume,
                 utils::bfmt("order book: snapshot without cumulative volume (%1%)", depth->m_nVolume));
    } else if (!m_pLastDepth) {
        // The first usable snapshot only sets the base; a difference needs a second one.
        m_pLastDepth = depth;
    } else if (depth->m_nVolume > m_pLastDepth->m_nVolume) {
        // A cumulative volume going from 12000 to 12500 gives 500. If it is equal or lower, the
        // previous difference and base stay in place.
        const int64_t difference = depth->m_nVolume - m_pLastDepth->m_nVolume;
        m_nDepthVolumeTime = depth->m_time;
        m_nDepthVolume = difference > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                           : static_cast<int32_t>(difference);
        m_pLastDepth = depth;
    }

    takeDepthSide(depth->m_dAskPrice, depth->m_nAskVolume, false);
    takeDepthSide(depth->m_dBidPrice, depth->m_nBidVolume, true);
}

// Replaces one side's levels completely with those of the new snapshot, keyed by price index, and
// finds that side's best price on the way. The two arrays must hold ten slots each.
void CDepthThousandItemModel::takeDepthSide(const double* prices, const int64_t* volumes, bool bid)
{
    std::map<int32_t, EntrustPtr>& levels = bid ? m_mapDepthBids : m_mapDepthAsks;
    double& best = bid ? m_dDepthBestBid : m_dDepthBestAsk;
    // Starts at the worst value for the side, so that the first real level always improves on it.
    best = bid ? 0.0 : 1e10;
    levels.clear();
    for (int i = 0; i < 10; ++i) {
        const double price = prices[i];
        if (price == quoter::INVALID_DOUBLE || std::fabs(price) <= kPriceEpsilon)
            continue;  // no level there
        // Volumes in lots, from the low 32 bits of the slot.
        const int32_t volume = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(volumes[i])));
        // A slot of 2^32 + 5 gives 5, and low bits that are all ones give -1, which the check
        // below refuses. The index is compared only after priceIndexOf has succeeded in setting
        // it.
        int32_t index = 0;
        if (volumes[i] == quoter::INVALID_INT64 || volume <= 0 || !priceIndexOf(price, m_dPriceTick, index) ||
            index < 1) {
            warnOnce(m_nWarned, EmptyDepthLevel,
                     utils::bfmt("order book: snapshot level with price %1% and volume %2% taken as empty", price,
                                 volumes[i]));
            continue;
        }
        if (bid ? price > best + kPriceEpsilon : price < best - kPriceEpsilon)
            best = price;
        EntrustPtr level(new EntrustData);
        level->m_dPrice = price;
        level->m_nVolume = volume;
        level->m_nDelta = 0;
        // The snapshot arrays passed in carry no order count, and -1 cannot be mistaken for a real
        // one.
        level->m_nCount = -1;
        // If two slots give the same index, the later one replaces the earlier.
        levels[index] = level;
    }
}

} // namespace KQ
