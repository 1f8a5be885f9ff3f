#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qvtest {

/**
 * A small memory file system (tmpfs) mounted for one test, to show what a
 * save road does on a full or a read-only disk. Mounting needs root and a
 * system that allows it: where it is refused, `isMounted()` is false and
 * `whyNot()` says why, and the test skips with that message.
 *
 *     qvtest::ScratchFileSystem fs(256 * 1024);
 *     if (!fs.isMounted())
 *         GTEST_SKIP() << fs.whyNot();
 *     ... write the user's files under fs.path() ...
 *     fs.fill(0);            // the disk is now full
 *     fs.setReadOnly(true);  // or read-only
 *
 * Unmounted (with everything on it) when the object goes.
 */
class ScratchFileSystem
{
public:
    explicit ScratchFileSystem(qint64 bytes = 1024 * 1024);
    ~ScratchFileSystem();
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }

    /**
     * Fills the file system with a ballast file until at most `leaveFree`
     * bytes are free (0: full). Returns false when the ballast cannot be
     * written. `release()` removes the ballast again (space returns).
     */
    bool fill(qint64 leaveFree = 0);
    void release();

    /** Remounts read-only (true) or writable again (false). */
    bool setReadOnly(bool readOnly);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace qvtest
