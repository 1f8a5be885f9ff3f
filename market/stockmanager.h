#pragma once

#include <QList>
#include <QMap>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/bsondefs.h"
#include "common/qvexport.h"
#include "common/singleton.h"
#include "dealrecs/instrumentdetail.h"
#include "hubcore/datacenter.h"
#include "hubcore/idatacenter.h"
#include "hubcore/iinstrumentcenter.h"
#include "hubcore/tradercenter.h"
#include "market/nameindex.h"
#include "rpcdefs/rpcsectorstock.h"

namespace KQ {

/**
 * The instrument list: the library's one place to look instruments up.
 *
 * The records live in the trader centre (`mwservice::TraderCenter`): the
 * host installs its data centre (`initInstrumentsToDataCenter`) and delivers
 * the per-market lists (`stockListCallBack`). Beside them the manager keeps a
 * name index over the delivered lists, the completion state, the sector
 * constituents the formula engine supplies, and the user-defined ("ZDY")
 * instruments with their trade dates.
 *
 * Reached through `utils::CSingletonT<KQ::CStockManager>::instance()`;
 * construction needs nothing installed. It installs the engine hook
 * `se::s_updateInstrumentDetailDatas` (the engine calls it on its own thread
 * to have the trader centre re-index its instruments); destruction withdraws
 * it.
 *
 * Threads. The manager lives on the GUI thread, where the host installs,
 * delivers, clears and reloads. The members marked "any thread" may also be
 * called from strands and worker threads while the GUI thread reinstalls:
 * the instrument lookups by key, by market and code and by bare code, the
 * user-defined instruments and trade dates, the calendar members and the
 * sector-constituent readers. The name lookups and everything else belong to
 * the GUI thread. Members that use the formula engine reach it through the
 * formula manager, which the GUI thread must have created first (it is made
 * on first use, without a lock).
 *
 * Records handed out are shared with the trader centre; never change them.
 * An empty pointer means that nothing was found. None of the lookups throws
 * or writes a log line.
 */
class QV_EXPORT CStockManager : public QObject, public utils::CSingletonT<CStockManager>
{
    Q_OBJECT

public:
    typedef mwservice::CInstrumentDetailPtr DetailPtr;
    typedef std::map<std::string, std::vector<se::RPCSectorStock>> SectorStockMap;

    CStockManager();
    ~CStockManager() override;

    // --- Installation and completion (GUI thread) ------------------------------

    /**
     * Installs the host's data centre in the trader centre unless one was
     * installed already (then the argument is ignored: the first one stays
     * for the manager's life), re-indexes the trader centre's instruments and
     * reloads the sector constituents.
     */
    void initInstrumentsToDataCenter(boost::shared_ptr<mwservice::DataCenter> dataCenter);

    /**
     * The host's delivery of the per-market instrument lists: every record
     * with a code joins the name index, except those under an empty market
     * name or "CD" / "ED" in any letter case (further values of a name are
     * added beside the earlier ones). Sets the first completion condition
     * and runs the completion test. The custom-index list is emptied. The
     * BSON object is not read.
     */
    void stockListCallBack(const QMap<QString, QVector<DetailPtr>>& lists, bson::BSONObj obj);

    /**
     * The host's second completion condition: sets it and runs the
     * completion test. Together with a delivery (in either order) this makes
     * `finish` true and emits `sigStockListFinish`.
     */
    void setSecondCompletionBit();

    /**
     * Whether the list is complete: both conditions were met since the last
     * `clear`. Every test that finds both met (each delivery, each
     * `setSecondCompletionBit`) emits `sigStockListFinish`.
     */
    bool finish();

    /** Hands the markets and their records to the trader centre's index (their old entries are replaced). */
    void resetInstrument(const std::map<std::string, std::vector<DetailPtr>>& instruments);

    /**
     * Any thread. Puts the records in the trader centre's index in place of
     * the records of the same keys (market followed by code); every other
     * entry stays. The same snapshot replacement as `resetInstrument`: a
     * reader finds the old record or the new one, never one being changed.
     * So a record others may be reading is changed by copying it, changing
     * the copy and replacing the record with it. Nothing for no records.
     */
    void replaceInstruments(const std::vector<DetailPtr>& records);

