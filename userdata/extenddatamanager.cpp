/*
 * Keeps a tree of folders and data-set leaves with an upper-cased name index beside it, and passes
 * reads, renames and updates of the data to the formula manager. loadSettings fills the tree from
 * XML, skips leaves whose data set the engine does not list and puts unplaced data sets into the
 * extended-data group; from then on tree changes are signalled. Removing a node only unlinks it:
 * m_vecNodes keeps it until the destructor, so pointers handed out stay valid as long as the
 * manager lives.
 */
#include "userdata/extenddatamanager.h"

#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <QTimer>

#include "basekit/datetime.h"
#include "basekit/filehelper.h"
#include "common/log.h"
#include "common/textutil.h"
#include "common/xmlread.h"
#include "common/xmlwrite.h"
#include "formula/formulamanager.h"
#include "market/stockmanager.h"
#include "runsite/appfolders.h"
#include "runsite/timeservice.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// The group names are saved in the settings and looked up again on load, so changing one would
// create a second group beside the saved one.
const char* const kExtendGroup = "扩展数据";
const char* const kFactorGroup = "多因子库";
const char* const kSettingsElement = "ExtendDataCatalog";
const int kRefreshMs = 1000;

QString extendGroupName()
{
    return QString::fromUtf8(kExtendGroup);
}

CFormulaManager* formula()
{
    return utils::CSingletonT<CFormulaManager>::instance();
}

// The path with links of its existing parents resolved; the last component
// is kept as it is (it may itself be a link).
QString resolveParents(const QString& cleanPath)
{
    QFileInfo info(cleanPath);
    QString parent = info.path();
    QStringList rest;
    // Climbs to the nearest existing parent. For "/data/a/b/c" with only "/data" present, rest
    // becomes "a", "b" and parent "/data"; the parts are then put back behind the resolved
    // "/data", followed by "c".
    while (!QFileInfo::exists(parent) && parent != QLatin1String("/")) {
        rest.prepend(QFileInfo(parent).fileName());
        parent = QFileInfo(parent).path();
    }
    QString resolved = QFileInfo(parent).canonicalFilePath();
    if (resolved.isEmpty())
        return QString();
    for (const QString& part : rest)
        resolved += QLatin1Char('/') + part;
    return resolved + QLatin1Char('/') + info.fileName();
}

bool strictlyInside(const QString& path, const QString& base)
{
    const QString canonicalBase = QFileInfo(base).canonicalFilePath();
    // A base that does not exist has an empty canonical path. Without this test the prefix below
    // would be "/" and match every absolute path.
    if (canonicalBase.isEmpty() || canonicalBase == QLatin1String("/"))
        return false;
    // The added slash keeps neighbours out: base "/app/data" does not match "/app/database/x". The
    // length test turns down the base itself written with a trailing slash.
    return path.startsWith(canonicalBase + QLatin1Char('/')) && path.size() > canonicalBase.size() + 1;
}

} // namespace

CExtendDataManager::CExtendDataManager() : QObject(nullptr)
{
    m_pRootCatalog = new CExtendDataCatalogDetail();
    // The root is owned like any other node but is not entered in the name index.
    m_vecNodes.push_back(m_pRootCatalog);
    m_pTimer = new QTimer(this);
    m_pTimer->setInterval(kRefreshMs);
    connect(m_pTimer, &QTimer::timeout, this, &CExtendDataManager::slotAutoRefreshIndex);
    m_pTimer->start();
}

CExtendDataManager::~CExtendDataManager()
{
    // Deletes from the flat list, not by walking the tree, because removed nodes are no longer
    // reachable from the root. Each node is entered once, so it is deleted once.
    for (CExtendDataCatalogDetail* node : m_vecNodes)
        delete node;
}

void CExtendDataManager::init()
{
    m_mapAutoUpdate.clear();
    m_lstIndexData.clear();
}

bool CExtendDataManager::exist(const QString& name) const
{
    return m_mapCatalog.contains(name.toUpper());
}

CExtendDataCatalogDetail* CExtendDataManager::addCatalog(CExtendDataCatalogDetail* parent, const QString& name,
                                                         EExtendDataCatalogType type)
{
    if (!parent)
        return nullptr;
    // The parent is left null here because parent->addCatalog below sets the link and appends the
    // node in one step.
    CExtendDataCatalogDetail* node = new CExtendDataCatalogDetail(name, type, nullptr);
    m_vecNodes.push_back(node);
    parent->addCatalog(node);
    // The index has one entry per name, ignoring case. A second node of the same name takes over
    // the entry, while the first stays in the tree.
    m_mapCatalog.insert(name.toUpper(), node);
    if (m_bInited)
        emit sigCatalogChange(0, name, parent->catalogName());
    return node;
}

