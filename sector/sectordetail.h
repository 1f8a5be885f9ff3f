#pragma once

#include <QString>
#include <QVector>

#include "common/qvexport.h"

namespace KQ {

/**
 * One node of the sector tree: a folder or a sector.
 *
 * A node does not own its children: its destructor, `reset` and
 * `clearChild` drop only the list of pointers. The sector manager owns every
 * node it makes and frees them when it is destroyed. Copies (construction
 * and assignment) copy all seven fields as they are, so a copy shares the
 * children and the parent of its original.
 *
 * Fields, in order: authority (bit 0 system, bit 1 editable; 1, 2 and 3 are
 * in use), type (0 folder, 1 folder of index-constituent sectors, 2 sector
 * with members, 3 sector whose members the program fills), file type (the
 * sector type number of `getSectorTypeName`, which selects the folder of the
 * member file and orders the children of "指数板块"), name, children,
 * parent, expand status.
 *
 * Not thread-safe: the sector manager changes its nodes on its own thread
 * only, under its system-list lock, and other threads read them under the
 * same lock taken shared (see `CSectorManager`).
 */
class QV_EXPORT CSectorDetail
{
public:
    /** Authority 1, type 0, file type 0, empty name, no children, no parent. */
    CSectorDetail() = default;
    /** Sets the fields from the arguments; the name is stored unchanged. */
    CSectorDetail(QString name, int type, int authority, int fileType, CSectorDetail* parent);

    /**
     * Makes a child with the name upper-cased and appends it, only when this
     * node's type is 0 or 1 (compared as unsigned, so a negative type takes
     * nothing). The child is the caller's to free: nodes never delete their
     * children. Under a node named "指数板块" the children are then ordered
     * by file type.
     */
    void addSector(QString name, int type, int authority, int fileType);
    /**
     * Appends `child` (no type test, name unchanged) and makes this node its
     * parent; the same ordering under "指数板块". Null is ignored.
     */
    void addSector(CSectorDetail* child);

    QString sectorName() const { return m_strName; }
    /** Replaces the name as given (not upper-cased). */
    void renameSectorName(const QString& name) { m_strName = name; }
    int sectorAuthority() const { return m_nAuthority; }
    int sectorType() const { return m_nType; }
    int fileType() const { return m_nFileType; }
    bool isSystem() const { return (m_nAuthority & 1) != 0; }
    bool isEditable() const { return (m_nAuthority & 2) != 0; }

    void setParent(CSectorDetail* parent) { m_pParent = parent; }
    CSectorDetail* parent() const { return m_pParent; }

    int size() const { return m_vecChildren.size(); }
    bool hasChild() const { return !m_vecChildren.isEmpty(); }

    void setExpandStatus(bool expanded) { m_bExpand = expanded; }
    bool getExpandStatus() const { return m_bExpand; }

    /** Both empty the child list; the children are not deleted. */
    void clearChild() { m_vecChildren.clear(); }
    void reset() { m_vecChildren.clear(); }

    /** Sets type, authority and file type. */
    void resetProperty(int type, int authority, int fileType);

    /** The i-th child; null when i is negative or not below `size`. */
    CSectorDetail* getChild(int i) const;
    const QVector<CSectorDetail*>& getChilds() const { return m_vecChildren; }

    /**
     * Depth-first, pre-order search below this node for a name equal to the
     * argument (case-sensitive): each child is compared, then its subtree
     * searched, before the next sibling. The node itself is not compared.
     * Null when nothing matches.
     */
    CSectorDetail* findChild(const QString& name) const;

    /**
     * Removes the first occurrence of `child` from the children; false when
     * it is not a child. The removed node is not deleted and keeps its
     * parent pointer.
     */
    bool removeChild(CSectorDetail* child);

    /** Whether `node` is this node or one of its descendants (walks parents from `node`). */
    bool isSelfOrAncestorOf(const CSectorDetail* node) const;

private:
    void sortIndexSectorChildren();

    int m_nAuthority = 1;
    int m_nType = 0;
    int m_nFileType = 0;
    QString m_strName;
    QVector<CSectorDetail*> m_vecChildren;
    CSectorDetail* m_pParent = nullptr;
    bool m_bExpand = false;
};

} // namespace KQ
