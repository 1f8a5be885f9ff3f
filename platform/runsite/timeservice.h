#pragma once

#include <QDateTime>
#include <QMutex>

#include <functional>

namespace KQ {

/**
 * The application time service. Its first virtual operation answers the
 * current local date and time; a test (or the host) may replace the clock.
 * Thread-safe.
 */
class CTimeService
{
public:
    virtual ~CTimeService() = default;

    /**
     * Now, by the injected clock when one is set, else by basekit's clock
     * (`utils::setClock`) when one is set there, else the system clock.
     */
    virtual QDateTime currentDateTime() const;

    /** Replaces the clock; an empty function returns to the system clock. */
    void setClock(std::function<QDateTime()> clock);

private:
    mutable QMutex m_mutex;
    std::function<QDateTime()> m_clock;
};

/** The application time service; never null. */
CTimeService* getTimeService();

} // namespace KQ
