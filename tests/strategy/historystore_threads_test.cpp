// The strategy history-data store: its flush cycle to the persistence
// service on the store's own thread.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "recbase/keysplitter.h"
#include "records/productbasicinfo.h"
#include "storesvc/persistservice.h"
#include "strategy/formulahistorydatamanager.h"
#include "support/logcapture.h"
#include "support/qtmessages.h"
#include "support/qvtest.h"
#include "strategy_fixture.h"

using namespace strategytest;

namespace {

// The service is shared by the whole process and keeps its contents and its call list between
// tests, hence the clearing in the fixture.
persist::CPersistService* service()
{
    return utils::CManualSingletonT<persist::CPersistService>::instance();
}

boost::shared_ptr<mwservice::IData> product(const std::string& name, long long id)
{
    boost::shared_ptr<mwservice::CProductBasicInfo> p(new mwservice::CProductBasicInfo);
    p->m_strProductName = name;
    p->m_nProductID = id;
    return p;
}

/** A record whose BSON form waits until the test opens the gate. */
struct GatedRecord : mwservice::CProductBasicInfo
{
    // The two flags run in opposite directions: `entered` tells the test that the flush has
    // reached the record, and `open` lets the flush go on. Both are guarded by the mutex.
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable cond;
        bool entered = false;
        bool open = false;
    };
    // Shared, because the store may drop the record right after writing it while the test is still
    // using the mutex and the condition.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    bson::BSONObj toBsonWithBson() const override
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->entered = true;
        gate->cond.notify_all();
        // The wait gives up the mutex, so the test can take it to set `open`. The condition also
        // covers spurious wake-ups and a gate that is already open.
        gate->cond.wait(lock, [this] { return gate->open; });
        return mwservice::CProductBasicInfo::toBsonWithBson();
    }
};

class HistoryStoreTest : public StrategyFixture
{
protected:
    void SetUp() override
    {
        StrategyFixture::SetUp();
        service()->clear();
    }
    void TearDown() override
    {
        // The store goes first, since its release still writes what is cached. Clearing the
        // service before that would leave those records to the next test.
        utils::CSingletonT<KQ::CFormulaHistoryDataManager>::release();
        service()->clear();
        StrategyFixture::TearDown();
    }

    static KQ::CFormulaHistoryDataManager* store()
    {
        return utils::CSingletonT<KQ::CFormulaHistoryDataManager>::instance();
    }
    // Builds the full key under which the store files a name. Passing ".*" as the name gives the
    // pattern of the load.
    static std::string key(const std::string& name)
    {
        return std::string("g_tradestrategy_historydatas_tag") + mwservice::KEY_SPLITTER + name;
    }
    static void add(const std::string& name, boost::shared_ptr<mwservice::IData> record)
    {
        store()->addStrategyHistoryDataCache(name, record);
    }
    /** One flush now, on the store's thread, waited for. */
    static void flushNow()
    {
        // Blocks until the slot has returned on the store's thread. It must not be called from
        // that thread, where it would wait for itself.
        ASSERT_TRUE(QMetaObject::invokeMethod(store(), "slotTimeOut", Qt::BlockingQueuedConnection));
        // The slot only hands the writes over; the service carries them out later, so its contents
        // can be checked only once it is idle.
        ASSERT_TRUE(service()->waitIdle());
    }
    static std::vector<std::string> writesAndRemovals()
    {
        std::vector<std::string> out;
        for (const std::string& call : service()->calls()) {
            // Leaves out the reads, so the result does not depend on whether a test called the
            // load. The order of the calls is kept.
            if (call.rfind("readAllData", 0) != 0)
                out.push_back(call);
        }
        return out;
    }
};

TEST_F(HistoryStoreTest, RecordsWriteAndEmptyOnesRemoveInOrder)
{
    add("a", product("A", 1));
    add("b", boost::shared_ptr<mwservice::IData>());
    add("a", product("A2", 2));
    flushNow();
    const std::vector<std::string> calls = writesAndRemovals();
    // One call per addition: the two records for "a" are not merged, and the removal of "b" keeps
    // its place between them.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("asyncWriteData(QvPersistData, " + key("a") + ", ", 0), 0u) << calls[0];
    EXPECT_NE(calls[0].find(", false)"), std::string::npos);
    EXPECT_EQ(calls[1], "asyncRemoveData(QvPersistData, " + key("b") + ")");
    const std::map<std::string, bson::BSONObj> stored = service()->contents("QvPersistData");
    ASSERT_EQ(stored.count(key("a")), 1u);
    EXPECT_EQ(stored.at(key("a")), product("A2", 2)->toBsonWithBson()) << "the later write wins";

    service()->clearCalls();
    flushNow();
    EXPECT_TRUE(service()->calls().empty()) << "an empty cache calls nothing";
}

