// fuzz-libs: qv_userdata qv_formula qv_market
//
// Any bytes as an ".etl" archive, imported into a temporary tree with the
// overwrite question answered Ok: never a crash, a consistent catalog, and
// nothing written outside the period folders (no staging left behind).
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "basekit/logcenter.h"
#include "formula/icmetatypes.h"
#include "msgbox/dialogseam.h"
#include "runsite/appfolders.h"
#include "userdata/externaldatamanager.h"

namespace {

QTemporaryDir* folder()
{
    static QTemporaryDir dir;
    return &dir;
}

QString archivePath()
{
    // Named like an item that exists, so the overwrite road runs too.
    return folder()->path() + "/input/abc.etl";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    utils::CLogCenter::setLogEnabled(false);
    KQ::registerIcMetaTypes();
    KQ::setRootDir(folder()->path() + "/root");
    QDir().mkpath(folder()->path() + "/input");
    ZB::CDialogSeam::setScripted(true);
    KQ::CExternalDataManager* manager = utils::CSingletonT<KQ::CExternalDataManager>::instance();
    QDomElement none;
    manager->loadSettings(none);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KQ::CExternalDataManager* manager = utils::CSingletonT<KQ::CExternalDataManager>::instance();
    if (!manager->isExist("abc"))
        manager->addData("abc_60", "");
    QFile file(archivePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    ZB::CDialogSeam::clear();
    ZB::CDialogSeam::queueAnswer(ZB::DialogAnswer::withPaths({archivePath()}));
    ZB::CDialogSeam::queueAnswer(ZB::DialogAnswer::withButton(QMessageBox::Ok));
    manager->importData(QString());

    // Whatever happened, the item is there (old or new) with its descriptor.
    if (!manager->isExist("abc")) {
        std::fprintf(stderr, "the existing item is gone\n");
        std::abort();
    }
    const QStringList top =
        QDir(KQ::getExternalDataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (top != QStringList{"ED"}) {
        std::fprintf(stderr, "external-data folder holds: %s\n", qPrintable(top.join(", ")));
        std::abort();
    }
    QDirIterator it(KQ::getExternalDataDir() + "/ED", QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(KQ::getExternalDataDir() + "/ED").relativeFilePath(it.next());
        const QStringList parts = rel.split('/');
        if (parts.size() > 2 || (parts[0] != "0" && parts[0] != "60" && parts[0] != "300" && parts[0] != "86400"))
            std::abort();
        if (parts.size() == 2 && parts[1].startsWith(".import-"))
            std::abort(); // a temporary name left behind
    }
    QCoreApplication::sendPostedEvents();
    return 0;
}
