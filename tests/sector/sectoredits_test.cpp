/*
 * Checks the manager's editing and query calls on an initialised sector tree: adding, moving,
 * renaming and removing sectors, changing their members, and looking up lists and relations. Most
 * edit tests pair the returned value with a signal spy, since a call can succeed without
 * announcing anything. The signal's first argument tells the kind of change: 0 for an added or
 * moved sector, 1 for a removed one, 2 for a rename and 3 for members. Tests that need other
 * markets or instruments set them up and call `init` again.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include "codehelp/stockdetail.h"
#include "mktinfo/exchangeclient.h"
#include "sector/indexmanager.h"
#include "sector_fixture.h"
#include "scripthost/luamodulectrl.h"
#include "support/logcapture.h"

namespace {

using namespace sectortest;
using KQ::CSectorDetail;
using Ptr = mwservice::CInstrumentDetailPtr;

// Starts each test from three named stocks, an initialised manager and the root of the user's own
// sectors in `m_mine`.
class SectorEdits : public SectorFixture
{
protected:
    void SetUp() override
    {
        SectorFixture::SetUp();
        // Installed before `init`, so that the system lists built there contain them;
        // `MemberQueries` reads them back from the Shanghai A-share list.
        install({inst("SH", "600000", "浦发银行"), inst("SH", "600036", "招商银行"), inst("SZ", "000001", "平安银行")});
        sectors()->init();
        m_mine = sectors()->getUserSector();
        ASSERT_NE(m_mine, nullptr);
    }
    CSectorDetail* userSector(const char* name, CSectorDetail* parent = nullptr)
    {
        // The manager takes authority before type, the reverse of the node's constructor:
        // authority 2, type 2, file type 3. Without a parent the sector goes under `m_mine`.
        return sectors()->addSector(parent ? parent : m_mine, QString::fromUtf8(name), 2, 2, 3);
    }
    QStringList membersOf(const char* name)
    {
        QList<Ptr> out;
        sectors()->getSectorStockList(QString::fromUtf8(name), out);
        return keysOf(out);
    }
    CSectorDetail* m_mine = nullptr;
};

TEST_F(SectorEdits, AddSectorNamesMovesAndRefusals)
{
    // A missing parent is refused before the name is registered, as the lookup on the next line
    // shows.
    EXPECT_EQ(sectors()->addSector(nullptr, QStringLiteral("x"), 2, 2, 3), nullptr);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("x")), nullptr);

    QSignalSpy changed(sectors(), &KQ::CSectorManager::sigSectorChanged);
    CSectorDetail* abc = userSector("abc");
    EXPECT_EQ(abc->sectorName(), QStringLiteral("ABC"));
    // Names are stored in upper case and lookups ignore case, so both spellings reach the same
    // node.
    EXPECT_EQ(sectors()->getSector(QStringLiteral("abc")), abc);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("ABC")), abc);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{0, QStringLiteral("ABC"), QStringLiteral("我的")}));

    // A folder with a member sector moves with its subtree and members.
    CSectorDetail* folder = sectors()->addSector(m_mine, QStringLiteral("folder"), 2, 0, 3);
    CSectorDetail* inner = userSector("inner", folder);
    ASSERT_TRUE(sectors()->addStockToSector(inner, QStringLiteral("SH600000")));
    CSectorDetail* other = sectors()->addSector(sectors()->getRootSector(), QStringLiteral("OTHER"), 2, 0, 4);
    changed.clear();
    // A known name in any case moves the existing node instead of creating one, and its authority,
    // type and file type are overwritten with 3, 1 and 4. Pointers held to the folder stay valid.
    EXPECT_EQ(sectors()->addSector(other, QStringLiteral("Folder"), 3, 1, 4), folder);
    EXPECT_EQ(folder->parent(), other);
    EXPECT_EQ(folder->sectorAuthority(), 3);
    EXPECT_EQ(folder->sectorType(), 1);
    EXPECT_EQ(folder->fileType(), 4);
    EXPECT_EQ(childNames(folder), QStringList{"INNER"});
    EXPECT_FALSE(childNames(m_mine).contains(QStringLiteral("FOLDER")));
    EXPECT_EQ(membersOf("inner"), QStringList{"SH600000"});
    EXPECT_EQ(changed.at(0), (QList<QVariant>{0, QStringLiteral("FOLDER"), QStringLiteral("OTHER")}));

    // Under the same parent a re-add moves it to the end.
    userSector("second");
    EXPECT_EQ(childNames(m_mine).last(), QStringLiteral("SECOND"));
    userSector("abc");
    EXPECT_EQ(childNames(m_mine).last(), QStringLiteral("ABC"));

    // A system sector is returned unchanged, wherever it was asked for.
    CSectorDetail* shanghaiA = sectors()->getSector(QStringLiteral("上证A股"));
    CSectorDetail* oldParent = shanghaiA->parent();
    changed.clear();
    EXPECT_EQ(sectors()->addSector(m_mine, QStringLiteral("上证A股"), 2, 2, 3), shanghaiA);
    EXPECT_EQ(shanghaiA->parent(), oldParent);
    // Still 1, although the call asked for 2: for a system sector the requested properties are
    // dropped along with the move.
    EXPECT_EQ(shanghaiA->sectorAuthority(), 1);
    EXPECT_TRUE(changed.isEmpty());

    // Below itself or a descendant: refused, nothing changes, one log line.
    qvtest::LogCapture log;
    // `inner` lies under `folder`, so this move would close a loop in the tree. The existing node
    // is returned all the same, so a caller can't recognise the refusal from the result.
    EXPECT_EQ(sectors()->addSector(inner, QStringLiteral("folder"), 2, 0, 3), folder);
    EXPECT_EQ(sectors()->addSector(folder, QStringLiteral("folder"), 2, 0, 3), folder);
    EXPECT_EQ(folder->parent(), other);
    EXPECT_EQ(childNames(inner), QStringList());
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(SectorEdits, RenameMovesMembers)
{
    CSectorDetail* node = userSector("old");
    userSector("taken");
    sectors()->addStockToSector(node, QStringLiteral("SH600000"));
    // Writes the cache file, so that its disappearance after the rename can be observed.
    sectors()->saveSettings();
    const QString oldFile = KQ::getSectorCacheFile(QStringLiteral("OLD"), 3);
    ASSERT_TRUE(QFile::exists(oldFile));

    QSignalSpy changed(sectors(), &KQ::CSectorManager::sigSectorChanged);
    // Three refusals: the new name is taken, the old one is unknown, and the last pair is equal
    // once case is ignored. None of them emits a signal.
    EXPECT_FALSE(sectors()->renameSector(QStringLiteral("old"), QStringLiteral("taken")));
    EXPECT_FALSE(sectors()->renameSector(QStringLiteral("missing"), QStringLiteral("new")));
    EXPECT_FALSE(sectors()->renameSector(QStringLiteral("OLD"), QStringLiteral("old")));
    EXPECT_TRUE(changed.isEmpty());

    EXPECT_TRUE(sectors()->renameSector(QStringLiteral("old"), QStringLiteral("new")));
    EXPECT_EQ(node->sectorName(), QStringLiteral("NEW"));
    EXPECT_EQ(sectors()->getSector(QStringLiteral("old")), nullptr);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("new")), node);
    EXPECT_FALSE(QFile::exists(oldFile));
    EXPECT_EQ(membersOf("new"), QStringList{"SH600000"});
    ASSERT_EQ(changed.count(), 1);
    // Both names arrive in upper case, old before new, whatever the caller typed.
    EXPECT_EQ(changed.at(0), (QList<QVariant>{2, QStringLiteral("OLD"), QStringLiteral("NEW")}));
}

TEST_F(SectorEdits, RemoveSectorDropsSubtreeCachesAndKeepsTheConstituentGroup)
{
    CSectorDetail* folder = sectors()->addSector(m_mine, QStringLiteral("F"), 2, 0, 3);
    CSectorDetail* a = userSector("A", folder);
    // Removal treats this name specially, so the group is placed inside the folder together with
    // an ordinary sector, and gets a child of its own.
    CSectorDetail* group = sectors()->addSector(folder, QStringLiteral("指数成分股板块"), 1, 0, 8);
    CSectorDetail* inGroup = sectors()->addSector(group, QStringLiteral("沪深300"), 1, 2, 8);
    sectors()->addStockToSector(a, QStringLiteral("SH600000"));
    sectors()->addStockToSector(group, QStringLiteral("SH600000"));
    sectors()->addStockToSector(inGroup, QStringLiteral("SH600036"));
    sectors()->saveSettings();
    const QString fileA = KQ::getSectorCacheFile(QStringLiteral("A"), 3);
    // The file type is part of the lookup: 8 for the group and its child, 3 for the user sector.
    const QString fileGroup = KQ::getSectorCacheFile(QStringLiteral("指数成分股板块"), 8);
    const QString fileInGroup = KQ::getSectorCacheFile(QStringLiteral("沪深300"), 8);
    ASSERT_TRUE(QFile::exists(fileA) && QFile::exists(fileGroup) && QFile::exists(fileInGroup));

    QSignalSpy changed(sectors(), &KQ::CSectorManager::sigSectorChanged);
    // Removes the whole subtree: A and the group's child lose their registration and cache files.
    // The group itself stays registered with its file, but without children.
    sectors()->removeSector(folder);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("F")), nullptr);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("A")), nullptr);
    EXPECT_EQ(sectors()->getSector(QStringLiteral("沪深300")), nullptr);
    EXPECT_FALSE(QFile::exists(fileA));
    EXPECT_FALSE(QFile::exists(fileInGroup));
    EXPECT_EQ(sectors()->getSector(QStringLiteral("指数成分股板块")), group);
    EXPECT_EQ(group->parent(), folder) << "the group keeps its place";
    EXPECT_TRUE(QFile::exists(fileGroup));
    EXPECT_FALSE(group->hasChild());
    EXPECT_EQ(folder->parent(), nullptr);
    // One signal covers the whole subtree; it names only the sector that was passed in, not the
    // descendants that went with it.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{1, QStringLiteral("F"), QString()}));
    EXPECT_EQ(a->sectorName(), QStringLiteral("A")) << "removed nodes stay allocated";
    // A null sector must be tolerated without effect.
    sectors()->removeSector(nullptr);
}

TEST_F(SectorEdits, MemberEditsAndSignals)
{
    CSectorDetail* node = userSector("S");
    QSignalSpy changed(sectors(), &KQ::CSectorManager::sigSectorChanged);
    EXPECT_TRUE(sectors()->addStockToSector(QStringLiteral("s"), QStringLiteral("SH600000")));
    // Adding a member twice still returns true, but only the first call emits. The signal carries
    // the sector name as the caller wrote it, here in lower case.
    EXPECT_TRUE(sectors()->addStockToSector(QStringLiteral("s"), QStringLiteral("SH600000")));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{3, QStringLiteral("s"), QStringLiteral("SH600000")}));

    EXPECT_FALSE(sectors()->addStockToSector(QStringLiteral("nowhere"), QStringLiteral("SH600000")));
    // A failed add must not leave a cache file behind for a sector that doesn't exist.
    EXPECT_FALSE(QFile::exists(KQ::getSectorCacheFile(QStringLiteral("NOWHERE"), 0)));
    EXPECT_FALSE(sectors()->addStockToSector(QStringLiteral("S"), QStringLiteral("SH999999")));
    EXPECT_FALSE(sectors()->addStockToSector(static_cast<CSectorDetail*>(nullptr), QStringLiteral("SH600000")));
    EXPECT_FALSE(sectors()->addStockToSector(node, Ptr()));

    QList<QString> keys{QStringLiteral("SZ000001"), QStringLiteral("SH999999")};
    // With a list of keys, the unknown one is skipped and the call still returns true; the same
    // key alone was refused above.
    EXPECT_TRUE(sectors()->addStockToSector(QStringLiteral("S"), keys));
    EXPECT_EQ(membersOf("S"), (QStringList{"SH600000", "SZ000001"}));

    // A key no instrument has is stored by the list add and can be removed.
    QVector<QString> unknown{QStringLiteral("SH688999")};
    changed.clear();
    sectors()->addStockListToSector(QStringLiteral("S"), unknown);
    EXPECT_EQ(changed.count(), 1);
    // Two known members plus the unknown key: this add does not check the key against the
    // instruments, and the size counts it.
    EXPECT_EQ(sectors()->getStockSizeBySector(QStringLiteral("S")), 3);
    EXPECT_TRUE(sectors()->removeStockFromSector(QStringLiteral("S"), QStringLiteral("SH688999")));
    EXPECT_EQ(sectors()->getStockSizeBySector(QStringLiteral("S")), 2);

    changed.clear();
    // Removing a stock that is no member counts as success but stays silent; only an unknown
    // sector gives false.
    EXPECT_TRUE(sectors()->removeStockFromSector(QStringLiteral("S"), QStringLiteral("SH600036")));
    EXPECT_TRUE(changed.isEmpty()) << "not a member: nothing changed";
    EXPECT_FALSE(sectors()->removeStockFromSector(QStringLiteral("nowhere"), QStringLiteral("SH600000")));

    QVector<QString> both{QStringLiteral("SH600000"), QStringLiteral("SZ000001")};
    sectors()->removeStockListFromSector(node, both);
    EXPECT_EQ(sectors()->getStockSizeBySector(QStringLiteral("S")), 0);
    // Two stocks are removed but one signal is emitted for the batch; the spy was last cleared
    // before the silent removal above.
    EXPECT_EQ(changed.count(), 1);

    // The list form: replace, append, and nothing emitted when nothing was added.
    QList<Ptr> records{utils::CManualSingletonT<KQ::CExchangeClient>::instance()->getInstrument(std::string("SH600036"))};
    changed.clear();
    EXPECT_TRUE(sectors()->addStockToSector(node, records, true));
    // The flag true means append. The record is already a member now, so the call returns true,
    // adds nothing and leaves the signal count at 1.
    EXPECT_TRUE(sectors()->addStockToSector(node, records, true));
    EXPECT_EQ(changed.count(), 1);
    QList<Ptr> none;
    // The flag false replaces the members, so an empty list clears the sector.
    EXPECT_TRUE(sectors()->addStockToSector(node, none, false));
    EXPECT_EQ(sectors()->getStockSizeBySector(QStringLiteral("S")), 0);
    EXPECT_EQ(changed.count(), 1) << "emptying alone emits nothing";
    EXPECT_FALSE(sectors()->addStockToSector(nullptr, none, false));

    sectors()->addStockToSector(node, records, true);
    changed.clear();
    sectors()->cleanStockFromSector(QStringLiteral("s"), false);
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(sectors()->getStockSizeBySector(QStringLiteral("S")), 0);
    // The flag alone decides about the signal: the sector is already empty here and the change is
    // still announced.
    sectors()->cleanStockFromSector(QStringLiteral("s"), true);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SectorEdits, EmitSigAlsoWhileBuilding)
{
    // Drops the manager that `SetUp` initialised; the next `sectors()` call gives one that has not
    // been through `init`. `m_mine` came from the released manager and is not used in this test.
    KQ::CSectorManager::release();
    QSignalSpy changed(sectors(), &KQ::CSectorManager::sigSectorChanged);
    ASSERT_FALSE(sectors()->isInited());
    sectors()->emitSig();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{3, QStringLiteral("自定义股票"), QString()}));
}

TEST_F(SectorEdits, AddIndexToSectorOnlyAnnounces)
{
    setMarkets({"SH", "BKZS"});
    install({inst("BKZS", "880005", "新能源")});
    sectors()->init();
    KQ::CIndexManager* indices = KQ::CIndexManager::instance();
    // Registers the index with the index manager only, so it is known but not yet in the system
    // list, which is the one case accepted below.
    ASSERT_NE(indices->addIndex(QStringLiteral("MYIDX"), QStringLiteral("我的")), nullptr);
    QSignalSpy changed(sectors(), &KQ::CSectorManager::sigSectorChanged);
    EXPECT_FALSE(sectors()->addIndexToSector(QStringLiteral("我的自选"), QStringLiteral("MYIDX"))) << "no system list";
    EXPECT_FALSE(sectors()->addIndexToSector(QStringLiteral("板块指数"), QStringLiteral("BKZS880005"))) << "listed";
    EXPECT_FALSE(sectors()->addIndexToSector(QStringLiteral("板块指数"), QStringLiteral("NOIDX")));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(sectors()->addIndexToSector(QStringLiteral("板块指数"), QStringLiteral("MYIDX")));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{3, QStringLiteral("板块指数"), QStringLiteral("MYIDX")}));
    // The one entry is the installed BKZS880005; a caller can't rely on finding MYIDX in this list
    // after the call returned true.
    EXPECT_EQ(sectors()->getSectorStockList(QStringLiteral("板块指数")).size(), 1) << "the list is not changed";
}

TEST_F(SectorEdits, MemberQueries)
{
    // The placeholder entry shows whether a call touched the output: an unknown sector returns
    // false and leaves the list as it was.
    QList<Ptr> out{inst("XX", "keep")};
    EXPECT_FALSE(sectors()->getSectorStockList(QStringLiteral("nothing"), out));
    EXPECT_EQ(keysOf(out), QStringList{"XXkeep"}) << "untouched";

    EXPECT_TRUE(sectors()->getSectorStockList(QStringLiteral("沪深可转债正股"), out)) << "an empty system list";
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(sectors()->getSectorStockList(QStringLiteral("上证a股"), out));
    EXPECT_EQ(keysOf(out), (QStringList{"SH600000", "SH600036"}));
    EXPECT_EQ(sectors()->getStockSizeBySector(QStringLiteral("沪深A股")), 3);

    CSectorDetail* node = userSector("EMPTY");
    // An existing user sector without members also returns false, but clears the output, unlike
    // the unknown name. An empty system list, by contrast, returns true.
    EXPECT_FALSE(sectors()->getSectorStockList(QStringLiteral("empty"), out)) << "no members in the cache";
    EXPECT_TRUE(out.isEmpty());
    sectors()->addStockToSector(node, QStringLiteral("SZ000001"));
    EXPECT_TRUE(sectors()->getSectorStockList(QStringLiteral("empty"), out));
    EXPECT_EQ(keysOf(out), QStringList{"SZ000001"});

    QList<KQ::CStockDetail> details;
    details.append(KQ::CStockDetail());
    EXPECT_TRUE(sectors()->getSectorStockList(QStringLiteral("上证A股"), details));
    // This overload keeps what the list already held: one blank entry plus two Shanghai stocks
    // make 3, so the first stock is at index 1.
    ASSERT_EQ(details.size(), 3) << "appended";
    EXPECT_EQ(details.at(1).m_strName, QStringLiteral("浦发银行"));
    EXPECT_FALSE(sectors()->getSectorStockList(QStringLiteral("EMPTY"), details));
}

TEST_F(SectorEdits, TreeQueries)
{
    CSectorDetail* folder = sectors()->addSector(m_mine, QStringLiteral("F"), 2, 0, 3);
    userSector("A", folder);
    CSectorDetail* sub = sectors()->addSector(folder, QStringLiteral("SUB"), 2, 1, 3);
    sectors()->addSector(sub, QStringLiteral("P"), 2, 3, 3);
    QMap<QString, CSectorDetail*> found;
    sectors()->getSectorList(QStringLiteral("f"), found);
    // Only the ends of the branches are collected: A directly, and P through SUB. The folder SUB
    // is left out.
    EXPECT_EQ(found.keys(), (QStringList{"A", "P"}));
    found.clear();
    sectors()->getSectorList(QStringLiteral("none"), found);
    EXPECT_TRUE(found.isEmpty());

    // The relation reaches over several levels, here from the user root through F and SUB down to
    // P. SUB and A are siblings under F and therefore unrelated.
    EXPECT_TRUE(sectors()->checkDirectRelationship(QStringLiteral("我的"), QStringLiteral("P")));
    EXPECT_FALSE(sectors()->checkDirectRelationship(QStringLiteral("SUB"), QStringLiteral("A")));
    EXPECT_TRUE(sectors()->isParentSector(QStringLiteral("我的"), QStringLiteral("p")));
    // A sector does not count as its own parent, even when the two spellings differ in case.
    EXPECT_FALSE(sectors()->isParentSector(QStringLiteral("P"), QStringLiteral("p")));

    setMarkets({"SH"});
    sectors()->init();
    // Looked up only after the second `init`, so the nodes used from here on belong to the current
    // tree.
    CSectorDetail* index = sectors()->getSector(QStringLiteral("指数板块"));
    CSectorDetail* industry = sectors()->addSector(index, QStringLiteral("T行业"), 1, 0, 6);
    sectors()->addSector(industry, QStringLiteral("银行"), 1, 2, 6);
    EXPECT_TRUE(sectors()->isParentTsector(QStringLiteral("银行")));
    // True only for sectors below the industry folder, not for the folder itself.
    EXPECT_FALSE(sectors()->isParentTsector(QStringLiteral("T行业")));
    EXPECT_EQ(sectors()->getAllSectorList().value(QStringLiteral("银行")), sectors()->getSector(QStringLiteral("银行")));
}

TEST_F(SectorEdits, LeafSectorsOfTheUserFolders)
{
    CSectorDetail* folder = sectors()->addSector(m_mine, QStringLiteral("F"), 2, 0, 3);
    userSector("A", folder);
    // Fills the map that `leafUserSectors` returns, so it has to run after the sectors are added
    // and before the map is read.
    sectors()->getLeafNodeUserSector();
    const auto leaves = sectors()->leafUserSectors();
    EXPECT_TRUE(leaves.contains(QStringLiteral("我的自选")));
    EXPECT_TRUE(leaves.contains(QStringLiteral("A")));
    // F has a child, so the child stands in the map in its place; the same holds for the user
    // root.
    EXPECT_FALSE(leaves.contains(QStringLiteral("F")));
    EXPECT_FALSE(leaves.contains(QStringLiteral("我的")));
    EXPECT_TRUE(leaves.contains(QStringLiteral("股票持仓")));
    // The vendor import always leaves the two (here empty) folders "T概念"
    // and "T行业" under "指数板块": empty folders enter themselves.
    EXPECT_TRUE(leaves.contains(QStringLiteral("T行业")));
    EXPECT_FALSE(leaves.contains(QStringLiteral("指数板块")));
}

TEST_F(SectorEdits, LeafMapEntersAnEmptyPositionFolder)
{
    // All six trade types are switched off before `init`, so the position folder is built without
    // children and, being empty, enters the leaf map itself.
    luawrapper::LuaModuleCtrl::setAllowed("mdl_tradetype", "mdl_tradetype_stock", false);
    for (const char* f : {"mdl_tradetype_future", "mdl_tradetype_credit", "mdl_tradetype_option", "mdl_tradetype_ggt",
                          "mdl_tradetype_sgt"})
        luawrapper::LuaModuleCtrl::setAllowed("mdl_tradetype", f, false);
    sectors()->init();
    sectors()->getLeafNodeUserSector();
    EXPECT_TRUE(sectors()->leafUserSectors().contains(QStringLiteral("持仓板块")));
}

} // namespace
