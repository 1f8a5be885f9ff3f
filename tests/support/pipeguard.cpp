#include "support/pipeguard.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qvtest {

PipeWithoutWriter::PipeWithoutWriter(const QString& path) : m_path(path)
{
    m_made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

PipeWithoutWriter::~PipeWithoutWriter()
{
    if (m_made)
        ::unlink(QFile::encodeName(m_path).constData());
}

bool PipeWithoutWriter::runGuarded(const std::function<void()>& fn, int timeoutMs)
{
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool late = false;
    const QByteArray native = QFile::encodeName(m_path);
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done; }))
            return;
        late = true;
        // Still running: free a reader that waits for a writer (a write end
        // opens without blocking only while a reader is there), then go on
        // offering one until the call is over.
        while (!done) {
            lock.unlock();
            const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            lock.lock();
            wake.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; });
        }
    });
    fn();
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    wake.notify_all();
    watchdog.join();
    return !late;
}

} // namespace qvtest
