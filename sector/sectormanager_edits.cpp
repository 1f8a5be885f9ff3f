/*
 * Edits the sector tree and the member lists of its sectors. An upper-cased name is the key of a
 * node in m_mapSector, and that name plus the node's file type leads to its member cache. Moves,
 * removals and renames change nodes and map under the write lock, gather the files to write or
 * retire in a TreeSteps, and hand that to commitTreeSteps. Member edits turn instruments or keys
 * into cache codes and give them to the cache in one call. Listeners hear of changes through
 * sigSectorChanged: 0 for an added or moved sector, 1 removed, 2 renamed, 3 members.
 */
#include "sector/sectormanager.h"

#include <QFileInfo>

#include "codehelp/instrumentkeys.h"
#include "common/log.h"
#include "common/textutil.h"
#include "market/stockmanager.h"
#include "mktinfo/exchangeclient.h"
#include "sector/indexmanager.h"
#include "sector/sectormanager_p.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {
const QString& constituentGroupName()
{
    static const QString s_name = QStringLiteral("指数成分股板块");
    return s_name;
}
} // namespace

// --- the name registry --------------------------------------------------------------

CSectorDetail* CSectorManager::getSector(const QString& name)
{
    const QString upper = name.toUpper();
    ReadLock lock(m_lockSystemStock);
    return m_mapSector.value(upper, nullptr);
}

// Takes no lock, so no other thread may be writing m_mapSector during the call. The name must
// already be upper-case, since the lookup is exact.
CSectorDetail* CSectorManager::getSectorUnlocked(const QString& upperName) const
{
    return m_mapSector.value(upperName, nullptr);
}

bool CSectorManager::isSystemSector(const std::string& name)
{
    return isSystemSector(ZB::sToQs(name).toUpper());
}

// Takes the read lock itself, so call it before taking the write lock, as addSector does. Unlike
// the std::string overload it does not upper-case the name.
bool CSectorManager::isSystemSector(const QString& upperName)
{
    ReadLock lock(m_lockSystemStock);
    return m_mapSystemStock.contains(upperName);
}

CSectorLruCache::CachePtr CSectorManager::cacheOf(const CSectorDetail* node)
{
    return m_pLruCache->getCache(node->sectorName().toUpper(), node->fileType());
}

// Silent until m_bInited is set. A non-empty third argument names the one instrument concerned;
// batch edits pass an empty one.
void CSectorManager::notifyMembers(const QString& sector, const QString& third)
{
    if (m_bInited)
        emit sigSectorChanged(3, sector, third);
}

// A key the stock manager does not know gets a newly created detail, so adding and removing by key
// derive the code in the same way.
std::string CSectorManager::cacheCodeOfKey(const QString& key)
{
    CStockManager* stocks = CStockManager::instance();
    DetailPtr detail = stocks->getInstrumentDetail(key);
    if (!detail)
        detail = stocks->createStockDetail(key);
    return instrumentDetail2SectorCacheCode(detail);
}

// --- tree edits ---------------------------------------------------------------------

