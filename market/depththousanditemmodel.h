#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include <boost/asio/deadline_timer.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "common/qvexport.h"
#include "dealrecs/instrumentdetail.h"
#include "market/entrustdata.h"
#include "market/flatint64map.h"
#include "market/quotequeues.h"
#include "market/singlequeue.h"
#include "tickbase/levelthousanddata.h"
#include "tickbase/orderdata.h"
#include "tickbase/quoterbase.h"
#include "tickbase/quoterdepthdata.h"
#include "tickbase/transactiondata.h"
#include "wirecall/rpcengine.h"

namespace KQ {

/**
 * The thousand-level order book of one instrument: every resting order at
 * every price, rebuilt from level-2 order and trade ticks, reconciled with the
 * exchange's ten-level snapshots, and turned every 100 ms into a
 * `quoter::LevelThousandData` record for the registered callbacks.
 *
 * The host creates the model, holds it in a `boost::shared_ptr`, names the
 * instrument (`setStock`), registers callbacks and calls `start`. It then feeds
 * loads and live records in any interleaving:
 *
 * - `doEntrust` and `doTransaction` take order and trade ticks. Feed phase 0
 *   is the first record of a load (that kind's stored list starts again), 3 a
 *   further record of a load, any other value a live record. Every tick is
 *   stored. Nothing reaches the book before a load of each kind has arrived;
 *   then each phase 0 record rebuilds the book from everything stored (orders
 *   filled or cancelled during the loads are left out) and live records are
 *   applied as they come.
 * - `doQuoter` takes ten-level snapshots (`quoter::QuoterDepthData`). Only
 *   continuous-trading snapshots (first bid and first ask both present and
 *   different) are used: while the snapshot is newer than the book's latest
 *   tick, the shown levels follow it (volumes, levels added with filler
 *   orders, levels it lacks inside its price range removed).
 *
 * Update flags (`checkUpdate`): 1 everything may have changed, 2 the set of
 * levels changed, 4 volumes changed. With depth pacing (first constructor
 * argument) live ticks raise nothing and each snapshot raises 2, so output
 * follows the snapshots' pace.
 *
 * Times are Tickbase's epoch milliseconds. Volumes in level records are lots
 * (100 shares; 10 for bonds and Shenzhen treasury repos; 1 without
 * instrument). Bad feed values never throw: ticks the book refuses (see
 * `CQuoteQueues`) change nothing, and a snapshot level with a missing or
 * non-positive volume or an unusable price counts as empty; each kind of
 * refusal writes one warning per model.
 *
 * Threads. Every public member may be called on any thread; one recursive
 * model lock serialises them (lock order: model, book, queue). Feeding
 * threads are the host's quote threads; the 100 ms timer runs on a thread of
 * the RPC engine's pool (the io_context behind the strand
 * "datasource_callback", handler not run through the strand). Records and
 * queues handed out are copies, never objects the feed keeps writing.
 *
 * Lifetime. Every armed wait holds a shared pointer to the model: it is
 * destroyed once its cycle has ended and the owner let go. An owner that
 * stops using a model calls `saveAllData` (or `clear` with stop) first; the
 * cycle then ends at its next tick, within 100 ms. Do that before the RPC
 * engine is released.
 */
class QV_EXPORT CDepthThousandItemModel : public boost::enable_shared_from_this<CDepthThousandItemModel>
{
public:
    typedef boost::shared_ptr<EntrustData> EntrustPtr;
    typedef std::vector<quoter::QuoterBasePtr> QuoterVector;
    /** Output callback: (0, 0, a vector holding one `quoter::LevelThousandData`). */
    typedef boost::function<void(int, int, std::vector<quoter::QuoterBasePtr>)> ThousandCallback;

    /** Not depth-paced. */
    CDepthThousandItemModel();
    /** `depthPaced`: refresh at the pace of the snapshots. The int is not read. */
    CDepthThousandItemModel(bool depthPaced, int unused);
    /** Clears everything (stored records included). */
    ~CDepthThousandItemModel();
    CDepthThousandItemModel(const CDepthThousandItemModel&) = delete;
    CDepthThousandItemModel& operator=(const CDepthThousandItemModel&) = delete;

