// The external-data store: period folders, descriptor files, the scan that
// rebuilds the catalog from them, and the item operations.
#include "userdata/externaldatamanager.h"

#include <QDir>
#include <QFileInfo>
#include <QPair>

#include <algorithm>
#include <memory>

#include "basekit/filehelper.h"
#include "codehelp/filehelpers.h"
#include "common/log.h"
#include "common/safepath.h"
#include "common/textutil.h"
#include "formula/formulamanager.h"
#include "runsite/appfolders.h"
#include "tickbase/tsmetainfo.h"
#include "userdata/externaldatadescriptor.h"
#include "userdata/externaldatamanager_p.h"

namespace KQ {

namespace {

// The longest suffix of an item's files: a name is checked with it, so a
// name accepted for one file of the item is accepted for all of them.
const char* const kLongestSuffix = ".DAT2";
const char* const kInfoSuffix = ".info";
const char* const kSeriesSuffix = ".DAT2";
// Descriptors are a few hundred bytes; anything this large is not one.
const qint64 kMaxDescriptorBytes = 1 << 20;
// These are the values getType can return, so a walk over them visits each period folder once. A 3
// added here would visit "86400" twice, because getInvestDirPath sends unknown types to the folder
// of type 4.
const int kScanTypes[] = {0, 1, 2, 4};

// Gives the scan a fixed order whatever the file system returns. Names compare without case first,
// then by case to break ties, so "b", "a", "A" load as "A", "a", "b". The order matters because
// loadDescriptor keeps the first record it meets for an item name.
bool scanOrder(const QString& a, const QString& b)
{
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    return a < b;
}

// Base name (before the first dot) not empty and suffix (after the last dot) "info".
bool isDescriptorFileName(const QString& fileName)
{
    // One test covers two refusals: -1 means no dot at all, 0 a leading dot, so ".info" and other
    // dot files are out. "a.b.info" passes, "a.info.bak" does not, and neither does "a.INFO",
    // since the comparison minds case.
    const int first = fileName.indexOf(QLatin1Char('.'));
    if (first <= 0)
        return false;
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1) == QLatin1String("info");
}

} // namespace

using namespace externaldata;

// --- Folders ---------------------------------------------------------------------

int CExternalDataManager::getType(int period)
{
    // The result picks the folder, not the exact period: 60 to 299 gives 1, 300 to 86399 gives 2.
    // Whatever fits no range falls through to 4, so 30 or a negative period shares the folder of
    // daily data.
    if (period == 0)
        return 0;
    if (period >= 60 && period < 300)
        return 1;
    if (period >= 300 && period < 86400)
        return 2;
    return 4;
}

// Yields the folder name for a type, as text. It does not undo getType: period 900 has type 2,
// which gives "300". An unknown type gives a null string, which getInvestDirPath avoids by mapping
// such types to 4 first.
QString CExternalDataManager::getPeriod(int type)
{
    switch (type) {
    case 0: return QStringLiteral("0");
    case 1: return QStringLiteral("60");
    case 2: return QStringLiteral("300");
    case 4: return QStringLiteral("86400");
    default: return QString();
    }
}

QString CExternalDataManager::getInvestDirPath(int type)
{
    const QString folder = (type == 0 || type == 1 || type == 2) ? getPeriod(type) : getPeriod(4);
    return getExternalDataDir() + QStringLiteral("/ED/") + folder;
}

// Runs the path builder only for its verdict; the path it makes is thrown away and "ED" merely
// stands in as a folder. `where` goes into the log line to show which operation refused the name.
bool CExternalDataManager::checkItemName(const QString& name, const char* where)
{
    QString path;
    if (safeFilePath(QStringLiteral("ED"), name, QString::fromLatin1(kLongestSuffix), path))
        return true;
    QV_WARN(g_MWStdLogger, utils::bfmt("[CExternalDataManager][%1%] refused item name", where));
    return false;
}