    /** Re-indexes one market from the trader centre's data centre; nothing without an installed one. */
    void onTradeDateChanged(const std::string& market);

    /** Emits `sigCurrentTradeDate` with the date (not stored). */
    void setCurrentTradeDate(int tradeDate);

    /** Reloads the sector constituents (`reloadSectorStock`). */
    void init();

    /**
     * Asks the formula engine for every sector's constituents, gives each
     * its instrument's name and previous close (a constituent without an
     * instrument keeps the engine's) and swaps the result in: readers see
     * the old map until then, never a half-built one. "SH000300" is always
     * present afterwards, empty when the engine had none.
     */
    void reloadSectorStock();

    /**
     * Starts a new installation: the list is incomplete again (both
     * conditions must be met anew), and the name index and the sector
     * constituents are emptied.
     */
    void clear();

    /** Writes one error-level log line; nothing else. */
    void updateStockList();

    // --- Lookups ----------------------------------------------------------------

    /**
     * Any thread. The instrument of a key ("SH600000"). A key containing
     * "ZDY" is looked up among the user-defined instruments only; any other
     * key in the trader centre (nothing before a data centre is installed).
     * Never blocks on other readers.
     */
    DetailPtr getInstrumentDetail(const QString& key);
    /** Any thread. The key overload for market followed by code ("ZDY" in either reaches the user-defined ones). */
    DetailPtr getInstrumentDetail(const QString& market, const QString& code);
    /** Any thread. The trader centre's instrument of a market and code; never a user-defined one. */
    DetailPtr getInstrumentDetail(const std::string& market, const std::string& code);

    /** Any thread. The user-defined instrument stored under exactly this key. */
    DetailPtr getCustomDetail(const QString& key);
    /** Any thread. Stores a user-defined instrument under the key, replacing an earlier one; nothing is checked. */
    void insertCustomDetail(const QString& key, DetailPtr detail);

    /**
     * GUI thread. The instrument of a name: the only one of that name, else
     * the stock among them delivered last. False (out untouched) for an
     * unknown name, or several records none of which is a stock.
     */
    bool getStockDetailByName(QString name, DetailPtr& out);
    /** GUI thread. The instrument of a name held exactly once; false (out untouched) otherwise. */
    bool getStockDetailIndexByName(QString name, DetailPtr& out);

    /**
     * Any thread. The instruments a bare code may name: the code itself as a
     * key, else "SH" and "SZ" followed by the code padded to six digits with
     * leading zeros (a market already in the code is not tried). Appends to
     * out (not emptied first); true when out holds any record afterwards.
     * False without a data centre.
     */
    bool getMultiStockDetail(const QString& code, QVector<DetailPtr>& out);
    /**
     * Any thread. The key of a bare code: the market of the first "SH" or
     * "SZ" candidate that is a stock by that code, else an empty market
     * ("" + code). The code is not padded.
     */
    std::string getStockKeyByCode(const std::string& code);

    /** Any thread. A new record holding only the market and code split from the key; registered nowhere. */
    DetailPtr createStockDetail(const QString& key);
    /** Any thread. A new default record. */
    DetailPtr getDefaultDetail();

    /** Any thread. Every instrument of the data centre, by key order (out emptied first). */
    void getStockList(QList<DetailPtr>& out);
    /** Any thread. One market's instruments, by code order (out emptied first). */
    void getStockList(const QString& market, QList<DetailPtr>& out);

    /** Any thread. Whether `getInstrumentDetail` finds the key. */
    bool isExist(const QString& key);
    /** Any thread. Whether the trading flags (exactly eight characters) have "1" as seventh or eighth. */
    bool canMarginTrading(const DetailPtr& detail);
    bool canMarginTrading(const QString& key);

    /** Any thread. Always empty: no GDR codes are kept. */
    std::string getGDRCode(const std::string& code);
    /** Any thread. Expired contracts: none are kept, so always empty. */
    DetailPtr getHistoryContracts(const QString& market, const QString& code);
    DetailPtr getHistoryContracts(const QString& key);

