// The catalog sources' engine, file writes and the kept folder listing (files are read
// through KQ::QReadRegularFile).
#include "catalog/catalogfiles_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <sys/stat.h>
#include <time.h>

#include "basekit/filehelper.h"
#include "common/log.h"
#include "formula/formulamanager.h"

namespace KQ {
namespace detail {

se::FormulaDispatch* catalogEngine()
{
    return CFormulaManager::instance()->getFormulaDispatch();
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
    QString reason;
    if (!utils::FileHelper::writeWhole(path, bytes, &reason)) {
        QV_ERROR(g_MWFormulaFileLogger,
                 QString("[catalog] %1 not written to %2 (%3)").arg(QString::fromUtf8(what), path, reason));
        return false;
    }
    return true;
}

} // namespace detail
} // namespace KQ
