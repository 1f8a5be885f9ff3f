// The external-data store: lifecycle, the catalog lock, catalog queries and
// changes, and the settings element.
#include "userdata/externaldatamanager.h"

#include <QMetaObject>
#include <QThread>

#include "basekit/markets.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/xmlread.h"
#include "common/xmlwrite.h"
#include "common/callbackguard.h"
#include "formula/messagecentermanager.h"
#include "userdata/externaldatadescriptor.h"
#include "userdata/externaldatamanager_p.h"

namespace KQ {

namespace {
const int kExternalDataMessage = 24;
// loadSettings searches for this element below the one it is given. saveSettings does not create
// it and appends the catalog elements directly to its argument.
const char* const kSettingsElement = "externalDataCatalog";
const char* const kCatalogElement = "catalog";
} // namespace

using namespace externaldata;

CExternalDataManager::CExternalDataManager()
    : QObject(nullptr), m_pHookGuard(std::make_shared<detail::CallbackGuard>())
{
    // While this work object exists, run() on the service does not return for lack of jobs, so it
    // is made before the pool starts.
    m_pWork.reset(new boost::asio::io_service::work(m_ioService));
    // The root has an empty name and is not entered in the name map; code that must recognise it
    // compares the pointer.
    m_pRootCatalog = new CExternalDataInfo(QString(), eExternalFixedCatalog, nullptr);
    utils::CSingletonT<CMessageCenterManager>::instance()->registerMessage(kExternalDataMessage, this);
    startPool();
    installHooks();
}

// Callers are cut off before the things they use are freed: first the message registration, then
// the hooks, then the pool, and only after that the nodes.
CExternalDataManager::~CExternalDataManager()
{
    // Only an existing message centre can hold the registration.
    if (utils::CSingletonT<CMessageCenterManager>::exists())
        utils::CSingletonT<CMessageCenterManager>::instance()->unRegisterMessage(this);
    clearHooks();
    // Waits for a hook call in flight; copies the engine still holds answer
    // empty from here on.
    m_pHookGuard->close();
    stopPool();

    std::vector<CExternalDataInfo*> nodes;
    {
        std::lock_guard<std::recursive_mutex> lock(m_catalogMutex);
        // A node must be in the map or in the retired list, not in both, or it would be deleted
        // twice below. The retired ones are taken here because a queued freeRetiredNodes call is
        // discarded together with the object.
        for (CExternalDataInfo* node : m_mapDataInfo)
            nodes.push_back(node);
        m_mapDataInfo.clear();
        nodes.insert(nodes.end(), m_vecRetired.begin(), m_vecRetired.end());
        m_vecRetired.clear();
        // Actions still waiting are dropped, not run, so no signal goes out for the nodes being
        // freed.
        m_vecPending.clear();
        m_vecPendingCalls.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_signalMutex);
        m_signalsDue.clear();
    }
    for (CExternalDataInfo* node : nodes)
        delete node;
    delete m_pRootCatalog;
    m_pRootCatalog = nullptr;
}

// --- The catalog lock and node lifetime --------------------------------------

void CExternalDataManager::later(Action action) const
{
    // Only queued, because the change in progress holds the catalog lock and a slot run now could
    // re-enter a half-changed tree. Actions should capture names by value, since the node may be
    // freed before they run.
    m_vecPending.push_back(std::move(action));
}

void CExternalDataManager::afterLock(Action action) const
{
    m_vecPendingCalls.push_back(std::move(action));
}