CSectorDetail* CSectorManager::addSector(CSectorDetail* parent, QString name, int authority, int type, int fileType)
{
    const QString upper = name.toUpper();
    if (!parent)
        return nullptr;

    // The name alone decides between creating and moving: a node already registered under it is
    // relinked below the new parent, not duplicated.
    CSectorDetail* node = getSectorUnlocked(upper);
    const bool moved = node != nullptr;
    int oldTree = 0;
    int oldFileType = 0;
    if (node) {
        if (isSystemSector(upper))
            return node;
        // Linking a node below its own descendant would close a loop and cut the branch off from
        // the root, so the tree stays as it was and the existing node is returned.
        if (node->isSelfOrAncestorOf(parent)) {
            QV_WARN(g_MWStdLogger, "[CSectorManager::addSector] refused to move " + toUtf8(upper)
                                       + " below itself or one of its descendants");
            return node;
        }
        // Both values must be read before the relink below, which overwrites the parent and the
        // file type.
        oldTree = treeOf(node->parent());  // the tree file that names it: its place's
        oldFileType = node->fileType();
    } else {
        node = makeNode(upper, type, authority, fileType);
    }

    {
        // Unlinking, relinking and registering share one lock, so a reader holding it never finds
        // a moved node without a parent.
        WriteLock lock(m_lockSystemStock);
        if (CSectorDetail* old = node->parent()) {
            old->removeChild(node);
            node->setParent(nullptr);
        }
        node->resetProperty(type, authority, fileType);
        parent->addSector(node);
        m_mapSector.insert(upper, node);
        m_bSearchReady = false; // which lists are searched may have changed
    }

    if (moved) {
        // The node's members follow its file type; the tree files take the
        // move (its new place first), at once for the host's edits.
        TreeSteps steps;
        if (oldFileType != fileType)
            retypeMembers(node, oldFileType, oldTree, steps);
        // Tree number 0 means there is no tree file to write. A move from tree 2 to tree 5 queues
        // 5, then 2; a move within tree 2 queues 2 once.
        const int newTree = treeOf(parent);
        if (newTree)
            steps.trees << newTree;
        if (oldTree && oldTree != newTree)
            steps.trees << oldTree;
        commitTreeSteps(steps, isHostEdit());
    }

    if (fileType == 3) {
        QV_INFO(g_MWStdLogger, utils::bfmt("[custom sector] addSector:custom sector change:addSector,%1%,%2%",
                                           toUtf8(parent->sectorName()), toUtf8(upper)));
    }
    if (m_bInited)
        emit sigSectorChanged(0, upper, parent->sectorName());
    return node;
}

void CSectorManager::removeSector(CSectorDetail* node)
{
    if (!node)
        return;
    const QString name = node->sectorName();
    recursiveRemoveSector(node);
    if (m_bInited)
        emit sigSectorChanged(1, name, QString());
}

// One TreeSteps collects the whole subtree, so a tree file shared by many removed sectors is
// queued once and committed after all nodes are detached.
void CSectorManager::recursiveRemoveSector(CSectorDetail* node)
{
    TreeSteps steps;
    removeSubtree(node, steps);
    commitTreeSteps(steps, m_nDeferSaves == 0);
}

// Works from the leaves up: the children are detached and their caches retired before the node
// itself. It only queues file work; the caller has to commit the steps.
void CSectorManager::removeSubtree(CSectorDetail* node, TreeSteps& steps)
{
    if (!node)
        return;
    // Each call may detach the child it is given, which shifts the later ones down. With three
    // children the order 2, 1, 0 reaches them all, while counting up would skip the second.
    for (int i = node->size() - 1; i >= 0; --i)
        removeSubtree(node->getChild(i), steps);
    // The root and the constituent group lose their descendants but stay in the tree themselves.
    if (node == m_pRootSector || node->sectorName() == constituentGroupName())
        return;

    // The member file goes once the tree file that names the sector is
    // written without it; until then its emptied cache stands in its place,
    // so that a new sector of the name does not read the old members.
    const QString upper = node->sectorName().toUpper();
    // The tree numbers are worked out while the node still has its parent; the unlinking further
    // down would lose its place.
    const int tree = treeOf(node);
    if (const int outer = treeOf(node->parent())) {
        if (outer != tree && !steps.trees.contains(outer))
            steps.trees << outer;  // a typed group inside another one's tree
    }
    // Without a usable cache under this name, a fresh empty one is registered to act as the
    // placeholder; one already marked removed is not reused.
    CSectorLruCache::CachePtr cache = m_pLruCache->findCache(upper);
    if (!cache || cache->isRemoved()) {
        cache.reset(new SecotrCache(toUtf8(upper), node->fileType()));
        m_pLruCache->replaceCache(cache);
    }
    cache->retire();
    steps.retired.push_back({cache, tree, true});
    if (tree && !steps.trees.contains(tree))
        steps.trees << tree;

    // Taken only after the recursion has returned, because every level takes this lock for itself.
    WriteLock lock(m_lockSystemStock);
    // The entry is dropped only if it still points to this node, so another node registered under
    // the same name keeps its place.
    if (m_mapSector.value(upper, nullptr) == node)
        m_mapSector.remove(upper);
    m_bSearchReady = false;
    if (CSectorDetail* parent = node->parent()) {
        parent->removeChild(node);
        node->setParent(nullptr);
    }
}

