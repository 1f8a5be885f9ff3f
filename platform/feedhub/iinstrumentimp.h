#pragma once

#include "dealrecs/instrumentdetail.h"

#include <map>
#include <string>

namespace quoter {

/**
 * How the quote data centre looks instruments up: the application supplies
 * one (`se::DataCenter::setInstrumentImp`) and the data centre owns it from
 * then on. Called on whatever thread the data centre uses.
 */
class IInstrumentImp
{
public:
    virtual ~IInstrumentImp();

    /** Every instrument, keyed by instrument key ("SH600000"). */
    virtual std::map<std::string, mwservice::CInstrumentDetailPtr> getAllInstruments() = 0;
    /** The instruments of one market, keyed by code. */
    virtual std::map<std::string, mwservice::CInstrumentDetailPtr> getMarketInstruments(const std::string& market) = 0;
    /** One instrument by market and code; empty when there is none. */
    virtual mwservice::CInstrumentDetailPtr getInstrument(const std::string& market, const std::string& code) = 0;
    /** The code in the maker's notation. */
    virtual std::string getKwplCode(const std::string& code) = 0;
};

typedef boost::shared_ptr<IInstrumentImp> IInstrumentImpPtr;

} // namespace quoter