bool CExternalDataManager::itemFilePath(int period, const QString& name, const char* suffix, QString& path)
{
    // Checking with the longest suffix first keeps the verdict the same for every file of the
    // item, so a name cannot pass for ".xml" and fail for ".DAT2". The path is cleared on refusal,
    // so a caller that ignores the result does not go on with an old one.
    if (!isSafeFileName(name, QString::fromLatin1(kLongestSuffix))) {
        path.clear();
        return false;
    }
    return safeFilePath(getInvestDirPath(getType(period)), name, QString::fromLatin1(suffix), path);
}

void CExternalDataManager::dropEngineCacheLater(const QString& name, int period) const
{
    const std::string code = toUtf8(name);
    const std::string upper = toUtf8(name.toUpper());
    // The engine counts in milliseconds: period 60 becomes 60000. The cast comes before the
    // multiplication because a 32-bit int would overflow for periods above 2147483.
    const long long periodMs = static_cast<long long>(period) * 1000;
    // The lambda owns copies of the strings and the number and holds no node, so it stays valid
    // even if the item has been dropped from the catalog by the time it runs.
    afterLock([code, upper, periodMs] {
        if (!utils::CSingletonT<CFormulaManager>::exists())
            return;
        CFormulaManager* formula = utils::CSingletonT<CFormulaManager>::instance();
        quoter::TSMetaInfo meta(kMarket, code, kDataKind, periodMs);
        formula->removeMeta(meta);
        // The same entry is dropped a second time under the upper-case spelling, so data cached
        // under either form goes. For a name already in upper case this just repeats the first
        // call.
        meta.m_strCode = upper;
        formula->removeMeta(meta);
    });
}

// --- Descriptors ---------------------------------------------------------------------

void CExternalDataManager::saveDataInfo(CExternalDataInfo& info)
{
    // The result is not passed on; a failed write shows up only in the log. Code that depends on
    // the descriptor being on disk calls writeDescriptor itself, as addItem and renameData do.
    writeDescriptor(info);
}

bool CExternalDataManager::writeDescriptor(const CExternalDataInfo& info)
{
    // addItem and renameData already hold a CatalogScope when they get here, so scopes must be
    // able to nest.
    CatalogScope scope(this);
    QString path;
    if (!itemFilePath(info.period, info.name, kInfoSuffix, path)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][saveDataInfo] refused item name; nothing written");
        return false;
    }
    const QString folder = getInvestDirPath(getType(info.period));
    // This text is what gets logged when mkpath fails, because the && then skips writeWhole and
    // nothing else fills in the reason.
    QString reason = QStringLiteral("cannot create the folder");
    const std::string text = CExternalDataDescriptor::toText(info);
    if (QDir().mkpath(folder) &&
        utils::FileHelper::writeWhole(path, QByteArray(text.data(), int(text.size())), &reason))
        return true;
    QV_ERROR(g_MWStdLogger, "[CExternalDataManager][saveDataInfo] descriptor not written: " + toUtf8(path) + " (" +
                                toUtf8(reason) + ")");
    return false;
}

void CExternalDataManager::init()
{
    CatalogScope scope(this);
    // An import a kill interrupted is settled before anything is read.
    sweepImportLeftovers();
    // False means a first load: nodes are built without the add and change signals that a reload
    // sends.
    scanFolders(false);
    // Has to follow the scan, because interrupted renames are found by comparing the loaded nodes,
    // and the search for series without a descriptor also consults the catalog.
    settleInterruptedEdits();
    loadGroupParam();
    setExternalProductsToCenter();
}

