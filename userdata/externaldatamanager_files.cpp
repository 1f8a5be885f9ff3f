// The external-data store: period folders, descriptor files, the scan that
// rebuilds the catalog from them, and the item operations.
#include "userdata/externaldatamanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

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
const int kScanTypes[] = {0, 1, 2, 4};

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
    if (period == 0)
        return 0;
    if (period >= 60 && period < 300)
        return 1;
    if (period >= 300 && period < 86400)
        return 2;
    return 4;
}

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
    const long long periodMs = static_cast<long long>(period) * 1000;
    afterLock([code, upper, periodMs] {
        if (!utils::CSingletonT<CFormulaManager>::exists())
            return;
        CFormulaManager* formula = utils::CSingletonT<CFormulaManager>::instance();
        quoter::TSMetaInfo meta(kMarket, code, kDataKind, periodMs);
        formula->removeMeta(meta);
        meta.m_strCode = upper;
        formula->removeMeta(meta);
    });
}

// --- Descriptors ---------------------------------------------------------------------

void CExternalDataManager::saveDataInfo(CExternalDataInfo& info)
{
    CatalogScope scope(this);
    QString path;
    if (!itemFilePath(info.period, info.name, kInfoSuffix, path)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][saveDataInfo] refused item name; nothing written");
        return;
    }
    QDir().mkpath(getInvestDirPath(getType(info.period)));
    if (!stdWriteFile(toUtf8(path), CExternalDataDescriptor::toText(info), "wb"))
        QV_ERROR(g_MWStdLogger, "[CExternalDataManager][saveDataInfo] descriptor not written: " + toUtf8(path));
}

void CExternalDataManager::init()
{
    CatalogScope scope(this);
    scanFolders(false);
    loadGroupParam();
    setExternalProductsToCenter();
}

void CExternalDataManager::reload()
{
    CatalogScope scope(this);
    if (CExternalDataInfo* top = defaultFolder()) {
        // Breadth first; the whole subtree goes, so every child list can
        // simply be emptied instead of detaching node by node.
        std::vector<CExternalDataInfo*> queue(top->children.begin(), top->children.end());
        top->children.clear();
        for (size_t i = 0; i < queue.size(); ++i) {
            CExternalDataInfo* node = queue[i];
            if (!node)
                continue;
            queue.insert(queue.end(), node->children.begin(), node->children.end());
            node->children.clear();
            node->parent = nullptr;
            const QString name = node->name;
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
        std::sort(names.begin(), names.end(), scanOrder);
        for (const QString& fileName : names) {
            if (isDescriptorFileName(fileName))
                loadDescriptor(folder + QLatin1Char('/') + fileName, reloading);
        }
    }
}

void CExternalDataManager::loadDescriptor(const QString& path, bool reloading)
{
    if (QFileInfo(path).size() > kMaxDescriptorBytes) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][init] descriptor over 1 MiB skipped: " + toUtf8(path));
        return;
    }
    std::string text;
    if (!stdReadFile(toUtf8(path), text) || text.empty()) {
        QV_DEBUG(g_MWStdLogger, "[CExternalDataManager][init] unreadable or empty descriptor: " + toUtf8(path));
        return;
    }
    CExternalDataInfo record;
    CExternalDataDescriptor::Extras extras;
    std::string error;
    if (!CExternalDataDescriptor::fromText(text, record, extras, &error)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][init] descriptor skipped: " + toUtf8(path) + ": " + error);
        return;
    }
    if (!checkItemName(record.name, "init"))
        return;
    if (extras.hasProductId) {
        record.productid = extras.productId;
        if (record.productid > m_nLastProductId)
            m_nLastProductId = record.productid;
    } else {
        record.productid = getNewProductId();
    }

    const QString name = record.name;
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
        if (!folder && !m_mapDataInfo.contains(parentName))
            folder = addCatalog(defaultFolder(), parentName, eExternalCatalog);
        // A parent that names an item is no folder: the item goes to the default one.
        if (!folder || !folder->isCatalog())
            folder = defaultFolder();
    }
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

