// The external-data store: export and import of one item as an ".etl" zip
// archive.
#include "userdata/externaldatamanager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/stat.h>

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
    {".info", "archive.info", kSmallCap},
    {".DAT2", "series.DAT2", kLargeCap},
    {".DAT", "series.DAT", kLargeCap},
    {".xml", "companion.xml", kLargeCap},
    {".txt", "param.txt", kSmallCap},
};
// The files that go into the item's place, in this order; the descriptor
// follows them (it is what makes the item exist at a start).
const Part kMovedIn[] = {kSeries, kOldSeries, kCompanion};

// An import works in a private folder ".import-<pid>-XXXXXX" directly below
// the external-data folder (one file system with the period folders, so
// every move is a rename):
//   new/    the archive's files under the fixed names above, and the new
//           item's descriptor as the store writes it (kDescriptor);
//   old/    the files at the item's names, moved aside there under their
//           path below the external-data folder ("ED/60/xyz.DAT2");
//   aside/  old/ renamed once every file is aside: from then on the files
//           at the new item's names are the new ones.
// The new descriptor leaving new/ is the commit; after it the folder holds
// only the old files, dropped with it.
const char* const kImportPrefix = ".import-";
const char* const kNewFolder = "/new";
const char* const kOldFolder = "/old";
const char* const kAsideFolder = "/aside";
const char* const kDescriptor = "descriptor.info";
// Every file an item may have in its period folder.
const char* const kItemSuffixes[] = {".info", ".DAT2", ".DAT", ".xml"};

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

// Removes a private folder when it goes, unless its path was cleared.
struct TreeRemover
{
    QString path;
    ~TreeRemover()
    {
        if (!path.isEmpty())
            utils::FileHelper::removeTree(path);
    }
};

bool isLink(const QString& path)
{
    struct stat st;
    return lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Whether anything (a link too, dangling or not) stands at the path.
bool standsThere(const QString& path)
{
    return QFileInfo::exists(path) || isLink(path);
}

// Every file below `folder`, as paths relative to it.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        out << QDir(folder).relativeFilePath(it.filePath());
    }
    // Dangling links are not listed as files by the iterator.
    QDirIterator links(folder, QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (links.hasNext()) {
        const QString path = links.next();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (isLink(path) && !out.contains(relative))
            out << relative;
    }
    return out;
}

bool renameStep(const QString& from, const QString& to, const char* what)
{
    QString reason;
    if (utils::FileHelper::rename(from, to, false, &reason))
        return true;
    QV_ERROR(g_MWStdLogger, utils::bfmt("[CExternalDataManager][importData] %1% not moved: %2% -> %3% (%4%)", what,
                                        toUtf8(from), toUtf8(to), toUtf8(reason)));
    return false;
}

// Moves every file of `from` (a tree) back to the same relative path below
// `base`; a file standing at a target stops it (nothing is replaced).
bool moveBack(const QString& from, const QString& base)
{
    bool ok = true;
    for (const QString& relative : filesBelow(from)) {
        if (!renameStep(from + QLatin1Char('/') + relative, base + QLatin1Char('/') + relative, "an old file"))
            ok = false;
    }
    return ok;
}

} // namespace

// --- The import's private folder ---------------------------------------------------

