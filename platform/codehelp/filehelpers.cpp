#include "codehelp/filehelpers.h"

#include <QFile>

#include "basekit/filehelper.h"
#include "basekit/gbk.h"
#include "common/log.h"

namespace KQ {

namespace {

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QString reason;
    if (!utils::FileHelper::writeWhole(path, bytes, &reason)) {
        QV_ERROR(g_MWStdLogger, "[KQ::writeFile] write failed: " + path.toStdString() + " (" + reason.toStdString() + ")");
        return false;
    }
    return true;
}

QString decode(const QByteArray& bytes, bool gbk)
{
    if (!gbk)
        return QString::fromUtf8(bytes);
    return QString::fromStdString(utils::safeGbk2Utf8(bytes.toStdString()));
}

} // namespace

bool QReadBytes(const QString& path, QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        QV_ERROR(g_MWStdLogger, "[KQ::readFile] read failed: " + path.toStdString());
        return false;
    }
    return true;
}

bool stdReadFile(std::string path, std::string& content)
{
    QByteArray bytes;
    if (!QReadBytes(QString::fromStdString(path), bytes))
        return false;
    content = bytes.toStdString();
    return true;
}

bool stdWriteFile(std::string path, const std::string& content, const std::string& mode)
{
    const QString qpath = QString::fromStdString(path);
    QByteArray bytes;
    if (mode == "ab") {
        if (QFile::exists(qpath) && !QReadBytes(qpath, bytes))
            return false;
    } else if (mode != "wb") {
        QV_ERROR(g_MWStdLogger, "[KQ::stdWriteFile] unknown mode " + mode);
        return false;
    }
    bytes.append(content.data(), static_cast<int>(content.size()));
    return writeAll(qpath, bytes);
}

bool QReadFile(const QString& path, QString& text, bool gbk)
{
    QByteArray bytes;
    if (!QReadBytes(path, bytes))
        return false;
    text = decode(bytes, gbk);
    return true;
}

bool QReadFile(const QString& path, QStringList& lines, bool gbk)
{
    QString text;
    if (!QReadFile(path, text, gbk))
        return false;
    QStringList out = text.split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    for (QString& line : out) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    lines = out;
    return true;
}

bool QWriteFile(const QString& path, const QString& text, bool gbk)
{
    const QByteArray bytes = gbk ? QByteArray::fromStdString(utils::safeUtf82Gbk(text.toStdString())) : text.toUtf8();
    return writeAll(path, bytes);
}

} // namespace KQ