CExtendDataCatalogDetail* CExtendDataManager::getCatalog(const QString& name) const
{
    return m_mapCatalog.value(name.toUpper());
}

void CExtendDataManager::removeCatalog(const QString& name)
{
    // Only this node is unlinked, without a signal; its descendants keep their index entries. The
    // overload that takes a node clears the whole subtree.
    CExtendDataCatalogDetail* node = m_mapCatalog.take(name.toUpper());
    if (node && node->parent())
        node->parent()->removeChild(node);
}

void CExtendDataManager::removeCatalog(CExtendDataCatalogDetail* node)
{
    if (!node)
        return;
    recursiveRemoveCatalog(node);
    if (m_bInited)
        emit sigCatalogChange(1, node->catalogName(), QString());
}

void CExtendDataManager::removeData(const QString& name)
{
    CExtendDataCatalogDetail* node = m_mapCatalog.take(name.toUpper());
    if (node && node->parent())
        node->parent()->removeChild(node);
    m_mapAutoUpdate.remove(name);
    // Sent even when no node had the name.
    if (m_bInited)
        emit sigCatalogChange(1, name, QString());
}

void CExtendDataManager::dropNode(CExtendDataCatalogDetail* node)
{
    // The node itself, not whichever node holds its name's entry now.
    const QString key = node->catalogName().toUpper();
    // Nodes "a" and "A" share the key "A". If the index points to the second, dropping the first
    // must leave that entry alone.
    if (m_mapCatalog.value(key) == node)
        m_mapCatalog.remove(key);
    if (node->parent())
        node->parent()->removeChild(node);
}

void CExtendDataManager::recursiveRemoveCatalog(CExtendDataCatalogDetail* node)
{
    // Works on a copy, because dropNode removes each child from the node's own list during the
    // loop.
    const QList<CExtendDataCatalogDetail*> children = node->children();
    for (int i = children.size() - 1; i >= 0; --i)
        recursiveRemoveCatalog(children.at(i));
    dropNode(node);
    // The node is unlinked but not freed, so its type and name can still be read.
    if (node->getType() == eExtendData)
        m_mapAutoUpdate.remove(node->catalogName());
    // Children are signalled before their folder and from last to first: folder F with leaves x
    // and y gives y, x, F.
    if (m_bInited)
        emit sigCatalogChange(1, node->catalogName(), QString());
}

bool CExtendDataManager::renameCatalog(const QString& oldName, const QString& newName)
{
    CExtendDataCatalogDetail* node = m_mapCatalog.value(oldName.toUpper());
    if (!node)
        return false;
    // The engine is asked first; if it refuses, the tree and the index stay unchanged.
    if (!formula()->renameIndexData(toUtf8(oldName), toUtf8(newName)))
        return false;
    node->renameCatalog(newName);
    // The old key has to go before the new one is inserted. Renaming "abc" to "ABC" uses the key
    // "ABC" for both, and the other order would delete the new entry.
    m_mapCatalog.remove(oldName.toUpper());
    m_mapCatalog.insert(newName.toUpper(), node);
    return true;
}

se::IndexStoragePtr CExtendDataManager::getData(const QString& name)
{
    return formula()->getIndexData(toUtf8(name));
}

QList<QString> CExtendDataManager::getExtendList()
{
    QList<QString> names;
    // recursiveLoadSettings compares upper-cased names with this list, so the case must match.
    // Leaves that loadSettings creates from the list carry the upper-cased name too.
    for (const std::string& name : formula()->getIndexDataList())
        names.append(ZB::sToQs(name).toUpper());
    return names;
}

// --- Settings -------------------------------------------------------------------

void CExtendDataManager::loadSettings(QDomElement& element)
{
    // Has to be read before the XML, since recursiveLoadSettings uses it to decide which leaves
    // still have data.
    m_lstIndexData = getExtendList();
    m_pRootCatalog->clearChild();
    const QDomNodeList found = element.elementsByTagName(QString::fromLatin1(kSettingsElement));
    if (!found.isEmpty())
        recursiveLoadSettings(m_pRootCatalog, found.at(0).toElement(), 1);
    // The fixed groups are checked after the XML, so a saved group keeps its place and its
    // children and only an absent one is created.
    if (!getCatalog(extendGroupName()))
        addCatalog(m_pRootCatalog, extendGroupName(), eExtendFixedCatalog);
    if (!getCatalog(QString::fromUtf8(kFactorGroup)))
        addCatalog(m_pRootCatalog, QString::fromUtf8(kFactorGroup), eExtendFixedCatalog);
    CExtendDataCatalogDetail* group = getCatalog(extendGroupName());
    // If the engine lists A and B and the XML places only A, B is added to this group.
    for (const QString& name : m_lstIndexData) {
        if (!m_setDataName.contains(name) && !m_setDataName.contains(name.toUpper()))
            addCatalog(group, name, eExtendData);
    }
    // Set only after the tree is filled, so the first load sends the one signal below instead of
    // one per node.
    m_bInited = true;
    emit initExtendData();
}