bool CExternalDataManager::settleImportFolder(const QString& folder)
{
    const QString base = getExternalDataDir();
    const QString fresh = folder + QLatin1String(kNewFolder);
    const QString aside = folder + QLatin1String(kAsideFolder);
    const QString descriptor = fresh + QLatin1Char('/') + QLatin1String(kDescriptor);
    bool ok = true;
    if (!QFileInfo(aside).isDir()) {
        // Killed or failed while the old files went aside: they come back.
        ok = moveBack(folder + QLatin1String(kOldFolder), base);
    } else if (QFileInfo::exists(descriptor)) {
        // Killed or failed while the new files went in: the files at the new
        // item's names are the new ones (everything there went aside first);
        // they go back to new/, then the old files to their places.
        std::string text;
        CExternalDataInfo record;
        CExternalDataDescriptor::Extras extras;
        if (!stdReadFile(toUtf8(descriptor), text) ||
            !CExternalDataDescriptor::fromText(text, record, extras, nullptr) ||
            !checkItemName(record.name, "importData")) {
            QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] unreadable descriptor of an unfinished import; "
                                    "kept for a later start: " + toUtf8(folder));
            return false;
        }
        for (const Part part : kMovedIn) {
            QString placed;
            itemFilePath(record.period, record.name, kParts[part].suffix, placed);
            if (standsThere(placed) &&
                !renameStep(placed, fresh + QLatin1Char('/') + QLatin1String(kParts[part].staged), "a new file"))
                ok = false;
        }
        if (ok)
            ok = moveBack(aside, base);
    }
    // Otherwise the new descriptor is in place: the import was done and only
    // the old files are left to drop.
    if (!ok) {
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] an unfinished import could not be undone; kept "
                                "for the next start: " + toUtf8(folder));
        return false;
    }
    QString reason;
    if (!utils::FileHelper::removeTree(folder, &reason)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] private folder not removed: " + toUtf8(folder) +
                                   " (" + toUtf8(reason) + ")");
        return false;
    }
    return true;
}

void CExternalDataManager::sweepImportLeftovers()
{
    const QString base = getExternalDataDir();
    const QString prefix = QLatin1String(kImportPrefix);
    for (const QFileInfo& entry : QDir(base).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString name = entry.fileName();
        if (entry.isSymLink())
            continue;
        if (utils::FileHelper::leftoverState(name, prefix) == utils::FileHelper::Leftover::Sweepable) {
            settleImportFolder(entry.filePath());
        } else if (name.startsWith(QLatin1String(".staging-"))) {
            // Staging folders of earlier builds held copies only.
            utils::FileHelper::removeTree(entry.filePath());
        }
    }
    // Temporaries earlier builds placed in the period folders.
    for (const int type : {0, 1, 2, 4}) {
        const QDir folder(getInvestDirPath(type));
        const QStringList names =
            folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : names) {
            if (utils::FileHelper::leftoverState(name, prefix) == utils::FileHelper::Leftover::Sweepable)
                utils::FileHelper::remove(folder.filePath(name));
        }
    }
}

