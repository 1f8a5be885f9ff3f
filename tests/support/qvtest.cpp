/*
 * Helpers for tests that need a running event loop, plus fixture file access. The waiting
 * functions alternate between handling Qt events and sleeping briefly, so queued calls land while
 * the test thread waits. Setup functions are gathered in a list by static GlobalSetup objects.
 */
#include "qvtest.h"

#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

namespace qvtest {

std::vector<void (*)()>& globalSetups()
{
    // Built on first use, because GlobalSetup objects in other files may register before this
    // file's globals exist.
    static std::vector<void (*)()> v;
    return v;
}

GlobalSetup::GlobalSetup(void (*fn)())
{
    globalSetups().push_back(fn);
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition gets one last look after the time is up, so a late success still counts.
        if (timer.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        QThread::usleep(200);
    }
    return true;
}

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents();
        QThread::usleep(200);
    }
}

bool runOnForeignThread(const std::function<void()>& fn, int timeoutMs)
{
    std::atomic<bool> done{false};
    std::thread t([&] {
        fn();
        done.store(true);
    });
    // The timeout bounds only this wait. If fn takes 12 s with the default 10 s, the call returns
    // false after about 12 s.
    bool ok = waitFor([&] { return done.load(); }, timeoutMs);
    t.join(); // a thread that overran is still joined: the test cannot leave it running
    // Deliver whatever the thread queued just before it ended.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    return ok;
}

QString dataPath(const QString& relative)
{
    return QStringLiteral(QV_TEST_DATA_DIR) + QLatin1Char('/') + relative;
}

QMap<QString, QByteArray> treeContents(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is still listed, with empty contents.
        out.insert(QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return out;
}

} // namespace qvtest
