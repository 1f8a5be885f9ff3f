// Proves the ThreadSanitizer run sees races inside queued slots. A worker
// thread queues ints to a slot on the main thread. With "--clean" that is
// all, and an instrumented Qt gives no report. Without it, the worker also
// writes a plain int that the slot reads: a planted race that TSan must
// report (the test fails when it stays silent).
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

int g_planted = 0; // written by the worker, read by the slot, unsynchronised

struct Totals
{
    long sum = 0;      // main thread only
    int received = 0;  // main thread only
    int lastSeen = 0;  // main thread only
};

} // namespace

int main(int argc, char** argv)
{
    const bool clean = argc > 1 && std::strcmp(argv[1], "--clean") == 0;
    QCoreApplication app(argc, argv);
    QObject receiver;
    auto totals = std::make_shared<Totals>();
    const int n = 2000;

    std::thread worker([&receiver, totals, clean] {
        for (int i = 1; i <= n; ++i) {
            if (!clean)
                g_planted = i;
            QMetaObject::invokeMethod(
                &receiver,
                [totals, i, clean] {
                    totals->sum += i;
                    if (!clean)
                        totals->lastSeen = g_planted; // reads the planted int
                    if (++totals->received == n)
                        QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
    });
    QTimer::singleShot(20000, &app, [] { QCoreApplication::exit(2); });
    const int rc = app.exec();
    worker.join();
    if (rc != 0 || totals->received != n || totals->sum != static_cast<long>(n) * (n + 1) / 2) {
        std::fprintf(stderr, "tsancanary: %d of %d queued calls arrived\n", totals->received, n);
        return 1;
    }
    std::printf("tsancanary: %d queued calls arrived%s\n", n, clean ? "" : " (planted race not reported?)");
    return 0;
}
