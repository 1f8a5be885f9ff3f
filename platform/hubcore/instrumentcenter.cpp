#include "hubcore/instrumentcenter.h"

#include <mutex>

namespace mwservice {

namespace {

std::atomic<uint64_t> s_nextGeneration{1};

uint64_t nextGeneration()
{
    return s_nextGeneration.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

InstrumentCenter::InstrumentCenter(std::function<IDataCenterPtr()> dataCenter)
    : m_dataCenter(std::move(dataCenter)), m_index(new Index)
{
    m_lockedGeneration = nextGeneration();
    m_generation.store(m_lockedGeneration, std::memory_order_release);
}

InstrumentCenter::~InstrumentCenter() = default;

void InstrumentCenter::add(Index& index, const CInstrumentDetailPtr& r)
{
    if (!r)
        return;
    index.byKey[r->ExchangeID + r->InstrumentID] = r;
    index.byMarket[r->ExchangeID][r->InstrumentID] = r;
}

void InstrumentCenter::reset(const std::vector<std::string>& markets, const std::vector<CInstrumentDetailPtr>& records)
{
    // Build the new index aside, then swap it in: readers keep the old one
    // until the swap and are never blocked by the build.
    std::lock_guard<std::mutex> serial(m_resetMutex);
    Index* built = new Index;
    boost::shared_ptr<const Index> result(built);
    if (markets.empty() && records.empty()) {
        IDataCenterPtr dc = m_dataCenter ? m_dataCenter() : IDataCenterPtr();
        if (dc) {
            InstrumentMap all;
            dc->getAllInstruments(all);
            built->byKey.reserve(all.size());
            for (const auto& e : all)
                add(*built, e.second);
        }
    } else {
        boost::shared_ptr<const Index> current;
        {
            std::shared_lock<std::shared_mutex> lock(m_lock);
            current = m_index;
        }
        const std::unordered_set<std::string> replaced(markets.begin(), markets.end());
        for (const auto& m : current->byMarket) {
            if (replaced.count(m.first))
                continue;
            for (const auto& e : m.second)
                add(*built, e.second);
        }
        for (const auto& r : records)
            add(*built, r);
    }
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_index = result;
    m_lockedGeneration = nextGeneration();
    m_generation.store(m_lockedGeneration, std::memory_order_release);
    ++m_nResets;
}

const InstrumentCenter::Index& InstrumentCenter::current() const
{
    struct Cache
    {
        uint64_t generation = 0;
        boost::shared_ptr<const Index> index;
    };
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
    const Index& index = current();
    auto it = index.byKey.find(key);
    return it == index.byKey.end() ? CInstrumentDetailPtr() : it->second;
}

CInstrumentDetailPtr InstrumentCenter::findByCode(const std::string& market, const std::string& code) const
{
    const Index& index = current();
    auto m = index.byMarket.find(market);
    if (m == index.byMarket.end())
        return CInstrumentDetailPtr();
    auto it = m->second.find(code);
    return it == m->second.end() ? CInstrumentDetailPtr() : it->second;
}

size_t InstrumentCenter::size() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_index->byKey.size();
}

int InstrumentCenter::resetCount() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_nResets;
}

} // namespace mwservice
