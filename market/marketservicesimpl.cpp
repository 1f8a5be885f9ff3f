// The market layer's answers to the formula manager's questions, registered
// when the library is loaded.
#include "formula/marketservices.h"
#include "market/stockmanager.h"
#include "market/tradeopenclosetimemanager.h"

namespace KQ {

namespace {

class MarketServices : public IMarketServices
{
public:
    mwservice::CInstrumentDetailPtr instrumentDetail(const QString& key) override
    {
        return utils::CSingletonT<CStockManager>::instance()->getInstrumentDetail(key);
    }

    bool hasNightQuoter(const QString& market, const QString& code) override
    {
        return utils::CSingletonT<CTradeOpenCloseTimeManager>::instance()->hasNightQuoter(market, code);
    }
};

bool registerMarketServices()
{
    static MarketServices s_services;
    setMarketServices(&s_services);
    return true;
}

const bool s_registered = registerMarketServices();

} // namespace

} // namespace KQ
