// Auto-balance: the one-second tick on the strand "pyautobalance" under a
// test clock (the real timer paces the ticks; the test clock says what time
// of day they see).
#include <mutex>

#include "support/qvtest.h"
#include "strategy_fixture.h"

using namespace strategytest;

namespace {

/** What `m_sigAutoBalance` announced, from the strand's thread. */
struct Announcements
{
    // Guards the list, which is filled on the strand's thread and read on the test's.
    std::mutex mutex;
    std::vector<int> ids;

    void add(int id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        ids.push_back(id);
    }
    // Returns a copy made under the lock, so the caller can compare it while further announcements
    // arrive.
    std::vector<int> get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ids;
    }
};

class AutoBalanceTest : public StrategyFixture
{
protected:
    void SetUp() override
    {
        StrategyFixture::SetUp();
        // The clock goes in before a strategy is run, so that the first tick already sees the
        // test's time of day.
        clock.install();
        announced = std::make_shared<Announcements>();
        // The slot holds the list itself and not the fixture, so an announcement that comes late
        // still has a valid place to go.
        const std::shared_ptr<Announcements> sink = announced;
        manager()->m_sigAutoBalance.connect([sink](const StrategyPtr& s) { sink->add(s->m_nID); });
    }

    // The balance time is written as hour * 100 + minute: 1000 is 10:00 and 1500 is 15:00, while
    // -1 means no announcement. The record is added but not started; the test sets the clock first
    // and then runs it.
    StrategyPtr balanced(int balanceTime, const QString& name = QStringLiteral("G"))
    {
        StrategyPtr record = plainRecord(name);
        record->m_qsAccount = QStringLiteral("acc");
        record->m_bAutoBalance = true;
        record->m_nBalanceTime = balanceTime;
        manager()->addStrategy(record);
        return record;
    }

    /** Waits until `n` more ticks have run (each is about a second). */
    bool waitTicks(int n)
    {
        const int target = clock.ticks() + n;
        // The limit leaves half a second of slack per tick plus one second: 4000 ms for two ticks.
        return qvtest::waitFor([&] { return clock.ticks() >= target; }, 1500 * n + 1000);
    }

    TestClock clock;
    std::shared_ptr<Announcements> announced;
};

TEST_F(AutoBalanceTest, AnnouncesOncePerRunAtTheBalanceTime)
{
    StrategyPtr early = balanced(1000);
    clock.set(todayAt(9, 30));
    manager()->runStrategy(early->m_nID);
    clock.set(todayAt(9, 59, 58));
    // The ticks have to be seen running, otherwise an empty list would prove nothing.
    ASSERT_TRUE(waitTicks(2));
    EXPECT_TRUE(announced->get().empty()) << "before 10:00";

    // The balance minute itself already counts as reached.
    clock.set(todayAt(10, 0));
    ASSERT_TRUE(qvtest::waitFor([&] { return !announced->get().empty(); }, 3000));
    EXPECT_EQ(announced->get(), std::vector<int>({early->m_nID}));
    EXPECT_TRUE(early->m_bBalanceDone);
    clock.set(todayAt(10, 5));
    ASSERT_TRUE(waitTicks(2));
    EXPECT_EQ(announced->get().size(), 1u) << "once per run";

    // Run again after a stop: announced again at the next 10:00.
    ASSERT_TRUE(manager()->stopStrategy(QStringLiteral("G"), QStringLiteral("acc")));
    // The clock goes back before the new run, because a run started after its balance time is not
    // announced.
    clock.set(todayAt(9, 40));
    manager()->runStrategy(early->m_nID);
    EXPECT_FALSE(early->m_bBalanceDone);
    // One minute past is enough: the tick need not hit 10:00 exactly, as long as the run began
    // before it.
    clock.set(todayAt(10, 1));
    ASSERT_TRUE(qvtest::waitFor([&] { return announced->get().size() == 2; }, 4000));
}

