#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "basekit/filehelper.h"

namespace qvtest {

/**
 * Watches the disk-changing steps of the library's save roads (every commit,
 * rename and removal goes through utils::FileHelper) while it lives:
 *
 * - `steps()` lists them in order ("rename a -> b", "remove c", "commit d"),
 *   paths relative to the watched folder;
 * - with `snapshotBefore(k, into)`, the watched folder is copied into `into`
 *   just before step k (0-based) runs: the disk as a kill at that moment
 *   would leave it (no file is ever half written: a commit is one rename);
 * - with `failAt(k)`, step k fails as a full or read-only disk would.
 *
 * Steps outside the watched folder are passed through and not counted.
 * One at a time per process; not for threaded tests.
 */
class StepSnapshot
{
public:
    explicit StepSnapshot(const QString& folder);
    ~StepSnapshot();
    StepSnapshot(const StepSnapshot&) = delete;
    StepSnapshot& operator=(const StepSnapshot&) = delete;

    void snapshotBefore(int step, const QString& into);
    void failAt(int step);

    const QStringList& steps() const { return m_steps; }
    int count() const { return m_steps.size(); }
    /** Whether the snapshot asked for was taken (the road reached that step). */
    bool snapshotTaken() const { return m_taken; }

    /** Copies a folder tree (links as links) into `to`, which must not exist. */
    static bool copyTree(const QString& from, const QString& to);

private:
    bool onStep(utils::FileHelper::Step step, const QString& path, const QString& to);

    QString m_folder;
    QStringList m_steps;
    int m_snapshotAt = -1;
    QString m_snapshotInto;
    int m_failAt = -1;
    bool m_taken = false;
};

} // namespace qvtest