// Drops every node below the default folder and reads the period folders again. Nodes outside that
// subtree stay in the map; when the scan meets their descriptors it reports sigDataChanged(2)
// instead of adding them. Unlike init, it settles no interrupted imports or edits.
void CExternalDataManager::reload()
{
    CatalogScope scope(this);
    if (CExternalDataInfo* top = defaultFolder()) {
        // Breadth first; the whole subtree goes, so every child list can
        // simply be emptied instead of detaching node by node.
        std::vector<CExternalDataInfo*> queue(top->children.begin(), top->children.end());
        top->children.clear();
        // The queue grows while it is walked, so the loop uses an index and reads the size on each
        // pass; iterators would not survive the insert. With folder F holding x, and an item z
        // beside it, the queue goes from F, z to F, z, x.
        for (size_t i = 0; i < queue.size(); ++i) {
            CExternalDataInfo* node = queue[i];
            if (!node)
                continue;
            // The children must be queued before the list is cleared and the node retired, or the
            // subtree below it would be lost to this walk and stay in the map.
            queue.insert(queue.end(), node->children.begin(), node->children.end());
            node->children.clear();
            node->parent = nullptr;
            const QString name = node->name;
            // The entry goes only if it points to this very node, so another node registered under
            // the same name keeps its place.
            if (m_mapDataInfo.value(name) == node)
                m_mapDataInfo.remove(name);
            retire(node);
            later([this, name] { emit sigDataChanged(1, name); });
        }
    }
    scanFolders(true);
}

void CExternalDataManager::scanFolders(bool reloading)
{
    for (const int type : kScanTypes) {
        const QString folder = getInvestDirPath(type);
        QDir().mkpath(folder);
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
        // The listing is left unsorted above because this sort decides the order, and with it
        // which of two descriptors for the same name wins.
        std::sort(names.begin(), names.end(), scanOrder);
        for (const QString& fileName : names) {
            if (isDescriptorFileName(fileName))
                loadDescriptor(folder + QLatin1Char('/') + fileName, reloading);
        }
    }
}

void CExternalDataManager::loadDescriptor(const QString& path, bool reloading)
{
    // A name in the folder may lead anywhere (a link to a pipe or a device):
    // only a regular file is read, and never past the cap.
    QByteArray bytes;
    if (!QReadRegularFile(path, kMaxDescriptorBytes, QStringLiteral("[CExternalDataManager][init] descriptor"), bytes))
        return;
    // An empty file is passed over with a debug line only, while a descriptor that cannot be
    // parsed gets a warning.
    if (bytes.isEmpty()) {
        QV_DEBUG(g_MWStdLogger, "[CExternalDataManager][init] empty descriptor: " + toUtf8(path));
        return;
    }
    const std::string text = bytes.toStdString();
    CExternalDataInfo record;
    CExternalDataDescriptor::Extras extras;
    std::string error;
    if (!CExternalDataDescriptor::fromText(text, record, extras, &error)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][init] descriptor skipped: " + toUtf8(path) + ": " + error);
        return;
    }
    if (!checkItemName(record.name, "init"))
        return;
    // A stored id is kept and raises m_nLastProductId when it is higher: reading 5, 9, 7 leaves at
    // least 9. This happens before the duplicate check, so even a record dropped there counts. A
    // record without an id gets a new one, which is not written back to its file here.
    if (extras.hasProductId) {
        record.productid = extras.productId;
        if (record.productid > m_nLastProductId)
            m_nLastProductId = record.productid;
    } else {
        record.productid = getNewProductId();
    }

    const QString name = record.name;
    // The name comes from the descriptor's text, not from its file name, so two files can claim
    // the same item. The first one loaded stays and the later record is dropped; on a reload,
    // listeners are told of a change (2) instead of an addition.
    if (m_mapDataInfo.contains(name)) {
        if (reloading)
            later([this, name] { emit sigDataChanged(2, name); });
        return;
    }
    CExternalDataInfo* node = new CExternalDataInfo(record);
    node->datatype = eExternalData;
    m_mapDataInfo.insert(name, node);

    CExternalDataInfo* folder = nullptr;
    if (!extras.hasParentName) {
        folder = defaultFolder();
    } else {
        const QString parentName = CExternalDataDescriptor::mapLegacyFolderName(extras.parentName);
        node->parentname = parentName;
        folder = folderNode(parentName);
        // A missing folder is created on demand, so items can load in any order and need no folder
        // list beforehand. If the name already belongs to some node, no catalog is created over
        // it, and the check below decides whether that node can serve.
        if (!folder && !m_mapDataInfo.contains(parentName))
            folder = addCatalog(defaultFolder(), parentName, eExternalCatalog);
        // A parent that names an item is no folder: the item goes to the default one.
        if (!folder || !folder->isCatalog())
            folder = defaultFolder();
    }
    // Without any folder, not even the default one, the node stays in the map with no parent, and
    // the signal below carries an empty folder name.
    if (folder)
        linkUnder(node, folder);
    if (reloading) {
        const int period = node->period;
        const int type = node->type;
        const QString parentName = folder ? folder->name : QString();
        later([this, name, period, type, parentName] { emit sigAddExternalDataFinish(name, period, type, parentName); });
        later([this, name] { emit sigDataChanged(0, name); });
    }
}

