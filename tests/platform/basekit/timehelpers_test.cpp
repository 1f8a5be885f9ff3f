/*
 * Checks that a replaced basekit clock drives both time functions and the time service, and that
 * clearing it brings real time back.
 */
#include <gtest/gtest.h>

#include "basekit/timehelpers.h"
#include "runsite/timeservice.h"

namespace {

// The clock outlives the test, so the destructor clears it on every way out of the scope.
struct ClockReset
{
    ~ClockReset() { utils::setClock({}); }
};

TEST(TestClock, DrivesClockGetTimeAndTheTimeServiceUntilCleared)
{
    ClockReset reset;
    utils::setClock([] { return 1700000000.25; });
    EXPECT_TRUE(utils::hasTestClock());
    EXPECT_DOUBLE_EQ(utils::clock(), 1700000000.25);
    // clock() counts seconds and getTime() milliseconds: 1700000000.25 becomes 1700000000250.
    EXPECT_DOUBLE_EQ(utils::getTime(), 1700000000250.0);
    EXPECT_EQ(KQ::getTimeService()->currentDateTime().toMSecsSinceEpoch(), 1700000000250LL);

    // The time service's own clock still wins over basekit's.
    const QDateTime own = QDateTime::fromMSecsSinceEpoch(42);
    KQ::getTimeService()->setClock([own] { return own; });
    EXPECT_EQ(KQ::getTimeService()->currentDateTime(), own);
    KQ::getTimeService()->setClock({});

    utils::setClock({});
    EXPECT_FALSE(utils::hasTestClock());
    EXPECT_GT(utils::clock(), 1700000000.25 + 3600 * 24 * 365);
}

} // namespace
