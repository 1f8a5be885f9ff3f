// The catalog manager's lifecycle, lookups, tree building and the engine's
// formula tree.
#include "catalog/formulaoperatemanager.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <set>

#include "basekit/timehelpers.h"
#include "catalog/catalogfiles_p.h"
#include "common/log.h"
#include "common/textutil.h"
#include "formula/formulamanager.h"

namespace KQ {

// The root is not entered in m_mapCatalog, which is why the destructor has to add it to its set
// separately.
CFormulaOperateManager::CFormulaOperateManager()
    : QObject(nullptr)
    , m_pRootCatalog(new CFormulaCatalogDetail(QString(), EFormulaCatalogType_Model, nullptr,
                                               se::EFormulaLanguage_Formula))
{
}

CFormulaOperateManager::~CFormulaOperateManager()
{
    // Every node once: the root, the registered nodes and those that left
    // the tree (a moved leaf, a removed folder, a previous settings tree).
    std::set<CFormulaCatalogDetail*> nodes(m_setRetired.begin(), m_setRetired.end());
    nodes.insert(m_pRootCatalog);
    for (auto it = m_mapCatalog.begin(); it != m_mapCatalog.end(); ++it) {
        nodes.insert(it.value());
        // The map gives up its pointers before the first delete, so it holds no dangling ones
        // while nodes are being destroyed.
        it.value() = nullptr;
    }
    nodes.erase(nullptr);
    m_pRootCatalog = nullptr;
    m_setRetired.clear();
    // Any order works, since a node's destructor touches neither its parent nor its children.
    for (CFormulaCatalogDetail* node : nodes)
        delete node;
    m_mapCatalog.clear();
}

void CFormulaOperateManager::init()
{
    // Comes before the formula tree is requested: the callback adds default steps only to formulas
    // that have none, so steps loaded from the file win over argDefault.
    loadInitSteps();
    CFormulaManager::instance()->requestTreeDatas(
        boost::bind(&CFormulaOperateManager::formulaDataCallback, this, boost::placeholders::_1));
}

bool CFormulaOperateManager::finish() const
{
    return m_bFinish;
}

void CFormulaOperateManager::formulaDataCallback(const QVector<CFormulaDetail>& details)
{
    const double t0 = utils::clock();
    QV_DEBUG(g_MWStdLogger, utils::bfmt("[parser], start generate lua formula, size = %1%", details.size()));
    for (int i = 0; i < details.size(); ++i) {
        // Each arrival makes a new record, so a pointer obtained earlier through getFormula keeps
        // the old data.
        CFormulaDetailPtr record = boost::make_shared<CFormulaDetail>(details.at(i));
        // The record must be in the map before genLuaFormula runs, because that call refreshes the
        // stored record when it succeeds.
        m_mapFormula.insert(record->showName.toUpper(), record);
        QV_DEBUG(g_MWStdLogger, utils::bfmt("[parser], start generate %1%, name = %2%", i, toUtf8(record->showName)));
        genLuaFormula(record->realName, record->showName);
        addFormulaInitSteps(record->showName, record->argDefault);
    }
    QV_DEBUG(g_MWStdLogger, utils::bfmt("[parser], generate lua formula complete, time = %1%", utils::clock() - t0));
    // Must be set before the next call, which returns at once while the flag is false.
    m_bFinish = true;
    tryCreateDefaultCatalog();
}

// ---------------------------------------------------------------------------
// Lookups

CFormulaCatalogDetail* CFormulaOperateManager::getRootCatalog() const
{
    return m_pRootCatalog;
}

CFormulaCatalogDetail* CFormulaOperateManager::getCatalog(const QString& name) const
{
    return m_mapCatalog.value(name.toUpper(), nullptr);
}

bool CFormulaOperateManager::isExist(const QString& name) const
{
    return m_mapCatalog.contains(name.toUpper());
}

CFormulaCatalogDetail* CFormulaOperateManager::getNomalRootCatalog(bool combination) const
{
    return getCatalog(getCatalogName(combination ? EFormulaModelType_Group : EFormulaModelType_Index));
}

CFormulaCatalogDetail* CFormulaOperateManager::getNomalRootCatalog(EFormulaModelType modelType) const
{
    // Filters the value first; without this a kind such as 3 would turn into a lookup of the empty
    // name.
    switch (static_cast<int>(modelType)) {
    case EFormulaModelType_Index:
    case EFormulaModelType_Group:
    case EFormulaModelType_Select:
    case EFormulaModelType_Finance:
    case EFormulaModelType_UserStrategy:
    case EFormulaModelType_SystemStrategy:
        return getCatalog(getCatalogName(modelType));
    default:
        return nullptr;
    }
}

CFormulaOperateManager::CFormulaDetailPtr CFormulaOperateManager::getFormula(const QString& name) const
{
    return m_mapFormula.value(name.toUpper());
}

// Scans the whole map and tests each record's real name before its key. With key "A" holding real
// name "b" ahead of key "B", a search for "b" returns the record of "A".
CFormulaOperateManager::CFormulaDetailPtr CFormulaOperateManager::getFormulaByRealName(const QString& name) const
{
    for (auto it = m_mapFormula.cbegin(); it != m_mapFormula.cend(); ++it) {
        const CFormulaDetailPtr& record = it.value();
        if (record && record->realName.compare(name, Qt::CaseInsensitive) == 0)
            return record;
        // Also reached for an empty record, in which case the caller gets an empty pointer
        // although the key exists.
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return record;
    }
    return CFormulaDetailPtr();
}

QList<CFormulaOperateManager::CFormulaDetailPtr> CFormulaOperateManager::getFormulas() const
{
    return m_mapFormula.values();
}

bool CFormulaOperateManager::isUserModelExist(const QString& name) const
{
    CFormulaCatalogDetail* strategies = getCatalog(getCatalogName(EFormulaModelType_UserStrategy));
    if (!strategies)
        return false;
    // Collects the leaf names anew on each call; a folder with this name does not count, because
    // only formula leaves are listed.
    return getChildrenFomula(strategies).contains(name, Qt::CaseSensitive);
}

bool CFormulaOperateManager::isSystemFormula(const QString& name) const
{
    static const char* const kSystem[] = {"REALTIME", "REALTIMEVOL", "KLINE", "价位线", "TICKDATA"};
    for (const char* system : kSystem) {
        // Whole names are compared, so REALTIMEVOL needs its own entry beside REALTIME.
        if (name.compare(QString::fromUtf8(system), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Tree building

CFormulaCatalogDetail* CFormulaOperateManager::addCatalog(CFormulaCatalogDetail* parent, const QString& name,
                                                          EFormulaCatalogType type, bool announce,
                                                          se::EFormulaLanguage scriptType)
{
    if (!parent)
        return nullptr;
    const QString key = name.toUpper();
    // With "MACD" filed below one folder, asking for "macd" below another returns the first node,
    // its parent and type unchanged. Callers must not assume that the result lies below the parent
    // they passed.
    if (CFormulaCatalogDetail* existing = m_mapCatalog.value(key, nullptr))
        return existing;
    CFormulaCatalogDetail* node = new CFormulaCatalogDetail(name, type, parent, scriptType);
    // The constructor leaves the model type at 1; copying it here gives a node below a kind 16
    // catalog kind 16 as well.
    node->setModelType(static_cast<EFormulaModelType>(parent->modelType()));
    parent->addCatalog(node);
    m_mapCatalog.insert(key, node);
    // Emitted last, because a slot may call back into the manager and must find the node both in
    // the map and below its parent.
    if (m_bCatalogReady && announce)
        Q_EMIT sigFormulaChanged(0, name, parent->catalogName(), scriptType);
    return node;
}

QStringList CFormulaOperateManager::getChildrenFomula(CFormulaCatalogDetail* node) const
{
    QStringList names;
    if (!node)
        return names;
    // Depth first without recursion: the stack holds the children still to visit.
    QVector<CFormulaCatalogDetail*> stack;
    const QVector<CFormulaCatalogDetail*> top = node->children();
    // Pushed in reverse because takeLast pops from the end: children A, B, C go in as C, B, A and
    // come out as A, B, C.
    for (int i = top.size() - 1; i >= 0; --i)
        stack.append(top.at(i));
    std::set<const CFormulaCatalogDetail*> seen;
    while (!stack.isEmpty()) {
        CFormulaCatalogDetail* child = stack.takeLast();
        // Skips null entries and nodes already visited, so a node listed twice gives its name once
        // and a cycle cannot keep the loop running.
        if (!child || !seen.insert(child).second)
            continue;
        // A leaf ends its branch: nodes filed below a formula are not listed.
        if (child->catalogType() == EFormulaCatalogType_Formula) {
            names.append(child->catalogName());
            continue;
        }
        const QVector<CFormulaCatalogDetail*> kids = child->children();
        for (int i = kids.size() - 1; i >= 0; --i)
            stack.append(kids.at(i));
    }
    return names;
}

void CFormulaOperateManager::tryCreateDefaultCatalog()
{
    if (!m_bFinish)
        return;
    const QString indexName = getCatalogName(EFormulaModelType_Index);
    const QString groupName = getCatalogName(EFormulaModelType_Group);
    CFormulaCatalogDetail* index = m_pRootCatalog->findChild(indexName);
    // All three conditions must hold to skip the filing. The count covers every registered node,
    // folders included: 51 entries stop here, 50 go on.
    if (index && index->hasChild() && m_mapCatalog.size() > 50)
        return;

    // Setting the flag aside keeps the addCatalog calls below silent although they pass announce
    // as true. It is restored at the end, so a return added in between would leave the tree marked
    // as not ready.
    const bool ready = m_bCatalogReady;
    m_bCatalogReady = false;
    if (!index) {
        index = addCatalog(m_pRootCatalog, indexName, EFormulaCatalogType_Model, true, se::EFormulaLanguage_None);
        if (index)
            index->setModelType(EFormulaModelType_Index);
    }
    CFormulaCatalogDetail* group = m_pRootCatalog->findChild(groupName);
    if (!group) {
        group = addCatalog(m_pRootCatalog, groupName, EFormulaCatalogType_Model, true, se::EFormulaLanguage_None);
        // The new node has just inherited type 1 from the root. It must become 2 before leaves are
        // added, since they copy their parent's type.
        if (group)
            group->setModelType(EFormulaModelType_Group);
    }
    // A snapshot: nothing below emits, but the records are shared with callers.
    const QList<CFormulaDetailPtr> records = m_mapFormula.values();
    for (const CFormulaDetailPtr& record : records) {
        if (!record || isSystemFormula(record->showName))
            continue;
        // Only the value 2 chooses the group catalog; a record with 4 or 16 goes to the index
        // catalog too, unless it already has a leaf.
        CFormulaCatalogDetail* parent = record->m_nEngineValue == EFormulaModelType_Group ? group : index;
        // A formula that already has a node keeps it where it is, so running this again adds only
        // the missing leaves.
        addCatalog(parent, record->showName, EFormulaCatalogType_Formula, true,
                   static_cast<se::EFormulaLanguage>(record->scriptType));
    }
    m_bCatalogReady = ready;
}

// ---------------------------------------------------------------------------
// Nodes leaving the tree

void CFormulaOperateManager::unlinkNode(const QString& key, CFormulaCatalogDetail* node)
{
    if (!node)
        return;
    auto it = m_mapCatalog.find(key);
    // The key may by now belong to another node of the same name; erasing without comparing
    // pointers would unregister that one.
    if (it != m_mapCatalog.end() && it.value() == node)
        m_mapCatalog.erase(it);
    // Only the parent's list changes. The node keeps its own parent pointer and its children, and
    // those children stay registered in the name map.
    if (CFormulaCatalogDetail* parent = node->parent())
        parent->removeChild(node);
    // The node may already be in the set; a second insert changes nothing, so it is still deleted
    // once.
    retireNode(node);
}

void CFormulaOperateManager::retireNode(CFormulaCatalogDetail* node)
{
    // The root stays out of the set, so passing it here does not mark it as having left the tree.
    if (node && node != m_pRootCatalog)
        m_setRetired.insert(node);
}

bool CFormulaOperateManager::isRetired(CFormulaCatalogDetail* node) const
{
    // Looks up the address alone and does not read the node.
    return m_setRetired.contains(node);
}

} // namespace KQ
