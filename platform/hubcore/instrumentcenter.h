#pragma once

#include "hubcore/idatacenter.h"
#include "hubcore/iinstrumentcenter.h"

#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <unordered_set>

namespace mwservice {

/**
 * The instrument index of the trader centre: hash maps by key and by market
 * and code, behind a shared lock (finds share it, `reset` takes it
 * exclusively for the swap only).
 */
class InstrumentCenter : public IInstrumentCenter
{
public:
    /** `dataCenter` gives the installed data centre, for a full rebuild. */
    explicit InstrumentCenter(std::function<IDataCenterPtr()> dataCenter);
    ~InstrumentCenter() override;

    void reset(const std::vector<std::string>& markets, const std::vector<CInstrumentDetailPtr>& records) override;
    CInstrumentDetailPtr findByKey(const std::string& key) const override;
    CInstrumentDetailPtr findByCode(const std::string& market, const std::string& code) const override;

    /** Number of indexed instruments. */
    size_t size() const;
    /** How many times `reset` ran (for tests of who resets when). */
    int resetCount() const;

private:
    struct Index
    {
        std::unordered_map<std::string, CInstrumentDetailPtr> byKey;
        std::unordered_map<std::string, std::unordered_map<std::string, CInstrumentDetailPtr>> byMarket;
    };
    static void add(Index& index, const CInstrumentDetailPtr& record);

    std::function<IDataCenterPtr()> m_dataCenter;
    std::mutex m_resetMutex; // one reset at a time
    mutable std::shared_mutex m_lock;
    boost::shared_ptr<const Index> m_index;
    int m_nResets = 0;
};

} // namespace mwservice