TEST_F(AutoBalanceTest, ARunStartedAfterTheBalanceTimeIsNotAnnounced)
{
    // Two reasons for silence in one test: this record starts half an hour after its time, and the
    // other has no balance time.
    StrategyPtr late = balanced(1000);
    StrategyPtr none = balanced(-1, QStringLiteral("H"));
    clock.set(todayAt(10, 30));
    manager()->runStrategy(late->m_nID);
    manager()->runStrategy(none->m_nID);
    clock.set(todayAt(11, 0));
    ASSERT_TRUE(waitTicks(2));
    EXPECT_TRUE(announced->get().empty());
}

TEST_F(AutoBalanceTest, StopAndRunWithinASecondKeepsOneTickASecond)
{
    StrategyPtr record = balanced(1500);
    clock.set(todayAt(9, 0));
    manager()->runStrategy(record->m_nID);
    ASSERT_TRUE(waitTicks(1));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(manager()->stopStrategy(QStringLiteral("G"), QStringLiteral("acc")));
        manager()->runStrategy(record->m_nID);
    }
    const int before = clock.ticks();
    // A single chain of ticks gives about three in 3.2 seconds, and the bounds allow one more or
    // less. If the restarts left even one extra wait behind, there would be about six.
    qvtest::spin(3200);
    const int ticks = clock.ticks() - before;
    EXPECT_GE(ticks, 2);
    EXPECT_LE(ticks, 4) << "one wait at a time";
}

TEST_F(AutoBalanceTest, UncountedStopsNeverDriveTheCountBelowZero)
{
    // Runs that runStrategy never counted: started directly, and without auto-balance.
    StrategyPtr direct = balanced(1000, QStringLiteral("D"));
    StrategyPtr plain = plainRecord(QStringLiteral("P"));
    plain->m_qsAccount = QStringLiteral("acc");
    manager()->addStrategy(plain);
    clock.set(todayAt(9, 0));
    ASSERT_TRUE(direct->run());
    manager()->runStrategy(plain->m_nID);
    // Six stops without a counted run. If each took one off, the count would stand at -6, and the
    // counted run below would raise it only to -5 and start no tick.
    for (int i = 0; i < 3; ++i) {
        manager()->stopStrategy(QStringLiteral("D"), QStringLiteral("acc"));
        manager()->stopStrategy(QStringLiteral("P"), QStringLiteral("acc"));
        ASSERT_TRUE(direct->run());
        manager()->runStrategy(plain->m_nID);
    }
    // Longer than one tick period, so a tick armed by mistake would show.
    qvtest::spin(1200);
    EXPECT_EQ(clock.ticks(), 0) << "no counted run, no tick";

    // A counted run still arms the tick.
    StrategyPtr counted = balanced(1000, QStringLiteral("C"));
    manager()->runStrategy(counted->m_nID);
    clock.set(todayAt(10, 0));
    ASSERT_TRUE(qvtest::waitFor([&] { return announced->get().size() >= 2; }, 4000));
    // The ids come in the order the records were added. The plain record runs too but has no
    // auto-balance, so it is missing here.
    EXPECT_EQ(announced->get(), std::vector<int>({direct->m_nID, counted->m_nID}))
        << "every running auto-balance record is announced once the tick runs";
}

TEST_F(AutoBalanceTest, ReleaseWhileTicking)
{
    StrategyPtr record = balanced(1000);
    clock.set(todayAt(9, 0));
    manager()->runStrategy(record->m_nID);
    ASSERT_TRUE(waitTicks(1));
    // Gives up the test's own handle, so that it does not keep the record alive past the manager.
    record.reset();
    utils::CSingletonT<KQ::CStrategyTradeManager>::release();
    const int after = clock.ticks();
    // Longer than the one-second wait, so a tick still pending at the release would be counted.
    qvtest::spin(1500);
    EXPECT_EQ(clock.ticks(), after) << "the chain ends with the manager";
}

} // namespace
