#include "runsite/timeservice.h"

namespace KQ {

QDateTime CTimeService::currentDateTime() const
{
    std::function<QDateTime()> clock;
    {
        QMutexLocker locker(&m_mutex);
        clock = m_clock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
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
