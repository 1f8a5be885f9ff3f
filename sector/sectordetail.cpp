/*
 * Implements a tree node that links to its parent and children by plain pointers and frees none of
 * them. Both ways of adding a child set its parent pointer, which the upward walk in
 * isSelfOrAncestorOf relies on, while findChild goes down through the child lists.
 */
#include "sector/sectordetail.h"

#include <algorithm>

namespace KQ {

namespace {
const QString& indexFolderName()
{
    static const QString s_name = QStringLiteral("指数板块");
    return s_name;
}
} // namespace

CSectorDetail::CSectorDetail(QString name, int type, int authority, int fileType, CSectorDetail* parent)
    : m_nAuthority(authority), m_nType(type), m_nFileType(fileType), m_strName(std::move(name)), m_pParent(parent)
{
}

void CSectorDetail::addSector(QString name, int type, int authority, int fileType)
{
    if (static_cast<unsigned>(m_nType) > 1u)
        return;
    m_vecChildren.append(new CSectorDetail(name.toUpper(), type, authority, fileType, this));
    sortIndexSectorChildren();
}

void CSectorDetail::addSector(CSectorDetail* child)
{
    if (!child)
        return;
    // A previous parent is not told: its list keeps the pointer until removeChild is called there.
    child->m_pParent = this;
    m_vecChildren.append(child);
    sortIndexSectorChildren();
}

void CSectorDetail::resetProperty(int type, int authority, int fileType)
{
    m_nType = type;
    m_nAuthority = authority;
    m_nFileType = fileType;
}

CSectorDetail* CSectorDetail::getChild(int i) const
{
    if (i < 0 || i >= m_vecChildren.size())
        return nullptr;
    return m_vecChildren.at(i);
}

CSectorDetail* CSectorDetail::findChild(const QString& name) const
{
    for (CSectorDetail* child : m_vecChildren) {
        if (!child)
            continue;
        if (child->m_strName == name)
            return child;
        // A match deep below this child wins over a later sibling of the same name.
        if (CSectorDetail* found = child->findChild(name))
            return found;
    }
    return nullptr;
}

bool CSectorDetail::removeChild(CSectorDetail* child)
{
    const int i = m_vecChildren.indexOf(child);
    if (i < 0)
        return false;
    m_vecChildren.remove(i);
    return true;
}

bool CSectorDetail::isSelfOrAncestorOf(const CSectorDetail* node) const
{
    // Bounded by the depth of the tree; the manager keeps it a tree.
    for (const CSectorDetail* p = node; p; p = p->m_pParent) {
        if (p == this)
            return true;
    }
    return false;
}

// Runs after each append, so only the newest child can be out of place: file types 3, 5 and a new
// 3 become 3, 3, 5, with the new one second. Changing a file type or name later does not sort
// again.
void CSectorDetail::sortIndexSectorChildren()
{
    if (m_strName != indexFolderName())
        return;
    // Stable: children of one file type keep the order they were added in.
    std::stable_sort(m_vecChildren.begin(), m_vecChildren.end(),
                     [](const CSectorDetail* a, const CSectorDetail* b) { return a->m_nFileType < b->m_nFileType; });
}

} // namespace KQ
