#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <boost/shared_ptr.hpp>

#include "common/qvexport.h"

namespace KQ {

/**
 * One node of a sector tree read from another vendor's exports: a folder
 * (`hasStock` false) or a sector with members of its own. Shared through
 * `boost::shared_ptr` between the reader (`CSectorInfo`) and the sector
 * manager while it builds the catalogue.
 *
 * Children are added through `getOrCreateChild`, which keeps sibling names
 * unique with a hash index (looking a child up costs one hash look-up);
 * members through `addStock`, which keeps each code once (case-sensitive).
 * Not thread-safe: one thread builds a tree.
 */
struct QV_EXPORT SectorInfoNode
{
    typedef boost::shared_ptr<SectorInfoNode> Ptr;

    QString name;
    bool hasStock = false;
    /** Member codes, each once, in order of first appearance. */
    QStringList stocks;
    /** Sub-nodes in order of creation; names unique among siblings. */
    QList<Ptr> children;

    SectorInfoNode() = default;
    SectorInfoNode(const QString& n, bool stock) : name(n), hasStock(stock) {}

    /** The child with exactly that name, or a new one appended with that name and `stock`. */
    Ptr getOrCreateChild(const QString& childName, bool stock);
    /** Appends a code unless the node holds it already. */
    void addStock(const QString& code);

private:
    QHash<QString, Ptr> m_childIndex;
    QSet<QString> m_stockIndex;
};

} // namespace KQ
