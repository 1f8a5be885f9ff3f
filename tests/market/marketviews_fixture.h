#pragma once

#include <QObject>

#include <boost/thread/locks.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "market/multistockmanager.h"
#include "market/sectorservices.h"
#include "market/strandwork_p.h"
#include "market/temporarydatamanager.h"
#include "market_fixture.h"
#include "rpcdefs/rpcformulametaresult.h"
#include "rpcdefs/rpcformularesult.h"
#include "tickbase/quoteralldata.h"

// Test access to the strands of the market views: tests reach a tick or a
// barrier by posting to the manager's strand, never by sleeping.
namespace KQ {

class CTemporaryDataManagerTestAccess
{
public:
    /** Queues one 5-second tick's work (`updateData`) on the strand. */
    static void tick(CTemporaryDataManager* m)
    {
        detail::postGuarded(*m->m_strand, m->m_guard, [m] { m->updateData(); });
    }
    /** Waits until the strand has run everything queued so far. */
    static bool drain(CTemporaryDataManager* m) { return detail::drainStrand(*m->m_strand, 5000); }
    /** Whether a timer wait chain is armed (read on the strand). */
    static bool timerRunning(CTemporaryDataManager* m)
    {
        std::promise<bool> p;
        std::future<bool> f = p.get_future();
        detail::postGuarded(*m->m_strand, m->m_guard, [m, &p] { p.set_value(m->m_bTimerRunning != 0); });
        return f.wait_for(std::chrono::seconds(5)) == std::future_status::ready && f.get();
    }
    static int status(CTemporaryDataManager* m) { return m->m_nStatus.load(); }
    static int openSubscriptions(CTemporaryDataManager* m)
    {
        boost::shared_lock<boost::shared_mutex> lock(m->m_lockQuoteAuxReq);
        return m->m_mapQuoteAuxReq.size();
    }
};

class CMultiStockManagerTestAccess
{
public:
    static bool drain(CMultiStockManager* m) { return detail::drainStrand(*m->m_strand, 5000); }
    static bool waitArmed(CMultiStockManager* m)
    {
        boost::shared_lock<boost::shared_mutex> lock(m->m_lock);
        return m->m_bWaitArmed;
    }
    static bool stopRequested(CMultiStockManager* m)
    {
        boost::shared_lock<boost::shared_mutex> lock(m->m_lock);
        return m->m_bStopTimer;
    }
};

} // namespace KQ

namespace markettest {

/**
 * Counts a signal's emissions on the GUI thread (the connection is queued
 * from other threads), so threaded tests read the count without a race.
 */
class SignalCounter : public QObject
{
public:
    template <typename Sender, typename Signal>
    SignalCounter(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, this, [this] { ++m_count; });
    }
    int count() const { return m_count; }
    /** Spins the GUI loop until the count reaches `n` (false on timeout). */
    bool waitFor(int n, int timeoutMs = 5000) const;
    /** Spins briefly and returns the count (for "nothing more arrives"). */
    int settled(int ms = 50) const;

private:
    int m_count = 0;
};

/** A sector tree stand-in for the registry: sector name to members. */
class FakeSectorLists : public KQ::ISectorLists
{
public:
    bool getSectorStockList(const QString& name, QList<mwservice::CInstrumentDetailPtr>& out) override;
    QMap<QString, QList<mwservice::CInstrumentDetailPtr>> sectors;
};

/** A user-index stand-in for the registry: upper-cased code to record. */
class FakeUserIndices : public KQ::IUserIndexLookup
{
public:
    bool isExistByCode(QString code) override;
    KQ::CIndexDetail* getIndex(QString code) override;
    QMap<QString, std::shared_ptr<KQ::CIndexDetail>> indices;
};

/**
 * The market views on top of the market fixture: each test starts and ends
 * with none of their managers, no sector or user-index provider, and the
 * user switches of clipboard and sorting unset.
 */
class MarketViewsFixture : public MarketFixture
{
protected:
    void SetUp() override;
    void TearDown() override;
    static void releaseViews();

    /** Installs the records in the instrument list (a new data centre). */
    static void installInstruments(const std::vector<mwservice::CInstrumentDetailPtr>& records);
};

/** A meta-result with columns (name, identifier) in that order. */
se::RPCFormulaMetaResultPtr tableMeta(const std::vector<std::pair<std::string, int>>& columns);
/** A result whose `m_vecInts2` lists the identifiers, with one text and one value output per identifier. */
se::RPCFormulaResultPtr tableResult(const std::vector<int>& identifiers,
                                    const std::vector<std::vector<std::string>>& texts,
                                    const std::vector<std::vector<double>>& values);

/** A quote with last price, previous close, volume and level-1 prices. */
quoter::QuoterAllDataPtr quote(double last, double preClose = 10.0);

} // namespace markettest
