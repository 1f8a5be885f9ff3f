#pragma once

#include <QString>
#include <QVector>

#include "common/qvexport.h"

namespace KQ {

/** Kind of a Wind catalog node; 2 is a data item, any other value a folder (0 the root's kind). */
enum EWindDataType : int
{
    eWindRoot = 0,
    eWindCatalog = 1,
    eWindData = 2,
};

/**
 * One node of the Wind data catalog: a folder or a data item with its
 * realname text and Python file. The node never deletes its children; the
 * host may make and link nodes of its own. A plain value; not thread-safe.
 */
class QV_EXPORT CWindDataInfo
{
public:
    CWindDataInfo() = default;
    /** Name, kind and parent; a non-null parent gets the node appended to its children. */
    CWindDataInfo(const QString& name, EWindDataType type, CWindDataInfo* parent);
    /** Copies every member; the children as the same pointers. */
    CWindDataInfo(const CWindDataInfo&) = default;
    CWindDataInfo& operator=(const CWindDataInfo&) = default;
    virtual ~CWindDataInfo();

    /** Nothing for null; else sets the child's parent and appends it (no duplicate test). */
    void addChild(CWindDataInfo* child);
    /** Removes every occurrence; the child keeps its parent pointer and is not deleted. */
    void removeChild(CWindDataInfo* child);
    /** Leaves the parent's children (the parent pointer stays). */
    void release();
    /** Empties the children list; the children are neither deleted nor changed. */
    void clearChild() { m_vecChildren.clear(); }

    QString m_qsName;
    QString m_qsRealName;
    QString m_qsPythonFileName;
    QString m_qsStartDate = QStringLiteral("2007-11-15");
    QString m_qsEndDate = QStringLiteral("2018-11-15");
    QString m_qsRemark;  // not used by the catalog
    EWindDataType m_eType = eWindData;
    QVector<CWindDataInfo*> m_vecChildren;
    CWindDataInfo* m_pParent = nullptr;
};

} // namespace KQ
