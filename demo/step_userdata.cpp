// The "userdata" step: an external-data item is added, listed, exported to
// an ".etl" archive and imported again under the archive's name, all below
// the run's data folder. The file dialogs are answered through the dialog
// seam, as a user would answer them.
#include <QDir>
#include <QDomDocument>
#include <QStringList>

#include "demo/demostep.h"
#include "msgbox/dialogseam.h"
#include "strkit/zipkit.h"
#include "userdata/externaldatamanager.h"

namespace {

// Returns the item names of a zip archive in index order, or an empty list when it cannot be
// opened. An item that cannot be read is left out, so the list may be shorter than the archive's
// item count.
QStringList archiveEntries(const QString& path)
{
    QStringList names;
    HZIP zip = OpenZip(path);
    if (!zip)
        return names;
    ZIPENTRY entry;
    // Index -1 asks about the archive as a whole: entry.index then holds the number of items, not
    // a position. With two items the loop below reads 0 and 1.
    GetZipItem(zip, -1, &entry);
    const int count = entry.index;
    for (int i = 0; i < count; ++i) {
        if (GetZipItem(zip, i, &entry) == ZR_OK)
            names << entry.name;
    }
    CloseZipU(zip);
    return names;
}

bool runUserData(demo::DemoContext& ctx)
{
    // Scripted mode and an empty queue come first, so that no answer left from earlier reaches the
    // dialogs below.
    ZB::CDialogSeam::setScripted(true);
    ZB::CDialogSeam::clear();
    KQ::CExternalDataManager* store = utils::CSingletonT<KQ::CExternalDataManager>::instance();
    QDomDocument doc;
    QDomElement settings = doc.createElement(QStringLiteral("settings"));
    store->loadSettings(settings);

    bool ok = store->addData(QStringLiteral("demoSeries_86400"), QString());
    ctx.line(QStringLiteral("added demoSeries (day bars): %1").arg(ok ? "yes" : "no"));
    ctx.line(QStringLiteral("catalog: ") + QStringList(store->getDataKeyList()).join(QStringLiteral(", ")));

    const QString folder = ctx.dataDir + QStringLiteral("/exports");
    QDir().mkpath(folder);
    const QString archive = folder + QString::fromUtf8("/净值.etl");
    ZB::CDialogSeam::queueAnswer(ZB::DialogAnswer::withPath(archive));
    // The && skips the export when the add failed; the queued path then stays unused until the
    // clear() at the end.
    ok = ok && store->exportData(QStringLiteral("demoSeries"), QStringLiteral("demo parameters"));
    ctx.line(QStringLiteral("exported to %1: %2").arg(archive, archiveEntries(archive).join(QStringLiteral(", "))));

    ZB::CDialogSeam::queueAnswer(ZB::DialogAnswer::withPaths({archive}));
    ok = ok && store->importData(QString());
    // Checked even after a failure, so the report line is printed either way; success needs both
    // this and ok.
    const bool imported = store->isExist(QString::fromUtf8("净值"));
    ctx.line(QStringLiteral("imported as 净值: %1 (product id %2)")
                 .arg(imported ? "yes" : "no")
                 .arg(store->getProductId(QString::fromUtf8("净值"))));

    // store points to this singleton and must not be used from here on.
    utils::CSingletonT<KQ::CExternalDataManager>::release();
    ZB::CDialogSeam::clear();
    ZB::CDialogSeam::setScripted(false);
    if (!ok || !imported) {
        ctx.line(QStringLiteral("error: the external-data round trip failed"));
        return false;
    }
    return true;
}

} // namespace

QV_DEMO_STEP("userdata", 70, "adds an external-data item, lists it, exports it and imports it again", runUserData);