TEST_F(HistoryStoreTest, NothingIsFlushedBeforeTheLoadThenEveryThreeSeconds)
{
    add("early", product("E", 1));
    // Longer than one three-second period, so a cycle already running would have flushed the
    // record.
    qvtest::spin(3300);
    EXPECT_TRUE(service()->calls().empty());

    store()->loadTradeStrategyHistoryData();
    // The read is the only call so far, which shows that the load starts the cycle without
    // flushing at once.
    ASSERT_EQ(service()->calls().size(), 1u);
    EXPECT_EQ(service()->calls()[0], "readAllData(QvPersistData, " + key(".*") + ")");
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(qvtest::waitFor([] { return writesAndRemovals().size() == 1; }, 6000));
    // The timer starts only after the load has returned, so it may show slightly less than three
    // seconds; 2800 leaves room for that.
    EXPECT_GE(timer.elapsed(), 2800);
    add("later", product("L", 2));
    ASSERT_TRUE(qvtest::waitFor([] { return writesAndRemovals().size() == 2; }, 6000)) << "the cycle goes on";
}

TEST_F(HistoryStoreTest, TheLoadReadsOnlyKeysUnderThePrefix)
{
    service()->asyncWriteData("QvPersistData", key("x"), BSON("v" << 1), false);
    // Begins with the same tag but lacks the splitter after it, so it lies outside the prefix.
    service()->asyncWriteData("QvPersistData", "g_tradestrategy_historydatas_tagX", BSON("v" << 2), false);
    service()->asyncWriteData("QvPersistData", "other", BSON("v" << 3), false);
    ASSERT_TRUE(service()->waitIdle());
    std::map<std::string, bson::BSONObj> out;
    ASSERT_TRUE(service()->readAllData("QvPersistData", key(".*"), out));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out.count(key("x")), 1u);
    // Emptied first, otherwise the entry of the previous read could make up the count of one.
    out.clear();
    ASSERT_TRUE(service()->readAllData("QvPersistData", key("x"), out));
    EXPECT_EQ(out.size(), 1u) << "a pattern without \".*\" is one key";
    // Only ".*" is special in a pattern. As a regular expression "a|.*" would also match "ab", and
    // "a?" would match "a"; here "|" and "?" stand for themselves.
    EXPECT_TRUE(persist::CPersistService::matches("a|b", "a|.*"));
    EXPECT_FALSE(persist::CPersistService::matches("ab", "a|.*")) << "\"|\" is no alternative";
    EXPECT_FALSE(persist::CPersistService::matches("a", "a?"));
}

TEST_F(HistoryStoreTest, AdditionsDuringAFlushGoToTheNext)
{
    boost::shared_ptr<GatedRecord> gated(new GatedRecord);
    const std::shared_ptr<GatedRecord::Gate> gate = gated->gate;
    add("gated", gated);
    // Queued and not blocking: the flush stops at the gate, and this thread is the one that opens
    // it, so waiting here would never end.
    ASSERT_TRUE(QMetaObject::invokeMethod(store(), "slotTimeOut", Qt::QueuedConnection));
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        // The time limit turns a flush that does not start into a failure instead of a hang.
        ASSERT_TRUE(gate->cond.wait_for(lock, std::chrono::seconds(5), [&] { return gate->entered; }));
    }
    add("during", product("D", 1)); // does not wait for the flush
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        // Set under the mutex, so the change cannot slip in between the waiting thread's check and
        // its sleep and go unnoticed.
        gate->open = true;
    }
    gate->cond.notify_all();
    // An empty call queued behind the flush; when it returns, the flush is over.
    ASSERT_TRUE(QMetaObject::invokeMethod(store(), [] {}, Qt::BlockingQueuedConnection));
    ASSERT_TRUE(service()->waitIdle());
    ASSERT_EQ(writesAndRemovals().size(), 1u);
    flushNow();
    ASSERT_EQ(writesAndRemovals().size(), 2u);
    EXPECT_NE(writesAndRemovals()[1].find(key("during")), std::string::npos);
}

