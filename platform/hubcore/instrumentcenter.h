#pragma once

#include "hubcore/idatacenter.h"
#include "hubcore/iinstrumentcenter.h"
#include "hubcore/flatkeyindex_p.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

namespace mwservice {

/**
 * The instrument index of the trader centre: hash maps by key and by market
 * and code. `reset` builds a new index aside and swaps it in under a lock
 * held for the swap only.
 *
 * Finds write no shared memory: each thread keeps its own reference to the
 * index it last used and refreshes it (under the lock, shared) only when a
 * reset has swapped in a new one since, which a generation number read
 * with one atomic load tells. So finds on many threads never wait for each
 * other, and a find sees the index of the last reset that completed before
 * it. A thread keeps the index it last used alive until its next find or
 * its end.
 */
class InstrumentCenter : public IInstrumentCenter
{
public:
    /** `dataCenter` gives the installed data centre, for a full rebuild. */
    explicit InstrumentCenter(std::function<IDataCenterPtr()> dataCenter);
    ~InstrumentCenter() override;

    void reset(const std::vector<std::string>& markets, const std::vector<CInstrumentDetailPtr>& records) override;
    CInstrumentDetailPtr findByKey(const std::string& key) const override;
    CInstrumentDetailPtr findByKey(const char* key, size_t length) const override;
    CInstrumentDetailPtr findByCode(const std::string& market, const std::string& code) const override;

    /** Number of indexed instruments. */
    size_t size() const;
    /** How many times `reset` ran (for tests of who resets when). */
    int resetCount() const;

private:
    // Two flat tables: by instrument key (market + code, as the trader
    // centre keys them) and by (market, code), the latter keyed by the
    // market's length byte, the market and the code, so "SH"+"O600" and
    // "SHO"+"600" stay apart there as they did in per-market maps.
    struct Index
    {
        detail::FlatKeyIndex byKey;
        detail::FlatKeyIndex byCode;
    };
    static void add(Index& index, const CInstrumentDetailPtr& record);
    /** The calling thread's reference to the current index. */
    const Index& current() const;

    std::function<IDataCenterPtr()> m_dataCenter;
    std::mutex m_resetMutex; // one reset at a time
    mutable std::shared_mutex m_lock;
    boost::shared_ptr<const Index> m_index;
    // Changes with every swap; values are unique across all centres, so a
    // thread's cached reference never passes for another centre's index.
    std::atomic<uint64_t> m_generation{0};
    uint64_t m_lockedGeneration = 0; // the generation of m_index, under m_lock
    int m_nResets = 0;
};

} // namespace mwservice
