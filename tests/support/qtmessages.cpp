/*
 * Swaps in a Qt message handler that stores warnings and worse in one list shared by the whole
 * process. The constructor empties that list and the destructor puts the earlier handler back.
 */
#include "qtmessages.h"

#include <QtGlobal>

#include <mutex>

namespace qvtest {

namespace {

std::mutex g_mutex;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_messages.append(text);
}

} // namespace

QtMessageCapture::QtMessageCapture()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_messages.clear();
    }
    // The earlier handler sits in a single global, so a nested capture would overwrite it with
    // collect itself.
    g_previous = qInstallMessageHandler(collect);
}

QtMessageCapture::~QtMessageCapture()
{
    qInstallMessageHandler(g_previous);
}

QStringList QtMessageCapture::messages() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_messages;
}

bool QtMessageCapture::containsPart(const QString& part) const
{
    const QStringList all = messages();
    for (const QString& m : all) {
        if (m.contains(part))
            return true;
    }
    return false;
}

std::string QtMessageCapture::text() const
{
    return messages().join(QLatin1Char('\n')).toStdString();
}

} // namespace qvtest
