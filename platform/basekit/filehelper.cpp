#include "basekit/filehelper.h"

#include "common/log.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace utils {

bool FileHelper::open(const std::string& path, std::string& content)
{
    content.clear();
    if (path.empty() || path.find('\0') != std::string::npos) {
        QV_DEBUG(g_MWStdLogger, "[utils::FileHelper::open] no usable path");
        return false;
    }
    const QString name = QString::fromUtf8(path.data(), static_cast<int>(path.size()));
    QFile file(name);
    if (QFileInfo(name).isDir() || !file.open(QIODevice::ReadOnly)) {
        QV_DEBUG(g_MWStdLogger, utils::bfmt("[utils::FileHelper::open] cannot read %1%", path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        QV_DEBUG(g_MWStdLogger, utils::bfmt("[utils::FileHelper::open] read error in %1%: %2%", path,
                                            file.errorString().toStdString()));
        return false;
    }
    content.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
    return true;
}

bool FileHelper::write(const std::string& path, const std::string& content)
{
    if (path.empty() || path.find('\0') != std::string::npos) {
        QV_ERROR(g_MWStdLogger, "[utils::FileHelper::write] no usable path");
        return false;
    }
    QSaveFile file(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
    if (!file.open(QIODevice::WriteOnly)) {
        QV_ERROR(g_MWStdLogger, utils::bfmt("[utils::FileHelper::write] cannot write %1%: %2%", path,
                                            file.errorString().toStdString()));
        return false;
    }
    const qint64 n = file.write(content.data(), static_cast<qint64>(content.size()));
    if (n != static_cast<qint64>(content.size()) || !file.commit()) {
        QV_ERROR(g_MWStdLogger, utils::bfmt("[utils::FileHelper::write] cannot write %1%: %2%", path,
                                            file.errorString().toStdString()));
        return false;
    }
    return true;
}

} // namespace utils
