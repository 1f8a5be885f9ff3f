#pragma once

#include <QString>
#include <QTextStream>

#include <functional>
#include <vector>

namespace demo {

/** What a step of the demo host gets to work with. */
struct DemoContext
{
    /** The run's private data folder (the application folders live below it). */
    QString dataDir;
    /** The demo's standard output. */
    QTextStream& out;

    /**
     * Runs the GUI event loop until `done` answers true or `timeoutMs` has
     * passed; true when `done` held. Deliveries queued to the GUI thread are
     * processed while it waits.
     */
    bool waitFor(const std::function<bool()>& done, int timeoutMs) const;

    /** Prints one line, prefixed with the name of the thread it is called on. */
    void line(const QString& text) const;
};

/**
 * One step of the demo: prints what it does and returns true, or prints one
 * line beginning with "error:" saying what failed and returns false (the
 * demo then exits non-zero).
 */
using DemoStepFn = std::function<bool(DemoContext&)>;

struct DemoStep
{
    QString name;
    int order = 0;
    QString help;
    DemoStepFn run;
};

/** Registers a step; steps run in ascending `order`. */
bool registerDemoStep(const QString& name, int order, const QString& help, DemoStepFn run);

/** Every registered step, in running order. */
std::vector<DemoStep> demoSteps();

} // namespace demo

#define QV_DEMO_CONCAT2(a, b) a##b
#define QV_DEMO_CONCAT(a, b) QV_DEMO_CONCAT2(a, b)
/**
 * Registers a demo step from a step file: QV_DEMO_STEP("sectors", 50,
 * "builds the sector tree", [](demo::DemoContext& ctx) { ...; return true; });
 */
#define QV_DEMO_STEP(name, order, help, fn)                                                          \
    static const bool QV_DEMO_CONCAT(qvDemoStepRegistered_, __LINE__) =                             \
        ::demo::registerDemoStep(QStringLiteral(name), (order), QStringLiteral(help), (fn))
