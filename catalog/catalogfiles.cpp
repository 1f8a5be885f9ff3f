// File reading and writing of the catalog sources.
#include "catalog/catalogfiles_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "basekit/filehelper.h"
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
    // The size may have changed since it was looked at: never read past the limit.
    bytes = file.read(kMaxCatalogFileBytes + 1);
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
