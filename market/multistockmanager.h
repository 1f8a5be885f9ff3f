#pragma once

#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QObject>
#include <QString>

#include <boost/asio/deadline_timer.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <memory>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "wirecall/rpcengine.h"

namespace KQ {

namespace detail {
class CallbackGuard;
}

/**
 * The instrument list of the host's multi-stock view, kept in a chosen
 * order and re-sorted on a timer while markets trade.
 *
 * The host gives the instrument keys ("SH600000"), a sort field and a
 * direction (`setSortField`), or instead a custom order of its own
 * (`setCustomFieldSortParam`: a map from a double key to entries, each an
 * instrument key or a key and an account joined by "_"). Each run
 * (`checkStockSort`, on the RPC strand "mulitstock") reads the latest
 * cached quote of every listed instrument, computes its key for the field,
 * orders the list and, when the order differs from the current one in the
 * positions both share, publishes it (`getStockList`), with the host's
 * accounts in the new order, and emits `sigMultiStockSort` once.
 *
 * Sort fields: 3 open, 4 last, 5 high, 6 low, 7 amount, 8 volume,
 * 9 previous close, 10 change ratio (no key at a zero previous close),
 * 11 change, 12 open interest, 13 to 16 bid/ask price and volume of level 1,
 * 17 to 19 and 38 zero, 20 and 21 volume, 22 to 37 levels 2 to 5 (bid
 * prices, bid volumes, ask prices, ask volumes), 39 constituent weight,
 * 40 total and 41 float market value, 42 turnover rate, 46 and 47 total buy
 * and sell, 48 net buying (the aggregates, when that manager exists),
 * 63 last, 64 change ratio (left out at a zero previous close); any other
 * field gives no key, so nothing is published. Instruments without a
 * record, a cached quote or a key, or whose key is NaN or the largest
 * double, are left out of the order. Equal keys keep instrument-key text
 * order (ascending) or its reverse (descending).
 *
 * The timer: the first `setStockList` while multi-stock sorting is enabled
 * (user option "multiStockSort") starts it with an immediate run; each
 * timed run re-arms it for the period of the option "multiStockPeriod"
 * (seconds; 1 when 0 or less) unless `stopTimer` was called; `startTimer`
 * resumes it. `recalculate` adds a run at once, without touching the timer.
 * Nothing is sorted while no listed instrument's market trades.
 *
 * Reached through `utils::CSingletonT<KQ::CMultiStockManager>::instance()`,
 * created and released by the host on the GUI thread; the host releases it
 * before the managers it reads (instrument list, formula manager,
 * aggregates, sector tree), and a run never creates any of them. Release
 * stops the timer and waits for a run in progress; queued runs then do
 * nothing.
 *
 * Threads: the members are called on the GUI thread; runs happen on the
 * strand, one at a time, holding the manager's lock for the whole run, so a
 * getter waits while a run is in progress. `sigMultiStockSort` is emitted
 * on the strand's thread after the lock is released; a receiver on the GUI
 * thread gets it queued and reads the result with the getters.
 */
class QV_EXPORT CMultiStockManager : public QObject, public utils::CSingletonT<CMultiStockManager>
{
    Q_OBJECT

public:
    CMultiStockManager();
    ~CMultiStockManager() override;

    /** Sets field and direction (0 ascending, any other value descending) and ends a custom order. */
    void setSortField(int field, int order);
    /** A non-empty map becomes the custom order (in force from the next run); an empty one changes nothing. */
    void setCustomFieldSortParam(const QMap<double, QList<QString>>& sortParam);
    /** Replaces the instruments to sort; first starts the timer when sorting is enabled. */
    void setStockList(const QList<QString>& list);
    /** Appends instruments to sort. */
    void addStockList(const QList<QString>& list);
    /** The last published order; empty until a run changes the order. */
    QList<QString> getStockList();

    /** Replaces the accounts (instrument key to account) and empties the account list. */
    void setAccountlist(const QMultiMap<QString, QString>& accounts);
    QMultiMap<QString, QString> getAccountList();
    /** The accounts in output order, as the last publishing run built them. */
    QList<QString> getNoRepetionAccountList();

    /** A sector name kept for the host; runs do not read it. */
    void setSector(const QString& sector);
    QString getSector();

    /**
     * When sorting is enabled and the list is not empty: replaces (or with
     * `replace` false extends) the instruments and queues a run at once.
     */
    void recalculate(const QList<QString>& list, bool replace);

    /** Creates the timer on first use and arms an immediate run unless a wait is armed; clears a stop. */
    void startTimer();
    /** Stops the re-arming after the next timed run (a wait already armed still runs). */
    void stopTimer();

    /**
     * One sorting run. Called on the strand by the timer (`rearm` true) and
     * by `recalculate` (false); a call on another thread runs there, under
     * the lock. An error code (a failed wait) sorts nothing and is logged
     * when a listed market trades.
     */
    void checkStockSort(boost::system::error_code ec, bool rearm);

signals:
    void sigMultiStockSort();

private:
    friend class CMultiStockManagerTestAccess;
    struct Run;

    /** Whether the user configuration exists and enables sorting. */
    static bool sortingEnabled();
    /** Lock held: starts a wait of `seconds` on the timer. */
    void armLocked(int seconds);
    /** Lock held: the quote-field run; whether it published. */
    bool quoteFieldRun(Run& run, const boost::system::error_code& ec);
    /** Lock held: the custom-order run; whether it published. */
    bool customRun(Run& run, const boost::system::error_code& ec);
    /** Lock held: publishes the new order when it differs from `m_lstStock`; whether it did. */
    bool publishLocked(const QList<QString>& order, const QMultiMap<QString, QString>& accounts,
                       const QList<QString>& accountList);

    QList<QString> m_lstSortResult;
    QList<QString> m_lstStock;
    QList<QString> m_lstSortWork;
    boost::shared_mutex m_lock;
    int m_nSortField = -1;
    int m_nSortOrder = -1;
    QString m_strSector;
    boost::shared_ptr<boost::asio::deadline_timer> m_timer;
    boost::shared_ptr<net::RPCEngine::Strand> m_strand;
    bool m_bStopTimer = false;
    bool m_bCustomSort = false;
    QMap<double, QList<QString>> m_mapCustomSort;
    QMultiMap<QString, QString> m_mapAccount;
    QList<QString> m_lstNoRepetionAccount;
    bool m_bWaitArmed = false; // a timer wait is pending (lock held)

    // Shared with everything handed to the strand and the timer; closed
    // first by the destructor.
    std::shared_ptr<detail::CallbackGuard> m_guard;
};

} // namespace KQ