// --- Items -----------------------------------------------------------------------------

bool CExternalDataManager::addItem(const QString& name, CExternalDataInfo& info, bool announce, bool write)
{
    CatalogScope scope(this);
    if (!checkItemName(name, "addData"))
        return false;
    // Taken names are refused rather than replaced, which is why importArchive drops the old node
    // before it calls this.
    if (m_mapDataInfo.contains(name))
        return false;
    if (!announce)
        QV_DEBUG(g_MWStdLogger,
                 utils::bfmt("[CExternalDataManager][addData]add data name[%1%] start ", toUtf8(name)));
    // The smart pointer frees the node if the descriptor write fails. Ownership leaves it only at
    // release(), right before the node enters the map.
    std::unique_ptr<CExternalDataInfo> node(new CExternalDataInfo(info));
    node->name = name;
    // The caller's links are not ours: the folder comes from parentname.
    node->parent = nullptr;
    node->children.clear();
    // -1 marks a record without an id; any other value from the caller is kept as it is.
    if (node->productid == -1)
        node->productid = getNewProductId();
    CExternalDataInfo* folder = folderNode(node->parentname);
    if (!folder)
        folder = defaultFolder();
    // The descriptor is what makes the item exist at the next start: an item
    // whose descriptor cannot be written is not added.
    node->parent = folder;
    if (write && !writeDescriptor(*node))
        return false;
    // The parent was set only so that the descriptor could be written with it. It is reset here so
    // that linkUnder does the real linking, which also fills the folder's child list.
    node->parent = nullptr;
    CExternalDataInfo* added = node.release();
    m_mapDataInfo.insert(name, added);
    if (folder)
        linkUnder(added, folder);
    // The caller's record learns its id and parent only once the item exists; on each failure
    // above it is left untouched.
    info.productid = added->productid;
    info.parent = added->parent;

    const int period = added->period;
    const int type = added->type;
    const QString folderName = folder ? folder->name : QString();
    // This signal goes out for every added item. `announce` controls only the sigDataChanged(0)
    // that follows, so importArchive, which passes false, sends that one itself.
    later([this, name, period, type, folderName] { emit sigAddExternalDataFinish(name, period, type, folderName); });
    if (announce)
        later([this, name] { emit sigDataChanged(0, name); });
    dropEngineCacheLater(name, period);
    setExternalProductsToCenter();
    return true;
}

bool CExternalDataManager::addData(const QString& name, CExternalDataInfo& info, mwservice::CProductBasicInfoPtr)
{
    // The product info argument has no name and is ignored. importArchive calls addItem directly
    // with `write` false, because its descriptor is already in place by then.
    return addItem(name, info, false, true);
}

// The descriptor is written here too, since `write` is true. What differs from addData is the
// extra sigDataChanged(0) and the missing debug line.
bool CExternalDataManager::addDataWithoutSave(const QString& name, CExternalDataInfo& info)
{
    return addItem(name, info, true, true);
}

