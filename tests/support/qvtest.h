#pragma once

#include <QCoreApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <string>

namespace qvtest {

/**
 * Spins the GUI thread's event loop until `condition` holds or `timeoutMs`
 * has passed. Returns whether the condition held. Call on the GUI thread.
 */
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000);

/** Spins the event loop for about `ms` milliseconds (to let queued calls land). */
void spin(int ms = 20);

/**
 * Runs `fn` on a new thread and waits for it, spinning the GUI event loop
 * meanwhile so that what the thread queues to the GUI thread is delivered.
 * Returns false when the thread did not finish within `timeoutMs`.
 */
bool runOnForeignThread(const std::function<void()>& fn, int timeoutMs = 10000);

/** Registers a function that the test main runs once, after the QApplication exists. */
struct GlobalSetup
{
    explicit GlobalSetup(void (*fn)());
};

/** Fixture files: <tests/data>/<relative>. */
QString dataPath(const QString& relative);

/** Every file below `folder` (hidden ones too), by its path relative to `folder`, with its bytes. */
QMap<QString, QByteArray> treeContents(const QString& folder);

} // namespace qvtest

#define QVTEST_CONCAT2(a, b) a##b
#define QVTEST_CONCAT(a, b) QVTEST_CONCAT2(a, b)
/** QVTEST_GLOBAL_SETUP(fn): runs fn() once before any test. */
#define QVTEST_GLOBAL_SETUP(fn) static ::qvtest::GlobalSetup QVTEST_CONCAT(qvtestSetup_, __LINE__)(fn)
