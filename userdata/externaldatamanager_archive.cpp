// The external-data store: export and import of one item as an ".etl" zip
// archive.
#include "userdata/externaldatamanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <vector>

#include "basekit/filehelper.h"
#include "codehelp/filehelpers.h"
#include "common/log.h"
#include "common/textutil.h"
#include "msgbox/filedialog.h"
#include "msgbox/messagebox.h"
#include "runsite/appfolders.h"
#include "strkit/zipkit.h"
#include "userdata/externaldatadescriptor.h"
#include "userdata/externaldatamanager_p.h"

namespace KQ {

namespace {

const long long kSmallCap = 1LL << 20;   // descriptor and parameter text
const long long kLargeCap = 2LL << 30;   // series and companion files

// The entries an archive may carry for its item, each staged under a fixed
// name: nothing of the archive's own names becomes a path.
enum Part { kInfo, kSeries, kOldSeries, kCompanion, kParam, kPartCount };
struct PartSpec
{
    const char* suffix;
    const char* staged;
    long long cap;
};
const PartSpec kParts[kPartCount] = {
    {".info", "descriptor.info", kSmallCap},
    {".DAT2", "series.DAT2", kLargeCap},
    {".DAT", "series.DAT", kLargeCap},
    {".xml", "companion.xml", kLargeCap},
    {".txt", "param.txt", kSmallCap},
};

// The complete base name of an entry's file name, as raw bytes.
std::string rawStem(const std::string& entryName)
{
    std::string file = entryName;
    const size_t slash = file.find_last_of("/\\");
    if (slash != std::string::npos)
        file = file.substr(slash + 1);
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

bool copyInto(const QString& source, QSaveFile& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        const qint64 n = in.read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (target.write(buffer.data(), n) != n)
            return false;
    }
}

// A name in the period folder that no scan takes for a descriptor (empty
// base name) and no item can have.
QString temporaryName(const QString& folder, const char* suffix)
{
    static std::atomic<int> counter{0};
    return folder + QStringLiteral("/.import-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter) +
           QString::fromLatin1(suffix);
}

bool moveFile(const QString& from, const QString& to)
{
    if (QFile::rename(from, to))
        return true;
    // Another file system: copy, then drop the source.
    return QFile::copy(from, to) && QFile::remove(from);
}

bool replaceFile(const QString& from, const QString& to)
{
    // POSIX rename replaces the target in one step.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

bool CExternalDataManager::exportData(const QString& name, const QString& text)
{
    const QString chosen = ZB::CFileDialog::getSaveFileName(nullptr, tr("导出外部数据"),
                                                            getRootDir() + QLatin1Char('/') + name + ".etl",
                                                            tr("files(*.etl)"));
    if (chosen.isEmpty())
        return false;
    if (!checkItemName(name, "exportData"))
        return false;
    const CExternalDataInfo info = getDataInfo(name);
    QString infoPath, seriesPath, companionPath;
    itemFilePath(info.period, name, ".info", infoPath);
    itemFilePath(info.period, name, ".DAT2", seriesPath);
    itemFilePath(info.period, name, ".xml", companionPath);
    if (!QFileInfo(infoPath).isFile() || !QFileInfo(infoPath).isReadable()) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][exportData] no descriptor to export: " + toUtf8(infoPath));
        return false;
    }

    QTemporaryDir work;
    if (!work.isValid()) {
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][exportData] no working folder");
        return false;
    }
    const QString archivePath = work.path() + QStringLiteral("/archive.etl");
    HZIP zip = CreateZip(archivePath);
    if (!zip)
        return false;
    ZRESULT added = ZR_OK;
    if (QFileInfo(seriesPath).isFile())
        added = ZipAdd(zip, name + ".DAT2", seriesPath);
    if (added == ZR_OK && QFileInfo(companionPath).isFile())
        added = ZipAdd(zip, name + ".xml", companionPath);
    if (added == ZR_OK && !text.isEmpty())
        added = ZipAdd(zip, name + ".txt", text.toUtf8());
    if (added == ZR_OK)
        added = ZipAdd(zip, name + ".info", infoPath);
    const ZRESULT closed = CloseZipZ(zip);
    if (added != ZR_OK || closed != ZR_OK) {
        QV_ERROR(g_MWStdLogger, std::string("[CExternalDataManager][exportData] archive not made: ") +
                                    ZipResultText(added != ZR_OK ? added : closed));
        return false;
    }