bool CExternalDataManager::addData(const QString& name, int period, const QString& catalog, int type)
{
    CatalogScope scope(this);
    if (name.isEmpty() || m_mapDataInfo.contains(name))
        return false;
    CExternalDataInfo record;
    record.name = name;
    record.period = period;
    record.type = type;
    record.closeupdate = false;
    record.parentname = catalog.isEmpty() ? defaultFolderName() : catalog;
    return addData(name, record, mwservice::CProductBasicInfoPtr());
}

bool CExternalDataManager::addData(const QString& text, const QString& catalog)
{
    // Splits "name_period": "abc_60" gives item abc with period 60, and further parts are ignored.
    // An underscore inside the name therefore cuts it: "a_b_60" gives name "a", and "b" is no
    // number, so the period is 0. Empty parts are kept so that "_60_5" has an empty name and is
    // refused, instead of becoming item "60".
    const QStringList parts = text.split(QLatin1Char('_'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return false;
    const QString name = parts.at(0);
    bool ok = false;
    int period = parts.at(1).toInt(&ok);
    if (!ok)
        period = 0;
    CatalogScope scope(this);
    if (name.isEmpty() || m_mapDataInfo.contains(name) || !checkItemName(name, "addData"))
        return false;
    // The name passed the checks: false only for a descriptor that could
    // not be written (no item then).
    return addData(name, period, catalog, 0);
}

bool CExternalDataManager::removeData(const QString& name, const QString& catalog, bool cacheOnly)
{
    CatalogScope scope(this);
    // The copy outlives the node, so the period can still be used for the file paths. A negative
    // period makes the cache call below use 86400.
    const CExternalDataInfo copy = getDataInfo(name);
    dropEngineCacheLater(name, copy.period < 0 ? 86400 : copy.period);
    // The cache drop is already queued at this point, so it takes place even for an unknown name,
    // for which this mode still returns true.
    if (cacheOnly)
        return true;
    CExternalDataInfo* node = m_mapDataInfo.value(name);
    if (!node)
        return false;
    if (!checkItemName(name, "removeData"))
        return false;
    if (!node->children.isEmpty()) {
        // Freeing it would leave its children pointing at freed memory.
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][removeData] a folder with content is not an item: " +
                                   toUtf8(name));
        return false;
    }
    // The descriptor first: without it the item is gone at the next start,
    // and a series it leaves is swept then.
    QString path, reason;
    if (itemFilePath(copy.period, name, kInfoSuffix, path) && !utils::FileHelper::remove(path, &reason)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][removeData] descriptor not removed, the item is kept: " +
                                   toUtf8(path) + " (" + toUtf8(reason) + ")");
        return false;
    }
    // A failure here only warns, unlike the one above: the descriptor is already gone, so keeping
    // the node would show an item that the next start could not load.
    if (itemFilePath(copy.period, name, kSeriesSuffix, path) && !utils::FileHelper::remove(path, &reason))
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][removeData] series file not removed, left for the next start: " +
                                   toUtf8(path) + " (" + toUtf8(reason) + ")");
    dropItemNode(name, catalog);
    setExternalProductsToCenter();
    return true;
}

// Takes the node out of the tree and the map and queues the signals, without touching files. That
// lets importArchive use it for a replaced item, whose file names already belong to the new one.
// Callers must make sure the node has no children, as both do.
void CExternalDataManager::dropItemNode(const QString& name, const QString& catalog)
{
    CExternalDataInfo* node = m_mapDataInfo.value(name);
    if (!node)
        return;
    // Read before the node is retired; the queued signals work on this copy and on the name. With
    // no catalog given, the node's own parentname is reported.
    const QString folder = catalog.isEmpty() ? node->parentname : catalog;
    detach(node);
    m_mapDataInfo.remove(name);
    retire(node);
    later([this, name] { emit sigRemoveProduct(name); });
    later([this, name] { emit sigDataChanged(1, name); });
    later([this, name, folder] { emit sigCatalogChange(1, name, folder); });
}

