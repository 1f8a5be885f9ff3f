/*
 * Builds a tree of catalog nodes from XML, finds nodes by name and writes the tree back. Loading
 * first frees the nodes of the previous load, then descends recursively, recording each new node
 * in both the ownership list and the name index. The root is made once and survives reloads, but
 * pointers to loaded nodes do not. Saving walks the live child lists, so nodes linked in by the
 * host are written too.
 */
#include "userdata/winddatamanager.h"

#include <QSet>

#include "common/log.h"
#include "common/xmlread.h"
#include "common/xmlwrite.h"

namespace KQ {

namespace {
const char* const kSettingsElement = "WindDataCatalog";
}

CWindDataManager::CWindDataManager() : QObject(nullptr)
{
    m_pRootCatalog = new CWindDataInfo(QString(), eWindRoot, nullptr);
}

CWindDataManager::~CWindDataManager()
{
    // Must run before the root is deleted, because it still unlinks nodes from the root and clears
    // its list.
    freeLoadedNodes();
    delete m_pRootCatalog;
}

void CWindDataManager::freeLoadedNodes()
{
    // Unlink first: a host node may hold a loaded node as a child, or the reverse.
    const QSet<CWindDataInfo*> loaded(m_vecLoaded.begin(), m_vecLoaded.end());
    // Only links that cross between loaded and other nodes need cutting; links among loaded nodes
    // vanish with them.
    for (CWindDataInfo* node : m_vecLoaded) {
        if (node->m_pParent && !loaded.contains(node->m_pParent))
            node->m_pParent->removeChild(node);
        for (CWindDataInfo* child : node->m_vecChildren) {
            if (child && child->m_pParent == node && !loaded.contains(child))
                child->m_pParent = nullptr;
        }
    }
    // A separate pass, since the loop above still reads parents and children that deletion would
    // have freed.
    for (CWindDataInfo* node : m_vecLoaded)
        delete node;
    m_vecLoaded.clear();
    m_mapCatalog.clear();
    // Also drops host nodes linked directly under the root, without deleting them.
    m_pRootCatalog->clearChild();
}

void CWindDataManager::loadSettings(QDomElement& element)
{
    QV_INFO(g_MWStdLogger, "[CWindDataManager] loadSettings ...");
    freeLoadedNodes();
    const QDomNodeList found = element.elementsByTagName(QString::fromLatin1(kSettingsElement));
    for (int i = 0; i < found.size(); ++i)
        loadChildren(m_pRootCatalog, found.at(i).toElement(), 1);
}

void CWindDataManager::loadChildren(CWindDataInfo* node, const QDomElement& element, int depth)
{
    if (!node)
        return;
    if (depth > kMaxXmlDepth) {
        QV_WARN(g_MWStdLogger, "[CWindDataManager][loadSettings] folders nested too deep; the rest is skipped");
        return;
    }
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        bool ok = false;
        int type = child.attribute(QStringLiteral("type")).toInt(&ok, 10);
        // A missing or non-numeric type becomes 0, so the element is treated as a folder and its
        // children are read.
        if (!ok)
            type = 0;
        // The constructor already appends the node to its parent; calling addChild as well would
        // list it twice.
        CWindDataInfo* made = new CWindDataInfo(child.attribute(QStringLiteral("name")),
                                                static_cast<EWindDataType>(type), node);
        m_vecLoaded.push_back(made);
        if (type == eWindData)
            made->m_qsRealName = child.attribute(QStringLiteral("realname"));
        made->m_qsPythonFileName = child.attribute(QStringLiteral("pythonFlieName"));
        // A folder is indexed before its children, so a child of the same name replaces it in the
        // index.
        m_mapCatalog.insert(made->m_qsName, made);
        if (type != eWindData)
            loadChildren(made, child, depth + 1);
    }
}

void CWindDataManager::saveSettings(QDomElement& element, QDomDocument& document)
{
    for (const CWindDataInfo* child : m_pRootCatalog->m_vecChildren)
        saveNode(child, element, document);
}

void CWindDataManager::saveNode(const CWindDataInfo* node, QDomElement& parent, QDomDocument& document) const
{
    if (!node)
        return;
    QDomElement element = document.createElement(QStringLiteral("catalog"));
    setXmlAttribute(element, QStringLiteral("name"), node->m_qsName);
    // The number is written as loaded: an unlisted type such as 7 acts as a folder and stays 7.
    element.setAttribute(QStringLiteral("type"), QString::number(node->m_eType));
    if (node->m_eType == eWindData) {
        setXmlAttribute(element, QStringLiteral("realname"), node->m_qsRealName);
        setXmlAttribute(element, QStringLiteral("pythonFlieName"), node->m_qsPythonFileName);
    }
    for (const CWindDataInfo* child : node->m_vecChildren)
        saveNode(child, element, document);
    parent.appendChild(element);
}

} // namespace KQ
