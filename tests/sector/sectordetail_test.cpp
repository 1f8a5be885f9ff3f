/*
 * Exercises a single tree node, `CSectorDetail`, without a manager: its fields, its two ways of
 * taking a child, search, removal and copying. Most tests build the children on the stack and link
 * them by pointer, so the nodes must outlive their use and no one deletes them. The by-name add is
 * the exception: it allocates the child, and `freeChildren` has to release it before the folder
 * goes away.
 */
#include <gtest/gtest.h>

#include <memory>

#include "sector/sectordetail.h"
#include "sector_fixture.h"

using KQ::CSectorDetail;
using sectortest::childNames;

namespace {

// Nodes made by the by-name `addSector` belong to the caller.
void freeChildren(CSectorDetail& node)
{
    // Goes down before deleting, so grandchildren are freed while their parent still exists. The
    // list is emptied only after the loop, because clearing it inside would disturb the iteration;
    // use this only on trees whose children all came from `new`.
    for (CSectorDetail* child : node.getChilds()) {
        freeChildren(*child);
        delete child;
    }
    node.clearChild();
}

TEST(SectorDetail, DefaultsAndFields)
{
    CSectorDetail node;
    EXPECT_EQ(node.sectorAuthority(), 1);
    EXPECT_EQ(node.sectorType(), 0);
    EXPECT_EQ(node.fileType(), 0);
    EXPECT_TRUE(node.sectorName().isEmpty());
    EXPECT_EQ(node.parent(), nullptr);
    EXPECT_FALSE(node.getExpandStatus());
    EXPECT_TRUE(node.isSystem());
    EXPECT_FALSE(node.isEditable());

    // The constructor takes type before authority: type 2, authority 3, file type 7. Authority 3
    // counts as both system and editable, while the default authority 1 above is system only.
    CSectorDetail named(QStringLiteral("mixed Case"), 2, 3, 7, &node);
    EXPECT_EQ(named.sectorName(), QStringLiteral("mixed Case"));
    EXPECT_TRUE(named.isSystem());
    EXPECT_TRUE(named.isEditable());
    EXPECT_EQ(named.parent(), &node);
    named.renameSectorName(QStringLiteral("lower"));
    EXPECT_EQ(named.sectorName(), QStringLiteral("lower"));
    // Same argument order as the constructor: type, authority, file type.
    named.resetProperty(0, 2, 9);
    EXPECT_EQ(named.sectorType(), 0);
    EXPECT_EQ(named.sectorAuthority(), 2);
    EXPECT_EQ(named.fileType(), 9);
}

TEST(SectorDetail, ByNameAddsOnlyToFoldersAndUpperCases)
{
    // Types 2 and -1 refuse the by-name add silently, so only the size shows it; 0 and 1 are the
    // types accepted below.
    CSectorDetail sector(QStringLiteral("S"), 2, 1, 0, nullptr);
    sector.addSector(QStringLiteral("x"), 2, 1, 0);
    EXPECT_EQ(sector.size(), 0);

    CSectorDetail negative(QStringLiteral("N"), -1, 1, 0, nullptr);
    negative.addSector(QStringLiteral("x"), 2, 1, 0);
    EXPECT_EQ(negative.size(), 0);

    for (int type : {0, 1}) {
        CSectorDetail folder(QStringLiteral("F"), type, 1, 0, nullptr);
        folder.addSector(QStringLiteral("x"), 2, 1, 0);
        ASSERT_EQ(folder.size(), 1);
        // Upper-casing belongs to the by-name add: the constructor and the rename above keep the
        // spelling they are given.
        EXPECT_EQ(folder.getChild(0)->sectorName(), QStringLiteral("X"));
        EXPECT_EQ(folder.getChild(0)->parent(), &folder);
        freeChildren(folder);
    }
}

TEST(SectorDetail, IndexFolderChildrenOrderedByFileType)
{
    for (const QString& name : {QStringLiteral("指数板块"), QStringLiteral("其它")}) {
        SCOPED_TRACE(name.toStdString());
        CSectorDetail folder(name, 0, 1, 0, nullptr);
        CSectorDetail a(QStringLiteral("A"), 2, 1, 9, nullptr);
        CSectorDetail b(QStringLiteral("B"), 2, 1, 4, nullptr);
        CSectorDetail c(QStringLiteral("C"), 2, 1, 6, nullptr);
        CSectorDetail d(QStringLiteral("D"), 2, 1, 4, nullptr);
        for (CSectorDetail* child : {&a, &b, &c, &d})
            folder.addSector(child);
        // File types are A 9, B 4, C 6, D 4. Sorted, that gives B, D, C, A: B and D tie at 4 and
        // keep the order they were added in. Under the other name the insertion order stays.
        const QStringList expected = name == QStringLiteral("指数板块") ? QStringList{"B", "D", "C", "A"}
                                                                         : QStringList{"A", "B", "C", "D"};
        EXPECT_EQ(childNames(&folder), expected);
        EXPECT_EQ(a.parent(), &folder);
    }
}

TEST(SectorDetail, FindChildIsDepthFirstAndCaseSensitive)
{
    CSectorDetail root;
    CSectorDetail first(QStringLiteral("FIRST"), 0, 1, 0, nullptr);
    CSectorDetail deep(QStringLiteral("TARGET"), 2, 1, 1, nullptr);
    CSectorDetail later(QStringLiteral("TARGET"), 2, 1, 2, nullptr);
    root.addSector(&first);
    first.addSector(&deep);
    root.addSector(&later);
    // `later` sits directly under the root, but the search finishes the subtree of `first` before
    // it looks there, so the deeper node wins.
    EXPECT_EQ(root.findChild(QStringLiteral("TARGET")), &deep);
    EXPECT_EQ(root.findChild(QStringLiteral("target")), nullptr);
    EXPECT_EQ(root.findChild(QString()), nullptr);
    EXPECT_EQ(first.findChild(QStringLiteral("FIRST")), nullptr) << "the node itself is not compared";
}

TEST(SectorDetail, ChildAccessRemovalAndSharedCopies)
{
    CSectorDetail folder;
    CSectorDetail a(QStringLiteral("A"), 2, 1, 0, nullptr);
    CSectorDetail b(QStringLiteral("B"), 2, 1, 0, nullptr);
    folder.addSector(&a);
    folder.addSector(&b);
    // A null child is ignored, so the size stays 2 and index 2 is already past the end.
    folder.addSector(nullptr);
    EXPECT_EQ(folder.size(), 2);
    EXPECT_EQ(folder.getChild(-1), nullptr);
    EXPECT_EQ(folder.getChild(2), nullptr);

    CSectorDetail copy(folder);
    EXPECT_EQ(copy.getChild(0), &a) << "a copy shares the children";
    CSectorDetail assigned;
    assigned = folder;
    EXPECT_EQ(assigned.getChild(1), &b);

    EXPECT_TRUE(folder.removeChild(&a));
    EXPECT_FALSE(folder.removeChild(&a));
    EXPECT_EQ(a.parent(), &folder) << "a removed child keeps its parent pointer";
    EXPECT_EQ(childNames(&folder), QStringList{"B"});
    // The copy has its own list of the same node pointers, so removing A from `folder` leaves the
    // copy with both.
    EXPECT_EQ(copy.size(), 2);
    folder.reset();
    EXPECT_FALSE(folder.hasChild());
    EXPECT_EQ(b.sectorName(), QStringLiteral("B")) << "reset does not delete children";
}

} // namespace
