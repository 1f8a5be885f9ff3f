/*
 * Keeps the demo's steps and gives them a way to wait and to print. Step files add themselves
 * through static initialisers, and the list is put in order only when it is asked for.
 */
#include "demo/demostep.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace demo {

namespace {

std::vector<DemoStep>& registry()
{
    // Built on the first call, so it exists whichever step file's initialiser runs first.
    static std::vector<DemoStep> steps;
    return steps;
}

} // namespace

bool DemoContext::waitFor(const std::function<bool()>& done, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The condition is tested before the clock, so one that already holds succeeds even with a
        // timeout of 0.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void DemoContext::line(const QString& text) const
{
    QString thread = QThread::currentThread()->objectName();
    if (thread.isEmpty())
        thread = QThread::currentThread() == QCoreApplication::instance()->thread() ? QStringLiteral("gui")
                                                                                     : QStringLiteral("worker");
    out << "[" << thread << "] " << text << "\n";
    out.flush();
}

bool registerDemoStep(const QString& name, int order, const QString& help, DemoStepFn run)
{
    registry().push_back(DemoStep{name, order, help, std::move(run)});
    return true;
}

std::vector<DemoStep> demoSteps()
{
    std::vector<DemoStep> steps = registry();
    // Steps of equal order keep the order they were registered in.
    std::stable_sort(steps.begin(), steps.end(),
                     [](const DemoStep& a, const DemoStep& b) { return a.order < b.order; });
    return steps;
}

} // namespace demo
