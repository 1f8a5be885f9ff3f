#pragma once

#include <QString>
#include <QVector>

#include <cstdint>

#include "common/qvexport.h"
#include "rpcdefs/enginetypes.h"

namespace KQ {

/** Kind of a catalog node (stored as the number in the settings attribute "type"). */
enum EFormulaCatalogType : int32_t
{
    EFormulaCatalogType_Model = 0,    // a root catalog or another catalog made by the manager
    EFormulaCatalogType_Strategy = 1, // a strategy sub-catalog below "我的策略"
    EFormulaCatalogType_Formula = 2,  // a formula leaf: stands for the formula of the same name
};

/** Which kind of formulas a catalog holds; each value has its root catalog (`getCatalogName`). */
enum EFormulaModelType : int32_t
{
    EFormulaModelType_Index = 1,          // "技术指标"
    EFormulaModelType_Group = 2,          // "组合模型" (stock-basket models)
    EFormulaModelType_Select = 4,         // "条件选股"
    EFormulaModelType_Finance = 8,        // "财务数据"
    EFormulaModelType_UserStrategy = 16,  // "我的策略"
    EFormulaModelType_SystemStrategy = 32 // "系统策略"
};

/** Kind of a user-strategy sub-catalog below "我的策略" (`getUserStrategyName`). */
enum EUserStrategyModelType : int32_t
{
    EUserStrategyModelType_Common = 0,   // "常用策略" (also every value other than 1)
    EUserStrategyModelType_VbaGroup = 1, // "VBA组合策略"
};

/**
 * One node of the formula catalog tree: a root catalog, a folder or a
 * formula leaf, with its parent, its children and three view settings.
 *
 * A plain value class. A node does not own its children: the catalog
 * manager (`KQ::CFormulaOperateManager`) creates and destroys every node it
 * files, and the destructor here only empties the child list. Copies share
 * the child and parent pointers (no subtree is duplicated).
 *
 * The tree invariant (each child's parent lists it) holds through
 * `addCatalog` and the manager's operations; `setParent` and `removeChild`
 * alone do not restore it. Names are not unique within a node; uniqueness
 * over the whole tree (ignoring case) is the manager's rule.
 *
 * GUI thread, like the manager that owns the nodes.
 */
class QV_EXPORT CFormulaCatalogDetail
{
public:
    /** Type 0, empty name, no parent, model type 1, both flags false, script type 0. */
    CFormulaCatalogDetail();
    /** Children empty, model type 1, both flags false; does not add itself to `parent`. */
    CFormulaCatalogDetail(const QString& name, EFormulaCatalogType type, CFormulaCatalogDetail* parent,
                          se::EFormulaLanguage scriptType);
    CFormulaCatalogDetail(const CFormulaCatalogDetail& other) = default;
    CFormulaCatalogDetail& operator=(const CFormulaCatalogDetail& other) = default;
    /** Empties the child list; destroys no child. */
    ~CFormulaCatalogDetail();

    /**
     * Creates a node (this one as parent, model type 1, flags false, script
     * type 0) and appends it as the last child. The caller owns the new
     * node (reach it with `getChild(size() - 1)`); the catalog manager never
     * uses this form.
     */
    void addCatalog(const QString& name, EFormulaCatalogType type);
    /** Sets the node's parent to this node and appends it; no check for duplicates or a previous parent. */
    void addCatalog(CFormulaCatalogDetail* node);
    /** Removes the first entry of `node`; false when it is not a child. The node's parent is left as it was. */
    bool removeChild(CFormulaCatalogDetail* node);
    /**
     * The first node below this one (never this one) whose name equals
     * `name` exactly (case-sensitive), depth first in pre-order: a matching
     * grandchild under an earlier child wins over a later child. Null when
     * none.
     */
    CFormulaCatalogDetail* findChild(const QString& name);
    /** The child at `index`; null when out of range. */
    CFormulaCatalogDetail* getChild(int index) const;
    /** A copy of the child list. */
    QVector<CFormulaCatalogDetail*> children() const;
    int size() const;
    bool hasChild() const;
    /** Both empty the child list without destroying the children. */
    void clearChild();
    void reset();

    QString catalogName() const;
    void renameCatalogName(const QString& name);
    EFormulaCatalogType catalogType() const;
    CFormulaCatalogDetail* parent() const;
    void setParent(CFormulaCatalogDetail* parent);
    int modelType() const;
    void setModelType(EFormulaModelType modelType);
    bool getExpandStatus() const;
    void setExpandStatus(bool expand);
    bool getSimpleRun() const;
    void setSimpleRun(bool simpleRun);
    se::EFormulaLanguage getScriptType() const;
    void setScriptType(se::EFormulaLanguage scriptType);

private:
    EFormulaCatalogType m_eCatalogType = EFormulaCatalogType_Model;
    QString m_qsName;
    QVector<CFormulaCatalogDetail*> m_vecChildren;
    CFormulaCatalogDetail* m_pParent = nullptr;
    int m_nModelType = EFormulaModelType_Index;
    bool m_bExpand = false;
    bool m_bSimpleRun = false;
    se::EFormulaLanguage m_eScriptType = se::EFormulaLanguage_Formula;
};

/** The root catalog name of a model type: "技术指标" (1) ... "系统策略" (32); "" for any other value. */
QV_EXPORT QString getCatalogName(EFormulaModelType modelType);

/** "VBA组合策略" for 1, "常用策略" for every other value. */
QV_EXPORT QString getUserStrategyName(EUserStrategyModelType type);

} // namespace KQ