TEST_F(HistoryStoreTest, ReleaseWritesTheRest)
{
    store()->loadTradeStrategyHistoryData();
    add("one", product("1", 1));
    add("two", boost::shared_ptr<mwservice::IData>());
    // The release flushes the cache itself, one write and one removal, without waiting for the
    // next period.
    utils::CSingletonT<KQ::CFormulaHistoryDataManager>::release();
    ASSERT_TRUE(service()->waitIdle());
    EXPECT_EQ(writesAndRemovals().size(), 2u);
}

TEST_F(HistoryStoreTest, RunningDataOnlyForUserModels)
{
    addFormula(formula("MINE"), true);
    addFormula(formula("SYSTEM"));
    KQ::CFormulaParam param;
    store()->addStrategyRunningData(param, QStringLiteral("SYSTEM"));
    store()->addStrategyRunningData(param, QStringLiteral("MINE"));
    // The list form: parameters without an attached object are skipped, Python paths become base names.
    KQ::CFormulaParam python;
    python.m_nLanguage = 1;
    python.m_strFormulaName = QStringLiteral("/py/MINE.tar.py");
    // The attached object is what keeps this entry from being skipped; `bare` below has none.
    python.m_sharedParam.reset(new se::BackTestParam);
    KQ::CFormulaParam bare;
    bare.m_strFormulaName = QStringLiteral("MINE");
    store()->addStrategyRunningData(QVector<KQ::CFormulaParam>{python, bare});
    utils::CSingletonT<KQ::CFormulaHistoryDataManager>::release(); // waits for the tasks
    EXPECT_TRUE(service()->calls().empty()) << "running data stores nothing";
}

TEST_F(HistoryStoreTest, FormulaBsonRoundTrip)
{
    KQ::CFormulaDetail detail = formula("F", 1, "f.py");
    detail.arguName = {"a"};
    detail.argDefault = {0.5};
    // The formula passes through its tree form into BSON, and the store reads it back, so the
    // fields compared below have survived both steps.
    se::RPCIndexTreePtr tree = detail.toRPCIndexTree();
    bson::BSONObjBuilder builder;
    tree->appendElements(builder);
    boost::shared_ptr<KQ::CFormulaDetail> out;
    store()->bsonValueFromObj(builder.obj(), out);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->realName, QStringLiteral("f.py"));
    EXPECT_EQ(out->argDefault, QVector<double>{0.5});
}

TEST_F(HistoryStoreTest, MadeOnAnyThreadItStaysOnItsOwnThreadAndSaysNothing)
{
    for (bool onTheGuiThread : {true, false}) {
        SCOPED_TRACE(onTheGuiThread ? "made on the GUI thread" : "made on another thread");
        // Both captures start before the store is made, so that messages from its construction are
        // caught.
        qvtest::LogCapture log;
        const qvtest::QtMessageCapture qt;
        QThread* madeOn = nullptr;
        if (onTheGuiThread) {
            store();
            madeOn = QThread::currentThread();
        } else {
            ASSERT_TRUE(qvtest::runOnForeignThread([&madeOn] {
                // The first call makes the store, so it is this thread that constructs it.
                store();
                madeOn = QThread::currentThread();
            }));
        }
        QThread* own = store()->thread();
        // The pointer is only compared: in the second pass the thread it names may already have
        // ended.
        EXPECT_NE(own, madeOn);
        EXPECT_NE(own, QCoreApplication::instance()->thread());
        EXPECT_FALSE(log.containsPart("created off the GUI thread"));
        // Qt prints a warning with this word when an object is moved by a thread that does not own
        // it.
        EXPECT_FALSE(qt.containsPart("moveToThread")) << qt.text();

        // Still flushes, on its own thread.
        service()->clearCalls();
        add("a", product("A", 1));
        flushNow();
        const std::vector<std::string> calls = writesAndRemovals();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].rfind("asyncWriteData(QvPersistData, " + key("a") + ", ", 0), 0u) << calls[0];
        EXPECT_EQ(store()->thread(), own);
        // Without the release the second pass would get the store of the first one back and test
        // nothing new.
        utils::CSingletonT<KQ::CFormulaHistoryDataManager>::release();
        service()->clear();
    }
}

} // namespace
