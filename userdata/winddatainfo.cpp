/*
 * Keeps the links between catalog nodes, where a parent's child list and a child's parent pointer
 * are separate and some calls change just one of them.
 */
#include "userdata/winddatainfo.h"

namespace KQ {

CWindDataInfo::CWindDataInfo(const QString& name, EWindDataType type, CWindDataInfo* parent)
    : m_qsName(name), m_eType(type), m_pParent(parent)
{
    if (parent)
        parent->m_vecChildren.append(this);
}

CWindDataInfo::~CWindDataInfo() = default;

void CWindDataInfo::addChild(CWindDataInfo* child)
{
    if (!child)
        return;
    child->m_pParent = this;
    m_vecChildren.append(child);
}

void CWindDataInfo::removeChild(CWindDataInfo* child)
{
    // Compares pointers, so another node with the same name stays.
    m_vecChildren.removeAll(child);
}

void CWindDataInfo::release()
{
    if (m_pParent)
        m_pParent->removeChild(this);
}

} // namespace KQ
