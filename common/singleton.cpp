#include "common/singleton.h"

#include <QCoreApplication>
#include <QThread>

#include <boost/core/demangle.hpp>

#include "common/log.h"

namespace utils {
namespace detail {

void adoptOnGuiThread(QObject* object, const char* typeName)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!object || !app || object->thread() == app->thread())
        return;
    // A manager that moved itself to a thread of its own (the strategy
    // history store does) chose where it lives: only one still on the thread
    // that created it is adopted.
    if (object->thread() != QThread::currentThread())
        return;
    QV_WARN(g_MWStdLogger, "[utils::CSingletonT] " + boost::core::demangle(typeName)
                               + " was created off the GUI thread; it is moved to the GUI thread");
    object->moveToThread(app->thread());
}

} // namespace detail
} // namespace utils