    // --- Trade dates and defaults ------------------------------------------------

    /**
     * Any thread. Appends the market's trade dates (days in seconds,
     * ascending) from the quote data centre; out is not emptied first.
     */
    void getTradeDateList(const std::string& market, QList<int>& out);
    void getTradeDateList(const QString& market, QList<int>& out);

    /**
     * Any thread. The current trade date of the installed data centre, in
     * seconds; the current time in seconds when there is none (or it is
     * empty).
     */
    int getLastTradingDay();
    /** Any thread. The exchange client's last trading day of the market; the overload above for "". */
    int getLastTradingDay(const QString& market);
    /** Any thread. Whether the date is the market's last trading day. */
    bool isLatestTradingDay(const QString& market, int date);

    /**
     * Any thread. The trading day `shift` positions from `date` in the
     * market's trade dates (those of "SF" when the market has none; the
     * last trading day without a market when neither has any). A trading
     * day is its own position. A date that is not a trading day stands at
     * its place in the list: shift 0 gives the last trading day before it,
     * -k the k-th one before it, +k the k-th one after it. The result is
     * clamped to the first and last dates.
     */
    int getShiftTradeDate(const QString& market, int date, int shift);

    /**
     * GUI thread. The start and end (epoch ms) of the trading day `date` of
     * an instrument, from the formula manager's trading-day window with
     * the market's trade dates. (0, 0) for an empty record. `date` is only
     * read.
     */
    QPair<qint64, qint64> getStartEndTime(const QString& market, const QString& code, int& date);
    QPair<qint64, qint64> getStartEndTime(const std::string& market, const std::string& code, int& date);
    QPair<qint64, qint64> getStartEndTime(DetailPtr detail, int& date);

    /** Does nothing: the market's sessions are not kept here (see the trading-session table). */
    void getOpenTimeByMarket(const QString& market, std::vector<std::pair<qint64, qint64>>& out);
    /** Always false (see the trading-session table). */
    bool isTradeingTime(const QString& key, qint64 time);

    /** Any thread. Stores a user-defined instrument's trade date, replacing an earlier one. */
    void insertCustomTradeDate(const QString& key, qint64 date);
    /** Any thread. The stored trade date of the key; 0 when none. */
    qint64 getCustomTradeDate(const QString& key);

    /**
     * Any thread. The first of "SH000300", "SZ399001", "SH600000",
     * "SZ000001", "ic00", "ag00", "a00", "ap00", "10001829", "HGT00001",
     * "SGT00001" the trader centre knows; out untouched when none.
     */
    void getDefaultCode(QString& out);

    /**
     * Any thread. The close of the trading day before `date` of the exchange
     * client's instrument of the key: the record's previous close when
     * `date` is the market's last trading day or later; otherwise the close
     * of the engine's cached day bar of the trading day before `date` (by
     * the exchange client's calendar, for the record's exchange code), or
     * the record's previous close when the cache has no bar. The largest
     * double for an unknown key. May block on the engine's cache read.
     */
    double getLastClose(const std::string& key, int date);
    double getLastClose(const DetailPtr& detail, int date);
    /**
     * Any thread. As `getLastClose`, by this manager's calendar
     * (`getLastTradingDay`, `getShiftTradeDate`) and for the record's own
     * code; the key overload looks the record up with `getInstrumentDetail`.
     */
    double getCurrentDateLastClose(const QString& key, int date);
    double getCurrentDateLastClose(DetailPtr detail, int date);

    /** Any thread. Markets the user may see (rights centre), in set order. */
    QList<QString> getMarketList();

    // --- Sector constituents (readers: any thread) ---------------------------------

    /** A copy of the sector's constituents in out; false (out untouched) for an unknown sector. */
    bool getSectorStock(const std::string& sector, std::vector<se::RPCSectorStock>& out);
    /**
     * GUI thread. Replaces a known sector's constituents (names and previous
     * closes then come from the instruments); false, and nothing added, for
     * a sector the map does not hold.
     */
    bool setSectorStock(const std::string& sector, const std::vector<se::RPCSectorStock>& stocks);
    /** A copy of every sector's constituents. */
    SectorStockMap getSectorStockList();
    /** The sector codes, in byte order. */
    QList<QString> getWeightSectorList();
    /** The engine's industry sectors (name to member codes) in out. */
    void getIndustrySectorStock(std::map<std::string, std::vector<std::string>>& out);
    /** Always empty: no index of sector names is kept. */
    QString getSectorCodeByName(const QString& name);

