#pragma once

#include "dealrecs/instrumentdetail.h"

#include <string>
#include <vector>

namespace mwservice {

/**
 * The trader centre's lookup index over the instruments. All members may be
 * called from any thread; finds never wait for each other.
 */
class IInstrumentCenter
{
public:
    virtual ~IInstrumentCenter();

    /**
     * Replaces the index entries of `markets` by `records` (records of other
     * markets are indexed under their own market; null records are skipped).
     * With no markets and no records the whole index is rebuilt from the
     * trader centre's installed data centre (emptied when none is installed).
     */
    virtual void reset(const std::vector<std::string>& markets, const std::vector<CInstrumentDetailPtr>& records) = 0;
    /** The instrument of a key ("SH600000"); empty when none. */
    virtual CInstrumentDetailPtr findByKey(const std::string& key) const = 0;
    /** The same, for key bytes that need not be a std::string (no copy). */
    virtual CInstrumentDetailPtr findByKey(const char* key, size_t length) const
    {
        return findByKey(std::string(key, length));
    }
    /** The instrument of a market and code; empty when none. */
    virtual CInstrumentDetailPtr findByCode(const std::string& market, const std::string& code) const = 0;
};

typedef boost::shared_ptr<IInstrumentCenter> IInstrumentCenterPtr;

} // namespace mwservice
