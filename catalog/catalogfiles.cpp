// The catalog sources' engine and file writes (files are read through KQ::QReadRegularFile).
#include "catalog/catalogfiles_p.h"

#include <QDir>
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
