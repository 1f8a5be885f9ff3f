/*
 * Gives a test a tmpfs of a chosen size on a temporary folder, so that a full or a read-only disk
 * can be produced on demand. The constructor tries the mount and records success or a reason, and
 * filling and remounting return false unless it succeeded. Filling appends to one hidden ballast
 * file, which releasing deletes by the same path.
 */
#include "support/scratchfs.h"

#include <QFile>

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qvtest {

namespace {

QString ballastPath(const QString& root)
{
    return root + QStringLiteral("/.ballast");
}

} // namespace

ScratchFileSystem::ScratchFileSystem(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_whyNot = QStringLiteral("no temporary folder for the mount point");
        return;
    }
    const QByteArray target = QFile::encodeName(m_dir.path());
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("qvscratch", target.constData(), "tmpfs", 0, options.constData()) != 0) {
        m_whyNot = QStringLiteral("cannot mount a small tmpfs here (%1): the full and read-only disk cases are skipped")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

ScratchFileSystem::~ScratchFileSystem()
{
    // This body runs before m_dir is destroyed, so the folder is no longer a mount point when
    // QTemporaryDir deletes it. MNT_DETACH unmounts even while a file there is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool ScratchFileSystem::fill(qint64 leaveFree)
{
    if (!m_mounted)
        return false;
    QFile ballast(ballastPath(path()));
    // Unbuffered, so that a write has reached the file system before statvfs is asked again.
    if (!ballast.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    std::vector<char> block(4096, 'b');
    for (;;) {
        struct statvfs st;
        if (statvfs(QFile::encodeName(path()).constData(), &st) != 0)
            return false;
        const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
        if (free <= leaveFree)
            return true;
        // With 8192 bytes free and leaveFree 1000 the chunks are 4096 and 3096. On 4096-byte pages
        // tmpfs gives a whole page to the second one, so 0 bytes stay free, which still meets "at
        // most 1000".
        const qint64 chunk = qMin<qint64>(qint64(block.size()), free - leaveFree);
        if (ballast.write(block.data(), chunk) != chunk)
            return leaveFree == 0;  // a full disk is what was asked for
    }
}

void ScratchFileSystem::release()
{
    QFile::remove(ballastPath(path()));
}

bool ScratchFileSystem::setReadOnly(bool readOnly)
{
    if (!m_mounted)
        return false;
    // MS_REMOUNT changes the flags of the existing mount, so the files on it stay.
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("qvscratch", QFile::encodeName(path()).constData(), "tmpfs", flags, nullptr) == 0;
}

} // namespace qvtest
