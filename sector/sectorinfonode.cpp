/*
 * Grows one node of a sector tree: each list keeps the order of arrival while a hash index beside
 * it refuses repeats, so both must be changed together.
 */
#include "sector/sectorinfonode.h"

namespace KQ {

SectorInfoNode::Ptr SectorInfoNode::getOrCreateChild(const QString& childName, bool stock)
{
    auto it = m_childIndex.constFind(childName);
    if (it != m_childIndex.constEnd())
        return it.value();
    Ptr child(new SectorInfoNode(childName, stock));
    children.append(child);
    m_childIndex.insert(childName, child);
    return child;
}

void SectorInfoNode::addStock(const QString& code)
{
    if (m_stockIndex.contains(code))
        return;
    m_stockIndex.insert(code);
    stocks.append(code);
}

} // namespace KQ
