/*
 * Supplies wall-clock time, monotonic time and sleeping. The two wall-clock readers first ask a
 * shared, mutex-guarded slot for a replacement clock and otherwise use the system clock.
 */
#include "common/timehelpers.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace utils {

namespace {

struct ClockSlot
{
    std::mutex mutex;
    std::shared_ptr<const std::function<double()>> clock;
};

ClockSlot& clockSlot()
{
    // Never deleted, so the slot stays usable during static destruction.
    static ClockSlot* slot = new ClockSlot();
    return *slot;
}

std::shared_ptr<const std::function<double()>> currentClock()
{
    ClockSlot& slot = clockSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // Returns a shared copy, so the function is called without the lock and survives a concurrent
    // replacement.
    return slot.clock;
}

} // namespace

void setClock(std::function<double()> secondsNow)
{
    std::shared_ptr<const std::function<double()>> next;
    if (secondsNow)
        next = std::make_shared<const std::function<double()>>(std::move(secondsNow));
    ClockSlot& slot = clockSlot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    // The previous clock ends up in next, which is destroyed after the lock is released.
    slot.clock.swap(next);
}

bool hasTestClock()
{
    return static_cast<bool>(currentClock());
}

double clock()
{
    if (const auto set = currentClock())
        return (*set)();
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double getTime()
{
    if (const auto set = currentClock())
        return (*set)() * 1000.0;
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

double clockMSec()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void sleep(double seconds)
{
    // Zero or a negative time returns at once.
    if (seconds > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace utils