    /** GUI thread. Portfolio and custom-index tests; nothing fills these lists, so they answer false and empty. */
    bool isPortfolio(const QString& code) const;
    /** Always false (the non-const overload; use a const reference for the list test). */
    bool isPortfolio(const QString& code);
    QList<QString> getPortfolioList();
    bool isCustomIndex(const QString& code);

signals:
    void sigCurrentTradeDate(int tradeDate);
    /** The list is complete (see `finish`); emitted on the GUI thread. */
    void sigStockListFinish();

protected:
    /** Runs the completion test: both conditions met makes the list complete and emits `sigStockListFinish`. */
    void setBit();
    /** Gives every sector's constituents their instruments' names and previous closes. */
    void fillSectorStock();
    /** The same for one sector, when the map holds it. */
    void fillSingleSectorStock(const std::string& sector);

private:
    static constexpr int kListsDelivered = 0x10;
    static constexpr int kSecondCondition = 0x20;

    void fillConstituents(std::vector<se::RPCSectorStock>& stocks);
    bool hasDataCenter() const { return m_bHasDataCenter.load(std::memory_order_acquire); }
    mwservice::IDataCenterPtr dataCenter() const;

    // The records of each name: the newest, and the earlier ones in
    // delivery order (empty for a unique name, so the usual lookup is one
    // probe and no walk).
    detail::NameIndex m_hashNameDetail; // GUI thread
    QList<QString> m_listPortfolio;                  // GUI thread; nothing adds to it
    bool m_bFinish = false;                          // GUI thread
    int m_nBit = 0;                                  // GUI thread: completion conditions
    // Written on the GUI thread, read from strands: readers copy under the
    // shared lock; writers build aside and swap under the exclusive one.
    mutable std::shared_mutex m_sectorMutex;
    SectorStockMap m_mapSectorStock;
    QVector<QString> m_vecCustomIndex;               // GUI thread; emptied by each delivery

    // The installed data centre: set at most once (from empty) on the GUI
    // thread and then kept; `m_bHasDataCenter` publishes it to lock-free
    // readers, `m_dataCenterMutex` guards the pointer itself.
    mutable std::mutex m_dataCenterMutex;
    mwservice::IDataCenterPtr m_pDataCenter;
    std::atomic<bool> m_bHasDataCenter{false};

    // The trader centre and its index, fixed for the process: kept so that
    // lookups need no call (and no shared count) per find.
    mwservice::TraderCenterPtr m_pTraderCenter;
    boost::shared_ptr<mwservice::IInstrumentCenter> m_pInstrumentCenter;

    // The user-defined instruments and their trade dates, as an immutable
    // snapshot that writers replace (copy, change, swap) under the exclusive
    // lock. Readers keep a per-thread reference to the snapshot they last
    // used and take the lock (shared) only when a newer one was published,
    // which `m_customGeneration` tells with one atomic load: lookups of
    // user-defined keys on many threads never wait for each other.
    struct CustomMaps
    {
        QMap<QString, DetailPtr> m_mapCustomDetail;
        QMap<QString, qint64> m_mapCustomTradeDate;
    };
    typedef boost::shared_ptr<const CustomMaps> CustomMapsPtr;
    /** The calling thread's reference to the current snapshot. */
    const CustomMaps& customMaps() const;
    /** Publishes a changed copy of the snapshot (`change` edits it). */
    template <typename Change>
    void changeCustomMaps(Change change);

    mutable std::shared_mutex m_customMutex;
    CustomMapsPtr m_pCustomMaps;          // under m_customMutex
    uint64_t m_nCustomMapsGeneration = 0; // under m_customMutex: the generation of m_pCustomMaps
    std::atomic<uint64_t> m_customGeneration{0};
};

} // namespace KQ