void CExtendDataManager::recursiveLoadSettings(CExtendDataCatalogDetail* parent, const QDomElement& element,
                                               int depth)
{
    // Each folder level is one more recursive call, so the limit bounds stack use. Only the branch
    // that is too deep is cut; its shallower siblings still load.
    if (depth > kMaxXmlDepth) {
        QV_WARN(g_MWStdLogger, "[CExtendDataManager][loadSettings] folders nested too deep; the rest is skipped");
        return;
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString name = child.attribute(QStringLiteral("name"));
        bool ok = false;
        int type = child.attribute(QStringLiteral("type")).toInt(&ok);
        if (!ok)
            type = 0;
        const QString upper = name.toUpper();
        // The test applies to leaves alone: a folder has no data set behind it and is kept even
        // when empty.
        if (type == eExtendData && !m_lstIndexData.contains(upper))
            continue;  // its data set is gone
        // This holds for folders as well: one named like a data set already placed is skipped with
        // everything below it, so it cannot take over that leaf's index entry.
        if (m_setDataName.contains(upper))
            continue;  // already placed
        // Numbers outside the enum pass through: type 7 is loaded like a folder and saved as 7
        // again.
        CExtendDataCatalogDetail* node = addCatalog(parent, name, static_cast<EExtendDataCatalogType>(type));
        if (type == eExtendData)
            m_setDataName.insert(upper);
        else
            recursiveLoadSettings(node, child, depth + 1);
    }
}

void CExtendDataManager::saveSettings(QDomElement& element, QDomDocument& document)
{
    // The nameless root is not written; its children go directly into the element given.
    for (const CExtendDataCatalogDetail* child : m_pRootCatalog->children())
        recursiveSaveSettings(child, element, document);
}

void CExtendDataManager::recursiveSaveSettings(const CExtendDataCatalogDetail* node, QDomElement& parent,
                                               QDomDocument& document)
{
    QDomElement element = document.createElement(QStringLiteral("catalog"));
    setXmlAttribute(element, QStringLiteral("name"), node->catalogName());
    element.setAttribute(QStringLiteral("type"), QString::number(node->getType()));
    for (const CExtendDataCatalogDetail* child : node->children())
        recursiveSaveSettings(child, element, document);
    parent.appendChild(element);
}

// --- Engine forwarders ---------------------------------------------------------------

void CExtendDataManager::updateExtendData(const se::RPCIndexDataParam& param, const IndexTextMap& texts,
                                          ProgressCallback callback)
{
    formula()->updateExtendData(param, texts, callback);
}

void CExtendDataManager::updateAddExtendData(const se::RPCIndexDataParam& param, const IndexTextMap& texts,
                                             ProgressCallback callback)
{
    formula()->updateAddExtendData(param, texts, callback);
}

void CExtendDataManager::updateCloudExtendData(const std::string& name, const se::RPCIndexDataParam& param,
                                               boost::function<void(const std::string&)> callback)
{
    formula()->updateCloudExtendData(name, param, callback);
}

void CExtendDataManager::updateAuto(const QString& name, const se::RPCIndexDataParam&)
{
    // Leaving early for an unknown name means the log reports only cancellations that took place.
    if (!m_mapAutoUpdate.contains(name))
        return;
    m_mapAutoUpdate.remove(name);
    QV_INFO(g_MWStdLogger, utils::bfmt("extendData cancel auto update, name: %1%", toUtf8(name)));
}

// --- Holding data -----------------------------------------------------------------------

bool CExtendDataManager::isRemovableFolder(const QString& path)
{
    // A relative path would depend on the process's current folder, so it is turned down.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    // Cleaning removes ".", ".." and a trailing slash. The prefix test needs the first two gone,
    // and resolveParents needs the last gone to find a file name.
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return false;
    const QString resolved = resolveParents(clean);
    if (resolved.isEmpty())
        return false;
    // Only folders below one of the two roots qualify; the roots themselves do not.
    return strictlyInside(resolved, getRootDir()) || strictlyInside(resolved, getExternalDataDir());
}