// On the manager's own thread this empties the queue from the front; on another thread it posts a
// single call to itself and returns.
void CExternalDataManager::deliverSignals() const
{
    CExternalDataManager* self = const_cast<CExternalDataManager*>(this);
    if (QThread::currentThread() != thread()) {
        {
            std::lock_guard<std::mutex> lock(m_signalMutex);
            // One posted call drains the whole queue, so ten signals raised by workers before it
            // runs need just one post.
            if (m_signalsDue.empty() || m_bDeliveryPosted)
                return;
            m_bDeliveryPosted = true;
        }
        // Dropped with the manager when it goes first; its destructor waits
        // for the hooks and the pool, the only other threads that post.
        QMetaObject::invokeMethod(self, [self] { self->deliverSignals(); }, Qt::QueuedConnection);
        return;
    }
    // One at a time: a slot may change the catalog, whose own signals then
    // follow those already due.
    for (;;) {
        Action next;
        {
            std::lock_guard<std::mutex> lock(m_signalMutex);
            // Cleared under the same lock as the check for an empty queue. A signal queued right
            // after that check then finds the flag down and posts again; otherwise it could be
            // left waiting.
            m_bDeliveryPosted = false;
            if (m_signalsDue.empty())
                return;
            // Taken off the queue before it runs, and run with the mutex released, so a slot can
            // queue signals or come back into this function without a deadlock.
            next = std::move(m_signalsDue.front());
            m_signalsDue.pop_front();
        }
        next();
    }
}

// The caller holds the catalog lock and unlinks the node from the tree and the name map in the
// same locked section. The flag lets many nodes share one posted call.
void CExternalDataManager::retire(CExternalDataInfo* node)
{
    m_vecRetired.push_back(node);
    if (m_bFreePosted)
        return;
    m_bFreePosted = true;
    // Freed by the GUI thread's event loop: never inside a hook, and not
    // before the GUI thread is done with pointers it got in this turn.
    QMetaObject::invokeMethod(this, [this] { freeRetiredNodes(); }, Qt::QueuedConnection);
}

void CExternalDataManager::freeRetiredNodes()
{
    std::vector<CExternalDataInfo*> nodes;
    {
        CatalogScope scope(this);
        // The list is swapped out and the flag lowered in one locked step: a node retired later
        // starts a new list and posts its own call. The deletes then run after this scope has
        // ended.
        nodes.swap(m_vecRetired);
        m_bFreePosted = false;
    }
    for (CExternalDataInfo* node : nodes)
        delete node;
}

// Empties the tree without queueing signals. The links of each node are cut directly, not through
// detach, since the whole tree goes; the root stays. Nodes are retired and not deleted, so
// pointers the GUI thread holds in this turn remain valid.
void CExternalDataManager::dropAllNodes()
{
    for (CExternalDataInfo* node : m_mapDataInfo) {
        node->children.clear();
        node->parent = nullptr;
        retire(node);
    }
    m_mapDataInfo.clear();
    m_pRootCatalog->children.clear();
}

CExternalDataInfo* CExternalDataManager::folderNode(const QString& name) const
{
    CExternalDataInfo* node = m_mapDataInfo.value(name);
    // Data items and nodes of an unknown kind answer null like a missing name, so neither can be
    // used as a folder.
    return node && node->isCatalog() ? node : nullptr;
}

CExternalDataInfo* CExternalDataManager::defaultFolder() const
{
    return folderNode(defaultFolderName());
}

// Accepts a folder by address, not by name: a copy, such as getDataInfo returns, fails because the
// map holds a different pointer under that name. The root is tested first, as it is not in the
// map.
bool CExternalDataManager::isOwnedFolder(const CExternalDataInfo* node) const
{
    if (node == m_pRootCatalog)
        return true;
    return node && node->isCatalog() && m_mapDataInfo.value(node->name) == node;
}

// Undoes the tree links only; the name map and the parentname field are left to the caller.
void CExternalDataManager::detach(CExternalDataInfo* node)
{
    if (node->parent)
        node->parent->children.removeOne(node);
    node->parent = nullptr;
}

// The node must be detached beforehand, or it would stay in the children of its old folder as
// well.
void CExternalDataManager::linkUnder(CExternalDataInfo* node, CExternalDataInfo* folder)
{
    node->parent = folder;
    folder->children.append(node);
}

// --- Queries -------------------------------------------------------------------

CExternalDataInfo* CExternalDataManager::getRootCatalog() const
{
    return m_pRootCatalog;
}

