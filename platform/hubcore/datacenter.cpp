/*
 * Files each instrument twice, in a hash map by full key and in a sorted map per market, and keeps
 * both in step on each change. Changes run under the exclusive lock and drop the cached sorted
 * list, which the next getAllInstruments rebuilds. Readers collect their result under the shared
 * lock and swap it into the caller's container after releasing it, so the container's old content
 * is also destroyed outside the lock.
 */
#include "hubcore/datacenter.h"

#include <algorithm>
#include <mutex>

namespace mwservice {

DataCenter::~DataCenter() = default;

void DataCenter::getAllInstruments(InstrumentMap& out) const
{
    // The sorted list is kept between changes: a call copies it (no key
    // comparisons), and only the first call after a change sorts.
    std::shared_ptr<const InstrumentMap> sorted;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        // Taken after m_lock. The shared lock keeps m_byKey unchanged, so the pointers collected
        // below stay valid, while this mutex lets one reader build the list and makes the others
        // wait for it.
        std::lock_guard<std::mutex> build(m_sortedMutex);
        if (!m_sorted) {
            // Sorted aside, then appended in order: each insertion at the end.
            std::vector<const std::pair<const std::string, CInstrumentDetailPtr>*> entries;
            entries.reserve(m_byKey.size());
            for (const auto& e : m_byKey)
                entries.push_back(&e);
            std::sort(entries.begin(), entries.end(),
                      [](const auto* a, const auto* b) { return a->first < b->first; });
            auto all = std::make_shared<InstrumentMap>();
            for (const auto* e : entries)
                all->emplace_hint(all->end(), e->first, e->second);
            m_sorted = std::move(all);
        }
        // This reference keeps the list alive if a change resets m_sorted, so the long copy below
        // needs no lock.
        sorted = m_sorted;
    }
    InstrumentMap copy(*sorted);
    out.swap(copy);
}

// Records come in the hash map's unspecified order; callers that need key order use
// getAllInstruments.
void DataCenter::getAllInstrumentRecords(std::vector<CInstrumentDetailPtr>& out) const
{
    std::vector<CInstrumentDetailPtr> records;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        records.reserve(m_byKey.size());
        for (const auto& e : m_byKey)
            records.push_back(e.second);
    }
    out.swap(records);
}

void DataCenter::getMarketInstruments(const std::string& market, InstrumentMap& out) const
{
    InstrumentMap one;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        auto it = m_byMarket.find(market);
        if (it != m_byMarket.end())
            one = it->second;
    }
    out.swap(one);
}

CInstrumentDetailPtr DataCenter::getInstrument(const std::string& market, const std::string& code) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto it = m_byKey.find(market + code);
    // The joined text alone is ambiguous: asking for market "S" and code "H600000" finds the key
    // "SH600000", whose ExchangeID is "SH", so the answer is empty.
    if (it == m_byKey.end() || it->second->ExchangeID != market)
        return CInstrumentDetailPtr();
    return it->second;
}

std::string DataCenter::getCurrentTradeDate() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_strTradeDate;
}

std::vector<int> DataCenter::getTradeDates(const std::string& market) const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    auto it = m_tradeDates.find(market);
    return it == m_tradeDates.end() ? std::vector<int>() : it->second;
}

// The caller holds m_lock exclusively and passes a non-null record.
void DataCenter::addLocked(const CInstrumentDetailPtr& r)
{
    m_sorted.reset();
    auto placed = m_byKey.try_emplace(r->ExchangeID + r->InstrumentID, r);
    if (!placed.second) {
        CInstrumentDetailPtr& old = placed.first->second;
        if (old->ExchangeID != r->ExchangeID) {
            // The same key text from another market split ("SH"+"Z1" vs
            // "SHZ"+"1"): the new record wins the key, the old one leaves its
            // market list.
            m_byMarket[old->ExchangeID].erase(old->InstrumentID);
        }
        // Replaced only now, since the erase above still reads the old record's market and code.
        old = r;
    }
    // Codes of a market mostly arrive in ascending order: hint the end so
    // such an insertion is constant time.
    InstrumentMap& market = m_byMarket[r->ExchangeID];
    // With "600000" as the last code, "600001" is appended through the hint; a second "600000" is
    // not greater, so it takes the other branch and replaces the record.
    if (market.empty() || market.rbegin()->first < r->InstrumentID)
        market.emplace_hint(market.end(), r->InstrumentID, r);
    else
        market[r->InstrumentID] = r;
}

// The caller holds m_lock exclusively. A key taken over by another market split has already left
// this market's list in addLocked, so the erasures by key hit only this market's own records.
void DataCenter::removeMarketLocked(const std::string& market)
{
    auto it = m_byMarket.find(market);
    if (it == m_byMarket.end())
        return;
    m_sorted.reset();
    for (const auto& e : it->second)
        m_byKey.erase(market + e.first);
    m_byMarket.erase(it);
}

void DataCenter::setMarketInstruments(const std::string& market, const std::vector<CInstrumentDetailPtr>& records)
{
    // One exclusive lock spans removal and refill, so no reader sees the market empty in between.
    // An empty record list leaves the market without instruments.
    std::unique_lock<std::shared_mutex> lock(m_lock);
    removeMarketLocked(market);
    for (const auto& r : records) {
        if (r)
            addLocked(r);
    }
}

void DataCenter::addInstruments(const std::vector<CInstrumentDetailPtr>& records)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    // Room for the whole batch is made up front to avoid repeated rehashing; replaced keys make
    // this an upper bound.
    m_byKey.reserve(m_byKey.size() + records.size());
    for (const auto& r : records) {
        if (r)
            addLocked(r);
    }
}

void DataCenter::setCurrentTradeDate(const std::string& date)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_strTradeDate = date;
}

void DataCenter::setTradeDates(const std::string& market, const std::vector<int>& dates)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_tradeDates[market] = dates;
}

size_t DataCenter::size() const
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_byKey.size();
}

// Trade dates go too, and the current trade date becomes an empty string.
void DataCenter::clear()
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    m_byKey.clear();
    m_byMarket.clear();
    m_sorted.reset();
    m_tradeDates.clear();
    m_strTradeDate.clear();
}

} // namespace mwservice