bool CExternalDataManager::addItem(const QString& name, CExternalDataInfo& info, bool announce)
{
    CatalogScope scope(this);
    if (!checkItemName(name, "addData"))
        return false;
    if (m_mapDataInfo.contains(name))
        return false;
    if (!announce)
        QV_DEBUG(g_MWStdLogger,
                 utils::bfmt("[CExternalDataManager][addData]add data name[%1%] start ", toUtf8(name)));
    CExternalDataInfo* node = new CExternalDataInfo(info);
    node->name = name;
    // The caller's links are not ours: the folder comes from parentname.
    node->parent = nullptr;
    node->children.clear();
    if (node->productid == -1)
        node->productid = getNewProductId();
    m_mapDataInfo.insert(name, node);
    CExternalDataInfo* folder = folderNode(node->parentname);
    if (!folder)
        folder = defaultFolder();
    if (folder)
        linkUnder(node, folder);
    info.productid = node->productid;
    info.parent = node->parent;

    const int period = node->period;
    const int type = node->type;
    const QString folderName = folder ? folder->name : QString();
    later([this, name, period, type, folderName] { emit sigAddExternalDataFinish(name, period, type, folderName); });
    saveDataInfo(*node);
    if (announce)
        later([this, name] { emit sigDataChanged(0, name); });
    dropEngineCacheLater(name, period);
    setExternalProductsToCenter();
    return true;
}

bool CExternalDataManager::addData(const QString& name, CExternalDataInfo& info, mwservice::CProductBasicInfoPtr)
{
    return addItem(name, info, false);
}

bool CExternalDataManager::addDataWithoutSave(const QString& name, CExternalDataInfo& info)
{
    return addItem(name, info, true);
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
    addData(name, period, catalog, 0);
    return true;
}

bool CExternalDataManager::removeData(const QString& name, const QString& catalog, bool cacheOnly)
{
    CatalogScope scope(this);
    const CExternalDataInfo copy = getDataInfo(name);
    dropEngineCacheLater(name, copy.period < 0 ? 86400 : copy.period);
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
    QString path;
    if (itemFilePath(copy.period, name, kSeriesSuffix, path))
        QFile::remove(path);
    if (itemFilePath(copy.period, name, kInfoSuffix, path))
        QFile::remove(path);
    detach(node);
    m_mapDataInfo.remove(name);
    retire(node);
    const QString folder = catalog.isEmpty() ? copy.parentname : catalog;
    later([this, name] { emit sigRemoveProduct(name); });
    later([this, name] { emit sigDataChanged(1, name); });
    later([this, name, folder] { emit sigCatalogChange(1, name, folder); });
    setExternalProductsToCenter();
    return true;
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
    QString oldSeries, newSeries, oldInfo;
    itemFilePath(node->period, oldName, kSeriesSuffix, oldSeries);
    itemFilePath(node->period, newName, kSeriesSuffix, newSeries);
    itemFilePath(node->period, oldName, kInfoSuffix, oldInfo);
    bool seriesMoved = false;
    if (QFile::exists(oldSeries)) {
        if (!QFile::rename(oldSeries, newSeries)) {
            QV_WARN(g_MWStdLogger, "[CExternalDataManager][renameData] series file not renamed: " + toUtf8(oldSeries));
            return false;
        }
        seriesMoved = true;
    }
    if (QFile::exists(oldInfo) && !QFile::remove(oldInfo)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][renameData] descriptor not removed: " + toUtf8(oldInfo));
        // Keep the item whole under its old name.
        if (seriesMoved)
            QFile::rename(newSeries, oldSeries);
        return false;
    }
    later([this, oldName] { emit sigDataChanged(1, oldName); });
    node->name = newName;
    m_mapDataInfo.insert(newName, node);
    saveDataInfo(*node);
    m_mapDataInfo.remove(oldName);
    later([this, newName] { emit sigDataChanged(0, newName); });
    dropEngineCacheLater(oldName, node->period);
    return true;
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
