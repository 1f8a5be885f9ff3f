/*
 * Carries the sector tree between memory and disk. Vendor tables and blocks enter through
 * importVendorSectors, user sectors through the settings element, typed groups through their
 * "sectorConfig.xml" and index sectors through "windConfigSector.xml". The savers walk
 * CSectorDetail nodes and build nested XML items; the loaders walk those items, create nodes with
 * addSector and put the stock codes into the member caches. Both directions rely on the same
 * split: types 0 and 1 are groups with children, other types are leaves with stocks. The loaders
 * hold a DeferredSaves guard while they run, and nesting is limited by kMaxXmlDepth.
 */
#include "sector/sectormanager.h"

#include <QDir>
#include <QDomNodeList>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include "basekit/filehelper.h"
#include "codehelp/filehelpers.h"
#include "codehelp/instrumentkeys.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/xmlread.h"
#include "common/xmlwrite.h"
#include "market/stockmanager.h"
#include "runsite/appfolders.h"
#include "sector/sectorinfo.h"
#include "sector/sectormanager_p.h"

namespace KQ {

namespace {

const QString kItem = QStringLiteral("Item");
const QChar kStockSeparator = QLatin1Char('|');

// Missing, malformed or overflowing text gives 0, which a caller cannot tell from a written 0. The
// base is fixed at 10, so "010" reads as 10 and "0x10" as 0.
int toInt(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

// Decides whether a tree walk goes down into children or treats the node as a leaf. Since toInt()
// turns a missing type into 0, an XML item without a type counts as a group.
bool isGroup(int type)
{
    return type == 0 || type == 1;
}

// The element comes back unattached. The caller adds children or stocks and must append it to its
// parent element, otherwise it does not appear in the saved document.
QDomElement itemOf(const CSectorDetail* node, QDomDocument& document)
{
    QDomElement item = document.createElement(kItem);
    setXmlAttribute(item, QStringLiteral("name"), node->sectorName());
    item.setAttribute(QStringLiteral("type"), node->sectorType());
    item.setAttribute(QStringLiteral("authority"), node->sectorAuthority());
    return item;
}

// `root` is handed out unattached: callers fill it and then append it, which places it after the
// XML declaration added here. QDomDocument is a shared handle, so the returned copy is still the
// document that `root` was created in.
QDomDocument newDocument(const QString& rootName, QDomElement& root)
{
    QDomDocument document;
    document.appendChild(
        document.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    root = document.createElement(rootName);
    return document;
}

// Used by saveIndexSector and loadIndexSector alike, so that what one writes is what the other
// reads.
QString windConfigPath()
{
    return getIndexConfigDir() + QStringLiteral("/windConfigSector.xml");
}

// The string is a function-local static, so the returned reference stays valid after the call.
const QString& cffexIndexName()
{
    static const QString s_name = QStringLiteral("中金所指数");
    return s_name;
}

} // namespace

// --- the vendor exports ------------------------------------------------------------------

void CSectorManager::importVendorSectors()
{
    // The imported sectors hang below this folder. Without it the import stops before the vendor
    // tables are read or a cached file is touched.
    CSectorDetail* indexFolder = getSectorUnlocked(QStringLiteral("指数板块"));
    if (!indexFolder)
        return;
    const QString folder = getConfigDir() + QStringLiteral("/additionalSectors");
    CSectorInfo importer;

    QStringList taken;
    // A table counts as taken when readSectorText reports success; one that is absent or refused
    // simply adds nothing, and the next name is tried.
    for (const char* table : {"同花顺行业.xls", "同花顺行业.csv", "同花顺行业概念.xls", "同花顺行业概念.csv"}) {
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(table);
        if (importer.readSectorText(path))
            taken << path; // a spreadsheet or binary file is kept
    }
    importer.readBlockDef(folder + QStringLiteral("/block"), {QStringLiteral("大智慧概念"), QStringLiteral("地区板块")});

    // The tables taken over go once their sectors are on disk, at the end
    // of `init` (a link goes as a link). The block folder stays: its blocks
    // are not saved anywhere else, so they are taken over again at every
    // start.
    m_listVendorTables.clear();
    for (const QString& path : taken) {
        // exists() follows a link and is false when its target is gone, so isSymLink() is asked
        // too; that way a dangling link is still put on the list.
        const QFileInfo table(path);
        if (table.exists() || table.isSymLink())
            m_listVendorTables << path;
    }

    // A type for which the import brought no children is skipped, so its cached member files stay.
    // This clearing must come before the addSector calls below, which fill the caches again.
    for (int type : {5, 6}) {
        const SectorInfoNode::Ptr node = importer.getNode(getSectorTypeName(type), QStringList());
        if (node->children.isEmpty())
            continue;
        // The imported members replace the cached ones: the files of the
        // type folder go, never what a link points to (a link standing for
        // the folder goes as a link, and a real folder takes its place).
        const QString folder = getSectorTypePath(type);
        QStringList files;
        // The link test comes first because listing the folder through a link would name the files
        // of the link's target.
        if (QFileInfo(folder).isSymLink()) {
            files << folder;
        } else {
            // Hidden and System widen the listing to dot files and to links without a target,
            // which a plain listing leaves out.
            for (const QFileInfo& entry :
                 QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
                // isDir() follows links, so a link to a folder would look like a folder; testing
                // isSymLink() first puts it on the list. Real subfolders are left in place.
                if (entry.isSymLink() || !entry.isDir())
                    files << entry.filePath();
            }
        }
        for (const QString& path : files) {
            QString reason;
            // `path` equals `folder` just in the link case above. A failed removal is logged and
            // the import goes on with the next file.
            const bool removed = path == folder ? utils::FileHelper::removeTree(path, &reason)
                                                : utils::FileHelper::remove(path, &reason);
            if (!removed)
                QV_WARN(g_MWStdLogger, "[CSectorManager::init] cached member file not removed: " + toUtf8(path) + " (" +
                                           toUtf8(reason) + ")");
        }
        if (files.contains(folder) && !QDir().mkpath(folder))
            QV_ERROR(g_MWStdLogger, "[CSectorManager::init] cannot make the folder " + toUtf8(folder));
    }

    // The set holds the sectors created by the current import. It starts empty so that importNode
    // can tell them from folders that were in the tree before.
    m_setImported.clear();
    for (const SectorInfoNode::Ptr& node : importer.m_listNodes)
        addSector(indexFolder, node, 2);
}

// Entry point for one imported tree: starts importNode at depth 0. `type` is passed down unchanged
// and becomes the sector type of the leaves, while groups get type 0.
void CSectorManager::addSector(CSectorDetail* parent, boost::shared_ptr<SectorInfoNode> node, int type)
{
    importNode(parent, node, type, 0);
}

void CSectorManager::importNode(CSectorDetail* parent, const SectorInfoNode::Ptr& node, int type, int depth)
{
    if (!parent || !node)
        return;
    if (depth > kMaxXmlDepth) {
        QV_WARN(g_MWStdLogger, "[CSectorManager::addSector] imported sectors nested too deep: " + toUtf8(node->name));
        return;
    }
    // Sectors are looked up by upper-cased name, so names that differ just in case count as the
    // same sector.
    CSectorDetail* existing = getSectorUnlocked(node->name.toUpper());
    if (!node->hasStock) {
        // A group may share its name with a group from this same import, but not with a sector
        // that was there before. In that case the whole imported branch is dropped, and the
        // existing folder keeps its own content.
        if (existing && !m_setImported.contains(existing)) {
            QV_WARN(g_MWStdLogger, "[CSectorManager::addSector] an imported group is named like the folder "
                                       + toUtf8(existing->sectorName()) + ": not imported");
            return;
        }
        const CSectorDetail* grand = parent->parent();
        // A parent at least two levels below the top hands its file type down; nearer the top, the
        // group's own name decides. With root > A > B, a group added under A is typed by name, and
        // one added under B takes B's type.
        const int fileType = grand && grand->parent() ? parent->fileType() : getSectorNameType(node->name);
        CSectorDetail* group = addSector(parent, node->name, 1, 0, fileType);
        if (!group)
            return;
        // Recorded before the children are visited, so that a group of the same name deeper down
        // or later in the import passes the check above.
        m_setImported.insert(group);
        for (const SectorInfoNode::Ptr& child : node->children)
            importNode(group, child, type, depth + 1);
        return;
    }
    // The first sector of a name wins: a later leaf with that name is skipped together with its
    // codes.
    if (existing)
        return;
    const int named = getSectorNameType(node->name);
    // The name decides for file types 4 to 6; otherwise the parent's type is used. A name giving 5
    // yields 5, a name giving 7 yields the parent's type.
    const int fileType = named >= 4 && named <= 6 ? named : parent->fileType();
    CSectorDetail* sector = addSector(parent, node->name, 1, type, fileType);
    if (!sector)
        return;
    m_setImported.insert(sector);
    std::vector<std::string> codes;
    codes.reserve(node->stocks.size());
    // Both spellings are resolved to an instrument and converted back, so the cache receives one
    // uniform form. Codes without a known instrument are left out.
    for (const QString& code : node->stocks) {
        // The tables give cache codes ("600000.SH"), the blocks keys ("SH600000").
        if (DetailPtr found = sectorCacheCode2InstrumentDetail(toUtf8(code)))
            codes.push_back(instrumentDetail2SectorCacheCode(found));
    }
    CSectorLruCache::CachePtr cache = cacheOf(sector);
    // Emptied first, so that the imported codes replace what the cache held instead of being added
    // to it.
    cache->clear();
    cache->addCodes(codes);
}

// --- the settings element ---------------------------------------------------------------------

void CSectorManager::loadSettings(QDomElement& element)
{
    if (!getSectorUnlocked(QStringLiteral("自选板块")))
        addSector(m_pUserSector, QStringLiteral("我的自选"), 2, 2, 3);
    // elementsByTagName searches the whole subtree, so the lists need not be direct children. A
    // list element itself creates no sector; its child items become children of the target folder.
    const QDomNodeList lists = element.elementsByTagName(QStringLiteral("CustomSector"));
    for (int i = 0; i < lists.size(); ++i) {
        CSectorDetail* target = getSectorUnlocked(QStringLiteral("自选板块"));
        if (!target)
            break;
        QDomElement list = lists.at(i).toElement();
        recursiveLoadSettings(target, list);
    }
    // Set before the signal goes out, so that a directly connected slot already sees the manager
    // as initialised.
    m_bInited = true;
    emit sigSectorInited();
}

void CSectorManager::saveSettings(QDomElement& element, QDomDocument& document)
{
    recursiveSaveSettings(m_pRootSector, element, document);
}

// System nodes write no item of their own, but their children are written into the current
// element. For root > F > U with root and F system groups and U a user sector, U's item lands
// directly in `element`. A system leaf leaves no trace.
void CSectorManager::recursiveSaveSettings(CSectorDetail* node, QDomElement& element, QDomDocument& document)
{
    if (!node)
        return;
    if (node->isSystem()) {
        if (isGroup(node->sectorType())) {
            for (CSectorDetail* child : node->getChilds())
                recursiveSaveSettings(child, element, document);
        }
        return;
    }
    QDomElement item = itemOf(node, document);
    if (isGroup(node->sectorType())) {
        for (CSectorDetail* child : node->getChilds())
            recursiveSaveSettings(child, item, document);
    } else {
        QStringList keys;
        // Members are found by upper-cased name. A sector without an entry still gets an empty
        // "stocks" attribute, which loadSettingsLevel later skips, so the sector survives with no
        // members.
        auto list = m_mapSystemStock.constFind(node->sectorName().toUpper());
        if (list != m_mapSystemStock.constEnd()) {
            for (const DetailPtr& record : list.value())
                keys << getDetailQsKey(record);
        }
        const QString stocks = keys.join(kStockSeparator);
        setXmlAttribute(item, QStringLiteral("stocks"), stocks);
        QV_INFO(g_MWStdLogger, utils::bfmt("[custom sector] save all:custom sector change:save,%1%,%2%",
                                           toUtf8(node->sectorName()), toUtf8(stocks)));
    }
    element.appendChild(item);
}

// One guard spans the whole descent, because the recursion runs in loadSettingsLevel and not
// through this method. Both the settings element and the typed tree files are read this way.
void CSectorManager::recursiveLoadSettings(CSectorDetail* parent, QDomElement& element)
{
    DeferredSaves loading(m_nDeferSaves);  // what is read is on disk already
    loadSettingsLevel(parent, element, 0);
}

void CSectorManager::loadSettingsLevel(CSectorDetail* parent, const QDomElement& element, int depth)
{
    if (!parent)
        return;
    // Depth counts from 0, so exactly kMaxXmlDepth levels are read: with a limit of 3, depths 0, 1
    // and 2. The limit keeps a deeply nested file from exhausting the stack.
    if (depth >= kMaxXmlDepth) {
        QV_WARN(g_MWStdLogger, "[CSectorManager::recursiveLoadSettings] sectors nested deeper than "
                                   + std::to_string(kMaxXmlDepth) + " levels are not read");
        return;
    }
    CStockManager* stocks = CStockManager::instance();
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.attribute(QStringLiteral("name"));
        // Nodes inherit the parent's file type, so this name filter applies throughout the
        // subtree. A filtered group takes its whole content with it, since the recursion is not
        // reached.
        const int parentType = parent->fileType();
        if (parentType >= 9 && parentType <= 17 && name.contains(QStringLiteral("加权")))
            continue;
        const int type = toInt(child.attribute(QStringLiteral("type")));
        // A missing authority means 2, while one that is present but unreadable becomes 0 through
        // toInt().
        const int authority =
            child.hasAttribute(QStringLiteral("authority")) ? toInt(child.attribute(QStringLiteral("authority"))) : 2;
        CSectorDetail* node = addSector(parent, name, authority, type, parentType);
        if (!node)
            continue;
        if (isGroup(type)) {
            loadSettingsLevel(node, child, depth + 1);
            continue;
        }
        const QString text = child.attribute(QStringLiteral("stocks"));
        if (text.isEmpty())
            continue;
        std::vector<std::string> codes;
        for (const QString& key : text.split(kStockSeparator, Qt::KeepEmptyParts)) {
            // A key with no known instrument gets a record created for it, so the user's member is
            // not lost. loadSectorLevel treats unknown keys differently and drops them.
            DetailPtr record = stocks->getInstrumentDetail(key);
            if (!record)
                record = stocks->createStockDetail(key);
            codes.push_back(instrumentDetail2SectorCacheCode(record));
        }
        // The members of the settings element belong to the folder "我的".
        m_pLruCache->getCache(name.toUpper(), 3)->addCodes(codes);
    }
}

// --- "sectorConfig.xml" of the typed groups ----------------------------------------------------

void CSectorManager::saveSettings()
{
    // Member files first, then the tree files that name their sectors (the
    // ones a move or removal left waiting first, in their order), then the
    // member files no tree file names any more.
    const std::string prefix = utils::bfmt("[%1%][KQ::CSectorManager::saveSettings]", static_cast<const void*>(this));
    QV_INFO(g_MWStdLogger, prefix + utils::bfmt("[CSectorManager]  CSectorLruCache save all start, file size:%1%",
                                                m_pLruCache->size()));
    // Receives the names of the caches that could not be saved. They are passed to the tree
    // writers, and settleRetired is told whether there were none.
    std::vector<std::string> unsaved;
    m_pLruCache->saveAll(&unsaved);
    QV_INFO(g_MWStdLogger, prefix + "[CSectorManager]  CSectorLruCache save all end");

    QSet<QString> failed;
    for (const std::string& name : unsaved)
        failed.insert(QString::fromStdString(name));
    // Gathers the file types that saveTypedTrees has to leave out: those handled by
    // writePendingTrees, plus those whose group is still in the queue afterwards.
    QSet<int> written;
    writePendingTrees(failed, &written);
    for (const QList<int>& group : m_listPendingTrees) {
        for (int type : group)
            written.insert(type);  // still waiting: not written out of order
    }
    saveTypedTrees(failed, written);
    settleRetired(failed.isEmpty());
}

// Writes the typed trees alone: no member files are saved first, no type is excluded, and the
// pending and retired lists are not processed here.
void CSectorManager::testSaveCustomSector()
{
    QSet<QString> failed;
    saveTypedTrees(failed, QSet<int>());
}

// Drops the result of writeTypedTree, so a failed write shows up just in the log.
void CSectorManager::testRrecursiveSave(CSectorDetail* group)
{
    writeTypedTree(group);
}

// Builds the full document in memory before the file is touched, and returns true once it has been
// written. The group itself becomes the single top item below the root; testLoadCustomSector
// relies on that extra level.
bool CSectorManager::writeTypedTree(CSectorDetail* group)
{
    if (!group)
        return false;
    QDomElement root;
    QDomDocument document = newDocument(QStringLiteral("CustomSector"), root);
    const QString folder = getSectorTypePath(group->fileType());
    const QString path = folder + QStringLiteral("/sectorConfig.xml");
    if (!QDir().mkpath(folder)) {
        QV_ERROR(g_MWStdLogger, "[CSectorManager::testRrecursiveSave] not written, no folder for " + toUtf8(path));
        return false;
    }
    testRrecursiveSaveDetail(group, folder, root, document);
    document.appendChild(root);
    QString reason;
    // toByteArray() produces UTF-8, which matches the encoding declared by newDocument.
    if (!utils::FileHelper::writeWhole(path, document.toByteArray(4), &reason)) {
        QV_ERROR(g_MWStdLogger, "[CSectorManager::testRrecursiveSave] not written, the old file kept: " + toUtf8(path) +
                                    " (" + toUtf8(reason) + ")");
        return false;
    }
    return true;
}

void CSectorManager::testRrecursiveSaveDetail(CSectorDetail* node, QString folder, QDomElement& element,
                                             QDomDocument& document)
{
    if (!node)
        return;
    QDomElement item = itemOf(node, document);
    // Codes are found in two steps, by the name of the file type and then by the sector name as
    // spelled, not upper-cased. The attribute is left off when there are none. Groups may carry
    // one too, though loadSettingsLevel does not read it there.
    auto group = m_mapIndustrySectorStock.constFind(getSectorTypeName(node->fileType()));
    if (group != m_mapIndustrySectorStock.constEnd()) {
        auto codes = group->constFind(node->sectorName());
        if (codes != group->constEnd() && !codes->isEmpty())
            setXmlAttribute(item, QStringLiteral("stocks"), QStringList(codes->toList()).join(kStockSeparator));
    }
    if (isGroup(node->sectorType())) {
        for (CSectorDetail* child : node->getChilds())
            testRrecursiveSaveDetail(child, folder, item, document);
    }
    element.appendChild(item);
}

void CSectorManager::testLoadCustomSector(CSectorDetail* group)
{
    if (!group)
        return;
    const QString path = getSectorTypePath(group->fileType()) + QStringLiteral("/sectorConfig.xml");
    QByteArray bytes;
    // A missing file is an ordinary case: it is logged as information and the group stays as it
    // is.
    if (!QReadBytes(path, bytes)) {
        QV_INFO(g_MWStdLogger, "[testLoadCustomSector] file open fail, file:" + toUtf8(path));
        return;
    }
    QDomDocument document;
    if (!readXmlDocument(bytes, document)) {
        QV_INFO(g_MWStdLogger, "[testLoadCustomSector] file setContent fail, file:" + toUtf8(path));
        return;
    }
    // at(0) of an empty list is a null node and converts to a null element. The type is then not
    // marked as read, and the loop below has nothing to visit.
    const QDomElement list = document.elementsByTagName(QStringLiteral("CustomSector")).at(0).toElement();
    if (!list.isNull())
        m_setReadTrees.insert(group->fileType());  // the folder's sectors are all known now (see init)
    // The top item stands for `group` itself, so its children are loaded straight into `group` and
    // no second node is made for it. Top items that are not groups are passed over.
    for (QDomElement top = list.firstChildElement(); !top.isNull(); top = top.nextSiblingElement()) {
        if (isGroup(toInt(top.attribute(QStringLiteral("type")))))
            recursiveLoadSettings(group, top);
    }
}

// --- "windConfigSector.xml" ---------------------------------------------------------------------

void CSectorManager::saveIndexSector()
{
    CSectorDetail* node = getSectorUnlocked(cffexIndexName());
    if (!node) {
        QV_INFO(g_MWStdLogger, "[CSectorManager::saveIndexSector] no sector 中金所指数: nothing written");
        return;
    }
    QDomElement root;
    QDomDocument document = newDocument(QStringLiteral("UserSectorConfig"), root);
    // The children are written without the index folder itself, as loadIndexSector places them
    // below that same folder again.
    for (CSectorDetail* child : node->getChilds())
        recursiveSaveSector(child, root, document);
    document.appendChild(root);

    const QString path = windConfigPath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        QV_ERROR(g_MWStdLogger, "[CSectorManager::saveIndexSector] cannot write " + toUtf8(path));
        return;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    // EncodingFromDocument follows the encoding named in the XML declaration, so the bytes and the
    // declaration agree.
    document.save(stream, 4, QDomNode::EncodingFromDocument);
    // Flushed before the status is read, because a write error may surface just when the buffer is
    // emptied.
    stream.flush();
    if (stream.status() != QTextStream::Ok)
        file.cancelWriting();  // the commit step then discards the temporary
    QString reason;
    if (!utils::FileHelper::commit(file, &reason))
        QV_ERROR(g_MWStdLogger, "[CSectorManager::saveIndexSector] not written, the old file kept: " + toUtf8(path) +
                                    " (" + toUtf8(reason) + ")");
}

// Unlike recursiveSaveSettings, this writes system nodes as well, and it records the structure
// without a "stocks" attribute.
void CSectorManager::recursiveSaveSector(CSectorDetail* node, QDomElement& element, QDomDocument& document)
{
    if (!node)
        return;
    QDomElement item = itemOf(node, document);
    if (isGroup(node->sectorType())) {
        for (CSectorDetail* child : node->getChilds())
            recursiveSaveSector(child, item, document);
    }
    element.appendChild(item);
}

void CSectorManager::loadIndexSector()
{
    QByteArray bytes;
    if (!QReadBytes(windConfigPath(), bytes))
        return;
    QDomDocument document;
    if (!readXmlDocument(bytes, document))
        return;
    // May be null; loadSectorLevel then returns at once and the file has no effect.
    CSectorDetail* node = getSectorUnlocked(cffexIndexName());
    const QDomNodeList lists = document.elementsByTagName(QStringLiteral("UserSectorConfig"));
    for (int i = 0; i < lists.size(); ++i) {
        QDomElement list = lists.at(i).toElement();
        recursiveLoadSector(node, list);
    }
}

void CSectorManager::recursiveLoadSector(CSectorDetail* parent, QDomElement& element)
{
    DeferredSaves loading(m_nDeferSaves);  // what is read is on disk already
    loadSectorLevel(parent, element, 0);
}

void CSectorManager::loadSectorLevel(CSectorDetail* parent, const QDomElement& element, int depth)
{
    if (!parent)
        return;
    if (depth >= kMaxXmlDepth) {
        QV_WARN(g_MWStdLogger, "[CSectorManager::recursiveLoadSector] sectors nested too deep are not read");
        return;
    }
    CStockManager* stocks = CStockManager::instance();
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // Here a missing authority becomes 0, not 2 as in loadSettingsLevel, and nodes get file
        // type 0 instead of the parent's.
        const int authority = toInt(child.attribute(QStringLiteral("authority")));
        const int type = toInt(child.attribute(QStringLiteral("type")));
        const QString name = child.attribute(QStringLiteral("name"));
        CSectorDetail* node = addSector(parent, name, authority, type, 0);
        // No null check is needed before the recursion, since it returns at once for a null
        // parent.
        if (isGroup(type)) {
            loadSectorLevel(node, child, depth + 1);
            continue;
        }
        if (!node)
            return;
        std::vector<std::string> codes;
        for (const QString& key : child.attribute(QStringLiteral("stocks")).split(kStockSeparator, Qt::KeepEmptyParts)) {
            if (DetailPtr record = stocks->getInstrumentDetail(key))
                codes.push_back(instrumentDetail2SectorCacheCode(record));
        }
        // The codes are added to what the cache holds; it is not cleared first, in contrast to
        // importNode.
        cacheOf(node)->addCodes(codes);
    }
}

} // namespace KQ
