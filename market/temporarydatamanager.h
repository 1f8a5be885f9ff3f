#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <boost/asio/deadline_timer.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/shared_mutex.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "dealrecs/instrumentdetail.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformularesult.h"
#include "tickbase/quoterbase.h"
#include "wirecall/rpcengine.h"

namespace KQ {

namespace detail {
class CallbackGuard;
}

/**
 * Two per-instrument market aggregates for the host's windows and for
 * multi-stock sorting:
 *
 * - net buying, from formula result tables pushed to `onPushData` (columns
 *   "代码" and "净买入"), with totals over an instrument list or a sector;
 * - transaction values (total buy, total sell), fetched once per instrument
 *   through a quote subscription (`queryStockListTotalBuySell`).
 *
 * New values collect in working maps; while net buying is on, a timer on
 * the RPC strand "tempdata_manager" moves them every 5 seconds into the
 * published maps that the getters read, and emits `sigSendNetBuyingChange`
 * / `sigSendTotalBuySellChange` when a tick moved anything. Transaction
 * values are published only while net buying is on. Published values only
 * grow and are overwritten key by key; a trade-date change of a stock
 * market empties them (`slotTradeDateChange`).
 *
 * Keys are instrument keys ("SH600000"): `KQ::getDetailQsKey` of a record,
 * or a pushed table's code text turned round and upper-cased ("600000.sh"
 * gives "SH600000"). The getters look their argument up exactly.
 *
 * Reached through `utils::CSingletonT<KQ::CTemporaryDataManager>::instance()`,
 * created and released by the host on the GUI thread. Release ends the open
 * quote subscriptions (through the formula manager, when it still exists)
 * and stops the timer; posted work, timer waits and quote callbacks that
 * arrive later do nothing.
 *
 * Threads: the host calls the members on the GUI thread; `onPushData` and
 * `onQuotesAuxCallBack` may be called on any thread; the getters on any
 * thread (multi-stock sorting reads them on its strand). Everything else
 * runs on the strand, one at a time. The signals are emitted on the
 * strand's thread (ticks) or the caller's (trade-date change); receivers on
 * the GUI thread get them queued. Each map has its own lock, held for the
 * map operation only and never two at once, and never while a signal is
 * emitted, so a receiver may call the getters directly.
 */
class QV_EXPORT CTemporaryDataManager : public QObject, public utils::CSingletonT<CTemporaryDataManager>
{
    Q_OBJECT

public:
    typedef QList<mwservice::CInstrumentDetailPtr> DetailList;

    CTemporaryDataManager();
    ~CTemporaryDataManager() override;

    /** Does nothing. */
    void init();

    /**
     * Switches net buying on or off. The switch is made on the strand, in
     * order with the tables pushed before and after it: a table pushed
     * after the call counts exactly when the last call switched it on. On
     * arms the 5-second timer (unless armed); off stops it (a tick that was
     * already due does nothing).
     */
    void startOrStopNetBuying(bool on);
    /** Changes nothing but re-checks the timer (the argument is not read). */
    void startOrStopTotalBuySell(bool on);

    /**
     * Any thread. Queues a pushed net-buying table for the strand, where it
     * is read while net buying is on (see `readNetBuyingTable` for the
     * columns and the checks). The key is not read. Never runs inline.
     */
    void onPushData(const std::string& key, const se::RPCFormulaMetaResultPtr& meta,
                    const se::RPCFormulaResultPtr& result);

    /** Any thread. The published net buying of the key; 0.0 when absent. */
    double getCodeNetBuyingValue(const QString& key);
    /**
     * The sum of the published net buying of the sector's members (a member
     * listed twice counts twice), as the sector tree lists them; 0.0 when
     * the sector tree does not exist or has no such sector.
     */
    double getSectorNetBuyingTotal(const QString& sector);
    /** Any thread. The sum over the list, in order, of the published values; 0.0 for an empty list. */
    double getStockListNetBuyingTotal(const DetailList& list);

    /**
     * GUI thread. Subscribes, once per instrument key that has no open
     * subscription, the transaction values of the instruments (data kind
     * 1011 over the last trading day of "SH"). The first answer holding a
     * `quoter::QuoteAux` is kept and ends the subscription; a later query
     * that names the instrument subscribes again.
     */
    void queryStockListTotalBuySell(const DetailList& list);

    /** Any thread (the engine's). Queues the answer of the subscription of `key` for the strand. */
    void onQuotesAuxCallBack(int a, int b, const std::vector<quoter::QuoterBasePtr>& records, const QString& key);

    /** Any thread. The published (total buy, total sell) of the key; (0.0, 0.0) when absent. */
    QPair<double, double> getCodeTransactionValue(const QString& key);

signals:
    void sigSendNetBuyingChange();
    void sigSendTotalBuySellChange();

protected slots:
    /**
     * A new trading day of a market: on a stock market ("SH", "SZ", "BJ")
     * empties the published net buying and, while net buying is on, the
     * published transaction values, emitting the matching signal when
     * something was emptied. Working values and open subscriptions stay.
     * Nothing in the library connects it; it is there for the host.
     */
    void slotTradeDateChange(QString qsMarket);

protected:
    // Strand members.
    void onTimer(const boost::system::error_code& ec);
    void checkTimerStatus();
    void doPushData(const std::string& key, const se::RPCFormulaMetaResultPtr& meta,
                    const se::RPCFormulaResultPtr& result);
    void doQuotesAuxCallBack(int a, int b, const std::vector<quoter::QuoterBasePtr>& records, const QString& key);
    void updateData();

private:
    friend class CTemporaryDataManagerTestAccess;

    /** Strand: sets the timer 5 seconds ahead and waits with `onTimer`. */
    void armTimer();
    /** Posts work to the strand; it runs only while this manager lives. */
    template <typename Fn>
    void post(Fn fn);

    boost::shared_ptr<net::RPCEngine::Strand> m_strand;
    boost::shared_ptr<boost::asio::deadline_timer> m_timer;
    int m_nInterval = 5000;
    std::atomic<int> m_nStatus{0}; // bit 0: net buying on; written on the strand
    int m_bTimerRunning = 0;       // strand only: a wait chain is armed
    boost::shared_mutex m_lockNetBuying;
    QMap<QString, double> m_mapNetBuying;
    boost::shared_mutex m_lockNetBuyingTemp;
    QMap<QString, double> m_mapNetBuyingTemp;
    boost::shared_mutex m_lockTransactionValue;
    QMap<QString, QPair<double, double>> m_mapTransactionValue;
    boost::shared_mutex m_lockTransactionValueTemp;
    QMap<QString, QPair<double, double>> m_mapTransactionValueTemp;
    boost::shared_mutex m_lockQuoteAuxReq;
    QMap<QString, int64_t> m_mapQuoteAuxReq;

    // Shared with everything handed to the strand, the timer and the engine;
    // closed first by the destructor.
    std::shared_ptr<detail::CallbackGuard> m_guard;
};

} // namespace KQ
