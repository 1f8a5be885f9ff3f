#pragma once

#include <QDateTime>
#include <QDir>
#include <QThread>
#include <QCoreApplication>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/threadname.h"
#include "hubcore/datacenter.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "sector_fixture.h"
#include "tickbase/dividdata.h"
#include "tickbase/quoterpersist.h"

namespace sectortest {

/**
 * A data centre that notes the thread of each per-market query and can hold
 * the queries made off the GUI thread at a gate until the test opens it.
 * The gate is shared, so a worker still waiting at it never outlives it.
 */
class WatchedDataCenter : public mwservice::DataCenter
{
public:
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
        int waiting = 0;                  // worker queries held at the gate now
        std::vector<std::string> workers; // thread names of the queries off the GUI thread
        int guiQueries = 0;
    };

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    void getMarketInstruments(const std::string& market, mwservice::InstrumentMap& out) const override
    {
        std::shared_ptr<Gate> g = gate;
        {
            std::unique_lock<std::mutex> lock(g->mutex);
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                ++g->guiQueries;
            } else {
                g->workers.push_back(utils::currentThreadName());
                ++g->waiting;
                g->changed.notify_all();
                g->changed.wait(lock, [&g] { return !g->closed; });
                --g->waiting;
            }
        }
        DataCenter::getMarketInstruments(market, out);
    }

    void close()
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->closed = true;
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->closed = false;
        gate->changed.notify_all();
    }
    /** Waits (bounded) until a worker query is held at the gate. */
    bool waitHeld(int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        return gate->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return gate->waiting > 0; });
    }
    std::vector<std::string> workerThreads() const
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        return gate->workers;
    }
};

/**
 * The sector fixture with the working folder at "<root>/bin", so that the
 * library's quote store "../datadir" is "<root>/datadir", and the instrument
 * list in a `WatchedDataCenter`.
 */
class DividFixture : public SectorFixture
{
protected:
    void SetUp() override
    {
        SectorFixture::SetUp();
        m_previousDir = QDir::currentPath();
        QDir().mkpath(root() + "/bin");
        ASSERT_TRUE(QDir::setCurrent(root() + "/bin"));
    }
    void TearDown() override
    {
        // The manager (and its worker) go before the folder does.
        if (m_watched)
            m_watched->open();
        releaseManagers();
        QDir::setCurrent(m_previousDir);
        SectorFixture::TearDown();
    }

    void installWatched(const std::vector<mwservice::CInstrumentDetailPtr>& records)
    {
        m_watched.reset(new WatchedDataCenter);
        m_watched->addInstruments(records);
        m_dataCenter = m_watched;
        KQ::CStockManager::instance()->initInstrumentsToDataCenter(m_watched);
        utils::CManualSingletonT<KQ::CExchangeClient>::instance()->addInstruments(records);
    }

    /** Stores ex-rights records of these dates (epoch ms, oldest first) for an instrument. */
    void storeDivid(const std::string& market, const std::string& code, const std::vector<int64_t>& dates)
    {
        std::vector<quoter::QuoterBasePtr> records;
        for (int64_t date : dates) {
            boost::shared_ptr<quoter::DividData> record(new quoter::DividData);
            record->m_nNoticeTime = date - 7 * kDay;
            record->m_nExDate = date;
            record->m_dCash = 0.5;
            records.push_back(record);
        }
        store(market, code, records);
    }
    void store(const std::string& market, const std::string& code, const std::vector<quoter::QuoterBasePtr>& records)
    {
        quoter::QuoterPersist persist((root() + "/datadir").toStdString());
        ASSERT_TRUE(persist.writeData(quoter::TSMetaInfo(market, code, 4000, 86400000), records, "wb"));
    }

    /** Now in whole seconds, as milliseconds (what the computation compares with). */
    static int64_t nowMs() { return QDateTime::currentSecsSinceEpoch() * 1000; }

    static constexpr int64_t kDay = 86400000;

    QString m_previousDir;
    boost::shared_ptr<WatchedDataCenter> m_watched;
};

} // namespace sectortest
