/*
 * Links catalog nodes into a tree through plain pointers, without ever deleting a node.
 */
#include "userdata/extenddatacatalogdetail.h"

namespace KQ {

CExtendDataCatalogDetail::CExtendDataCatalogDetail(const QString& name, EExtendDataCatalogType type,
                                                   CExtendDataCatalogDetail* parent)
    : m_qsName(name), m_eType(type), m_pParent(parent)
{
}

CExtendDataCatalogDetail* CExtendDataCatalogDetail::addCatalog(const QString& name, EExtendDataCatalogType type)
{
    CExtendDataCatalogDetail* node = new CExtendDataCatalogDetail(name, type, nullptr);
    m_lstChildren.append(node);
    return node;
}

void CExtendDataCatalogDetail::addCatalog(CExtendDataCatalogDetail* node)
{
    if (!node)
        return;
    // A previous parent is not told: to move a node, call removeChild on the old parent first, or
    // both lists will hold it.
    node->m_pParent = this;
    m_lstChildren.append(node);
}

bool CExtendDataCatalogDetail::removeChild(CExtendDataCatalogDetail* node)
{
    // The removed node's own parent pointer stays as it was.
    return m_lstChildren.removeOne(node);
}

CExtendDataCatalogDetail* CExtendDataCatalogDetail::getChild(int i) const
{
    return i >= 0 && i < m_lstChildren.size() ? m_lstChildren.at(i) : nullptr;
}

} // namespace KQ
