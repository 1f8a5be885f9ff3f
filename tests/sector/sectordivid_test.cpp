#include <gtest/gtest.h>

#include <QSignalSpy>

#include <atomic>
#include <thread>

#include "divid_fixture.h"
#include "support/logcapture.h"
#include "support/qvtest.h"
#include "tickbase/klinedata.h"

namespace {

using namespace sectortest;
using Ptr = mwservice::CInstrumentDetailPtr;

class SectorDivid : public DividFixture
{
protected:
    static QStringList members(const QString& sector)
    {
        QList<Ptr> out;
        sectors()->getSectorStockList(sector, out);
        return keysOf(out);
    }

    /** Starts a computation and waits for its lists to land. */
    static bool computeAndWait()
    {
        QSignalSpy done(sectors(), &KQ::CSectorManager::sigDividSector);
        sectors()->initDividSector();
        return qvtest::waitFor([&done] { return done.count() > 0; });
    }
};

// Which stocks are listed: only stocks whose last stored record is an
// ex-rights record dated after now; Shanghai first, then Shenzhen, each in
// code order whatever order the instruments were installed in.
TEST_F(SectorDivid, ListsStocksWhoseLastRecordLiesAhead)
{
    const int64_t now = nowMs();
    installWatched({inst("SZ", "000002"), inst("SH", "600005"), inst("SH", "600000"), inst("SH", "600001"),
                    inst("SH", "600002"), inst("SH", "600003"), inst("SH", "600004"), inst("SH", "510050"),
                    inst("SZ", "000001"), inst("SZ", "000003")});
    storeDivid("SH", "600000", {now + kDay});              // tomorrow
    storeDivid("SH", "600001", {now - kDay});              // yesterday
    storeDivid("SH", "600002", {now});                     // exactly now
    storeDivid("SH", "600003", {now + kDay, now - kDay});  // last one is past
    storeDivid("SH", "600005", {now - kDay, now + kDay});  // last one ahead
    storeDivid("SH", "510050", {now + kDay});              // a fund
    storeDivid("SZ", "000001", {now + 2 * kDay});
    storeDivid("SZ", "000003", {now - 2 * kDay});
    // A last record of another kind hides an earlier ex-rights record.
    boost::shared_ptr<quoter::DividData> ahead(new quoter::DividData);
    ahead->m_nExDate = now + kDay;
    store("SH", "600004", {ahead, quoter::QuoterBasePtr(new quoter::KLineData)});
    // "SZ000002" has no stored records.

    KQ::CSectorManager* m = sectors();
    ASSERT_TRUE(computeAndWait());
    EXPECT_EQ(members(QStringLiteral("沪市除权")), QStringList({"SH600000", "SH600005"}));
    EXPECT_EQ(members(QStringLiteral("深市除权")), QStringList({"SZ000001"}));
    EXPECT_EQ(members(QStringLiteral("沪深除权")), QStringList({"SH600000", "SH600005", "SZ000001"}));
    EXPECT_TRUE(SectorAccess::callIsSystemSector(m, "沪深除权"));

    // A later computation starts afresh and replaces the lists.
    storeDivid("SH", "600000", {now - kDay});
    storeDivid("SZ", "000003", {now + kDay});
    ASSERT_TRUE(computeAndWait());
    EXPECT_EQ(members(QStringLiteral("沪市除权")), QStringList({"SH600005"}));
    EXPECT_EQ(members(QStringLiteral("深市除权")), QStringList({"SZ000001", "SZ000003"}));
    EXPECT_EQ(members(QStringLiteral("沪深除权")), QStringList({"SH600005", "SZ000001", "SZ000003"}));
}

// The worker is the thread "saveDivedData"; the three announcements come
// on the GUI thread, combined sector first, after the lists are in place.
TEST_F(SectorDivid, WorkerIsNamedAndTheAnnouncementsArriveOnTheGuiThreadInOrder)
{
    const int64_t now = nowMs();
    installWatched({inst("SH", "600000"), inst("SZ", "000001")});
    storeDivid("SH", "600000", {now + kDay});
    KQ::CSectorManager* m = sectors();

    struct Seen
    {
        QString name;
        bool onGui = false;
        int members = -1;
    };
    std::vector<Seen> seen;
    QObject::connect(m, &KQ::CSectorManager::sigSectorChanged, m, [&seen, m](int code, QString name, QString third) {
        EXPECT_EQ(code, 3);
        EXPECT_TRUE(third.isEmpty());
        QList<Ptr> out;
        m->getSectorStockList(name, out);
        seen.push_back({name, QThread::currentThread() == qApp->thread(), out.size()});
    });
    ASSERT_TRUE(computeAndWait());
    ASSERT_EQ(seen.size(), 3u);
    const QString expected[] = {QStringLiteral("沪深除权"), QStringLiteral("沪市除权"), QStringLiteral("深市除权")};
    const int sizes[] = {1, 1, 0};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].name, expected[i]);
        EXPECT_TRUE(seen[i].onGui);
        EXPECT_EQ(seen[i].members, sizes[i]);
    }
    EXPECT_EQ(m_watched->workerThreads(), std::vector<std::string>({"saveDivedData", "saveDivedData"}));
}

