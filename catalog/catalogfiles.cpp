// File reading and writing of the catalog sources.
#include "catalog/catalogfiles_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QStringList>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>

#include "common/log.h"
#include "formula/formulamanager.h"

namespace KQ {
namespace detail {

se::FormulaDispatch* catalogEngine()
{
    return CFormulaManager::instance()->getFormulaDispatch();
}

bool readCatalogFile(const QString& path, const char* what, QByteArray& bytes)
{
    QFile file(path);
    const QFileInfo info(path);
    if (!info.isFile()) {
        QV_WARN(g_MWFormulaFileLogger, QString("[catalog] %1 not found: %2").arg(QString::fromUtf8(what), path));
        return false;
    }
    if (info.size() > kMaxCatalogFileBytes) {
        QV_WARN(g_MWFormulaFileLogger, QString("[catalog] %1 refused, %2 bytes over the limit of %3: %4")
                                           .arg(QString::fromUtf8(what))
                                           .arg(info.size())
                                           .arg(kMaxCatalogFileBytes)
                                           .arg(path));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        QV_WARN(g_MWFormulaFileLogger, QString("[catalog] %1 cannot be read: %2 (%3)")
                                           .arg(QString::fromUtf8(what), path, file.errorString()));
        return false;
    }
    // The size may have changed since it was looked at: never read past the
    // limit. What the size says and one byte more is asked first (no buffer
    // of the limit's size for a small file); a file that grew is read on.
    const qint64 limit = kMaxCatalogFileBytes + 1;
    qint64 asked = std::min(std::max<qint64>(info.size(), 0) + 1, limit);
    bytes = file.read(asked);
    while (bytes.size() == asked && asked < limit) {
        const qint64 more = std::min(limit, asked * 2) - asked;
        bytes += file.read(more);
        asked += more;
    }
    if (bytes.size() > kMaxCatalogFileBytes) {
        bytes.clear();
        QV_WARN(g_MWFormulaFileLogger, QString("[catalog] %1 refused, over the limit of %2 bytes: %3")
                                           .arg(QString::fromUtf8(what))
                                           .arg(kMaxCatalogFileBytes)
                                           .arg(path));
        return false;
    }
    return true;
}

namespace {

/** The one kept folder listing of `findFileIgnoringCase`. */
struct FolderListing
{
    QMutex mutex;
    QString folder;
    qint64 modified = 0; // the folder's modification time, ns
    bool kept = false;   // the listing may serve while that time stays
    QStringList files;
    size_t listings = 0;
};

FolderListing& folderListing()
{
    static FolderListing listing;
    return listing;
}

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

QString findFileIgnoringCase(const QString& folder, const QString& fileName)
{
    // A change within two seconds of the listing may leave the time as it
    // was (the time's granularity): such a listing serves only this call.
    const qint64 kSettled = qint64(2) * 1000000000;
    struct stat st;
    const qint64 modified = ::stat(QFile::encodeName(folder).constData(), &st) == 0 ? nanoseconds(st.st_mtim) : -1;
    FolderListing& cache = folderListing();
    QMutexLocker locker(&cache.mutex);
    if (!cache.kept || cache.folder != folder || cache.modified != modified || modified < 0) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        cache.files = QDir(folder).entryList(QDir::Files, QDir::Name);
        cache.folder = folder;
        cache.modified = modified;
        cache.kept = modified >= 0 && nanoseconds(now) - modified > kSettled;
        ++cache.listings;
    }
    for (const QString& file : cache.files) {
        if (file.compare(fileName, Qt::CaseInsensitive) == 0)
            return QDir(folder).filePath(file);
    }
    return QString();
}

size_t folderListings()
{
    FolderListing& cache = folderListing();
    QMutexLocker locker(&cache.mutex);
    return cache.listings;
}

bool writeCatalogFile(const QString& path, const char* what, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        QV_ERROR(g_MWFormulaFileLogger,
                 QString("[catalog] %1 not written, cannot create the folder %2").arg(QString::fromUtf8(what), folder));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        QV_ERROR(g_MWFormulaFileLogger, QString("[catalog] %1 not written, cannot open %2 (%3)")
                                            .arg(QString::fromUtf8(what), path, file.errorString()));
        return false;
    }
    // Flushed here: QSaveFile's commit does not notice a short write of its
    // buffer (a full disk, a file size limit) and would rename a truncated file.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        QV_ERROR(g_MWFormulaFileLogger,
                 QString("[catalog] %1 not written to %2 (%3)").arg(QString::fromUtf8(what), path, reason));
        return false;
    }
    if (!file.commit()) {
        QV_ERROR(g_MWFormulaFileLogger, QString("[catalog] %1 not written, commit of %2 failed (%3)")
                                            .arg(QString::fromUtf8(what), path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace detail
} // namespace KQ