// Fails when the new name is taken or the old one is unknown. Names are compared upper-cased, so
// renaming "abc" to "Abc" finds "ABC" in use and returns false.
bool CSectorManager::renameSector(QString oldName, QString newName)
{
    const QString oldUpper = oldName.toUpper();
    const QString newUpper = newName.toUpper();
    if (getSectorUnlocked(newUpper))
        return false;
    CSectorDetail* node = getSectorUnlocked(oldUpper);
    if (!node)
        return false;

    {
        WriteLock lock(m_lockSystemStock);
        node->renameSectorName(newUpper);
        m_mapSector.remove(oldUpper);
        m_mapSector.insert(newUpper, node);
        m_bSearchReady = false;
    }

    // The new name's member file first, then the tree file that names the
    // new name, then the old name's file goes. The emptied old cache stays
    // in the cache set.
    TreeSteps steps;
    // Looked up by the old name explicitly: the node already carries the new one, so cacheOf(node)
    // would return the wrong cache.
    CSectorLruCache::CachePtr oldCache = m_pLruCache->getCache(oldUpper, node->fileType());
    std::vector<std::string> codes;
    // The codes must be copied out before retire() empties the old cache.
    oldCache->getCodes(codes);
    const QFileInfo oldFile(oldCache->filePath());
    // An empty sector also gets a new file if it had an old one. The link test is needed because
    // exists() is false for a symbolic link whose target is gone.
    if (!codes.empty() || (!oldCache->filePath().isEmpty() && (oldFile.exists() || oldFile.isSymLink()))) {
        CSectorLruCache::CachePtr newCache = m_pLruCache->getCache(newUpper, node->fileType());
        // Clearing first also drops members that a cache under the new name may still hold, so the
        // result is exactly the old list.
        newCache->clear();  // written even when empty
        newCache->addCodes(codes);
        steps.members.push_back(newCache);
    }
    oldCache->retire();
    steps.retired.push_back({oldCache, treeOf(node), false});
    if (const int tree = treeOf(node))
        steps.trees << tree;
    commitTreeSteps(steps, m_nDeferSaves == 0);

    if (m_bInited)
        emit sigSectorChanged(2, oldUpper, newUpper);
    return true;
}

// --- member edits -------------------------------------------------------------------

bool CSectorManager::addStockToSector(const QString& sector, const DetailPtr& instrument)
{
    CSectorDetail* node = getSectorUnlocked(sector.toUpper());
    if (!node || !instrument)
        return false;
    // The signal depends on what addCodes reports, but the return value does not: true means only
    // that the sector and the instrument were given.
    if (cacheOf(node)->addCodes({instrumentDetail2SectorCacheCode(instrument)}))
        notifyMembers(sector, getDetailQsKey(instrument));
    return true;
}

bool CSectorManager::addStockToSector(const QString& sector, const QString& key)
{
    DetailPtr instrument = utils::CManualSingletonT<CExchangeClient>::instance()->getInstrument(key);
    if (!instrument)
        return false;
    return addStockToSector(sector, instrument);
}

bool CSectorManager::addStockToSector(CSectorDetail* sector, const QString& key)
{
    if (!sector)
        return false;
    return addStockToSector(sector->sectorName(), key);
}

bool CSectorManager::addStockToSector(CSectorDetail* sector, const DetailPtr& instrument)
{
    if (!sector || !instrument)
        return false;
    return addStockToSector(sector->sectorName(), instrument);
}

// Keys the exchange client cannot resolve are skipped, and the result is still true. The rest go
// in as one batch, with at most one signal.
bool CSectorManager::addStockToSector(const QString& sector, QList<QString>& keys)
{
    CSectorDetail* node = getSectorUnlocked(sector.toUpper());
    if (!node)
        return false;
    CExchangeClient* client = utils::CManualSingletonT<CExchangeClient>::instance();
    QList<DetailPtr> records;
    for (const QString& key : keys) {
        if (DetailPtr found = client->getInstrument(key))
            records.append(found);
    }
    return addStockToSector(node, records, true);
}

