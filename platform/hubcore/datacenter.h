#pragma once

#include "hubcore/idatacenter.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace mwservice {

/**
 * The data centre the host installs: instruments in hash maps by key and by
 * market, trade dates per market and the current trade date. Readers take a
 * shared lock and never wait for each other; the installing members take it
 * exclusively for the map operation only.
 *
 * An instrument's key is its ExchangeID followed by its InstrumentID; an
 * instrument added under a key that is already held replaces the old one.
 * Null records are ignored.
 */
class DataCenter : public IDataCenter
{
public:
    DataCenter() = default;
    ~DataCenter() override;

    void getAllInstruments(InstrumentMap& out) const override;
    void getAllInstrumentRecords(std::vector<CInstrumentDetailPtr>& out) const override;
    void getMarketInstruments(const std::string& market, InstrumentMap& out) const override;
    CInstrumentDetailPtr getInstrument(const std::string& market, const std::string& code) const override;
    std::string getCurrentTradeDate() const override;
    std::vector<int> getTradeDates(const std::string& market) const override;

    // Host and test API.

    /** Replaces every instrument of `market` by `records` (records of other markets are filed under their own). */
    void setMarketInstruments(const std::string& market, const std::vector<CInstrumentDetailPtr>& records);
    /** Adds or replaces instruments under their own markets. */
    void addInstruments(const std::vector<CInstrumentDetailPtr>& records);
    void setCurrentTradeDate(const std::string& date);
    void setTradeDates(const std::string& market, const std::vector<int>& dates);
    /** Number of instruments held. */
    size_t size() const;
    void clear();

private:
    void addLocked(const CInstrumentDetailPtr& record);
    void removeMarketLocked(const std::string& market);

    mutable std::shared_mutex m_lock;
    std::unordered_map<std::string, CInstrumentDetailPtr> m_byKey;
    std::unordered_map<std::string, InstrumentMap> m_byMarket;
    std::unordered_map<std::string, std::vector<int>> m_tradeDates;
    std::string m_strTradeDate;
    // `m_byKey` sorted by key, kept from the first `getAllInstruments` after a
    // change until the next change (which drops it under the exclusive lock).
    // Built under the shared lock and this mutex, so that one reader builds it.
    mutable std::mutex m_sortedMutex;
    mutable std::shared_ptr<const InstrumentMap> m_sorted;
};

typedef boost::shared_ptr<DataCenter> DataCenterPtr;

} // namespace mwservice
