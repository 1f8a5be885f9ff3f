// Trade dates, day windows, default codes, last closes and authorised markets
// of the instrument list.
#include "market/stockmanager.h"

#include <QByteArray>

#include <algorithm>
#include <limits>

#include "basekit/datetime.h"
#include "common/textutil.h"
#include "common/timehelpers.h"
#include "calcor/authcenter.h"
#include "feedhub/datacenter.h"
#include "formula/formulamanager.h"
#include "records/marketmaps.h"
#include "mktinfo/exchangeclient.h"
#include "rpcdefs/rpcfetchcachedataparam.h"
#include "strkit/strconv.h"
#include "tickbase/klinedata.h"

namespace KQ {

namespace {

// The order is the priority: getDefaultCode stops at the first code the instrument centre knows,
// so SH000300 wins over SZ399001 when both are listed.
const char* const kDefaultCodes[] = {"SH000300", "SZ399001", "SH600000", "SZ000001", "ic00",    "ag00",
                                     "a00",      "ap00",     "10001829", "HGT00001", "SGT00001"};

// 24 x 3600 x 1000 milliseconds, which still fits an int32_t.
const int32_t kDayMs = 86400000;
const int32_t kLastCloseKind = 3001;
const int32_t kLastCloseCount = 1;

CExchangeClient* exchange()
{
    return utils::CManualSingletonT<CExchangeClient>::instance();
}

/**
 * The previous close of a record: the close of the cached day bar at `prev`
 * (a day in seconds) when the cache has one, else the record's own.
 */
double cachedClose(const mwservice::CInstrumentDetail& detail, const std::string& code, int prev)
{
    // Start and end are the same instant, so the request spans one day bar. The cast to int64_t
    // comes before the multiplication because a day such as 1700000000 seconds times 1000
    // overflows an int.
    se::RPCFetchCacheDataParam request;
    request.m_strMarket = detail.ExchangeID;
    request.m_vecCodes.push_back(code);
    request.m_nStartTime = static_cast<int64_t>(prev) * 1000;
    request.m_nEndTime = static_cast<int64_t>(prev) * 1000;
    request.m_nPeriod = kDayMs;
    request.m_nDataKind = kLastCloseKind;
    request.m_nCount = kLastCloseCount;
    std::vector<quoter::QuoterBasePtr> out;
    utils::CSingletonT<CFormulaManager>::instance()->fetchCacheData(request, out);
    // Just the first record is looked at. A null record or one of another type fails the cast and
    // falls through to the record's own close, as an empty answer does.
    if (!out.empty()) {
        if (const auto bar = boost::dynamic_pointer_cast<quoter::KLineData>(out.front()))
            return bar->m_dClose;
    }
    return detail.PreClosePrice;
}

} // namespace

void CStockManager::getTradeDateList(const std::string& market, QList<int>& out)
{
    const std::vector<int64_t> dates =
        utils::CSingletonT<se::DataCenter>::instance()->getTraderDateList(getMarketInKwpl(market));
    // The data centre's milliseconds become seconds, the unit of the other dates here. Entries are
    // appended, so whatever the caller already has in the list stays in front.
    for (int64_t ms : dates)
        out.append(static_cast<int>(ms / 1000));
}

void CStockManager::getTradeDateList(const QString& market, QList<int>& out)
{
    getTradeDateList(toUtf8(market), out);
}

// The fallback, used without a data centre or with an empty date text, is the clock divided by
// 1000 and is not rounded to the start of a day.
int CStockManager::getLastTradingDay()
{
    if (const mwservice::IDataCenterPtr dc = dataCenter()) {
        const std::string text = dc->getCurrentTradeDate();
        if (!text.empty())
            return static_cast<int>(utils::dateToSeconds(text));
    }
    return static_cast<int>(utils::getTime() / 1000.0);
}

int CStockManager::getLastTradingDay(const QString& market)
{
    if (market.isEmpty())
        return getLastTradingDay();
    return exchange()->getLastTradingDay(getMarketInKwpl(toUtf8(market)));
}

// This is an exact comparison in seconds, so a date that carries a time of day does not match its
// own trading day.
bool CStockManager::isLatestTradingDay(const QString& market, int date)
{
    return date == getLastTradingDay(market);
}

// Needs the day list in ascending order for the binary search. A market without dates borrows the
// SF calendar, and if that is empty too the last trading day is returned and both date and shift
// are ignored.
int CStockManager::getShiftTradeDate(const QString& market, int date, int shift)
{
    QList<int> dates;
    getTradeDateList(toUtf8(market), dates);
    if (dates.isEmpty())
        getTradeDateList(std::string("SF"), dates);
    if (dates.isEmpty())
        return getLastTradingDay();

    // Note: a date that is not a trading day stands at its insertion point
    // (shift 0 and -1 give the trading day before it), not at position -1,
    // which sent "yesterday" of a day not yet listed to the first date of
    // the whole history.
    const auto pos = std::lower_bound(dates.constBegin(), dates.constEnd(), date);
    // With days 100, 200, 300: date 200 is listed at i = 1, so shift -1 gives index 0, day 100.
    // Date 250 is not listed and has i = 2; shift -1 gives index 1, day 200, shift 0 gives 2 - 1 +
    // 0 = 1, also day 200, and shift 1 gives index 2, day 300.
    const long i = static_cast<long>(pos - dates.constBegin());
    const bool listed = pos != dates.constEnd() && *pos == date;
    long target = 0;
    if (listed || shift < 0)
        target = i + shift;
    else
        target = i - 1 + shift;
    // Shifts beyond either end stop at the first or last day, so a date before the whole list with
    // shift -1 yields the first day, which is later than the date asked for.
    target = std::max(0L, std::min(target, static_cast<long>(dates.size()) - 1));
    return dates.at(static_cast<int>(target));
}

// The window itself is worked out by the formula manager from this market's day list. Unlike
// getShiftTradeDate there is no SF fallback, so an empty list is passed on as it is.
QPair<qint64, qint64> CStockManager::getStartEndTime(const QString& market, const QString& code, int& date)
{
    QList<int> list;
    getTradeDateList(toUtf8(market), list);
    const std::vector<int> dates(list.constBegin(), list.constEnd());
    return utils::CSingletonT<CFormulaManager>::instance()->getStartEndTimeByDate(market, code, date, dates);
}

QPair<qint64, qint64> CStockManager::getStartEndTime(const std::string& market, const std::string& code, int& date)
{
    return getStartEndTime(ZB::sToQs(market), ZB::sToQs(code), date);
}

// A null record gives the window (0, 0) and leaves date untouched.
QPair<qint64, qint64> CStockManager::getStartEndTime(DetailPtr detail, int& date)
{
    if (!detail)
        return qMakePair(qint64(0), qint64(0));
    return getStartEndTime(detail->ExchangeID, detail->InstrumentID, date);
}

void CStockManager::getOpenTimeByMarket(const QString&, std::vector<std::pair<qint64, qint64>>&)
{
}

bool CStockManager::isTradeingTime(const QString&, qint64)
{
    return false;
}

// When none of the candidates is known, out keeps the value it came in with.
void CStockManager::getDefaultCode(QString& out)
{
    for (const char* candidate : kDefaultCodes) {
        if (m_pInstrumentCenter->findByKey(candidate)) {
            out = QLatin1String(candidate);
            return;
        }
    }
}

double CStockManager::getLastClose(const std::string& key, int date)
{
    return getLastClose(exchange()->getInstrument(key), date);
}

// A null record gives the largest double, not 0, so callers must test for that value before
// calculating with the result.
double CStockManager::getLastClose(const DetailPtr& detail, int date)
{
    if (!detail)
        return std::numeric_limits<double>::max();
    // PreClosePrice serves the latest trading day and anything after it; an earlier date needs the
    // bar of the trading day before it.
    const int last = exchange()->getLastTradingDay(detail->ExchangeID);
    if (date >= last)
        return detail->PreClosePrice;
    const int prev = exchange()->getShiftTradeDate(detail->ExchangeID, date, -1);
    return cachedClose(*detail, detail->ExchangeInstrumentID, prev);
}

double CStockManager::getCurrentDateLastClose(const QString& key, int date)
{
    return getCurrentDateLastClose(getInstrumentDetail(key), date);
}

// Same rule as getLastClose, but the days come from this class's own calendar methods and the bar
// is looked up by InstrumentID instead of ExchangeInstrumentID.
double CStockManager::getCurrentDateLastClose(DetailPtr detail, int date)
{
    if (!detail)
        return std::numeric_limits<double>::max();
    const QString market = ZB::sToQs(detail->ExchangeID);
    const int last = getLastTradingDay(market);
    if (date >= last)
        return detail->PreClosePrice;
    const int prev = getShiftTradeDate(market, date, -1);
    return cachedClose(*detail, detail->InstrumentID, prev);
}

QList<QString> CStockManager::getMarketList()
{
    QList<QString> markets;
    for (const std::string& market : utils::CSingletonT<se::CAuthCenter>::instance()->getAuthrisedMarkets())
        markets.append(ZB::sToQs(market));
    return markets;
}

} // namespace KQ
