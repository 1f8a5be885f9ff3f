// fuzz-libs: qv_sector qv_market qv_formula
//
// Any bytes as a "Sector.zip": listed, checked and unpacked into a base
// folder inside a temporary box, then moved into place. Never a crash,
// nothing written outside the base folder, no private folder left behind,
// no link made, and a file that was there before is never changed.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "basekit/logcenter.h"
#include "sector/sectorarchive.h"

namespace {

QTemporaryDir* folder()
{
    static QTemporaryDir dir;
    return &dir;
}

QString box()
{
    return folder()->path() + "/box";
}

QString base()
{
    return box() + "/base";
}

const char kKept[] = "600000.SH";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    utils::CLogCenter::setLogEnabled(false);
    QDir().mkpath(folder()->path() + "/input");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString archive = folder()->path() + "/input/Sector.zip";
    writeFile(archive, QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    QDir(box()).removeRecursively();
    // Files of the user's that an archive may name.
    writeFile(base() + QString::fromUtf8("/Sector/其他/KEPT"), kKept);
    writeFile(base() + QString::fromUtf8("/Sector/T概念/KEPT"), kKept);

    KQ::CSectorArchive::Limits limits;
    limits.maxEntries = 200;
    limits.maxBytes = 1 << 20;
    {
        KQ::CSectorArchive unpacker(base(), limits);
        if (unpacker.stage(archive))
            unpacker.install();
    }

    if (QDir(box()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        != QStringList{"base"})
        std::abort(); // something beside the base folder
    QDirIterator it(base(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (info.isSymLink())
            std::abort();
        if (info.fileName().startsWith(".sectorzip-") || info.fileName().startsWith(".unzip-"))
            std::abort(); // a private or temporary name left behind
        if (!info.isDir() && !info.isFile())
            std::abort();
    }
    for (const QString& kept : {QString::fromUtf8("/Sector/其他/KEPT"), QString::fromUtf8("/Sector/T概念/KEPT")}) {
        QFile file(base() + kept);
        if (!file.open(QIODevice::ReadOnly) || file.readAll() != kKept)
            std::abort();
    }
    return 0;
}