bool CExternalDataManager::renameData(const QString& oldName, const QString& newName)
{
    CatalogScope scope(this);
    CExternalDataInfo* node = m_mapDataInfo.value(oldName);
    if (!node)
        return false;
    if (m_mapDataInfo.contains(newName)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][renameData] the new name is in use: " + toUtf8(newName));
        return false;
    }
    if (!checkItemName(oldName, "renameData") || !checkItemName(newName, "renameData"))
        return false;
    QString oldSeries, newSeries, oldInfo, newInfo;
    itemFilePath(node->period, oldName, kSeriesSuffix, oldSeries);
    itemFilePath(node->period, newName, kSeriesSuffix, newSeries);
    itemFilePath(node->period, oldName, kInfoSuffix, oldInfo);
    itemFilePath(node->period, newName, kInfoSuffix, newInfo);
    // Files can stand under a name the catalog does not know, for instance when their descriptor
    // was skipped at the scan. The rename stops here rather than write over them.
    if (QFileInfo::exists(newInfo) || QFileInfo::exists(newSeries)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][renameData] files of the new name exist: " + toUtf8(newInfo));
        return false;
    }
    // The new descriptor first, then the series, the old descriptor last: a
    // kill in between leaves two descriptors of one item, and the next start
    // keeps the one beside the series.
    CExternalDataInfo renamed(*node);
    // Only the copy carries the new name while files are being moved. The live node changes after
    // the last file step, so each failure return leaves the catalog as it was.
    renamed.name = newName;
    if (!writeDescriptor(renamed))
        return false;
    QString reason;
    const bool hasSeries = QFileInfo::exists(oldSeries);
    if (hasSeries && !utils::FileHelper::rename(oldSeries, newSeries, false, &reason)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][renameData] series file not renamed: " + toUtf8(oldSeries) +
                                   " (" + toUtf8(reason) + ")");
        // The series is still under the old name, so taking back the new descriptor restores the
        // old state. Left there, the next scan would load it as a second item.
        utils::FileHelper::remove(newInfo);
        return false;
    }
    if (!utils::FileHelper::remove(oldInfo, &reason)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][renameData] descriptor not removed, the rename is undone: " +
                                   toUtf8(oldInfo) + " (" + toUtf8(reason) + ")");
        // Back to the old name whole; what cannot be undone here the next
        // start settles (two descriptors, one beside the series).
        if (!hasSeries || utils::FileHelper::rename(newSeries, oldSeries))
            utils::FileHelper::remove(newInfo);
        return false;
    }
    later([this, oldName] { emit sigDataChanged(1, oldName); });
    node->name = newName;
    // The same node moves to the new key, so its links to the parent and its place in the folder
    // stay valid and nothing has to be relinked.
    m_mapDataInfo.insert(newName, node);
    m_mapDataInfo.remove(oldName);
    later([this, newName] { emit sigDataChanged(0, newName); });
    dropEngineCacheLater(oldName, node->period);
    return true;
}

// --- What a kill between two steps left ---------------------------------------------------