// With append false the new records replace the old members; null records are skipped in both
// modes.
bool CSectorManager::addStockToSector(CSectorDetail* sector, QList<DetailPtr>& records, bool append)
{
    if (!sector)
        return false;
    CSectorLruCache::CachePtr cache = cacheOf(sector);
    if (!append)
        cache->clear();
    std::vector<std::string> codes;
    codes.reserve(records.size());
    for (const DetailPtr& record : records) {
        if (record)
            codes.push_back(instrumentDetail2SectorCacheCode(record));
    }
    if (cache->addCodes(codes))
        notifyMembers(sector->sectorName(), QString());
    return true;
}

// Keys are converted through the stock manager, not looked up at the exchange client, so unknown
// ones are not filtered out here.
void CSectorManager::addStockListToSector(const QString& sector, QVector<QString>& keys)
{
    CSectorDetail* node = getSectorUnlocked(sector.toUpper());
    if (!node)
        return;
    std::vector<std::string> codes;
    codes.reserve(keys.size());
    for (const QString& key : keys)
        codes.push_back(cacheCodeOfKey(key));
    if (cacheOf(node)->addCodes(codes))
        notifyMembers(sector, QString());
}

// Returns false only for an unknown sector; removing an instrument that is not a member still
// gives true.
bool CSectorManager::removeStockFromSector(const QString& sector, const QString& key)
{
    CSectorDetail* node = getSectorUnlocked(sector.toUpper());
    if (!node)
        return false;
    if (cacheOf(node)->removeCodes({cacheCodeOfKey(key)}))
        notifyMembers(sector, QString());
    return true;
}

bool CSectorManager::removeStockFromSector(CSectorDetail* sector, const QString& key)
{
    if (!sector)
        return false;
    return removeStockFromSector(sector->sectorName(), key);
}

void CSectorManager::removeStockListFromSector(const QString& sector, QVector<QString>& keys)
{
    CSectorDetail* node = getSectorUnlocked(sector.toUpper());
    if (!node)
        return;
    std::vector<std::string> codes;
    codes.reserve(keys.size());
    for (const QString& key : keys)
        codes.push_back(cacheCodeOfKey(key));
    if (cacheOf(node)->removeCodes(codes))
        notifyMembers(sector, QString());
}

void CSectorManager::removeStockListFromSector(CSectorDetail* sector, QVector<QString>& keys)
{
    if (sector)
        removeStockListFromSector(sector->sectorName(), keys);
}

// With notify false the list is emptied without a signal, for callers that announce the change
// themselves or not at all.
void CSectorManager::cleanStockFromSector(QString name, bool notify)
{
    const QString upper = name.toUpper();
    CSectorDetail* node = getSectorUnlocked(upper);
    if (!node)
        return;
    m_pLruCache->getCache(upper, node->fileType())->clear();
    if (m_bInited && notify)
        emit sigSectorChanged(3, name, QString());
}

// Looks the sector up among the system lists, not in the tree. An unknown list, an index already
// in it, or one the index manager does not know gives false.
bool CSectorManager::addIndexToSector(const QString& sector, const QString& indexKey)
{
    {
        // The lock ends with this block, so slots run by the signal below can take it again.
        ReadLock lock(m_lockSystemStock);
        auto it = m_mapSystemStock.constFind(sector.toUpper());
        if (it == m_mapSystemStock.constEnd())
            return false;
        for (const DetailPtr& record : it.value()) {
            if (getDetailQsKey(record) == indexKey)
                return false;
        }
    }
    if (!utils::CSingletonT<CIndexManager>::instance()->getIndex(indexKey))
        return false;
    notifyMembers(sector, indexKey);
    return true;
}

// Unlike notifyMembers, this sends the signal whether or not m_bInited is set.
void CSectorManager::emitSig()
{
    emit sigSectorChanged(3, QStringLiteral("自定义股票"), QString());
}

} // namespace KQ