    // The chosen file is replaced only by the complete archive.
    QSaveFile target(chosen);
    if (!target.open(QIODevice::WriteOnly) || !copyInto(archivePath, target) || !utils::FileHelper::commit(target)) {
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][exportData] archive not written to " + toUtf8(chosen));
        return false;
    }
    return true;
}

bool CExternalDataManager::importData(const QString& catalog)
{
    const QStringList paths =
        ZB::CFileDialog::getOpenFileNames(nullptr, tr("导入外部数据"), getRootDir(), tr("Index Files (*.etl)"));
    bool ok = true;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        if (importArchive(path, catalog) == ImportResult::Failed)
            ok = false;
    }
    return ok;
}

CExternalDataManager::ImportResult CExternalDataManager::importArchive(const QString& path, const QString& catalog)
{
    const QString itemName = QFileInfo(path).completeBaseName();
    if (!checkItemName(itemName, "importData"))
        return ImportResult::Failed;

    // Staged on the file system of the period folders, so that even a large
    // series file is moved, not copied.
    QDir().mkpath(getExternalDataDir());
    QTemporaryDir staging(getExternalDataDir() + QStringLiteral("/.staging-XXXXXX"));
    if (!staging.isValid()) {
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] no staging folder");
        return ImportResult::Failed;
    }
    HZIP zip = OpenZip(path);
    if (!zip)
        return ImportResult::Failed;
    struct Closer
    {
        HZIP zip;
        ~Closer() { CloseZipU(zip); }
    } closer{zip};

    ZIPENTRY entry;
    GetZipItem(zip, -1, &entry);
    const int count = entry.index;
    if (count <= 0 || GetZipItem(zip, count - 1, &entry) != ZR_OK) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] empty archive: " + toUtf8(path));
        return ImportResult::Failed;
    }
    const std::string stem = rawStem(entry.rawName);
    int found[kPartCount] = {-1, -1, -1, -1, -1};
    for (int i = 0; i < count; ++i) {
        if (GetZipItem(zip, i, &entry) != ZR_OK)
            return ImportResult::Failed;
        for (int part = 0; part < kPartCount; ++part) {
            if (entry.rawName != stem + kParts[part].suffix)
                continue;
            if (!entry.isFile) {
                // Only a regular file can become an item's file: a folder or a
                // link under a part's name would stand where the file belongs.
                QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] archive entry is not a file: " +
                                           toUtf8(entry.name));
                return ImportResult::Failed;
            }
            if (found[part] >= 0) {
                QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] archive holds an entry twice: " +
                                           toUtf8(entry.name));
                return ImportResult::Failed;
            }
            found[part] = i;
        }
    }
    if (found[kInfo] < 0) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] archive without descriptor: " + toUtf8(path));
        return ImportResult::Failed;
    }
    if (SetUnzipBaseDir(zip, staging.path()) != ZR_OK)
        return ImportResult::Failed;
    for (int part = 0; part < kPartCount; ++part) {
        if (found[part] < 0)
            continue;
        GetZipItem(zip, found[part], &entry);
        QV_DEBUG(g_MWStdLogger, "unzip name:" + toUtf8(entry.name));
        const ZRESULT result = UnzipItem(zip, found[part], QString::fromLatin1(kParts[part].staged), kParts[part].cap);
        if (result != ZR_OK) {
            QV_WARN(g_MWStdLogger, std::string("[CExternalDataManager][importData] entry not staged: ") +
                                       ZipResultText(result) + ": " + toUtf8(entry.name));
            return ImportResult::Failed;
        }
    }
    const QString stagedPath = staging.path() + QLatin1Char('/');

    // The descriptor, read by the import's rules.
    std::string descriptor;
    CExternalDataInfo read;
    CExternalDataDescriptor::Extras extras;
    std::string error;
    if (!stdReadFile(toUtf8(stagedPath + kParts[kInfo].staged), descriptor) ||
        !CExternalDataDescriptor::fromText(descriptor, read, extras, &error)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] unreadable descriptor: " + toUtf8(path) + " " + error);
        return ImportResult::Failed;
    }
    CExternalDataInfo record = read;
    record.name = itemName;
    record.customInfo = false;  // not carried by archives
    record.datatype = eExternalData;
    record.productid = extras.hasProductId ? extras.productId : getNewProductId();
    record.parentname = catalog.isEmpty() ? extras.parentName : catalog;

    QString param;
    if (found[kParam] >= 0) {
        QStringList lines;
        if (QReadFile(stagedPath + kParts[kParam].staged, lines, false))
            param = lines.join(QString());
    }

    const bool replacing = isExist(itemName);
    if (replacing) {
        const QString note = tr("外部数据 ") + itemName + tr(" 已经存在!");
        emit sigInformation(tr("提示"), note);
        const QMessageBox::StandardButton answer =
            ZB::CMessageBox::question(0, nullptr, tr("提示"), note + tr("是否覆盖？"),
                                      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, false);
        if (answer != QMessageBox::Ok)
            return ImportResult::Declined;
    }

    // Into the period folder under temporary names first.
    const QString folder = getInvestDirPath(getType(record.period));
    if (!QDir().mkpath(folder))
        return ImportResult::Failed;
    struct Placed
    {
        QString temporary;
        QString final;
    };
    std::vector<Placed> placed;
    auto dropPlaced = [&placed] {
        for (const Placed& p : placed)
            QFile::remove(p.temporary);
    };
    for (const int part : {kInfo, kSeries, kOldSeries, kCompanion}) {
        if (found[part] < 0)
            continue;
        Placed p;
        p.temporary = temporaryName(folder, kParts[part].suffix);
        itemFilePath(record.period, itemName, kParts[part].suffix, p.final);
        if (!moveFile(stagedPath + kParts[part].staged, p.temporary)) {
            QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] cannot place a staged file in " + toUtf8(folder));
            dropPlaced();
            return ImportResult::Failed;
        }
        placed.push_back(p);
    }

    // Every target must take a rename: something other than a file standing
    // there (a folder left by an older release, say) would fail it after the
    // old item is gone.
    for (const Placed& p : placed) {
        const QFileInfo target(p.final);
        if (target.exists() && !target.isFile()) {
            QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] not a file where the item's file belongs: " +
                                        toUtf8(p.final));
            dropPlaced();
            return ImportResult::Failed;
        }
    }

    // Only now does the old item go.
    if (replacing && !removeData(itemName, QString(), false)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] the existing item cannot be replaced: " +
                                   toUtf8(itemName));
        dropPlaced();
        return ImportResult::Failed;
    }
    QString companion;
    if (itemFilePath(record.period, itemName, ".xml", companion))
        QFile::remove(companion);
    for (size_t i = 0; i < placed.size(); ++i) {
        if (!replaceFile(placed[i].temporary, placed[i].final)) {
            QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] cannot rename onto " + toUtf8(placed[i].final));
            for (size_t j = i; j < placed.size(); ++j)
                QFile::remove(placed[j].temporary);
            return ImportResult::Failed;
        }
    }
    if (!addData(itemName, record, mwservice::CProductBasicInfoPtr())) {
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] item not added: " + toUtf8(itemName));
        return ImportResult::Failed;
    }
    if (!param.isEmpty())
        emit sigSaveParamToConfig(record.productid, param);
    emit sigAddExternalDataFinish(itemName, record.period, record.type, record.parentname);
    emit sigDataChanged(0, itemName);
    return ImportResult::Imported;
}

} // namespace KQ
