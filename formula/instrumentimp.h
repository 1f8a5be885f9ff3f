#pragma once

#include "common/qvexport.h"
#include "feedhub/iinstrumentimp.h"

namespace KQ {

/**
 * The library's instrument lookup for the quote data centre
 * (`se::DataCenter::setInstrumentImp`): every question goes to the trader
 * centre's installed data centre, and code notation to the exchange client.
 *
 * Stateless: called on whatever thread the data centre uses; the safety of
 * each answer is that of the trader centre and the exchange client. Without
 * an installed data centre the maps are empty and the instrument is null.
 */
class QV_EXPORT CInstrumentImp : public quoter::IInstrumentImp
{
public:
    CInstrumentImp();
    ~CInstrumentImp() override;

    /** Every instrument of the trader centre's data centre, by instrument key. */
    std::map<std::string, mwservice::CInstrumentDetailPtr> getAllInstruments() override;
    /** The instruments of one market, by code. */
    std::map<std::string, mwservice::CInstrumentDetailPtr> getMarketInstruments(const std::string& market) override;
    /** One instrument; null when the data centre has none. */
    mwservice::CInstrumentDetailPtr getInstrument(const std::string& market, const std::string& code) override;
    /** The exchange client's code in the maker's notation. */
    std::string getKwplCode(const std::string& code) override;
};

} // namespace KQ
