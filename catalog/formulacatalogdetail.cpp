/*
 * Keeps a tree node as a name, a kind, view settings, a raw pointer to its parent and an ordered
 * list of raw pointers to its children. Both addCatalog forms write the two directions of a link
 * together, while removeChild, clearChild and reset change only the list and setParent only the
 * back pointer. findChild walks the same lists recursively, so append order decides which of
 * several equal names it returns. The two free functions at the end turn model kinds into the
 * fixed names under which the manager looks its catalogs up.
 */
#include "catalog/formulacatalogdetail.h"

namespace KQ {

CFormulaCatalogDetail::CFormulaCatalogDetail() = default;

// The model type is no parameter and starts at 1 whatever the parent holds; the manager's
// addCatalog copies the parent's value in afterwards.
CFormulaCatalogDetail::CFormulaCatalogDetail(const QString& name, EFormulaCatalogType type,
                                             CFormulaCatalogDetail* parent, se::EFormulaLanguage scriptType)
    : m_eCatalogType(type)
    , m_qsName(name)
    , m_pParent(parent)
    , m_eScriptType(scriptType)
{
}

CFormulaCatalogDetail::~CFormulaCatalogDetail()
{
    // Drops pointers only. Deleting children here would destroy them twice, because the manager's
    // destructor deletes its nodes from one flat set.
    m_vecChildren.clear();
}

void CFormulaCatalogDetail::addCatalog(const QString& name, EFormulaCatalogType type)
{
    m_vecChildren.append(new CFormulaCatalogDetail(name, type, this, se::EFormulaLanguage_Formula));
}

void CFormulaCatalogDetail::addCatalog(CFormulaCatalogDetail* node)
{
    if (!node)
        return;
    node->setParent(this);
    m_vecChildren.append(node);
}

bool CFormulaCatalogDetail::removeChild(CFormulaCatalogDetail* node)
{
    // Compares addresses, not names, so another node with the same name is not taken for this one.
    const int index = m_vecChildren.indexOf(node);
    if (index < 0)
        return false;
    // Later children move down by one, so a loop that removes by index has to run from the end.
    m_vecChildren.remove(index);
    return true;
}

CFormulaCatalogDetail* CFormulaCatalogDetail::findChild(const QString& name)
{
    for (CFormulaCatalogDetail* child : m_vecChildren) {
        if (!child)
            continue;
        if (child->m_qsName == name)
            return child;
        // The recursion ends at nodes without children, so the lists must form no cycle.
        if (CFormulaCatalogDetail* hit = child->findChild(name))
            return hit;
    }
    return nullptr;
}

CFormulaCatalogDetail* CFormulaCatalogDetail::getChild(int index) const
{
    return index >= 0 && index < m_vecChildren.size() ? m_vecChildren.at(index) : nullptr;
}

// The caller can walk the returned list while this node's own list changes; the nodes behind the
// pointers are still the shared ones.
QVector<CFormulaCatalogDetail*> CFormulaCatalogDetail::children() const { return m_vecChildren; }
int CFormulaCatalogDetail::size() const { return m_vecChildren.size(); }
bool CFormulaCatalogDetail::hasChild() const { return !m_vecChildren.isEmpty(); }
void CFormulaCatalogDetail::clearChild() { m_vecChildren.clear(); }
void CFormulaCatalogDetail::reset() { m_vecChildren.clear(); }

QString CFormulaCatalogDetail::catalogName() const { return m_qsName; }
void CFormulaCatalogDetail::renameCatalogName(const QString& name) { m_qsName = name; }
EFormulaCatalogType CFormulaCatalogDetail::catalogType() const { return m_eCatalogType; }
CFormulaCatalogDetail* CFormulaCatalogDetail::parent() const { return m_pParent; }
void CFormulaCatalogDetail::setParent(CFormulaCatalogDetail* parent) { m_pParent = parent; }
int CFormulaCatalogDetail::modelType() const { return m_nModelType; }
void CFormulaCatalogDetail::setModelType(EFormulaModelType modelType) { m_nModelType = modelType; }
bool CFormulaCatalogDetail::getExpandStatus() const { return m_bExpand; }
void CFormulaCatalogDetail::setExpandStatus(bool expand) { m_bExpand = expand; }
bool CFormulaCatalogDetail::getSimpleRun() const { return m_bSimpleRun; }
void CFormulaCatalogDetail::setSimpleRun(bool simpleRun) { m_bSimpleRun = simpleRun; }
se::EFormulaLanguage CFormulaCatalogDetail::getScriptType() const { return m_eScriptType; }
void CFormulaCatalogDetail::setScriptType(se::EFormulaLanguage scriptType) { m_eScriptType = scriptType; }

QString getCatalogName(EFormulaModelType modelType)
{
    // Model kinds are separate bits, but a combination such as 3 (1 and 2) matches no case and
    // gives the empty name.
    switch (static_cast<int>(modelType)) {
    case EFormulaModelType_Index:
        return QStringLiteral("技术指标");
    case EFormulaModelType_Group:
        return QStringLiteral("组合模型");
    case EFormulaModelType_Select:
        return QStringLiteral("条件选股");
    case EFormulaModelType_Finance:
        return QStringLiteral("财务数据");
    case EFormulaModelType_UserStrategy:
        return QStringLiteral("我的策略");
    case EFormulaModelType_SystemStrategy:
        return QStringLiteral("系统策略");
    default:
        return QString();
    }
}

QString getUserStrategyName(EUserStrategyModelType type)
{
    return static_cast<int>(type) == EUserStrategyModelType_VbaGroup ? QStringLiteral("VBA组合策略")
                                                                     : QStringLiteral("常用策略");
}

} // namespace KQ
