/*
 * Checks the records that the thousand-level order book model builds from orders, deals and
 * snapshots, and the ways it hands them out. The tests feed the book, let tryCreateItemData() or
 * the timer cycle build a record, and read it back by key, on request or through callbacks. The
 * cycle's callbacks run on a timer thread and write into a mutex-guarded Seen. While a wait is
 * armed the model keeps itself alive, so a test that starts the cycle also has to end it.
 */
#include <gtest/gtest.h>

#include <QThread>

#include <boost/asio/error.hpp>
#include <boost/weak_ptr.hpp>

#include <mutex>
#include <thread>

#include "orderbook_fixture.h"
#include "support/qvtest.h"

namespace {

using namespace orderbooktest;
typedef OrderBookFixture DepthOutputTest;
typedef std::vector<int> Volumes;

// The cast gives null for a missing record or one of another type, so the tests assert on the
// result before using it.
quoter::LevelThousandDataPtr thousand(const quoter::QuoterBasePtr& record)
{
    return boost::dynamic_pointer_cast<quoter::LevelThousandData>(record);
}

// Loading two empty lists is enough for records to be stored; a model used without it stores none,
// as RecordsKeptUnderKeys shows.
ModelProbePtr liveModel()
{
    ModelProbePtr model = OrderBookFixture::makeModel();
    OrderBookFixture::load(*model, {}, {});
    return model;
}

/** What the callbacks saw, shared with the timer thread. */
struct Seen
{
    std::mutex mutex;
    std::vector<int> keys;
    std::vector<quoter::QuoterBasePtr> records;
    std::vector<std::thread::id> threads;
    bool badArguments = false;

    // Takes the lock itself, so it must not be called while the mutex is held: std::mutex is not
    // recursive.
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return records.size();
    }
};

KQ::CDepthThousandItemModel::ThousandCallback recorder(const std::shared_ptr<Seen>& seen, int key)
{
    // The callback shares ownership of the Seen, so a call from the timer thread finds it alive
    // even if the test has let go of it.
    return [seen, key](int a, int b, std::vector<quoter::QuoterBasePtr> records) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        seen->badArguments |= a != 0 || b != 0 || records.size() != 1;
        seen->keys.push_back(key);
        // An empty list is stored as a null record, which keeps the three vectors the same length
        // and their indexes in step.
        seen->records.push_back(records.empty() ? quoter::QuoterBasePtr() : records[0]);
        seen->threads.push_back(std::this_thread::get_id());
    };
}

/** Ends the model's cycle, lets go of it and waits until it is gone. */
void finish(ModelProbePtr& model)
{
    boost::weak_ptr<ModelProbe> weak = model;
    // The armed wait still holds the model after this call, and only the next tick lets it go.
    // Waiting for the weak pointer to expire therefore proves that the cycle has ended, and no
    // tick runs on into the next test.
    model->saveAllData();
    model.reset();
    EXPECT_TRUE(qvtest::waitFor([&] { return weak.expired(); }, 2000)) << "the model outlived its cycle";
}

TEST_F(DepthOutputTest, RecordListsTheBestLevelsFirst)
{
    ModelProbePtr model = liveModel();
    model->doEntrust(9, order(10, 1, 10.00, 300));
    model->doEntrust(9, order(11, 2, 10.01, 100));
    model->doEntrust(9, order(12, 3, 10.02, 500));
    model->doEntrust(9, order(13, 4, 10.00, 200));
    model->doEntrust(9, order(14, 5, 10.03, 100, kSell));
    model->doEntrust(9, order(15, 6, 10.04, 200, kSell));
    model->doEntrust(9, order(16, 7, 10.04, 300, kSell));
    // Takes 50 from sell order 6, leaving 150 of its 200. The time 17 becomes the time of the
    // record.
    model->doTransaction(9, deal(17, 0, 6, 50));

    model->tryCreateItemData(1);
    const auto record = thousand(model->getItemData(1));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_time, 17);
    EXPECT_EQ(record->m_vecBidPrices, (std::vector<double>{10.02, 10.01, 10.00}));
    // Level volumes count hundreds, cut down, while the queues hold full volumes. At 10.00 the
    // orders 300 + 200 give 5; on the ask side 150 + 300 = 450 gives 4.
    EXPECT_EQ(record->m_vecBidVolumes, (Volumes{5, 1, 5}));
    EXPECT_EQ(record->m_vecBidCounts, (Volumes{1, 1, 2}));
    // The queues are keyed by price times 100, so 10.00 is 1000. The map sorts by key, and within
    // a level the orders stand in the order they came.
    EXPECT_EQ(record->m_mapBidQueues, (std::map<int, Volumes>{{1000, {300, 200}}, {1001, {100}}, {1002, {500}}}));
    EXPECT_EQ(record->m_vecAskPrices, (std::vector<double>{10.03, 10.04}));
    EXPECT_EQ(record->m_vecAskVolumes, (Volumes{1, 4}));
    EXPECT_EQ(record->m_vecAskCounts, (Volumes{1, 2}));
    EXPECT_EQ(record->m_mapAskQueues, (std::map<int, Volumes>{{1003, {100}}, {1004, {150, 300}}}));
}

