// Trading calendar and market times of the formula manager.
#include "formula/formulamanager.h"

#include "basekit/markets.h"
#include "calcor/formuladispatch.h"
#include "records/marketmaps.h"
#include "mktinfo/exchangeclient.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// 09:15 in seconds after the start of a trading day.
const int64_t kStockDataStart = 33300;

const CExchangeClient* exchangeClient()
{
    return utils::CManualSingletonT<CExchangeClient>::instance();
}

} // namespace

void CFormulaManager::requestTradeDataList(std::map<std::string, std::vector<int64_t>>& out)
{
    m_pFormulaDispatch->queryTradeDateList(out);
}

void CFormulaManager::requestMarketOpenCloseTime(std::map<std::string, std::vector<std::pair<int64_t, int64_t>>>& out)
{
    m_pFormulaDispatch->queryMarketOpenCloseTime(out);
}

void CFormulaManager::getOpenCloseTime(std::vector<std::pair<int64_t, int64_t>>& out, std::string& market,
                                       std::string& code)
{
    // The converted names go into locals, so the caller's `market` and `code` stay unchanged
    // despite the non-const references.
    const std::string engineMarket = getMarketInKwpl(market);
    const std::string engineCode = getStockCodeInKwpl(engineMarket, code);
    m_pFormulaDispatch->getOpenCloseTime(out, engineMarket, engineCode);
}

bool CFormulaManager::isTradingTime(std::string market, int64_t timeMs)
{
    // `market` is a by-value parameter, so overwriting it does not touch the caller's string.
    market = getMarketInKwpl(market);
    return m_pFormulaDispatch->isTradingTime(market, timeMs);
}

// Checks a time in seconds against the last trading day. A time before that day passes the first
// test only if the engine counts it as trading time; stock markets must then also reach 09:15 of
// that day.
bool CFormulaManager::isValidData(int time, const std::string& market)
{
    const int64_t lastDay = exchangeClient()->getLastTradingDay(ZB::sToQs(market));
    // Widened before the multiplication by 1000 below: 1,700,000,000 seconds in milliseconds would
    // overflow a 32-bit int.
    const int64_t t = time;
    // The market goes to the engine as the caller named it (unlike
    // `isTradingTime`, which converts it).
    if (t < lastDay && !m_pFormulaDispatch->isTradingTime(market, t * 1000))
        return false;
    // For a stock market, lastDay + 33299 is rejected and lastDay + 33300 accepted. Earlier days
    // fail here too, even when the engine called them trading time.
    if (isStockMarket(market))
        return t >= lastDay + kStockDataStart;
    return true;
}

int CFormulaManager::getLastTradingDay(QString market) const
{
    // Answered by the exchange client, not by the engine's dispatcher.
    return exchangeClient()->getLastTradingDay(market);
}

int64_t CFormulaManager::getLastMarketTime(std::string market)
{
    return m_pFormulaDispatch->getLastMarketTime(market);
}

int64_t CFormulaManager::getMarketTimeLast(std::string market)
{
    return m_pFormulaDispatch->getMarketTimeLast(market);
}

void CFormulaManager::handleTradeDateChange(const std::string& market, int64_t date)
{
    m_pFormulaDispatch->handleTradeDateChange(market, date);
}

} // namespace KQ