CExternalDataInfo* CExternalDataManager::getCatalog(const QString& name) const
{
    CatalogScope scope(this);
    // The lock ends with the return, and a node removed later is freed by the GUI thread's event
    // loop. Code on other threads is better served by the copy from getDataInfo.
    return m_mapDataInfo.value(name);
}

bool CExternalDataManager::isExist(const QString& name) const
{
    CatalogScope scope(this);
    return m_mapDataInfo.contains(name);
}

CExternalDataInfo CExternalDataManager::getDataInfo(const QString& name) const
{
    CatalogScope scope(this);
    const CExternalDataInfo* node = m_mapDataInfo.value(name);
    // An unknown name gives a default record, whose isData() is true, so that test does not tell a
    // hit from a miss. The copy's parent and children still point at live nodes.
    return node ? *node : CExternalDataInfo();
}

QList<QString> CExternalDataManager::getDataKeyList() const
{
    CatalogScope scope(this);
    return m_mapDataInfo.keys();
}

QList<CExternalDataInfo*> CExternalDataManager::getDataList() const
{
    CatalogScope scope(this);
    return m_mapDataInfo.values();
}

QString CExternalDataManager::getNearCatalogName(const QString& name) const
{
    CatalogScope scope(this);
    const CExternalDataInfo* node = m_mapDataInfo.value(name);
    if (node && node->isCatalog())
        return name;
    // An item placed directly under the root gives the root's empty name; an item without a parent
    // falls through to the default folder.
    if (node && node->isData() && node->parent)
        return node->parent->name;
    return defaultFolderName();
}

QList<CExternalDataInfo*> CExternalDataManager::getCatalogDataList(const QString& name) const
{
    CatalogScope scope(this);
    QList<CExternalDataInfo*> out;
    CExternalDataInfo* node = m_mapDataInfo.value(name);
    if (node)
        getDataList(node, out);
    return out;
}

// Appends the node itself when it is an item, then goes through its children depth first, so
// asking for an item by name through getCatalogDataList yields at least that item. The scope is
// opened again at each level, which needs the recursive mutex.
void CExternalDataManager::getDataList(CExternalDataInfo* node, QList<CExternalDataInfo*>& out) const
{
    if (!node)
        return;
    CatalogScope scope(this);
    if (node->isData())
        out.append(node);
    for (CExternalDataInfo* child : node->children)
        getDataList(child, out);
}

// Unlike the other overload, leaves out the starting node and collects only items that have no
// children.
void CExternalDataManager::getDataList(QList<CExternalDataInfo*>& out, CExternalDataInfo* node) const
{
    if (!node)
        return;
    CatalogScope scope(this);
    for (CExternalDataInfo* child : node->children) {
        if (!child)
            continue;
        // A child with children is descended into whatever its kind and is not itself added; a
        // childless folder adds nothing.
        if (!child->children.isEmpty())
            getDataList(out, child);
        else if (child->isData())
            out.append(child);
    }
}

bool CExternalDataManager::isUEExternal(const QString& name) const
{
    CatalogScope scope(this);
    const CExternalDataInfo* node = m_mapDataInfo.value(name);
    if (!node || !node->parent)
        return false;
    // Looks at the direct parent only: an item in a subfolder of one of these two folders gives
    // false.
    return node->parent->name == investingFolderName() || node->parent->name == preInvestFolderName();
}

double CExternalDataManager::getPriceTicket(const QString& name) const
{
    if (isUEExternal(name))
        return 0.0001;
    return getPricePrecision(kMarket, toUtf8(name));
}

// --- Catalog changes --------------------------------------------------------------