TEST_F(DepthOutputTest, LevelOnlyTheSnapshotShowsGetsFillerVolumes)
{
    ModelProbePtr model = liveModel();
    model->doEntrust(9, order(10, 1, 10.00, 300));
    model->doQuoter(0, depth(100, {{10.00, 3}, {9.99, 2500}}, {{10.01, 1}}));
    model->tryCreateItemData(1);
    const auto record = thousand(model->getItemData(1));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_vecBidPrices, (std::vector<double>{10.00, 9.99}));
    EXPECT_EQ(record->m_vecBidCounts, (Volumes{1, 3}));
    // No order is known at 9.99, so the 2500 hundreds of the snapshot, 250000 in all, are split
    // into pieces of at most 100000. That makes three pieces, which is also the count shown for
    // the level.
    EXPECT_EQ(record->m_mapBidQueues.at(999), (Volumes{100000, 100000, 50000}));
    EXPECT_EQ(record->m_mapBidQueues.at(1000), (Volumes{300}));
    EXPECT_EQ(record->m_mapAskQueues.at(1001), (Volumes{100}));
}

TEST_F(DepthOutputTest, RecordsKeptUnderKeys)
{
    ModelProbePtr bare(new ModelProbe);
    bare->tryCreateItemData(1);
    const auto first = bare->getItemData(1);
    ASSERT_TRUE(thousand(first));
    EXPECT_TRUE(thousand(first)->m_vecBidPrices.empty());
    EXPECT_NE(bare->getItemData(1), first) << "nothing was stored: each miss is a new empty record";

    ModelProbePtr model = liveModel();
    model->doEntrust(9, order(10, 1, 10.00, 300));
    model->tryCreateItemData(1);
    const auto a = model->getItemData(1);
    model->tryCreateItemData(2);
    EXPECT_EQ(model->getItemData(2), a) << "no change: the previous record stands for the new key";
    model->doEntrust(9, order(11, 2, 10.01, 300));
    model->tryCreateItemData(3);
    const auto b = model->getItemData(3);
    EXPECT_NE(b, a);
    EXPECT_EQ(thousand(b)->m_vecBidPrices.size(), 2u);
    // The change led to a new record and did not alter the one already kept under key 1.
    EXPECT_EQ(model->getItemData(1), a);
}

TEST_F(DepthOutputTest, SendThousandDataHandsOutTheLatestRecord)
{
    ModelProbePtr model = liveModel();
    auto seen = std::make_shared<Seen>();
    std::vector<size_t> sizes;
    auto sizeOf = [&](int, int, std::vector<quoter::QuoterBasePtr> records) { sizes.push_back(records.size()); };
    // Before any record exists the callback is still called, with an empty list; this is the 0 in
    // the expected sizes.
    model->sendThousandData(sizeOf);
    // An empty callback is passed over without a call, so it adds no size.
    model->sendThousandData(KQ::CDepthThousandItemModel::ThousandCallback());
    model->tryCreateItemData(5);
    model->sendThousandData(sizeOf);
    EXPECT_EQ(sizes, (std::vector<size_t>{0, 1}));
    model->sendThousandData(recorder(seen, 0));
    ASSERT_EQ(seen->count(), 1u);
    EXPECT_EQ(seen->records[0], model->getItemData(5));
    EXPECT_EQ(seen->threads[0], std::this_thread::get_id()) << "called at once on the caller's thread";
}

TEST_F(DepthOutputTest, TimerTickBuildsOnlyAfterAChange)
{
    ModelProbePtr model = liveModel();
    auto seen = std::make_shared<Seen>();
    // Registered as 5 before 1 to show that the calls follow the keys. The empty callback under 3
    // and the removed one under 4 must leave no trace.
    model->addCallback(5, recorder(seen, 5));
    model->addCallback(1, recorder(seen, 1));
    model->addCallback(3, KQ::CDepthThousandItemModel::ThousandCallback());
    model->addCallback(4, recorder(seen, 4));
    model->removeCallback(4);

    // The handler run by hand: a change gives one record to every callback, in key order.
    model->sendData(boost::system::error_code());
    // Loading the model in liveModel() already counts as a change, so this first tick has
    // something to send.
    ASSERT_EQ(seen->count(), 2u);
    // Read without the lock, since the armed timer calls nobody until the book changes again.
    EXPECT_EQ(seen->keys, (std::vector<int>{1, 5}));
    EXPECT_EQ(seen->records[0], seen->records[1]);
    EXPECT_FALSE(seen->badArguments);
    EXPECT_FALSE(model->start()) << "the handler armed the next wait";

    // The timer's own ticks: nothing without a change, a record after one.
    qvtest::spin(350);
    EXPECT_EQ(seen->count(), 2u);
    model->doEntrust(9, order(10, 1, 10.00, 300));
    // Waits for both callbacks of the tick, because the checks below use entries 2 and 3.
    ASSERT_TRUE(qvtest::waitFor([&] { return seen->count() >= 4; }, 2000));
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        EXPECT_NE(seen->threads[2], std::this_thread::get_id()) << "runs on the timer thread";
        EXPECT_EQ(thousand(seen->records[2])->m_vecBidPrices, (std::vector<double>{10.00}));
    }
    std::vector<quoter::QuoterBasePtr> latest;
    model->sendThousandData([&](int, int, std::vector<quoter::QuoterBasePtr> records) { latest = records; });
    ASSERT_EQ(latest.size(), 1u);
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        // On request the model hands out the very record the timer tick built, not a second copy.
        EXPECT_EQ(latest[0], seen->records[3]);
    }
    finish(model);
}

