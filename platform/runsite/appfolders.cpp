/*
 * Resolves the application's folders from one process-wide record: a root that may be overridden
 * and a map of folders pinned one by one. A getter takes the read lock, prefers the pinned path
 * and otherwise builds one from the current root, so a moved root shows at the next call. Setters
 * take the write lock and store cleaned paths.
 */
#include "runsite/appfolders.h"

#include <QDir>
#include <QMap>
#include <QReadWriteLock>
#include <QStandardPaths>

#include <cstdlib>

#include "basekit/process.h"

namespace KQ {
namespace {

struct Folders
{
    QReadWriteLock lock;
    QString root;
    QMap<EAppFolder, QString> pinned;
};

// Allocated once and never deleted, so the folders can still be asked for while other statics are
// being destroyed.
Folders& folders()
{
    static Folders* s = new Folders();
    return *s;
}

QString defaultRoot()
{
    QString base = QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME"));
    // An unset variable and an empty one both end up here as an empty string.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/qvformula"));
}

// The caller must hold f.lock. This takes no lock itself because the lock is not recursive.
QString rootLocked(Folders& f)
{
    return f.root.isEmpty() ? defaultRoot() : f.root;
}

QString folder(EAppFolder which)
{
    Folders& f = folders();
    QReadLocker locker(&f.lock);
    auto it = f.pinned.constFind(which);
    // A pin affects its own entry only: pinning Config leaves IndexConfig at
    // <root>/config/indexConfig.
    if (it != f.pinned.constEnd())
        return it.value();
    const QString root = rootLocked(f);
    switch (which) {
    case EAppFolder::Data:
        return root + QStringLiteral("/datadir");
    case EAppFolder::Config:
        return root + QStringLiteral("/config");
    case EAppFolder::IndexConfig:
        return root + QStringLiteral("/config/indexConfig");
    case EAppFolder::Python:
        return root + QStringLiteral("/python");
    case EAppFolder::QvAppData:
        return root + QStringLiteral("/userdata");
    case EAppFolder::ExternalData:
        return root + QStringLiteral("/externaldata");
    case EAppFolder::AppBin: {
        const QString dir = QString::fromStdString(utils::getAppDir());
        // Falls back below the root when the program's folder is unknown.
        return dir.isEmpty() ? root + QStringLiteral("/bin") : dir;
    }
    case EAppFolder::Runtime:
        return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    }
    // Reached only by a value outside the enumerators.
    return root;
}

} // namespace

QString getRootDir()
{
    Folders& f = folders();
    QReadLocker locker(&f.lock);
    return rootLocked(f);
}

QString getDataDir() { return folder(EAppFolder::Data); }
QString getConfigDir() { return folder(EAppFolder::Config); }
QString getIndexConfigDir() { return folder(EAppFolder::IndexConfig); }
QString getPythonDir() { return folder(EAppFolder::Python); }
QString getQvAppDataDir() { return folder(EAppFolder::QvAppData); }
QString getExternalDataDir() { return folder(EAppFolder::ExternalData); }
QString getAppBinDir() { return folder(EAppFolder::AppBin); }
QString getRuntimeDir() { return folder(EAppFolder::Runtime); }

void setRootDir(const QString& root)
{
    Folders& f = folders();
    QWriteLocker locker(&f.lock);
    f.root = root.isEmpty() ? QString() : QDir::cleanPath(root);
}

void setAppFolder(EAppFolder which, const QString& path)
{
    Folders& f = folders();
    QWriteLocker locker(&f.lock);
    if (path.isEmpty())
        f.pinned.remove(which);
    else
        f.pinned.insert(which, QDir::cleanPath(path));
}

void resetAppFolders()
{
    Folders& f = folders();
    QWriteLocker locker(&f.lock);
    f.root.clear();
    f.pinned.clear();
}

} // namespace KQ