CExternalDataInfo* CExternalDataManager::addCatalog(CExternalDataInfo* parent, const QString& name,
                                                    EExternalDataType kind)
{
    if (!parent)
        return nullptr;
    CatalogScope scope(this);
    // Without this check a new node could hang below a retired folder or a copy, present in the
    // name map but not in the tree.
    if (!isOwnedFolder(parent)) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][addCatalog] parent is not a folder of the catalog");
        return nullptr;
    }
    if (name.isEmpty()) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][addCatalog] refused an empty folder name");
        return nullptr;
    }
    // The node found is returned as it is, even if its kind or parent differs from the arguments,
    // and no signal is queued. loadSettings relies on this when it asks for fixed folders the
    // settings already held.
    if (CExternalDataInfo* existing = m_mapDataInfo.value(name))
        return existing;
    // The constructor also appends the node to the parent's children, so only the map entry is
    // left to make.
    CExternalDataInfo* node = new CExternalDataInfo(name, kind, parent);
    m_mapDataInfo.insert(name, node);
    const QString parentName = parent->name;
    later([this, name] { emit sigDataChanged(0, name); });
    later([this, name, parentName] { emit sigCatalogChange(0, name, parentName); });
    return node;
}

void CExternalDataManager::recursiveRemoveCatalog(CExternalDataInfo* node)
{
    if (!node)
        return;
    CatalogScope scope(this);
    if (node == m_pRootCatalog || m_mapDataInfo.value(node->name) != node) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][recursiveRemoveCatalog] not a node of the catalog");
        return;
    }
    const QString name = node->name;
    QV_DEBUG(g_MWStdLogger, utils::bfmt("product remove == beginning, product[%1%]", toUtf8(name)));
    // Iterates over a copy, because each removal takes the child out of node->children and would
    // disturb a loop over the original.
    const QVector<CExternalDataInfo*> children = node->children;
    for (CExternalDataInfo* child : children) {
        if (!child)
            continue;
        // Whatever is not a data item takes the folder path, including nodes whose kind number is
        // unknown.
        if (!child->isData()) {
            recursiveRemoveCatalog(child);
            continue;
        }
        const QString childName = child->name;
        if (removeData(childName, name, false))
            continue;
        // An item removeData refused (a name it cannot make a file of) still
        // leaves the catalog with its folder, or it would point at freed memory.
        if (m_mapDataInfo.value(childName) == child)
            m_mapDataInfo.remove(childName);
        detach(child);
        retire(child);
        later([this, childName] { emit sigDataChanged(1, childName); });
    }
    // The node leaves the tree and the name map before it is retired, so once the lock is released
    // no lookup can hand it out.
    detach(node);
    m_mapDataInfo.remove(name);
    retire(node);
    later([this, name] { emit sigDataChanged(1, name); });
    QV_DEBUG(g_MWStdLogger, utils::bfmt("product remove == end, product[%1%]", toUtf8(name)));
}

void CExternalDataManager::moveData(const QString& target, QVector<QString>& names)
{
    CatalogScope scope(this);
    CExternalDataInfo* folder = folderNode(target);
    if (!folder)
        return;
    bool moved = false;
    for (const QString& name : names) {
        CExternalDataInfo* node = m_mapDataInfo.value(name);
        // Unknown names, folders and items already in the target are skipped without a signal.
        if (!node || !node->isData() || node->parent == folder)
            continue;
        // Read before detach clears the link; the removal signal needs the old folder's name.
        const QString oldParent = node->parent ? node->parent->name : QString();
        detach(node);
        later([this, name, oldParent] { emit sigCatalogChange(1, name, oldParent); });
        linkUnder(node, folder);
        // The field follows the link, so the product kind read from it
        // (getProductExternalType) is the new folder's.
        node->parentname = target;
        // Saved once both the link and the field name the new folder.
        saveDataInfo(*node);
        later([this, name, target] { emit sigCatalogChange(0, name, target); });
        moved = true;
    }
    // Moving a and b from O to F queues removal of a from O, addition of a to F, the same pair for
    // b, and then a single change signal for F.
    if (moved)
        later([this, target] { emit sigDataChanged(2, target); });
}

// --- Settings -----------------------------------------------------------------------

