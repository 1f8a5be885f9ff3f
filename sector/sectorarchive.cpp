/*
 * Unpacks a zip archive into a temporary folder inside the base folder and then moves the result
 * into place by renames. Control goes through stage first, which plans every entry, unpacks the
 * plan and flushes it, and then through install, which hands the private folder to the recursive
 * merge. The two steps share the private folder, the list of staged files and the staged flag;
 * every failure in stage goes through fail, which resets all three. Limits are checked twice, the
 * entry count before planning and the byte count during unpacking.
 */
#include "sector/sectorarchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "basekit/filehelper.h"
#include "common/log.h"
#include "common/textutil.h"
#include "runsite/config.h"
#include "sector/sectortypes.h"
#include "strkit/zipkit.h"

namespace KQ {

namespace {

// A setting counts only if it converts to a whole number of zero or more: "abc" and "-5" give the
// fallback, while "0" is kept and is a real limit of zero.
long long configured(const char* key, long long fallback)
{
    bool ok = false;
    const long long value = getConfig()->value(QString::fromLatin1(key), fallback).toLongLong(&ok);
    return ok && value >= 0 ? value : fallback;
}

// Whether a folder name below "Sector" is the folder of a sector type.
bool isTypeFolder(const QString& name)
{
    const int type = getSectorNameType(name);
    // The name is mapped to a number and back, and only one that comes out unchanged is accepted,
    // so the spelling has to match exactly.
    return type >= kFirstSectorType && getSectorTypeName(type) == name;
}

// Closes the handle on every way out of stage, which has many early returns.
struct ZipCloser
{
    HZIP zip;
    ~ZipCloser() { CloseZipU(zip); }
};

} // namespace

CSectorArchive::Limits CSectorArchive::configuredLimits()
{
    const Limits defaults;
    Limits limits;
    limits.maxEntries = configured("sectorZipMaxEntries", defaults.maxEntries);
    limits.maxBytes = configured("sectorZipMaxBytes", defaults.maxBytes);
    return limits;
}

CSectorArchive::CSectorArchive(const QString& baseFolder, const Limits& limits)
    : m_base(QDir::cleanPath(baseFolder)), m_limits(limits)
{
}

CSectorArchive::~CSectorArchive()
{
    dropPrivate();
}

void CSectorArchive::dropPrivate()
{
    if (!m_private)
        return;
    QString reason;
    if (!utils::FileHelper::removeTree(m_private->path(), &reason))
        QV_WARN(g_MWStdLogger, "[CSectorArchive] private folder not removed: " + toUtf8(m_private->path()) + " (" +
                                   toUtf8(reason) + ")");
    // Forgotten even when the removal failed; the clean-up loop of a later stage picks up what is
    // left.
    m_private.reset();
}

QString CSectorArchive::targetOf(const QString& normalized)
{
    if (normalized.endsWith(QLatin1Char('/')))
        return normalized;
    QStringList parts = normalized.split(QLatin1Char('/'));
    // With X as a type folder, "Sector/X/ab" becomes "Sector/X/AB", but "Sector/X/sub/ab" has four
    // parts and stays as it is.
    if (parts.size() == 3 && parts[0] == QLatin1String("Sector") && isTypeFolder(parts[1])
        && parts[2] != QLatin1String("sectorConfig.xml")) {
        parts[2] = parts[2].toUpper();
        return parts.join(QLatin1Char('/'));
    }
    return normalized;
}

bool CSectorArchive::fail(const QString& archivePath, const std::string& why, bool atFault)
{
    if (atFault) {
        QV_ERROR(g_MWStdLogger, "[CSectorArchive::stage] archive refused, nothing unpacked: " + toUtf8(archivePath)
                                    + ": " + why);
    } else {
        QV_ERROR(g_MWStdLogger, "[CSectorArchive::stage] archive not unpacked for a write error, nothing changed; "
                                "it stays for another try: " + toUtf8(archivePath) + ": " + why);
    }
    // Does nothing when no private folder has been made yet, so fail can be called from any point
    // of stage. The file list is emptied as well, because it may hold part of an archive that
    // broke off midway.
    dropPrivate();
    m_files.clear();
    m_staged = false;
    m_atFault = atFault;
    return false;
}

bool CSectorArchive::stage(const QString& archivePath)
{
    // Starts from nothing, so one object can stage several archives in turn without mixing their
    // files.
    dropPrivate();
    m_files.clear();
    m_staged = false;
    m_atFault = false;

    HZIP zip = OpenZip(archivePath);
    if (!zip)
        return fail(archivePath, "not a readable zip archive");
    ZipCloser closer{zip};

    ZIPENTRY entry;
    // Index -1 asks about the archive as a whole; the index field then carries the number of
    // entries.
    GetZipItem(zip, -1, &entry);
    const int count = entry.index;
    if (count > m_limits.maxEntries)
        return fail(archivePath, utils::bfmt("%1% entries, more than %2%", count, m_limits.maxEntries));

    // Every entry is listed and checked before anything is written.
    struct Planned
    {
        int index;
        QString target;
        bool folder;
    };
    std::vector<Planned> plan;
    plan.reserve(static_cast<size_t>(count));
    QSet<QString> targets;
    for (int i = 0; i < count; ++i) {
        if (GetZipItem(zip, i, &entry) != ZR_OK)
            return fail(archivePath, utils::bfmt("entry %1% unreadable", i));
        QString normalized;
        if (!IsSafeZipPath(entry.name, &normalized))
            return fail(archivePath, "entry path refused: " + toUtf8(entry.name));
        if (entry.isLink || (!entry.isFile && !entry.isFolder))
            return fail(archivePath, "entry neither file nor folder: " + toUtf8(entry.name));
        // The closing slash is what makes targetOf pass a folder through unchanged.
        if (entry.isFolder && !normalized.endsWith(QLatin1Char('/')))
            normalized += QLatin1Char('/');
        const QString target = targetOf(normalized);
        // Besides plain duplicates this catches names that differ only in case: "ab" and "AB" in
        // one type folder both land on "AB".
        if (targets.contains(target)) {
            QV_WARN(g_MWStdLogger, "[CSectorArchive::stage] entry lands where an earlier one does, skipped: "
                                       + toUtf8(entry.name));
            continue;
        }
        targets.insert(target);
        plan.push_back({i, target, entry.isFolder});
    }
    const bool anyFile = std::any_of(plan.begin(), plan.end(), [](const Planned& p) { return !p.folder; });
    if (!anyFile)
        return fail(archivePath, "the archive holds no file");

    if (!QDir().mkpath(m_base))
        return fail(archivePath, "no base folder " + toUtf8(m_base), false);
    // A private folder an interrupted run left behind goes first.
    for (const QFileInfo& left : QDir(m_base).entryInfoList({QStringLiteral(".sectorzip-*")},
                                                            QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        QString reason;
        if (!utils::FileHelper::removeTree(left.filePath(), &reason))
            QV_WARN(g_MWStdLogger, "[CSectorArchive::stage] left-over folder not removed: " + toUtf8(left.filePath()) +
                                       " (" + toUtf8(reason) + ")");
    }
    // Lies inside the base folder so that install can move files by renaming. The name fits the
    // pattern of the loop above, which lets the next stage clear it if this run is cut short.
    m_private.reset(new QTemporaryDir(m_base + QStringLiteral("/.sectorzip-XXXXXX")));
    m_private->setAutoRemove(false);  // removed through the file helpers (`dropPrivate`)
    if (!m_private->isValid()) {
        m_private.reset();
        return fail(archivePath, "no private folder below " + toUtf8(m_base), false);
    }
    const QString privateRoot = m_private->path();
    if (SetUnzipBaseDir(zip, privateRoot) != ZR_OK)
        return fail(archivePath, "no private folder below " + toUtf8(m_base), false);

    long long total = 0;
    for (const Planned& planned : plan) {
        // Each entry gets only what is left of the budget: with a limit of 100 bytes and 60
        // already unpacked, the next may write 40.
        const ZRESULT result = UnzipItem(zip, planned.index, planned.target, m_limits.maxBytes - total, false);
        if (result == ZR_TOOBIG)
            return fail(archivePath, utils::bfmt("unpacks to more than %1% bytes", m_limits.maxBytes));
        if (result != ZR_OK) {
            // A damaged, encrypted or refused entry is the archive's fault;
            // a file that cannot be written is the disk's.
            const bool atFault = result == ZR_CORRUPT || result == ZR_PASSWORD || result == ZR_REFUSED;
            return fail(archivePath, std::string(ZipResultText(result)) + ": " + toUtf8(planned.target), atFault);
        }
        if (!planned.folder) {
            // Adds the size found on disk, not one stated by the archive.
            total += QFileInfo(privateRoot + QLatin1Char('/') + planned.target).size();
            m_files << planned.target;
        }
    }
    // One flush for all of them, before anything outside the private folder changes.
    const int fd = ::open(QFile::encodeName(privateRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Flushes the whole file system that holds the private folder in one call, in place of a sync
    // for each file.
    const bool flushed = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!flushed)
        return fail(archivePath, "the unpacked files could not be flushed to disk", false);
    m_staged = true;
    return true;
}

int CSectorArchive::install()
{
    if (!m_staged || !m_private)
        return 0;
    // Cleared before the move, so a second install without a new stage returns 0.
    m_staged = false;
    const int moved = merge(m_private->path(), m_base, QString());
    // Also discards what merge left behind, such as files whose targets already existed.
    dropPrivate();
    return moved;
}

// Tries to rename each entry whole and descends only where a folder meets a real folder of the
// same name. So an existing "Sector" is entered, while a missing folder below it moves in one step
// with all its contents.
int CSectorArchive::merge(const QString& from, const QString& to, const QString& relative)
{
    int moved = 0;
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Built in the same form as the paths in m_files, which the prefix count below compares it
        // with.
        const QString path = relative.isEmpty() ? entry.fileName() : relative + QLatin1Char('/') + entry.fileName();
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Never over an existing entry (or link): the rename itself refuses.
        const bool renamed = utils::FileHelper::rename(entry.filePath(), target);
        // Looked at after the rename, so on a refusal it describes what stands in the way.
        const QFileInfo there(target);
        if (entry.isDir() && !entry.isSymLink()) {
            if (renamed) {
                // A folder the base did not have moves whole.
                const QString prefix = path + QLatin1Char('/');
                // The rename moved the files unseen, so they are counted from the staged list. The
                // slash in the prefix keeps "Sector/AB" from counting files of "Sector/ABC".
                moved += int(std::count_if(m_files.cbegin(), m_files.cend(),
                                           [&prefix](const QString& file) { return file.startsWith(prefix); }));
            } else if (there.isSymLink()) {
                // isDir() follows a link: a folder behind one is somebody else's.
                QV_WARN(g_MWStdLogger, "[CSectorArchive::install] a link stands where a folder goes, not written "
                                       "through: " + toUtf8(path));
            } else if (there.isDir()) {
                moved += merge(entry.filePath(), target, path);
            } else {
                QV_WARN(g_MWStdLogger, "[CSectorArchive::install] folder not moved in: " + toUtf8(path));
            }
        } else if (renamed) {
            ++moved;
        } else if (there.exists() || there.isSymLink()) {
            // The test for a link is separate because exists() follows links and is false for a
            // dangling one.
            QV_DEBUG(g_MWStdLogger, "[CSectorArchive::install] kept the existing file " + toUtf8(path));
        } else {
            QV_WARN(g_MWStdLogger, "[CSectorArchive::install] file not moved in: " + toUtf8(path));
        }
    }
    return moved;
}

} // namespace KQ
