#include "sector/sectormanager.h"

#include <QDateTime>
#include <QMetaObject>

#include <boost/pointer_cast.hpp>

#include "basekit/markets.h"
#include "common/log.h"
#include "common/threadname.h"
#include "formula/quotehelpers.h"
#include "hubcore/tradercenter.h"
#include "sector/sectormanager_p.h"
#include "tickbase/dividdata.h"
#include "tickbase/quoterpersist.h"

namespace KQ {

namespace {

// The stored ex-rights records of an instrument: data kind 4000, one day.
constexpr int32_t kDividMetaId = 4000;
constexpr int64_t kDividPeriod = 86400000;

const QString& shDividName()
{
    static const QString s_name = QStringLiteral("沪市除权");
    return s_name;
}
const QString& szDividName()
{
    static const QString s_name = QStringLiteral("深市除权");
    return s_name;
}
const QString& allDividName()
{
    static const QString s_name = QStringLiteral("沪深除权");
    return s_name;
}

// The stocks of one market, in the data centre's code order, whose last
// stored record is an ex-rights record dated after `nowMs`. False when asked
// to stop on the way.
bool collectDividStocks(const mwservice::IDataCenterPtr& dataCenter, const quoter::QuoterPersist& store,
                        const std::string& market, int64_t nowMs, const std::atomic<bool>& stop,
                        CSectorManager::StockList& out)
{
    mwservice::InstrumentMap instruments;
    if (dataCenter)
        dataCenter->getMarketInstruments(market, instruments);
    for (const auto& entry : instruments) {
        if (stop.load())
            return false;
        const mwservice::CInstrumentDetailPtr& instrument = entry.second;
        if (!instrument || !isStock(instrument->ExchangeID, instrument->InstrumentID))
            continue;
        const quoter::TSMetaInfo meta(instrument->ExchangeID, instrument->InstrumentID, kDividMetaId, kDividPeriod);
        std::vector<quoter::QuoterBasePtr> records;
        store.readData(meta, records);
        if (records.empty())
            continue;
        const auto last = boost::dynamic_pointer_cast<quoter::DividData>(records.back());
        if (last && last->m_nExDate > nowMs)
            out.append(instrument);
    }
    return true;
}

} // namespace

void CSectorManager::initDividSector()
{
    if (m_bDividRunning.exchange(true)) {
        QV_INFO(g_MWStdLogger, "[CSectorManager::initDividSector] ex-rights computation already running, start ignored");
        return;
    }
    // The previous worker has delivered its result and is ending.
    if (m_threadDivid.joinable())
        m_threadDivid.join();
    m_threadDivid = std::thread([this] {
        utils::setThreadName("saveDivedData");
        saveDividData();
    });
}

void CSectorManager::joinDividWorker()
{
    m_bDividStop = true;
    if (m_threadDivid.joinable())
        m_threadDivid.join();
}

void CSectorManager::saveDividData()
{
    const mwservice::IDataCenterPtr dataCenter = mwservice::TraderCenter::instance()->getDataCenter();
    // One store serves the whole run: it holds no state between reads.
    const boost::shared_ptr<quoter::QuoterPersist> store = getQuoterPersistPtr();
    const int64_t nowMs = QDateTime::currentSecsSinceEpoch() * 1000;

    StockList sh;
    StockList sz;
    if (!collectDividStocks(dataCenter, *store, "SH", nowMs, m_bDividStop, sh)
        || !collectDividStocks(dataCenter, *store, "SZ", nowMs, m_bDividStop, sz))
        return;
    QV_INFO(g_MWStdLogger, utils::bfmt("[CSectorManager::saveDividData] ex-rights stocks: SH %1%, SZ %2%", sh.size(),
                                       sz.size()));

    // The lists reach the manager only on its own thread. A manager that
    // goes before the call is delivered drops it with its posted events.
    QMetaObject::invokeMethod(
        this,
        [this, sh, sz] {
            // A computation runs until its result has landed here, so a start
            // made after `sigDividSector` is never taken for an overlap.
            m_bDividRunning = false;
            m_listShDividStock = sh;
            m_listSzDividStock = sz;
            emit sigDividSector();
        },
        Qt::QueuedConnection);
}

void CSectorManager::slotDividSectorData()
{
    StockList sh, sz, all;
    for (const DetailPtr& instrument : m_listShDividStock) {
        if (instrument) {
            sh.append(instrument);
            all.append(instrument);
        }
    }
    for (const DetailPtr& instrument : m_listSzDividStock) {
        if (instrument) {
            sz.append(instrument);
            all.append(instrument);
        }
    }
    {
        WriteLock lock(m_lockSystemStock);
        m_mapSystemStock.insert(shDividName(), sh);
        m_mapSystemStock.insert(szDividName(), sz);
        m_mapSystemStock.insert(allDividName(), all);
        markUnsorted(shDividName());
        markUnsorted(szDividName());
        markUnsorted(allDividName());
    }
    emit sigSectorChanged(3, allDividName(), QString());
    emit sigSectorChanged(3, shDividName(), QString());
    emit sigSectorChanged(3, szDividName(), QString());
}

} // namespace KQ
