#pragma once

#include <boost/shared_ptr.hpp>

#include <limits>
#include <string>

namespace mwservice {

/**
 * One instrument of the trader centre. Shared as `CInstrumentDetailPtr`
 * (empty when nothing was found); holders never change a record they got
 * from a lookup. Texts are UTF-8. Fields in declaration order:
 *
 *   ExchangeID            market code as the quote services name it ("SH",
 *                         "SZ", "SF", "ZF", "DF", "IF", "GF", "WP", "HKIF")
 *   InstrumentID          instrument code; the key is ExchangeID followed by
 *                         InstrumentID ("SH600000")
 *   InstrumentName        display name
 *   ExchangeInstrumentID  the code as the exchange itself writes it (the
 *                         second code text; cache reads and clipboard
 *                         recognition use it)
 *   ProductID             futures product ("cu" for cu2409 and cu00)
 *   ForeignMarketID       the exchange of a foreign-futures instrument
 *   UnderlyingMarket, UnderlyingCode   the underlying of an option
 *   IsSuspended           trading suspended today
 *   ContractKind          1 marks a continuous contract
 *   PreClosePrice         previous close
 *   PriceTick             price step
 *   UpperLimitPrice, LowerLimitPrice   today's price limits
 *   TotalShare, FloatShare             total and float share capital
 *   TradingFlag           eight flag characters; the seventh or eighth "1"
 *                         means margin trading is allowed
 *   OpenDate, ExpireDate  listing and expiry day as decimal text, epoch ms
 *   VolumeMultiple        contract multiplier (1 for stocks)
 *   ProductClass          kind of instrument as the quote services number it
 *
 * Defaults: texts empty, flags false, numbers 0, PriceTick 0.01,
 * VolumeMultiple 1, and the prices and share capitals missing
 * (`INVALID_VALUE`, the largest double, as the quote records mark it).
 */
class CInstrumentDetail
{
public:
    static constexpr double INVALID_VALUE = std::numeric_limits<double>::max();

    std::string ExchangeID;
    std::string InstrumentID;
    std::string InstrumentName;
    std::string ExchangeInstrumentID;
    std::string ProductID;
    std::string ForeignMarketID;
    std::string UnderlyingMarket;
    std::string UnderlyingCode;
    bool IsSuspended = false;
    int ContractKind = 0;
    double PreClosePrice = INVALID_VALUE;
    double PriceTick = 0.01;
    double UpperLimitPrice = INVALID_VALUE;
    double LowerLimitPrice = INVALID_VALUE;
    double TotalShare = INVALID_VALUE;
    double FloatShare = INVALID_VALUE;
    std::string TradingFlag;
    std::string OpenDate;
    std::string ExpireDate;
    int VolumeMultiple = 1;
    int ProductClass = 0;

    CInstrumentDetail() = default;
    CInstrumentDetail(const std::string& market, const std::string& code, const std::string& name = std::string())
        : ExchangeID(market), InstrumentID(code), InstrumentName(name)
    {
    }
    virtual ~CInstrumentDetail();
};

typedef boost::shared_ptr<CInstrumentDetail> CInstrumentDetailPtr;

} // namespace mwservice