    // --- Instrument -----------------------------------------------------------

    /**
     * Looks the instrument key (market followed by code, "SH600000") up in the
     * instrument list and takes it, or no instrument when it is unknown; sets
     * flag 1. Uses `CStockManager::instance()`: the manager must exist (it is
     * created on the GUI thread) before another thread calls this.
     */
    void setStock(const QString& key);
    /** Sets price tick and lot size from the instrument and hands them to the book. */
    void initStockParams();
    /** "SH600000" for the instrument, empty without one. */
    std::string getStockKey();

    /**
     * Resets the book and the working state (keeps the instrument, callbacks and
     * the latest record); flag 1. `stop` ends the timer cycle at its next tick
     * for good; `clearItems` also forgets the records kept by `tryCreateItemData`.
     */
    void clear(bool stop, bool clearItems);

    // --- Feed (any thread) ----------------------------------------------------

    /** An order tick (`quoter::OrderData`) of feed phase 0, 3 or live; other kinds are ignored. */
    void doEntrust(int phase, const quoter::QuoterBasePtr& record);
    /** A trade tick (`quoter::TransactionData`) of feed phase 0, 3 or live; other kinds are ignored. */
    void doTransaction(int phase, const quoter::QuoterBasePtr& record);
    /** A ten-level snapshot (`quoter::QuoterDepthData`); the int is not read; older ones are ignored. */
    void doQuoter(int unused, const quoter::QuoterBasePtr& record);

    // --- Readers (any thread) -------------------------------------------------

    /**
     * False, touching nothing, when nothing changed since the last call.
     * Otherwise fills `bids` (ascending price, best last) and `asks` (best
     * first) with copies of the shown levels, the last price and volume (from
     * the snapshot when it is newer than the book or the book was crossed,
     * else from the last trade; DBL_MAX and 0 when none), the update flags,
     * and clears the flags.
     */
    bool checkUpdate(int& flags, std::vector<EntrustPtr>& bids, std::vector<EntrustPtr>& asks, double& price,
                     int& volume);

    /**
     * A copy of the orders queued at `price` on that side (empty when none).
     * While the snapshot is newer than the queue and shows another volume
     * there, the copy is made to hold the snapshot's volume (front orders
     * removed, or filler orders of 100000 shares appended).
     */
    std::shared_ptr<SingleQueue> getQueue(bool bid, double price);

    // --- Output ---------------------------------------------------------------

    /**
     * Arms the first 100 ms wait of the timer cycle. False (nothing done) while
     * a wait is armed, after a stopping `clear`, or when the model is not held
     * by a `boost::shared_ptr`.
     */
    bool start();
    /**
     * Registers `fn` under `key` (replacing one there). Callbacks run on the
     * timer thread, in key order, with the model lock held: a callback may call
     * the model, but must never wait for a thread that may be feeding it.
     */
    void addCallback(int key, const ThousandCallback& fn);
    void removeCallback(int key);

    /** Calls `fn` at once on this thread with the latest record (an empty vector before the first). */
    void sendThousandData(ThousandCallback fn);
    /**
     * Builds a record now when something changed and keeps it under `key` (it
     * also becomes the latest record); otherwise keeps the latest record under
     * `key`, or nothing before the first. Calls no callback.
     */
    void tryCreateItemData(int64_t key);
    /** The record kept under `key`, or a new empty record (not stored). Never null. */
    quoter::QuoterBasePtr getItemData(int64_t key);
    /** `clear(true, false)`: ends the cycle and resets the model, keeping the stored records. */
    void saveAllData();

protected:
    typedef CQuoteQueues::EntrustMap EntrustMap;

