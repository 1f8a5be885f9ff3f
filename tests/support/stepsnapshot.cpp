/*
 * Lists the disk steps that utils::FileHelper announces through its step hook, and can copy the
 * folder before one step or make one fail. The constructor installs the hook and the destructor
 * clears it; in between, each announced step arrives in onStep. There it is filtered by folder,
 * written down as text, compared with the snapshot step and then with the failing step. The
 * returned bool tells FileHelper whether to go on.
 */
#include "support/stepsnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qvtest {

StepSnapshot::StepSnapshot(const QString& folder) : m_folder(QDir(folder).absolutePath())
{
    // The lambda keeps this, so the hook must not outlive the object; the destructor clears it.
    utils::FileHelper::setStepHook([this](utils::FileHelper::Step step, const QString& path, const QString& to) {
        return onStep(step, path, to);
    });
}

StepSnapshot::~StepSnapshot()
{
    utils::FileHelper::setStepHook(nullptr);
}

void StepSnapshot::snapshotBefore(int step, const QString& into)
{
    m_snapshotAt = step;
    m_snapshotInto = into;
    // Cleared so that a second request does not report the first one's snapshot.
    m_taken = false;
}

void StepSnapshot::failAt(int step)
{
    m_failAt = step;
}

bool StepSnapshot::onStep(utils::FileHelper::Step step, const QString& path, const QString& to)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The added slash keeps siblings out: watching /t/a must not match /t/ab/x. A rename is judged
    // by its source path alone.
    if (!absolute.startsWith(m_folder + QLatin1Char('/')) && absolute != m_folder)
        return true;
    const QDir root(m_folder);
    QString text;
    switch (step) {
    case utils::FileHelper::Step::Commit:
        text = QStringLiteral("commit ") + root.relativeFilePath(absolute);
        break;
    case utils::FileHelper::Step::Rename:
        text = QStringLiteral("rename ") + root.relativeFilePath(absolute) + QStringLiteral(" -> ") +
               root.relativeFilePath(QFileInfo(to).absoluteFilePath());
        break;
    case utils::FileHelper::Step::Remove:
        text = QStringLiteral("remove ") + root.relativeFilePath(absolute);
        break;
    }
    // The size before the append is the 0-based number of this step, so the default -1 of both
    // settings matches no step. A step that is made to fail is still listed.
    const int index = m_steps.size();
    m_steps << text;
    if (index == m_snapshotAt) {
        m_taken = copyTree(m_folder, m_snapshotInto);
    }
    return index != m_failAt;
}

bool StepSnapshot::copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    const QDir source(from);
    // Without Hidden the dot files, and without System the broken links, would be missing from the
    // copy.
    const QFileInfoList entries =
        source.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Links are tested first because isDir() follows them: a link to a folder would otherwise
        // be copied as a whole tree.
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), target))
                return false;
        } else if (entry.isDir()) {
            if (!copyTree(entry.absoluteFilePath(), target))
                return false;
        } else if (!QFile::copy(entry.absoluteFilePath(), target)) {
            return false;
        }
    }
    return true;
}

} // namespace qvtest
