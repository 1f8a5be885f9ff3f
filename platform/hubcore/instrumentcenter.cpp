/*
 * Keeps a read-mostly hash index of instruments that is replaced as a whole, not edited in place.
 * A reset fills a fresh index, then publishes it together with a new generation number under
 * `m_lock`. Finds go through `current`, which compares that number with the one in the calling
 * thread's cache and takes the lock only when they differ. The key layouts used by `add` and by
 * the finds must match byte for byte, or lookups miss.
 */
#include "hubcore/instrumentcenter.h"

#include <mutex>

namespace mwservice {

namespace {

// Starts at 1 so that 0, the generation of a fresh thread cache, is never given out.
std::atomic<uint64_t> s_nextGeneration{1};

uint64_t nextGeneration()
{
    // Relaxed order is enough: the atomic add alone makes values unique, and the release store of
    // `m_generation` does the publishing.
    return s_nextGeneration.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

// Starts with an empty index rather than a null one, so a find before the first reset has
// something to search.
InstrumentCenter::InstrumentCenter(std::function<IDataCenterPtr()> dataCenter)
    : m_dataCenter(std::move(dataCenter)), m_index(new Index)
{
    m_lockedGeneration = nextGeneration();
    m_generation.store(m_lockedGeneration, std::memory_order_release);
}

InstrumentCenter::~InstrumentCenter() = default;

namespace {

/** The (market, code) key of the second table into `buf`. */
void codeKey(std::string& buf, const std::string& market, const std::string& code)
{
    buf.clear();
    // "SH" gives the byte 2 and "SHO" the byte 3; the cap keeps the length within one byte.
    buf.push_back(static_cast<char>(market.size() < 255 ? market.size() : 255));
    buf += market;
    buf += code;
}

} // namespace

void InstrumentCenter::add(Index& index, const CInstrumentDetailPtr& r)
{
    if (!r)
        return;
    // Kept per thread so that indexing many records reuses one allocation.
    thread_local std::string buf;
    buf.assign(r->ExchangeID);
    buf += r->InstrumentID;
    index.byKey.insert(buf.data(), buf.size(), r);
    codeKey(buf, r->ExchangeID, r->InstrumentID);
    index.byCode.insert(buf.data(), buf.size(), r);
}

void InstrumentCenter::reset(const std::vector<std::string>& markets, const std::vector<CInstrumentDetailPtr>& records)
{
    // Build the new index aside, then swap it in: readers keep the old one
    // until the swap and are never blocked by the build.
    std::lock_guard<std::mutex> serial(m_resetMutex);
    Index* built = new Index;
    boost::shared_ptr<const Index> result(built);
    // Both must be empty for a full rebuild; markets {"SH"} with no records takes the other branch
    // and just drops SH.
    if (markets.empty() && records.empty()) {
        // Runs the callback without `m_lock`, so finds go on meanwhile, but the callback must not
        // call `reset` again.
        IDataCenterPtr dc = m_dataCenter ? m_dataCenter() : IDataCenterPtr();
        if (dc) {
            std::vector<CInstrumentDetailPtr> all;
            dc->getAllInstrumentRecords(all);
            built->byKey.reserve(all.size());
            built->byCode.reserve(all.size());
            for (const auto& r : all)
                add(*built, r);
        }
    } else {
        boost::shared_ptr<const Index> current;
        {
            std::shared_lock<std::shared_mutex> lock(m_lock);
            current = m_index;
        }
        const std::unordered_set<std::string> replaced(markets.begin(), markets.end());
        built->byKey.reserve(current->byCode.size() + records.size());
        built->byCode.reserve(current->byCode.size() + records.size());
        // Walks `byCode` because "SH"+"O600" and "SHO"+"600" have one and the same text in
        // `byKey`. Records here are never null, as `add` skips those.
        current->byCode.forEach([&](const CInstrumentDetailPtr& r) {
            if (!replaced.count(r->ExchangeID))
                add(*built, r);
        });
        for (const auto& r : records)
            add(*built, r);
    }
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_index = result;
    // Set in the same locked section as `m_index`, so a thread refreshing its cache gets an index
    // and a generation that belong together.
    m_lockedGeneration = nextGeneration();
    m_generation.store(m_lockedGeneration, std::memory_order_release);
    ++m_nResets;
}

// The reference holds only until this thread's next call, which may replace the cached index. The
// finds therefore copy the instrument pointer out before returning.
const InstrumentCenter::Index& InstrumentCenter::current() const
{
    struct Cache
    {
        uint64_t generation = 0;
        boost::shared_ptr<const Index> index;
    };
    // One cache per thread serves all centres, so a thread that alternates between two centres
    // refreshes at each change.
    thread_local Cache cache;
    if (cache.generation != m_generation.load(std::memory_order_acquire)) {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        cache.index = m_index;
        cache.generation = m_lockedGeneration;
    }
    return *cache.index;
}

CInstrumentDetailPtr InstrumentCenter::findByKey(const std::string& key) const
{
    const CInstrumentDetailPtr* found = current().byKey.find(key.data(), key.size());
    return found ? *found : CInstrumentDetailPtr();
}

CInstrumentDetailPtr InstrumentCenter::findByKey(const char* key, size_t length) const
{
    const CInstrumentDetailPtr* found = current().byKey.find(key, length);
    return found ? *found : CInstrumentDetailPtr();
}

CInstrumentDetailPtr InstrumentCenter::findByCode(const std::string& market, const std::string& code) const
{
    thread_local std::string buf;
    codeKey(buf, market, code);
    const CInstrumentDetailPtr* found = current().byCode.find(buf.data(), buf.size());
    return found ? *found : CInstrumentDetailPtr();
}

size_t InstrumentCenter::size() const
{
    // Reads `m_index` directly, so asking for the size does not make the thread's cache hold on to
    // an index.
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_index->byKey.size();
}

int InstrumentCenter::resetCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_nResets;
}

} // namespace mwservice