bool CExternalDataManager::otherImportAtWork() const
{
    const QString prefix = QLatin1String(kImportPrefix);
    for (const QString& name :
         QDir(getExternalDataDir()).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)) {
        if (utils::FileHelper::leftoverState(name, prefix) == utils::FileHelper::Leftover::Live)
            return true;
    }
    return false;
}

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
    work.setAutoRemove(false);
    const TreeRemover remover{work.path()};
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

    // What an earlier import left behind is settled first; this one's
    // private folder lies on the file system of the period folders, so that
    // even a large series file is moved, not copied.
    const QString base = getExternalDataDir();
    QDir().mkpath(base);
    sweepImportLeftovers();
    QTemporaryDir privateDir(base + QLatin1Char('/') + utils::FileHelper::leftoverName(QLatin1String(kImportPrefix)) +
                             QStringLiteral("XXXXXX"));
    // Removed on every road below, through the file helpers; a kill leaves
    // it for the next sweep.
    privateDir.setAutoRemove(false);
    const QString work = privateDir.isValid() ? privateDir.path() : QString();
    TreeRemover remover{work};
    if (work.isEmpty() || !QDir().mkpath(work + QLatin1String(kNewFolder))) {
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] no private folder below " + toUtf8(base));
        return ImportResult::Failed;
    }
    const QString stagedPath = work + QLatin1String(kNewFolder) + QLatin1Char('/');

    {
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
        if (SetUnzipBaseDir(zip, stagedPath) != ZR_OK)
            return ImportResult::Failed;
        for (int part = 0; part < kPartCount; ++part) {
            if (found[part] < 0)
                continue;
            GetZipItem(zip, found[part], &entry);
            QV_DEBUG(g_MWStdLogger, "unzip name:" + toUtf8(entry.name));
            const ZRESULT result =
                UnzipItem(zip, found[part], QString::fromLatin1(kParts[part].staged), kParts[part].cap);
            if (result != ZR_OK) {
                QV_WARN(g_MWStdLogger, std::string("[CExternalDataManager][importData] entry not staged: ") +
                                           ZipResultText(result) + ": " + toUtf8(entry.name));
                return ImportResult::Failed;
            }
        }
    }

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
    QStringList lines;
    if (QReadFile(stagedPath + kParts[kParam].staged, lines, false))
        param = lines.join(QString());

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

    CatalogScope scope(this);
    CExternalDataInfo* existing = m_mapDataInfo.value(itemName);
    if ((existing != nullptr) != replacing || (existing && !existing->children.isEmpty())) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] the existing item cannot be replaced: " +
                                   toUtf8(itemName));
        return ImportResult::Failed;
    }
    const int oldPeriod = existing ? existing->period : record.period;
    const QString folder = getInvestDirPath(getType(record.period));
    if (!QDir().mkpath(folder)) {
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] no period folder " + toUtf8(folder));
        return ImportResult::Failed;
    }

    // The files at the item's names, in the old item's folder and in the new
    // one's: each goes aside, and only a file can (a folder standing there is
    // not the item's and stays).
    QStringList oldFiles;
    for (const int period : {oldPeriod, record.period}) {
        for (const char* suffix : kItemSuffixes) {
            QString file;
            itemFilePath(period, itemName, suffix, file);
            if (oldFiles.contains(file) || !standsThere(file))
                continue;
            if (QFileInfo(file).isDir() && !isLink(file)) {
                QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] not a file where the item's file "
                                        "belongs: " + toUtf8(file));
                return ImportResult::Failed;
            }
            oldFiles << file;
        }
    }

    // The new item's descriptor as the store writes it, so that a start after
    // the commit finds the item under its name and folder.
    CExternalDataInfo written = record;
    written.parent = folderNode(record.parentname);
    if (!written.parent)
        written.parent = defaultFolder();
    QString reason;
    const std::string text = CExternalDataDescriptor::toText(written);
    if (!utils::FileHelper::writeWhole(stagedPath + QLatin1String(kDescriptor),
                                       QByteArray(text.data(), int(text.size())), &reason)) {
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] descriptor not staged in " + toUtf8(work) + " (" +
                                    toUtf8(reason) + ")");
        return ImportResult::Failed;
    }

    // The old files aside, then the new ones in; any failure undoes it all.
    auto undo = [this, &work, &remover, &itemName] {
        remover.path.clear();  // settleImportFolder removes it, or keeps it for the next start
        settleImportFolder(work);
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] import undone, the item kept as it was: " +
                                   toUtf8(itemName));
        return ImportResult::Failed;
    };
    const QString old = work + QLatin1String(kOldFolder);
    const QDir baseDir(base);
    for (const QString& file : oldFiles) {
        const QString aside = old + QLatin1Char('/') + baseDir.relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(aside).path()) || !renameStep(file, aside, "an old file"))
            return undo();
    }
    if (!QDir().mkpath(old) || !renameStep(old, work + QLatin1String(kAsideFolder), "the old files"))
        return undo();
    for (const Part part : kMovedIn) {
        const QString staged = stagedPath + QLatin1String(kParts[part].staged);
        if (!QFileInfo::exists(staged))
            continue;
        QString target;
        itemFilePath(record.period, itemName, kParts[part].suffix, target);
        if (!renameStep(staged, target, "a new file"))
            return undo();
    }
    QString target;
    itemFilePath(record.period, itemName, kParts[kInfo].suffix, target);
    if (!renameStep(stagedPath + QLatin1String(kDescriptor), target, "the new descriptor"))
        return undo();

    // Done: the old files go with the private folder, the node follows.
    remover.path.clear();
    if (!utils::FileHelper::removeTree(work, &reason))
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][importData] the replaced files are left for the next start in " +
                                   toUtf8(work) + " (" + toUtf8(reason) + ")");
    if (existing)
        dropItemNode(itemName, QString());
    if (!addItem(itemName, record, false, false)) {
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][importData] item not added: " + toUtf8(itemName));
        return ImportResult::Failed;
    }
    if (!param.isEmpty())
        later([this, record, param] { emit sigSaveParamToConfig(record.productid, param); });
    later([this, itemName, record] {
        emit sigAddExternalDataFinish(itemName, record.period, record.type, record.parentname);
        emit sigDataChanged(0, itemName);
    });
    return ImportResult::Imported;
}

} // namespace KQ
