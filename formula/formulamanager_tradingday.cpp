// The trading-day window of the formula manager.
#include "formula/formulamanager.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>

#include <algorithm>

#include "basekit/datetime.h"
#include "calcor/formuladispatch.h"
#include "formula/marketservices.h"
#include "records/marketmaps.h"
#include "hubcore/tradercenter.h"
#include "mktinfo/exchangeclient.h"
#include "strkit/strconv.h"
#include "common/textutil.h"

namespace KQ {

namespace {

// Trade dates are in epoch seconds, so this is the step to a neighbouring day when the list cannot
// supply one.
const int kDaySeconds = 86400;

struct TimeOfDay
{
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Keeps only the clock time of a session boundary, so that atTime can place it on another day. The
// division drops the milliseconds.
TimeOfDay timeOfDay(int64_t epochMs)
{
    const utils::DateTime t = utils::secondsToDateTime(epochMs / 1000);
    return TimeOfDay{t.hour, t.minute, t.second};
}

/** Epoch ms of the local calendar day of `day` (seconds) at the time of day. */
qint64 atTime(int day, const TimeOfDay& t)
{
    const QDate date = QDateTime::fromSecsSinceEpoch(day).date();
    return utils::timeToMilliseconds(date.year(), date.month(), date.day(), t.hour, t.minute, t.second);
}

/** The index of `date` in the ascending list, or -1. */
long findDate(int date, const std::vector<int>& dates)
{
    // lower_bound gives the first entry not below the date, so equality must still be checked. In
    // 10, 20, 30 a search for 25 stops at 30 and counts as not found.
    auto it = std::lower_bound(dates.begin(), dates.end(), date);
    if (it == dates.end() || *it != date)
        return -1;
    return static_cast<long>(it - dates.begin());
}

} // namespace

int CFormulaManager::getPrevTradeDate(int date, const std::vector<int>& dates)
{
    // The first entry (index 0) and an unlisted date (-1) both have no predecessor here and fall
    // back to one calendar day earlier, which need not be a trading day.
    const long i = findDate(date, dates);
    if (i > 0)
        return dates[static_cast<size_t>(i - 1)];
    return date - kDaySeconds;
}

int CFormulaManager::getNextTradeDate(int date, const std::vector<int>& dates)
{
    const long i = findDate(date, dates);
    // The last entry has no successor: with three dates, index 2 gives 3 < 3, so the calendar
    // fallback is used.
    if (i >= 0 && i + 1 < static_cast<long>(dates.size()))
        return dates[static_cast<size_t>(i + 1)];
    return date + kDaySeconds;
}

QPair<qint64, qint64> CFormulaManager::getStartEndTime(const boost::shared_ptr<mwservice::CInstrumentDetail>& detail,
                                                       int date)
{
    if (!detail)
        return qMakePair(static_cast<qint64>(date), static_cast<qint64>(date));
    // Without a data centre the list stays empty, and the neighbouring dates are then found by
    // calendar steps.
    std::vector<int> dates;
    if (const mwservice::IDataCenterPtr dc = mwservice::TraderCenter::instance()->getDataCenter())
        dates = dc->getTradeDates(detail->ExchangeID);
    return getStartEndTimeByDate(ZB::sToQs(detail->ExchangeID), ZB::sToQs(detail->InstrumentID), date, dates);
}

QPair<qint64, qint64> CFormulaManager::getStartEndTimeByDate(const QString& market, const QString& code, int date,
                                                             const std::vector<int>& dates)
{
    // The market is converted first because the code conversion needs the result. The original
    // pair is still used for the night check and the market comparisons.
    const std::string engineMarket = getMarketInKwpl(toUtf8(market));
    const std::string engineCode = getStockCodeInKwpl(engineMarket, toUtf8(code));

    IMarketServices* services = marketServices();
    if (!services)
        QV_ERROR(g_MWStdLogger, "[CFormulaManager::getStartEndTimeByDate] no trading-session table is registered");
    if (services && services->hasNightQuoter(market, code)) {
        se::FormulaDispatch::TimePairs sessions;
        m_pFormulaDispatch->getOpenCloseTime(sessions, engineMarket, engineCode);
        // Both times start at midnight and stay so if the dispatcher returns no sessions.
        TimeOfDay open;
        TimeOfDay close;
        if (!sessions.empty()) {
            // Open comes from the first session and close from the last, so the sessions must be
            // in time order.
            open = timeOfDay(sessions.front().first);
            close = timeOfDay(sessions.back().second);
        }
        // YSWP counts the night session towards the day it starts on, the other markets towards
        // the following trade date. With open 21:00, close 15:00 and trade dates Monday and
        // Tuesday, Monday for YSWP and Tuesday elsewhere both give Monday 21:00 to Tuesday 15:00.
        if (market == QLatin1String("YSWP"))
            return qMakePair(atTime(date, open), atTime(getNextTradeDate(date, dates), close));
        return qMakePair(atTime(getPrevTradeDate(date, dates), open), atTime(date, close));
    }

    int day = date;
    // For SF a date beyond the last trading day of SH is pulled back to that day; earlier dates
    // stay.
    if (market == QLatin1String("SF"))
        day = std::min(date, utils::CManualSingletonT<CExchangeClient>::instance()->getLastTradingDay(std::string("SH")));
    return qMakePair(atTime(day, TimeOfDay{0, 0, 0}), atTime(day, TimeOfDay{23, 59, 59}));
}

} // namespace KQ
