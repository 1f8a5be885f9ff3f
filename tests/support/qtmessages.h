#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace qvtest {

/**
 * Collects Qt's own warnings (qWarning, qCritical, and the text of a
 * qFatal before it aborts: "QThread::wait: Thread tried to wait on itself",
 * "QObject::moveToThread: ...") while it lives, from any thread, in place
 * of printing them. Debug and info messages are ignored. One at a time;
 * the handler that was installed before comes back when it goes.
 */
class QtMessageCapture
{
public:
    QtMessageCapture();
    ~QtMessageCapture();
    QtMessageCapture(const QtMessageCapture&) = delete;
    QtMessageCapture& operator=(const QtMessageCapture&) = delete;

    QStringList messages() const;
    bool containsPart(const QString& part) const;
    /** The messages, one a line, for a failure message. */
    std::string text() const;
};

} // namespace qvtest
