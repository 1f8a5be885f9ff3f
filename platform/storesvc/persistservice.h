#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/bsondefs.h"
#include "common/singleton.h"

namespace persist {

/**
 * The persistence service, as an in-process stand-in: named stores of BSON
 * records by key, kept in memory. Reached as
 * `utils::CManualSingletonT<persist::CPersistService>::instance()` (through
 * `instance`, thread-safe on first use).
 *
 * Writes and removals are queued and applied on the service's own thread,
 * one at a time, in the order they were called (over all stores); they
 * return at once. `readAllData` answers synchronously from what has been
 * applied so far (a write still queued is not seen; `waitIdle` first to read
 * one's own writes). Every member is thread-safe.
 *
 * Key patterns of `readAllData`: a pattern ending in ".*" matches every key
 * that begins with the text before those two characters; any other pattern
 * matches the one key equal to it. No character is special otherwise ("|",
 * "?", "[" and the like are text).
 *
 * Driver for tests: a call log (`calls`, one text per call in call order),
 * `waitIdle`, the contents of a store, and failing calls (`setFailing`: the
 * named operation then returns false and changes nothing).
 */
class CPersistService : public utils::CManualSingletonT<CPersistService>
{
public:
    CPersistService();
    ~CPersistService() override;

    /** Queues a write of `value` (copied) under `key`; false when failing. `flag` is recorded only. */
    bool asyncWriteData(const std::string& store, const std::string& key, const bson::BSONObj& value, bool flag);
    /** Queues the removal of `key` (a missing key is no error); false when failing. */
    bool asyncRemoveData(const std::string& store, const std::string& key);
    /** Fills `out` (not emptied first) with every applied record of `store` whose key matches; false when failing. */
    bool readAllData(const std::string& store, const std::string& pattern, std::map<std::string, bson::BSONObj>& out);

    // --- Driver -------------------------------------------------------------------

    /**
     * One text per call, in call order: "asyncWriteData(store, key, <json>, flag)",
     * "asyncRemoveData(store, key)", "readAllData(store, pattern)".
     */
    std::vector<std::string> calls() const;
    void clearCalls();
    /** Blocks until every queued write and removal is applied; false on timeout. */
    bool waitIdle(int timeoutMs = 5000);
    /** The applied records of a store. */
    std::map<std::string, bson::BSONObj> contents(const std::string& store) const;
    /** Makes `op` ("asyncWriteData", "asyncRemoveData", "readAllData") fail from now on, or work again. */
    void setFailing(const std::string& op, bool failing);
    /** Waits for the queue, then forgets every store, the call log and the failing calls. */
    void clear();

    /** Whether `key` matches `pattern` (see the class comment). */
    static bool matches(const std::string& key, const std::string& pattern);

private:
    void log(std::string call);
    bool failing(const std::string& op) const;
    void post(std::function<void()> task);
    void run();

    mutable std::mutex m_mutex;
    std::map<std::string, std::map<std::string, bson::BSONObj>> m_stores;
    std::vector<std::string> m_calls;
    std::set<std::string> m_failing;

    std::mutex m_queueMutex;
    std::condition_variable m_queueCond;
    std::deque<std::function<void()>> m_queue;
    int m_nBusy = 0;
    bool m_bStop = false;
    std::thread m_worker;
};

} // namespace persist
