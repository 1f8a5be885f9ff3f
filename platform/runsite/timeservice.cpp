/*
 * Answers the current time from the first clock that is set, with the injected one guarded by a
 * mutex.
 */
#include "runsite/timeservice.h"

#include "basekit/timehelpers.h"

#include <cmath>

namespace KQ {

QDateTime CTimeService::currentDateTime() const
{
    // Copied so the clock runs unlocked and may itself call setClock without deadlock.
    std::function<QDateTime()> clock;
    {
        QMutexLocker locker(&m_mutex);
        clock = m_clock;
    }
    if (clock)
        return clock();
    if (utils::hasTestClock())
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(utils::getTime())));
    return QDateTime::currentDateTime();
}

void CTimeService::setClock(std::function<QDateTime()> clock)
{
    QMutexLocker locker(&m_mutex);
    m_clock = std::move(clock);
}

CTimeService* getTimeService()
{
    static CTimeService* s = new CTimeService();
    return s;
}

} // namespace KQ