// A start while a computation runs is ignored and logged; the run ends with
// one result, and a start after it runs again.
TEST_F(SectorDivid, SecondStartDuringARunIsIgnored)
{
    const int64_t now = nowMs();
    installWatched({inst("SH", "600000")});
    storeDivid("SH", "600000", {now + kDay});
    KQ::CSectorManager* m = sectors();
    QSignalSpy done(m, &KQ::CSectorManager::sigDividSector);
    qvtest::LogCapture log;

    m_watched->close();
    m->initDividSector();
    ASSERT_TRUE(m_watched->waitHeld());
    m->initDividSector();
    EXPECT_TRUE(log.containsPart("already running"));
    m_watched->open();
    ASSERT_TRUE(qvtest::waitFor([&done] { return done.count() > 0; }));
    qvtest::spin(100);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(m_watched->workerThreads().size(), 2u); // one run: "SH" and "SZ" once each

    ASSERT_TRUE(computeAndWait());
    EXPECT_EQ(done.count(), 2);
    EXPECT_EQ(members(QStringLiteral("沪深除权")), QStringList({"SH600000"}));
}

// Without instruments (or without a data centre) the sectors are emptied and
// still announced.
TEST_F(SectorDivid, EmptyMarketsEmptyTheSectorsAndStillAnnounce)
{
    const int64_t now = nowMs();
    installWatched({inst("SH", "600000")});
    storeDivid("SH", "600000", {now + kDay});
    KQ::CSectorManager* m = sectors();
    ASSERT_TRUE(computeAndWait());
    ASSERT_EQ(members(QStringLiteral("沪深除权")).size(), 1);

    m_watched->clear();
    QSignalSpy changed(m, &KQ::CSectorManager::sigSectorChanged);
    ASSERT_TRUE(computeAndWait());
    EXPECT_EQ(changed.count(), 3);
    for (const char* name : {"沪市除权", "深市除权", "沪深除权"}) {
        QList<Ptr> out;
        EXPECT_TRUE(m->getSectorStockList(QString::fromUtf8(name), out)) << name;
        EXPECT_TRUE(out.isEmpty()) << name;
    }
}

// The manager released while the worker runs: the release waits for the
// worker, which stops early, and its result is never delivered.
TEST_F(SectorDivid, ReleaseWhileTheWorkerRunsWaitsForItAndDropsTheResult)
{
    const int64_t now = nowMs();
    installWatched({inst("SH", "600000"), inst("SZ", "000001")});
    storeDivid("SH", "600000", {now + kDay});
    sectors()->initDividSector();
    // Let one run finish and post its result, left undelivered: the event
    // loop does not run until the manager is gone.
    std::shared_ptr<WatchedDataCenter::Gate> gate = m_watched->gate;
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            if (gate->workers.size() == 2u)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(m_watched->workerThreads().size(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // A second run held at the gate while the manager goes.
    m_watched->close();
    KQ::CSectorManager::release();
    sectors()->initDividSector();
    ASSERT_TRUE(m_watched->waitHeld());
    auto opened = std::make_shared<std::atomic<bool>>(false);
    std::thread opener([watched = m_watched, opened] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        opened->store(true);
        watched->open();
    });
    KQ::CSectorManager::release();
    EXPECT_TRUE(opened->load());
    opener.join();
    qvtest::spin(50);
    // Only the first query of the stopped run was made.
    EXPECT_EQ(m_watched->workerThreads().size(), 3u);
}

} // namespace
