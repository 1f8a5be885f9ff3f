#pragma once

#include "hubcore/datacenter.h"
#include "hubcore/idatacenter.h"
#include "hubcore/iinstrumentcenter.h"
#include "hubcore/instrumentcenter.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace mwservice {

/**
 * The trader centre: the process-wide home of the installed data centre
 * and of the instrument index (`getInstrumentCenter`).
 *
 * `instance` returns the one centre (made on first use, thread-safe). The
 * data centre pointer is read and written under a lock, so installing one
 * while other threads look instruments up is safe; lookups on an index
 * never wait for each other.
 *
 * Typical host order: `setDataCenter` with a filled `DataCenter`, then
 * `getInstrumentCenter()->reset({}, {})` to index it.
 */
class TraderCenter
{
public:
    static boost::shared_ptr<TraderCenter> instance();

    /** The installed data centre; empty until one is installed. */
    IDataCenterPtr getDataCenter() const;
    /** Installs a data centre (an empty pointer uninstalls); the index is not rebuilt. */
    void setDataCenter(const IDataCenterPtr& dataCenter);

    /** The instrument index; never null. */
    boost::shared_ptr<IInstrumentCenter> getInstrumentCenter() const { return m_instrumentCenter; }

    /**
     * Test and demo host shortcut: installs a new `DataCenter` holding
     * `records` (and `tradeDate` as its current trade date) and rebuilds the
     * index from it. Returns the new data centre.
     */
    DataCenterPtr installInstruments(const std::vector<CInstrumentDetailPtr>& records,
                                     const std::string& tradeDate = std::string());

    /**
     * Whether a foreign-futures product is hidden from a Dova user of that
     * kind (1 or 2). Which products those are is the centre's business;
     * this stand-in answers what `setDovaHiddenProduct` set (nothing is
     * hidden at first). Thread-safe.
     */
    bool isDovaHiddenProduct(int userType, const std::string& productKey) const;
    /** Test control: hides (or shows again) a product for a Dova user kind. */
    void setDovaHiddenProduct(int userType, const std::string& productKey, bool hidden);

    /** Uninstalls the data centre, empties the index and forgets the hidden products (tests). */
    void clear();

    TraderCenter();

private:
    mutable std::mutex m_mutex;
    IDataCenterPtr m_dataCenter;
    boost::shared_ptr<InstrumentCenter> m_instrumentCenter;
    std::set<std::pair<int, std::string>> m_hiddenProducts;
};

typedef boost::shared_ptr<TraderCenter> TraderCenterPtr;

} // namespace mwservice
