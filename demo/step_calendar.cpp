// The "calendar" step: the trade-date window of the futures market and the
// trading sessions of one futures product (rb, with its night session) from
// tradeTime.txt.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTime>
#include <QVector>

#include <vector>

#include "calcor/enginedriver.h"
#include "demo/demostep.h"
#include "demo/samples.h"
#include "feedhub/datacenter.h"
#include "market/stockmanager.h"
#include "market/tradeopenclosetimemanager.h"
#include "runsite/appfolders.h"

namespace {

const char kFile[] = "tradeTime.txt";

// Takes epoch seconds, the unit of the stock manager's trade dates, and shows the day in local
// time.
QString dayText(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd ddd"));
}

// Takes a time written as hour * 100 + minute: 930 gives 930 / 100 = 9 and 930 % 100 = 30, padded
// to "09:30".
QString hhmm(int value)
{
    return QStringLiteral("%1:%2").arg(value / 100, 2, 10, QLatin1Char('0')).arg(value % 100, 2, 10, QLatin1Char('0'));
}

// Puts the session file and the trade dates in place before it asks the managers about them. A
// failed check ends the step at once, so later queries can count on the earlier ones having
// worked.
bool runCalendar(demo::DemoContext& ctx)
{
    // The session file goes where the library reads it, checked first.
    QStringList lines;
    if (!demo::readSample(ctx, QString::fromLatin1(kFile), lines))
        return false;
    // Every line is checked before the target is touched, so a malformed sample leaves an earlier
    // copy alone. The fields themselves are not used here.
    for (const QString& line : lines) {
        QStringList f;
        if (!demo::sampleFields(ctx, QString::fromLatin1(kFile), line, 4, f))
            return false;
    }
    const QString target = KQ::getIndexConfigDir() + QStringLiteral("/") + QLatin1String(kFile);
    QDir().mkpath(KQ::getIndexConfigDir());
    // QFile::copy does not overwrite, so a copy left by an earlier run in the same data folder has
    // to go first.
    QFile::remove(target);
    // Copies the sample file itself, comment lines included, not the filtered lines read above.
    if (!QFile::copy(demo::samplePath(QString::fromLatin1(kFile)), target))
        return demo::fail(ctx, QStringLiteral("cannot copy %1 to %2").arg(kFile, target));

    // The quote data centre's trade dates of SHFE ("SF" to the engine): the
    // weekdays of the last four weeks, in epoch milliseconds.
    std::vector<int64_t> dates;
    const QDate today = QDate::currentDate();
    // Today and the 27 days before it make 28 days, four whole weeks, so the list holds 20 dates
    // whatever weekday the demo runs on.
    for (QDate d = today.addDays(-27); d <= today; d = d.addDays(1)) {
        // Qt counts Monday as 1 and Sunday as 7, so this keeps Monday to Friday.
        if (d.dayOfWeek() <= 5)
            dates.push_back(QDateTime(d.startOfDay()).toMSecsSinceEpoch());
    }
    utils::CSingletonT<se::DataCenter>::instance()->setTraderDateList("SF", dates);

    KQ::CStockManager* stocks = utils::CSingletonT<KQ::CStockManager>::instance();
    QList<int> list;
    stocks->getTradeDateList(std::string("SHFE"), list);
    // The queries below go two dates back from the last one and also use the last but one, so
    // three dates are the least that will do.
    if (list.size() < 3)
        return demo::fail(ctx, QStringLiteral("the SHFE trade-date list has %1 dates").arg(list.size()));
    const int last = list.last();
    ctx.line(QStringLiteral("trade dates of SHFE: %1 dates, %2 .. %3").arg(list.size()).arg(dayText(list.first()), dayText(last)));
    // The second shift goes one date forward from the last but one, so its result can be compared
    // with the last date printed above.
    ctx.line(QStringLiteral("  two trading days before %1: %2; the one after the day before it: %3")
                 .arg(dayText(last), dayText(stocks->getShiftTradeDate(QStringLiteral("SHFE"), last, -2)),
                      dayText(stocks->getShiftTradeDate(QStringLiteral("SHFE"), list.at(list.size() - 2), 1))));

    KQ::CTradeOpenCloseTimeManager* sessions = utils::CSingletonT<KQ::CTradeOpenCloseTimeManager>::instance();
    // Comes after the copy above, so the session file is already in place.
    sessions->init();
    QVector<QPair<int, int>> times;
    int value = 0;
    if (!sessions->getTradeTime(QStringLiteral("SHFE"), QStringLiteral("rb2410"), times, value))
        return demo::fail(ctx, QStringLiteral("no trading sessions of SHFE rb2410 in %1").arg(kFile));
    QStringList ranges;
    for (const auto& r : times)
        ranges << hhmm(r.first) + QLatin1Char('-') + hhmm(r.second);
    ctx.line(QStringLiteral("sessions of SHFE rb (rb2410): %1; night session: %2")
                 .arg(ranges.join(QStringLiteral(", ")),
                      sessions->hasNightQuoter(QStringLiteral("SHFE"), QStringLiteral("rb2410")) ? "yes" : "no"));
    // The engine's session times of the product (its stand-in's table).
    const QDate lastDay = QDateTime::fromSecsSinceEpoch(last).date();
    // Gives a local time on the last trade date in epoch milliseconds, while `last` itself is in
    // seconds.
    auto at = [&lastDay](int hour, int minute) {
        return QDateTime(lastDay, QTime(hour, minute)).toMSecsSinceEpoch();
    };
    se::EngineDriver::getInstance()->setAnswer(
        "getOpenCloseTime", se::EngineDriver::TimePairs{{at(21, 0), at(23, 0)}, {at(9, 0), at(10, 15)},
                                                        {at(10, 30), at(11, 30)}, {at(13, 30), at(15, 0)}});
    // A separate variable, so that the line below still prints `last` whatever the call does with
    // its argument.
    int day = last;
    const QPair<qint64, qint64> window = stocks->getStartEndTime(QStringLiteral("SHFE"), QStringLiteral("rb2410"), day);
    ctx.line(QStringLiteral("  the trading day %1 runs from %2 to %3")
                 .arg(dayText(last),
                      QDateTime::fromMSecsSinceEpoch(window.first).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                      QDateTime::fromMSecsSinceEpoch(window.second).toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
    return true;
}

} // namespace

// Order 50 places this step after "catalog", which has 40.
QV_DEMO_STEP("calendar", 50, "prints the trade-date window and the trading sessions of one futures product",
             runCalendar);