void CExternalDataManager::loadSettings(QDomElement& element)
{
    CatalogScope scope(this);
    QV_INFO(g_MWStdLogger, "[CExternalDataManager] loadSettings ...");
    // A second load starts from an empty catalog: the nodes of the first
    // would otherwise stay in the name map and hide every descriptor.
    dropAllNodes();
    // The search covers every depth below the element, and the first match in document order is
    // used.
    const QDomNodeList found = element.elementsByTagName(QString::fromLatin1(kSettingsElement));
    if (!found.isEmpty())
        recursiveLoadSettings(m_pRootCatalog, found.at(0).toElement(), 1);
    // Added after the settings are read, so a fixed folder found there keeps its place and
    // children and only missing ones are made. Folders from the settings queue no signals of their
    // own.
    addCatalog(m_pRootCatalog, defaultFolderName(), eExternalFixedCatalog);
    addCatalog(m_pRootCatalog, investingFolderName(), eExternalFixedCatalog);
    addCatalog(m_pRootCatalog, preInvestFolderName(), eExternalFixedCatalog);
    init();
    // Queued last, so listeners get it after the signals of the folders added above.
    later([this] { emit sigDataInited(); });
}

void CExternalDataManager::recursiveLoadSettings(CExternalDataInfo* parent, const QDomElement& element, int depth)
{
    // The depth counts nesting in the document, not in the tree, and bounds the recursion however
    // the settings were written.
    if (depth > kMaxXmlDepth) {
        QV_WARN(g_MWStdLogger, "[CExternalDataManager][loadSettings] folders nested too deep; the rest is skipped");
        return;
    }
    // Tag names are not checked: each child element is read as a node. A missing name attribute
    // gives an empty name, so several nameless elements share one node.
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = CExternalDataDescriptor::mapLegacyFolderName(child.attribute(QStringLiteral("name")));
        bool ok = false;
        int type = child.attribute(QStringLiteral("type")).toInt(&ok);
        if (!ok)
            type = 0;
        int period = child.attribute(QStringLiteral("period")).toInt(&ok);
        if (!ok)
            period = 0;
        if (CExternalDataInfo* existing = m_mapDataInfo.value(name)) {
            // One name, one node: a second element of a name (both legacy
            // names map to one folder) adds its folders to the first.
            QV_WARN(g_MWStdLogger,
                    "[CExternalDataManager][loadSettings] folder named twice, merged: " + toUtf8(name));
            // The first element's type, period and position stand. Merging needs folders on both
            // sides, since an item takes no children from the settings.
            if (existing->isCatalog() && type != eExternalData)
                recursiveLoadSettings(existing, child, depth + 1);
            continue;
        }
        CExternalDataInfo* node = new CExternalDataInfo(name, static_cast<EExternalDataType>(type), parent);
        node->period = period;
        m_mapDataInfo.insert(name, node);
        // An item element gets its node, but elements nested in it are not read.
        if (type != eExternalData)
            recursiveLoadSettings(node, child, depth + 1);
    }
}

void CExternalDataManager::saveSettings(QDomElement& element, QDomDocument& document)
{
    CatalogScope scope(this);
    // The root has no element of its own; its children become the top level, which is how
    // recursiveLoadSettings reads them back.
    for (const CExternalDataInfo* child : m_pRootCatalog->children)
        recursiveSaveSettings(child, element, document);
    saveGroupParam();
}

void CExternalDataManager::recursiveSaveSettings(const CExternalDataInfo* node, QDomElement& parent,
                                                 QDomDocument& document) const
{
    // Items are not stored here: a descriptor carries its folder's name as parentname.
    if (!node || node->isData())
        return;
    QDomElement element = document.createElement(QString::fromLatin1(kCatalogElement));
    setXmlAttribute(element, QStringLiteral("name"), node->name);
    element.setAttribute(QStringLiteral("type"), QString::number(node->datatype));
    element.setAttribute(QStringLiteral("period"), QString::number(node->period));
    // Children are written in their stored order, so loading restores the order of sibling
    // folders.
    for (const CExternalDataInfo* child : node->children)
        recursiveSaveSettings(child, element, document);
    parent.appendChild(element);
}

} // namespace KQ
