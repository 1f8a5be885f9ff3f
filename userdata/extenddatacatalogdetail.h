#pragma once

#include <QList>
#include <QString>

#include "common/qvexport.h"

namespace KQ {

/** Kind of a node of the extended-data catalog; any int is carried unchanged. */
enum EExtendDataCatalogType : int
{
    eExtendFixedCatalog = 0,  ///< a fixed root group ("扩展数据", "多因子库") and the nameless root
    eExtendCatalog = 1,       ///< a folder
    eExtendData = 2,          ///< a leaf naming one data set of the engine
};

/**
 * One node of the extended-data catalog. The node owns neither its children
 * nor its parent (`CExtendDataManager` owns every node it made). A plain
 * value; not thread-safe.
 */
class QV_EXPORT CExtendDataCatalogDetail
{
public:
    /** Empty name, type 0, no children, no parent. */
    CExtendDataCatalogDetail() = default;
    /** Name, type and parent; the node does not add itself to the parent's children. */
    CExtendDataCatalogDetail(const QString& name, EExtendDataCatalogType type, CExtendDataCatalogDetail* parent);
    /** Copies the four fields; the child list as the same pointers. */
    CExtendDataCatalogDetail(const CExtendDataCatalogDetail&) = default;
    CExtendDataCatalogDetail& operator=(const CExtendDataCatalogDetail&) = default;

    /**
     * Appends a new child of that name and type and returns it. Its parent
     * link stays null, and nobody owns it but the caller: the manager never
     * uses this form.
     */
    CExtendDataCatalogDetail* addCatalog(const QString& name, EExtendDataCatalogType type);
    /** Sets the node's parent to this node and appends it to the children. */
    void addCatalog(CExtendDataCatalogDetail* node);
    /** Removes the first occurrence; false when it is not a child. The node is not freed. */
    bool removeChild(CExtendDataCatalogDetail* node);
    void setParent(CExtendDataCatalogDetail* parent) { m_pParent = parent; }
    CExtendDataCatalogDetail* parent() const { return m_pParent; }
    /** Child i; null when i is negative or not below `size`. */
    CExtendDataCatalogDetail* getChild(int i) const;
    int size() const { return m_lstChildren.size(); }
    const QList<CExtendDataCatalogDetail*>& children() const { return m_lstChildren; }
    /** Empties the child list without freeing the nodes. */
    void clearChild() { m_lstChildren.clear(); }
    EExtendDataCatalogType getType() const { return m_eType; }
    QString catalogName() const { return m_qsName; }
    void renameCatalog(const QString& name) { m_qsName = name; }

private:
    QString m_qsName;
    EExtendDataCatalogType m_eType = eExtendFixedCatalog;
    QList<CExtendDataCatalogDetail*> m_lstChildren;
    CExtendDataCatalogDetail* m_pParent = nullptr;
};

} // namespace KQ