    /** The shown bid levels (the model's own records), ascending price. Under the model lock. */
    void getBids(std::vector<EntrustPtr>& out);
    /** The shown ask levels (the model's own records), ascending price. Under the model lock. */
    void getAsks(std::vector<EntrustPtr>& out);
    /** Continuous trading: first bid and first ask not both 0 and not the same price. */
    bool isContinousStatus(const quoter::QuoterDepthDataPtr& depth);
    /** The timer handler. */
    void sendData(const boost::system::error_code& error);
    /** The book, for checks. */
    CQuoteQueues& book() { return m_queues; }

private:
    typedef boost::recursive_mutex::scoped_lock Lock;

    void shownLevels(bool bid, std::vector<EntrustPtr>& out);
    void reconcileShown(bool bid);
    bool checkUpdateLocked(int& flags, std::vector<EntrustPtr>& bids, std::vector<EntrustPtr>& asks, double& price,
                           int& volume);
    std::shared_ptr<SingleQueue> shownQueue(bool bid, double price, bool& bookOwned);
    void queueVolumes(bool bid, double price, std::vector<int>& out);
    quoter::LevelThousandDataPtr buildRecord(const std::vector<EntrustPtr>& bids, const std::vector<EntrustPtr>& asks);
    /** A new record, kept as the latest, when the book changed since the last check; null otherwise. Lock held. */
    quoter::LevelThousandDataPtr refreshRecordLocked();
    bool replayAll(const mwservice::CInstrumentDetailPtr& instrument);
    void setLastTrade(const quoter::TransactionData& deal);
    void noteLoadedDeal(const quoter::TransactionData& deal);
    void takeDepthSide(const double* prices, const int64_t* volumes, bool bid);
    void armTimerLocked();

    double m_dPriceTick = 0.001;
    int32_t m_nLotSize = 1;
    /** The model lock. */
    mutable boost::recursive_mutex m_mutex;
    net::RPCEngine::StrandPtr m_pStrand;
    mwservice::CInstrumentDetailPtr m_pInstrument;
    bool m_bDepthPaced = false;
    bool m_bContinuous = false;
    /** 1 a trade load arrived, 2 an order load arrived, 3 both (live ticks reach the book). */
    int32_t m_nLoadState = 0;
    int32_t m_nUpdateFlags = 0;
    /** Every order tick of the current load and after, in arrival order. */
    orderbook::BlockList<quoter::OrderDataPtr> m_listOrders;
    /** Every trade tick, in arrival order. */
    orderbook::BlockList<quoter::TransactionDataPtr> m_listDeals;
    std::map<int32_t, EntrustPtr> m_mapDepthAsks;
    std::map<int32_t, EntrustPtr> m_mapDepthBids;
    /** Per order number named by a loaded trade: the volume traded, plus 10^10 per cancellation. */
    orderbook::FlatInt64Map<int64_t> m_mapDealVolume;
    EntrustMap m_mapShowAsks;
    EntrustMap m_mapShowBids;
    double m_dDepthBestAsk = 1e10;
    double m_dDepthBestBid = 0.0;
    CQuoteQueues m_queues;
    int64_t m_nDepthTime = 0;
    double m_dLastPrice = quoter::INVALID_DOUBLE;
    int32_t m_nLastVolume = 0;
    double m_dDepthPrice = quoter::INVALID_DOUBLE;
    int32_t m_nDepthVolume = 0;
    /** Time of the snapshot that set `m_nDepthVolume` (64-bit, as tick times). */
    int64_t m_nDepthVolumeTime = 0;
    quoter::QuoterDepthDataPtr m_pLastDepth;

    std::map<int, ThousandCallback> m_mapCallbacks;
    boost::shared_ptr<boost::asio::deadline_timer> m_pTimer;
    QuoterVector m_vecLastData;
    std::atomic<bool> m_bStopped{false};
    std::map<int64_t, quoter::QuoterBasePtr> m_mapItems;
    /** A wait of the timer is pending (under the model lock). */
    bool m_bArmed = false;
    /** Kinds of refusal already warned about. */
    std::atomic<unsigned> m_nWarned{0};
};

typedef boost::shared_ptr<CDepthThousandItemModel> CDepthThousandItemModelPtr;

} // namespace KQ
