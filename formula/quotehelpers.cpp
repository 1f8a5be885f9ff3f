#include "formula/quotehelpers.h"

#include "basekit/markets.h"
#include "common/singleton.h"
#include "feedhub/datacenter.h"

#include <cmath>

namespace KQ {

namespace {

se::DataCenter* dataCenter()
{
    return utils::CSingletonT<se::DataCenter>::instance();
}

bool isValidPrice(double price)
{
    return quoter::isValidValue(price);
}

bool isValidVolume(int64_t volume)
{
    return quoter::isValidValue(volume);
}

// A quote that shows any trading at all: a volume or a price on either side
// of the book.
bool hasTradingData(const quoter::QuoterAllData& quote)
{
    return isValidVolume(quote.m_nVolume) || isValidPrice(quote.m_dAskPrice[0]) || isValidPrice(quote.m_dBidPrice[0]);
}

// Rounds a price to a whole number of steps, halves away from zero, as the
// exchanges round their limit prices. The small bias absorbs the binary
// error of products such as 10.05 * 0.9 (9.044999...), which must round to
// 9.05; it stays far below half a step for any price a quote can carry.
double roundToStepHalfUp(double price, double step)
{
    if (!(step > 0.00001))
        return price;
    const double steps = price / step;
    if (!std::isfinite(steps))
        return price;
    const double rounded = steps >= 0 ? std::floor(steps + 0.5 + 1e-7) : std::ceil(steps - 0.5 - 1e-7);
    return rounded * step;
}

} // namespace

boost::shared_ptr<quoter::QuoterPersist> getQuoterPersistPtr()
{
    return boost::shared_ptr<quoter::QuoterPersist>(new quoter::QuoterPersist("../datadir"));
}

double getLastPrice(boost::shared_ptr<quoter::QuoterAllData> quote)
{
    if (!quote)
        return 0.0;
    if (isValidPrice(quote->m_dLastPrice))
        return quote->m_dLastPrice;
    if (isValidPrice(quote->m_dBidPrice[0]))
        return quote->m_dBidPrice[0];
    return 0.0;
}

double getLastPrice(const CStockDetail& detail)
{
    const quoter::QuoterAllDataPtr quote = getLastQuoterAllDataPtr(detail);
    if (quote) {
        const double price = getLastPrice(quote);
        if (isValidPrice(price))
            return price;
    }
    return detail.m_dRefPrice;
}

boost::shared_ptr<quoter::QuoterAllData> getLastQuoterAllDataPtr(const CStockDetail& detail)
{
    return getLastQuoterAllDataPtr(detail.m_strMarket.toStdString(), detail.m_strCode.toStdString());
}

boost::shared_ptr<quoter::QuoterAllData> getLastQuoterAllDataPtr(const std::string& market, const std::string& code)
{
    return dataCenter()->getQuoter(market, code);
}

boost::shared_ptr<quoter::QuoterAllData>
getQuoterDatafromDepthData(const boost::shared_ptr<quoter::QuoterDepthData>& depth)
{
    boost::shared_ptr<quoter::QuoterAllData> quote(new quoter::QuoterAllData());
    if (!depth)
        return quote;

    quote->m_dLastPrice = depth->m_dLastPrice;
    quote->m_dAmount = depth->m_dAmount;
    quote->m_nVolume = depth->m_nVolume;
    quote->m_nI1 = static_cast<int64_t>(depth->m_nI1);
    quote->m_nN1 = depth->m_nN1;
    quote->m_dP1 = depth->m_dP1;
    quote->m_nI2 = static_cast<int64_t>(depth->m_nI2);
    quote->m_dP2 = depth->m_dP2;
    quote->m_dP3 = depth->m_dP3;
    quote->m_dP4 = depth->m_dP4;
    quote->m_dP5 = depth->m_dP5;
    quote->m_dP6 = depth->m_dP6;
    quote->m_dPreClose = depth->m_dPreClose;
    for (int i = 0; i < 5; ++i) {
        quote->m_dAskPrice[i] = depth->m_dAskPrice[i];
        quote->m_dBidPrice[i] = depth->m_dBidPrice[i];
        quote->m_nAskVolume[i] = depth->m_nAskVolume[i];
        quote->m_nBidVolume[i] = depth->m_nBidVolume[i];
    }
    return quote;
}

bool isSuspend(const CStockDetail& detail)
{
    return isSuspend(detail.m_strMarket.toStdString(), detail.m_strCode.toStdString());
}

bool isSuspend(const std::string& market, const std::string& code)
{
    const quoter::QuoterAllDataPtr quote = getLastQuoterAllDataPtr(market, code);
    if (!quote || !hasTradingData(*quote))
        return true;
    return dataCenter()->getLatestTradeDate(market) > quote->m_time;
}

int getStockStatus(const CStockDetail& detail)
{
    const std::string market = detail.m_strMarket.toStdString();
    const quoter::QuoterAllDataPtr quote = getLastQuoterAllDataPtr(market, detail.m_strCode.toStdString());
    if (!quote || !hasTradingData(*quote))
        return 0;
    if (quote->m_time < dataCenter()->getLatestTradeDate(market) && !isFutureMarket(market))
        return 0;

    const double limitRatio = isSTStock(detail.m_strName.toStdString()) ? 0.05 : 0.1;
    double price = getLastPrice(quote);
    if (!isValidPrice(price))
        price = detail.m_dRefPrice;
    const double tolerance = detail.m_dPriceStep / 10.0;

    // An instrument without a known limit (0.0 in the detail, or a missing
    // previous close in the quote) is never "at" that limit.
    if (isValidPrice(detail.m_dUpperLimitPrice) && std::fabs(price - detail.m_dUpperLimitPrice) < tolerance)
        return 1;

    const double preClose = quote->m_dPreClose;
    if (isValidPrice(preClose)) {
        // The exchanges publish the limit rounded to the price step; compared
        // unrounded, a stock sitting at limit-down (10.05 -> 9.05) would read
        // as trading normally.
        const double lowerLimit = roundToStepHalfUp(preClose - preClose * limitRatio, detail.m_dPriceStep);
        if (std::fabs(price - lowerLimit) < tolerance)
            return 2;
    }
    return 3;
}

se::EProxyType proxyType(const std::string& /*market*/)
{
    return se::EProxyType_Quote;
}

se::EProxyType tradeProxyType(const std::string& market)
{
    if (isFutureMarket(market))
        return se::EProxyType_Ctp;
    if (isStockOptionMarket(market))
        return se::EProxyType_StockOption;
    if (isSGTMarket(market))
        return se::EProxyType_Sgt;
    if (isHGTMarket(market))
        return se::EProxyType_Hgt;
    return se::EProxyType_Trade;
}

} // namespace KQ