TEST_F(DepthOutputTest, CallbackMayCallBackIntoTheModel)
{
    ModelProbePtr model = liveModel();
    // The model stores this callback, so capturing a shared pointer here would make it own itself
    // and never be freed.
    boost::weak_ptr<ModelProbe> weak = model;
    auto seen = std::make_shared<Seen>();
    model->addCallback(1, [weak, seen](int, int, std::vector<quoter::QuoterBasePtr> records) {
        if (ModelProbePtr self = weak.lock()) {
            // These calls run inside a tick. If the model held a plain lock that they need while
            // calling out, the test would hang here.
            self->getQueue(true, 10.00);
            self->tryCreateItemData(99);
            self->removeCallback(2);
        }
        recorder(seen, 1)(0, 0, records);
    });
    model->addCallback(2, recorder(seen, 2));
    model->doEntrust(9, order(10, 1, 10.00, 300));
    ASSERT_TRUE(model->start());
    ASSERT_TRUE(qvtest::waitFor([&] { return seen->count() >= 2; }, 2000));
    model->doEntrust(9, order(11, 2, 10.00, 300));
    ASSERT_TRUE(qvtest::waitFor([&] { return seen->count() >= 3; }, 2000));
    // Leaves time for a wrong further call of the removed callback to show up.
    qvtest::spin(50);
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        EXPECT_EQ(seen->keys, (std::vector<int>{1, 2, 1}))
            << "removed by the first callback, the second one still had its call of that tick";
    }
    // The record created from inside the callback was stored like any other.
    EXPECT_TRUE(thousand(model->getItemData(99)));
    finish(model);
}

TEST_F(DepthOutputTest, SaveAllDataEndsTheCycleAndKeepsItems)
{
    ModelProbePtr model = liveModel();
    auto seen = std::make_shared<Seen>();
    model->addCallback(1, recorder(seen, 1));
    model->doEntrust(9, order(10, 1, 10.00, 300));
    model->tryCreateItemData(7);
    const auto kept = model->getItemData(7);
    ASSERT_TRUE(model->start());

    model->saveAllData();
    // Ending the cycle empties the book but keeps the stored records and the stock key.
    EXPECT_EQ(model->getItemData(7), kept);
    EXPECT_TRUE(model->book().getBids().empty());
    EXPECT_EQ(model->getStockKey(), "SH600000");
    // Gives the stopped model a change to report, so that the silence below comes from the ended
    // cycle and not from an unchanged book.
    load(*model, {order(20, 1, 10.00, 300)}, {});
    qvtest::spin(350);
    EXPECT_EQ(seen->count(), 0u) << "the next tick ended the cycle without a record";
    EXPECT_FALSE(model->start()) << "nothing restarts a stopped model";

    boost::weak_ptr<ModelProbe> weak = model;
    model.reset();
    // With no wait armed, the test held the last reference, so the model goes at once.
    EXPECT_TRUE(weak.expired());
}

TEST_F(DepthOutputTest, ModelLivesWhileItsCycleRuns)
{
    ModelProbePtr model = liveModel();
    boost::weak_ptr<ModelProbe> weak = model;
    ASSERT_TRUE(model->start());
    // Drops the test's only reference; from here on just the armed wait can hold the model.
    model.reset();
    qvtest::spin(250);
    ModelProbePtr again = weak.lock();
    ASSERT_TRUE(again) << "the armed wait keeps the model alive";
    finish(again);

    // A cancelled wait (an error code) ends the cycle as well.
    ModelProbePtr other = liveModel();
    // Runs the handler by hand with the error that a cancelled wait delivers. It must return
    // without arming another wait, or start() would give false.
    other->sendData(boost::asio::error::operation_aborted);
    EXPECT_TRUE(other->start()) << "the cycle had ended: start arms again";
    finish(other);
}

TEST_F(DepthOutputTest, StartNeedsASharedOwner)
{
    // A model on the stack has no shared pointer from which a wait could keep it alive, so start()
    // has to refuse.
    ModelProbe model;
    EXPECT_FALSE(model.start());
}

} // namespace
