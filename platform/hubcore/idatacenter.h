#pragma once

#include "dealrecs/instrumentdetail.h"

#include <map>
#include <string>
#include <vector>

namespace mwservice {

/** Instruments by text: by instrument key for all instruments, by code for one market. */
typedef std::map<std::string, CInstrumentDetailPtr> InstrumentMap;

/**
 * The trader centre's data centre: where the instrument list lives. The
 * host installs one (`TraderCenter::setDataCenter`). Every member may be
 * called from any thread while another thread installs instruments.
 */
class IDataCenter
{
public:
    virtual ~IDataCenter();

    /** Replaces `out` by every instrument, keyed by instrument key ("SH600000"), ascending. */
    virtual void getAllInstruments(InstrumentMap& out) const = 0;
    /**
     * Replaces `out` by every instrument record, in no particular order: the
     * cheap form of `getAllInstruments` for building an index (no map, no
     * key texts). The default builds it from `getAllInstruments`.
     */
    virtual void getAllInstrumentRecords(std::vector<CInstrumentDetailPtr>& out) const;
    /** Replaces `out` by the instruments of one market, keyed by code, ascending. */
    virtual void getMarketInstruments(const std::string& market, InstrumentMap& out) const = 0;
    /** One instrument by market and code; empty when there is none. */
    virtual CInstrumentDetailPtr getInstrument(const std::string& market, const std::string& code) const = 0;
    /** The current trade date as "yyyyMMdd" text; empty when not known. */
    virtual std::string getCurrentTradeDate() const = 0;
    /** The trade dates of a market, seconds since the epoch, ascending; empty when unknown. */
    virtual std::vector<int> getTradeDates(const std::string& market) const = 0;
};

typedef boost::shared_ptr<IDataCenter> IDataCenterPtr;

} // namespace mwservice
