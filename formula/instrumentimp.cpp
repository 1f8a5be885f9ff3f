/*
 * Answers instrument questions by forwarding them to the trader centre's data centre, and code
 * notation to the exchange client. The data centre is asked for anew on each call and not kept, so
 * one installed later is picked up by the next call.
 */
#include "formula/instrumentimp.h"

#include "hubcore/tradercenter.h"
#include "mktinfo/exchangeclient.h"

namespace KQ {

CInstrumentImp::CInstrumentImp() = default;
CInstrumentImp::~CInstrumentImp() = default;

std::map<std::string, mwservice::CInstrumentDetailPtr> CInstrumentImp::getAllInstruments()
{
    mwservice::InstrumentMap out;
    const mwservice::IDataCenterPtr dataCenter = mwservice::TraderCenter::instance()->getDataCenter();
    // Without a data centre `out` stays as constructed, so callers get an empty map and need no
    // separate error case.
    if (dataCenter)
        dataCenter->getAllInstruments(out);
    return out;
}

std::map<std::string, mwservice::CInstrumentDetailPtr> CInstrumentImp::getMarketInstruments(const std::string& market)
{
    mwservice::InstrumentMap out;
    const mwservice::IDataCenterPtr dataCenter = mwservice::TraderCenter::instance()->getDataCenter();
    if (dataCenter)
        dataCenter->getMarketInstruments(market, out);
    return out;
}

mwservice::CInstrumentDetailPtr CInstrumentImp::getInstrument(const std::string& market, const std::string& code)
{
    const mwservice::IDataCenterPtr dataCenter = mwservice::TraderCenter::instance()->getDataCenter();
    // A null result can mean either that no data centre is installed or that it has no such
    // instrument.
    return dataCenter ? dataCenter->getInstrument(market, code) : mwservice::CInstrumentDetailPtr();
}

std::string CInstrumentImp::getKwplCode(const std::string& code)
{
    return utils::CManualSingletonT<CExchangeClient>::instance()->getKwplCode(code);
}

} // namespace KQ