void CExtendDataManager::doGenerateHoldingExData(std::map<long long, std::set<std::string>>& byTime,
                                                 std::map<std::string, std::set<std::string>>& byExchange,
                                                 std::set<long long>& times, std::set<std::string>& codes,
                                                 const std::string& folder,
                                                 std::map<std::string, std::vector<se::RPCGroupResultPtr>>& results,
                                                 std::map<std::string, std::vector<std::string>>& dates)
{
    CStockManager* stocks = utils::CSingletonT<CStockManager>::instance();
    for (const auto& entry : results) {
        // The two maps run in parallel: the result at index i under a key belongs to the date at
        // index i under the same key.
        const auto dateIt = dates.find(entry.first);
        const std::vector<se::RPCGroupResultPtr>& list = entry.second;
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i])
                continue;
            if (dateIt == dates.end() || i >= dateIt->second.size()) {
                QV_WARN(g_MWStdLogger, "[CExtendDataManager][doGenerateHoldingExData] a result without date skipped: " +
                                           entry.first);
                continue;
            }
            // Seconds become milliseconds. The value is widened first because a product such as
            // 1700000000 * 1000 does not fit in 32 bits.
            const long long time = static_cast<long long>(utils::dateToSeconds(dateIt->second[i])) * 1000;
            for (const auto& weight : list[i]->m_mapWeights) {
                const std::string& code = weight.first;
                times.insert(time);
                byTime[time].insert(code);
                codes.insert(code);
                const mwservice::CInstrumentDetailPtr instrument = stocks->getInstrumentDetail(ZB::sToQs(code));
                // A code without instrument details is filed under the empty exchange name, so it
                // is not lost.
                byExchange[instrument ? instrument->ExchangeID : std::string()].insert(code);
            }
        }
    }

    const QString path = ZB::sToQs(folder);
    // The four output sets are filled by now, so a refused folder costs the caller only the step
    // on disk.
    if (!isRemovableFolder(path)) {
        QV_WARN(g_MWStdLogger, "[CExtendDataManager][doGenerateHoldingExData] refused output folder: " + folder);
        return;
    }
    const QString clean = QDir::cleanPath(path);
    QString reason;
    if (!utils::FileHelper::removeTree(clean, &reason))  // a link goes as a link, its target kept
        QV_WARN(g_MWStdLogger, "[CExtendDataManager][doGenerateHoldingExData] output folder not emptied: " +
                                   clean.toStdString() + " (" + reason.toStdString() + ")");
    // Runs even if the removal failed, so the folder is there afterwards whenever it can be
    // created.
    QDir().mkpath(clean);
}

// --- Folder paths ---------------------------------------------------------------------------

QString CExtendDataManager::getParentDirParam(const QString& name)
{
    CExtendDataCatalogDetail* node = getCatalog(name);
    if (!node)
        return extendGroupName();
    QStringList names;
    // Walks up and prepends, so the outermost folder comes first: a leaf in G, itself in F below
    // the extended-data group, gives "F,G". A leaf directly in the group gives an empty string,
    // which setParentDirParam ignores.
    for (CExtendDataCatalogDetail* up = node->parent(); up; up = up->parent()) {
        if (up->catalogName() == extendGroupName())
            break;
        names.prepend(up->catalogName());
    }
    return names.join(QLatin1Char(','));
}

void CExtendDataManager::setParentDirParam(const QString& path)
{
    if (path.isEmpty())
        return;
    CExtendDataCatalogDetail* current = getCatalog(extendGroupName());
    if (!current)
        return;
    // Follows the path and creates what is absent: for "F,G" with only F known, G is added below
    // F. Each part is looked up by name in the whole catalog, so an existing folder is reused
    // wherever it sits.
    for (const QString& part : path.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
        CExtendDataCatalogDetail* found = getCatalog(part);
        current = found ? found : addCatalog(current, part, eExtendCatalog);
    }
}

// --- Refresh ---------------------------------------------------------------------------------

void CExtendDataManager::slotAutoRefreshIndex()
{
    if (m_mapAutoUpdate.isEmpty())
        return;
    const QDateTime now = getTimeService()->currentDateTime();
    utils::CSingletonT<CStockManager>::instance();
    // Past the close or not, nothing is refreshed from here.
    (void)(now.time() >= QTime(16, 0, 0));
}

bool CExtendDataManager::isRefreshFinish() const
{
    // An empty task list counts as finished.
    for (const RefreshTask& task : m_lstRefreshTask) {
        if (task.progress != task.total)
            return false;
    }
    return true;
}

void CExtendDataManager::nextReQuestTask() {}

void CExtendDataManager::refreshExtendDataCallBack(int status, int progress, std::string)
{
    // A callback may arrive when no task is left, and first() must not be called on an empty list.
    if (m_lstRefreshTask.isEmpty())
        return;
    // Reports always concern the first task. With a total of 100, status 1 and progress 40 stores
    // 40; status 0, or progress 100, ends the task and moves the next one to the front.
    if (status != 0 && progress < m_lstRefreshTask.first().total)
        m_lstRefreshTask.first().progress = progress;
    else
        m_lstRefreshTask.removeFirst();
}

} // namespace KQ
