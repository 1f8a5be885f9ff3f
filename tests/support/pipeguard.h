#pragma once

#include <QString>

#include <functional>

namespace qvtest {

/**
 * A named pipe that nobody writes to, for readers that must refuse it
 * rather than wait on it. A reader that opens it blocks until a writer
 * comes; `runGuarded` keeps a test from hanging on such a reader:
 *
 *     qvtest::PipeWithoutWriter pipe(dir + "/in.fml");
 *     ASSERT_TRUE(pipe.isMade());
 *     EXPECT_TRUE(pipe.runGuarded([&] { ok = reader(pipe.path()); }));
 *
 * The pipe is removed when the object goes.
 */
class PipeWithoutWriter
{
public:
    explicit PipeWithoutWriter(const QString& path);
    ~PipeWithoutWriter();
    PipeWithoutWriter(const PipeWithoutWriter&) = delete;
    PipeWithoutWriter& operator=(const PipeWithoutWriter&) = delete;

    bool isMade() const { return m_made; }
    QString path() const { return m_path; }

    /**
     * Runs `fn` on the calling thread. When it still runs after `timeoutMs`,
     * a watchdog opens the pipe's write end and closes it again, so that a
     * reader stuck on the pipe sees its end and `fn` can return. True when
     * `fn` returned within the time without that help.
     */
    bool runGuarded(const std::function<void()>& fn, int timeoutMs = 3000);

private:
    QString m_path;
    bool m_made = false;
};

} // namespace qvtest