void CExternalDataManager::settleInterruptedEdits()
{
    // A rename killed between its steps: two descriptors of one item (the
    // same record under two names), one of them beside the series.
    QMap<QPair<int, int>, QList<CExternalDataInfo*>> byProduct;
    for (CExternalDataInfo* node : m_mapDataInfo) {
        // A rename keeps both period and product id, so its two descriptors fall into one group.
        // The folder type stands in for the period: 60 and 120 share type 1, and the text
        // comparison below sorts out records that differ in more than the name.
        if (node->isData())
            byProduct[qMakePair(getType(node->period), node->productid)].append(node);
    }
    // Compares records by their descriptor text with the name blanked, so a difference in any
    // field that toText writes means two separate items.
    auto withoutName = [](const CExternalDataInfo* node) {
        CExternalDataInfo copy(*node);
        copy.name.clear();
        return CExternalDataDescriptor::toText(copy);
    };
    auto hasSeries = [](const CExternalDataInfo* node) {
        QString path;
        return itemFilePath(node->period, node->name, kSeriesSuffix, path) && QFileInfo::exists(path);
    };
    for (const QList<CExternalDataInfo*>& nodes : byProduct) {
        // Acts only on a clear case: exactly two matching records, of which one has a series. With
        // a series beside both or neither, nothing shows which name should stay, so both are kept.
        if (nodes.size() != 2 || withoutName(nodes[0]) != withoutName(nodes[1]) ||
            hasSeries(nodes[0]) == hasSeries(nodes[1]))
            continue;
        // The side without a series loses. For a rename from a to b killed before the series
        // moved, b goes and a stays; killed after the move, a goes and b stays.
        CExternalDataInfo* stale = hasSeries(nodes[0]) ? nodes[1] : nodes[0];
        QString path, reason;
        // A descriptor may sit in a file whose name differs from the item name inside it. Then
        // nothing stands at the expected path and the node is left alone.
        if (!itemFilePath(stale->period, stale->name, kInfoSuffix, path) || !QFileInfo::exists(path))
            continue;
        if (!utils::FileHelper::remove(path, &reason)) {
            QV_WARN(g_MWStdLogger, "[CExternalDataManager][init] descriptor of an interrupted rename not removed: " +
                                       toUtf8(path) + " (" + toUtf8(reason) + ")");
            continue;
        }
        QV_INFO(g_MWStdLogger, "[CExternalDataManager][init] an interrupted rename settled, kept " +
                                   toUtf8(hasSeries(nodes[0]) ? nodes[0]->name : nodes[1]->name));
        // Removing from m_mapDataInfo is fine here because this loop walks the separate groups,
        // not the map itself.
        detach(stale);
        m_mapDataInfo.remove(stale->name);
        retire(stale);
    }

    // A removal killed between its steps: a series without descriptor. Not
    // while another process imports (its series go in before the descriptor).
    if (otherImportAtWork())
        return;
    for (const int type : kScanTypes) {
        const QDir folder(getInvestDirPath(type));
        const QStringList files = folder.entryList({QStringLiteral("*") + kSeriesSuffix},
                                                   QDir::Files | QDir::Hidden | QDir::CaseSensitive);
        for (const QString& file : files) {
            // Cuts the five characters of the suffix: "xyz.DAT2" has 8, so 3 remain and the name
            // is "xyz".
            const QString name = file.left(file.size() - int(qstrlen(kSeriesSuffix)));
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')) ||
                QFileInfo::exists(folder.filePath(name + kInfoSuffix)))
                continue;
            // A loaded item of this name in this folder still owns the series even if its
            // descriptor lies under another file name, so the series stays. An item in another
            // period folder does not protect it.
            const CExternalDataInfo* node = m_mapDataInfo.value(name);
            if (node && node->isData() && getType(node->period) == type)
                continue;
            QString reason;
            // This deletes series data for good, so each check above must hold first. Only the
            // ".DAT2" file goes; a companion ".xml" of the same name is not touched.
            if (utils::FileHelper::remove(folder.filePath(file), &reason))
                QV_INFO(g_MWStdLogger, "[CExternalDataManager][init] series without descriptor removed: " +
                                           toUtf8(folder.filePath(file)));
            else
                QV_WARN(g_MWStdLogger, "[CExternalDataManager][init] series without descriptor not removed: " +
                                           toUtf8(folder.filePath(file)) + " (" + toUtf8(reason) + ")");
        }
    }
}

bool CExternalDataManager::removeFile(std::string)
{
    return true;
}

bool CExternalDataManager::renameFile(std::string, std::string)
{
    return true;
}

} // namespace KQ
