#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codehelp/stockdetail.h"
#include "common/bsondefs.h"
#include "common/qvexport.h"
#include "common/singleton.h"
#include "dealrecs/instrumentdetail.h"
#include "market/sectorservices.h"
#include "rpcdefs/rpcsectorstock.h"
#include "sector/sectordetail.h"
#include "sector/sectorinfonode.h"
#include "sector/sectorlrucache.h"
#include "sector/sectortypes.h"

namespace net {
class RPCClient;
}

namespace KQ {

class CSectorFiler;

/**
 * The sector tree the host's sector windows show, and the member lists of
 * its sectors.
 *
 * The tree holds the system catalogue (market groups, futures, options,
 * positions, funds, custom, global markets, extended data, sector indices,
 * the Wind database), the user's folders and sectors, and the industry and
 * vendor sectors. Every node except the root is registered under its
 * upper-cased name, so names are unique in the whole tree and look-ups
 * ignore the case of Latin letters.
 *
 * Members of a sector live in one of three places:
 * - the system member lists (`getSectorStockList`), computed from the
 *   instrument list by the classification each time the catalogue is built
 *   and when the exchange client reports changed markets; a name is a
 *   system sector exactly when it has such a list;
 * - the member lists of position, constituent and expired-contract sectors;
 * - for every other sector, its member cache (`CSectorLruCache`): cache
 *   codes ("600000.SH") in a small file per sector.
 *
 * Reached through `utils::CSingletonT<KQ::CSectorManager>::instance()`. The
 * manager registers itself with `CSectorServices` (the market views' road to
 * the member lists) and withdraws when destroyed. A manager first asked
 * for off the application thread is moved to it by the singleton base.
 *
 * Threads. The tree changes only on the manager's (GUI) thread; there the
 * nodes and maps may be read without a lock. Every change of a node, of the
 * name registry and of the system member lists is made under
 * `m_lockSystemStock` taken exclusively, so other threads read them under it
 * taken shared: the members marked "any thread" do so, and a caller on
 * another thread that holds a node from `getSector` must not read its
 * fields or children without `m_lockSystemStock`; it uses the "any thread"
 * members instead. No signal is emitted while a manager lock is held. One
 * lock order for the whole manager: `m_mutexIndustry`, `m_mutexBuild`,
 * `m_codeMapMutex`, `m_lockSystemStock`, `m_lockConvertible`, `m_lockHSgt`.
 * `m_lgtMutex` comes before `m_lockSystemStock` (the "陆港通" member set is
 * built under it from the node and its member cache); the other locks are
 * leaves (nothing is taken while one is held).
 *
 * Workers (the industry download, the ex-rights computation) never touch
 * the tree or the member maps: their results reach them through a queued
 * call on the manager's thread. They are joined by the destructor, which
 * therefore waits for a download blocked in its request.
 *
 * Nodes are never freed while the manager lives: every node made (removed
 * and dropped ones included) stays in one owning store until the
 * destructor, so a node pointer the host holds stays valid.
 *
 * Signals are emitted on the manager's thread. `sigSectorChanged` carries
 * a change code: 0 a sector was added, moved or re-typed (name, parent
 * name); 1 removed (name, ""); 2 renamed (old, new, both upper-cased); 3
 * its members changed (name, instrument key or ""). It is emitted only
 * while the catalogue is built (`isInited`), so bulk building is silent.
 */
class QV_EXPORT CSectorManager : public QObject, public utils::CSingletonT<CSectorManager>, public ISectorLists
{
    Q_OBJECT

public:
    typedef mwservice::CInstrumentDetailPtr DetailPtr;
    typedef QList<DetailPtr> StockList;
    typedef std::map<std::string, std::vector<se::RPCSectorStock>> WeightSectorMap;

    CSectorManager();
    ~CSectorManager() override;

    // --- The tree (GUI thread unless stated) -------------------------------------

    /** The invisible root: empty name, authority 1, type 0, not registered by name. */
    CSectorDetail* getRootSector() const { return m_pRootSector; }
    /** The folder "我的"; null before `init`. */
    CSectorDetail* getUserSector() const { return m_pUserSector; }
    /** Whether the catalogue is complete (set at the end of a build and by `loadSettings`). Any thread. */
    bool isInited() const { return m_bInited.load(); }

    /**
     * Builds the tree: drops the previous one (its nodes stay allocated),
     * adds the catalogue folders the user's authorised markets, edition and
     * rights call for, then `loadAllSectorInfo`, then removes the member
     * files the loaded tree does not name (see "Saving the tree" below),
     * then emits `sigAllSectorInitFinsihed`. The host calls it once the
     * instrument list is installed; it may run again and gives the same tree.
     */
    void init();

    /**
     * Adds "交易所" with the exchange client's foreign markets and "品种"
     * with its foreign products (less those the trader centre hides from a
     * Dova user of kind 1 or 2) under `parent`. Logs and does nothing else
     * for a null parent.
     */
    void initGlobalMarketSector(CSectorDetail* parent);

    /**
     * Fills the member lists and loads every sector source, holding the
     * build lock; `isInited` is false meanwhile and true afterwards.
     */
    void loadAllSectorInfo();

    /** Empties the system member lists and re-classifies the whole instrument list. */
    void updateSystemSectorList();

    /**
     * Any thread. The node registered under the upper-cased name, or null.
     * Off the manager's thread the node's fields must not be read without
     * `m_lockSystemStock` (see the class comment).
     */
    CSectorDetail* getSector(const QString& name);

    /**
     * Adds a sector or folder (name upper-cased) under `parent`; null for a
     * null parent. A name with a system member list returns its node
     * unchanged. An existing node of the name is otherwise moved to the end
     * of `parent`'s children with the new authority, type and file type
     * (its name, children and members stay); else a new node is made.
     * Moving a node under itself or one of its descendants is refused: the
     * node comes back unchanged, nothing is emitted, a WARN line is logged.
     * A moved node's members follow it when its file type changes (to the new
     * type's member file); the host's moves reach the tree files at once (the
     * new place's first), a load's or rebuild's with the next save.
     * Emits code 0 (name, parent name).
     */
    CSectorDetail* addSector(CSectorDetail* parent, QString name, int authority, int type, int fileType);

    /**
     * Removes the node with its subtree: each removed sector's member file is
     * deleted and its cache dropped, and its name unregistered. A node named
     * "指数成分股板块" keeps its place, registration and cache (only its
     * descendants go). Nothing for null. Emits code 1 (name, "").
     * On disk the typed group's "sectorConfig.xml" is written without the
     * subtree first and the member files go after it; when that file cannot
     * be written the member files stay until a later save writes it.
     */
    void removeSector(CSectorDetail* node);

    /**
     * Renames a sector (both names upper-cased) and moves its members to the
     * member file of the new name. False when a sector of the new name
     * exists (another letter case of the same name included) or none of the
     * old one. Emits code 2 (old, new). On disk the new name's member file
     * is written first, then the typed group's "sectorConfig.xml", then the
     * old name's file is deleted; a step that fails leaves the later ones to
     * the next `saveSettings` (the rename itself holds in memory).
     */
    bool renameSector(QString oldName, QString newName);

    // --- Members of editable sectors (GUI thread) -------------------------------

    /**
     * Adds the instrument's cache code to the sector's member cache. False
     * when no sector of that name is registered (nothing is created) or the
     * instrument is null; true otherwise, also when it was a member already.
     * Emits code 3 (name as passed, instrument key) when the list changed.
     */
    bool addStockToSector(const QString& sector, const DetailPtr& instrument);
    /** The same for the exchange client's instrument of a key; false when the client does not know it. */
    bool addStockToSector(const QString& sector, const QString& key);
    /** The same with the node's name; false for a null node. */
    bool addStockToSector(CSectorDetail* sector, const QString& key);
    bool addStockToSector(CSectorDetail* sector, const DetailPtr& instrument);
    /**
     * Adds the exchange client's instruments of the keys (unknown keys
     * dropped) through the list form below with `append` true. False when
     * no sector of that name is registered.
     */
    bool addStockToSector(const QString& sector, QList<QString>& keys);
    /**
     * Replaces (`append` false) or extends the node's member cache with the
     * cache codes of the non-null records. False only for a null node.
     * Emits code 3 (name, "") when codes were added.
     */
    bool addStockToSector(CSectorDetail* sector, QList<DetailPtr>& records, bool append);

    /**
     * Adds the keys to the sector's member cache in one step; a key no
     * instrument has still yields a code (market and code split from the
     * key). Nothing when the sector is not registered. Emits code 3 (name,
     * "") when the list changed.
     */
    void addStockListToSector(const QString& sector, QVector<QString>& keys);

    /**
     * Removes the key's cache code from the sector's member cache. A key no
     * instrument has is turned into its code the way `addStockListToSector`
     * stored it (so such members can be removed too). False when the sector
     * is not registered; true otherwise, also when it was not a member.
     * Emits code 3 (name, "") when the list changed.
     */
    bool removeStockFromSector(const QString& sector, const QString& key);
    bool removeStockFromSector(CSectorDetail* sector, const QString& key);
    /** The list form: all keys in one removal. Nothing when the sector is not found. */
    void removeStockListFromSector(const QString& sector, QVector<QString>& keys);
    void removeStockListFromSector(CSectorDetail* sector, QVector<QString>& keys);

    /** Empties the member cache of the sector; emits code 3 when `notify` is set. Nothing for an unknown name. */
    void cleanStockFromSector(QString name, bool notify);

    /**
     * Announces that a user index belongs to a sector with a system member
     * list: emits code 3 (sector, index key) and returns true. False when
     * the sector has no system list, when a record of that list has the
     * key, or when the user-index manager has no index of the key. The list
     * itself is not changed.
     */
    bool addIndexToSector(const QString& sector, const QString& indexKey);

    /** Emits code 3 with "自定义股票" and "", also while the catalogue is being built. */
    void emitSig();

    // --- Member queries ------------------------------------------------------------

    /**
     * Any thread. Replaces `out` with the members of the sector of the
     * upper-cased name, from the first source that has it: the system
     * lists, the position and constituent lists, the expired-contract lists
     * (true also for an empty stored list), else the sector's member cache
     * turned back into instruments (true when any was found). False with
     * `out` untouched when no sector has the name.
     */
    bool getSectorStockList(const QString& name, StockList& out) override;
    /** Any thread. A copy of the system member list of the upper-cased name; empty when there is none. */
    StockList getSectorStockList(const QString& sector);
    /**
     * Appends (does not empty `out` first) the flat descriptions of the
     * exchange client's current records of the sector's system members.
     * False when the sector has no system list.
     */
    bool getSectorStockList(const QString& sector, QList<CStockDetail>& out);
    /** Any thread. The number of members: the system list's, else the member cache's; 0 for an unknown name. */
    int getStockSizeBySector(const QString& name);

    /**
     * The sectors (types 2 and 3) at any depth below the named node, into
     * `out` by name (later ones replace earlier of the same name).
     */
    void getSectorList(QString name, QMap<QString, CSectorDetail*>& out);
    /** The same below a node; the node itself and folders are not stored. */
    void getSectorsByRoot(CSectorDetail* root, QMap<QString, CSectorDetail*>& out);
    /** Any thread. A copy of the name registry. */
    QMap<QString, CSectorDetail*> getAllSectorList();
    /** Whether a proper ancestor of the named sector is named "T行业". */
    bool isParentTsector(QString name);
    /** Whether a proper ancestor of the sector `name` is named exactly `ancestor`. */
    bool isParentSector(const QString& ancestor, const QString& name);
    /** Whether a sector named `second` is found at any depth below the first sector named `first`. */
    bool checkDirectRelationship(const QString& first, const QString& second);

    /**
     * The sectors holding an instrument: user and other non-system sectors
     * with a system member list first, then system sectors, each in name
     * order. Empty when the exchange client does not know the key. System
     * lists are kept sorted by `instrumentPtrLessThan` (a list is re-sorted
     * only after it changed).
     */
    QList<CSectorDetail*> getStockSectorList(const QString& key);

    /** The engine's sector constituents with weights (filled by `initWeightShares`). GUI thread. */
    const WeightSectorMap& getSectorStocks() const { return m_mapSectorStocks; }
    /** The keys of the weighted table, in key order. */
    QList<QString> getWeightSectorList();
    std::list<std::string> getSectorList();

    /** Any thread. The industry of an instrument key at a classification level; empty when unknown. */
    QString getIndustryByCode(const std::string& key, int level) const;

    /** Any thread. The convertible bonds of a stock, from the first of the two convertible maps that has it. */
    QSet<QString> getConvertibleCodeByStock(const QString& stock);

    /** Rebuilds the leaf map of the user's folders, "指数板块" and "持仓板块". */
    void getLeafNodeUserSector();
    /** Enters `node` when it has no children, then walks its children. */
    void getLeafNodeUserSector(CSectorDetail* node);
    const QMap<QString, CSectorDetail*>& leafUserSectors() const { return m_mapLeafUserSector; }

    // --- Classification (GUI thread) ---------------------------------------------

    /**
     * The list classification: files every instrument of the list into its
     * market, product, option and index sectors, holding `m_lockSystemStock`
     * and `m_lockConvertible` for the run. A record filed again under a name
     * replaces its earlier filing in place (a list never holds one key
     * twice). The lists are sorted by (ExchangeID, InstrumentID) at the end.
     */
    void addStockListToSector(QList<DetailPtr>& records);
    /**
     * The map classification of the data centre's instruments: filed aside,
     * then merged into the system lists under the lock (a key already
     * listed is replaced in place); in the Dova edition, the empty sectors
     * of the "交易所" and "品种" folders are removed afterwards.
     */
    void addStockListToSector(const std::map<std::string, DetailPtr>& records);
    /** Files expired contracts into the expired-contract lists (expired convertibles into the system lists). */
    void addHistoryListToSector(std::vector<DetailPtr>& records);

    /**
     * Replaces "沪深可转债正股" with the instruments of the member file of
     * "可转债正股等权" in the "系统" folder (a missing or empty file empties it).
     */
    void loadConvertibleASector();

    // --- Sector files and settings (GUI thread) -------------------------------------

    /**
     * Adds a node read from another vendor's exports, with its subtree,
     * below `parent`. A folder becomes a group (authority 1, type 0; file
     * type by its name, or its parent's at depth two and below); a sector
     * with members becomes a sector of `type` (file type 4, 5 or 6 when its
     * name is "D概念", "T概念" or "T行业", else its parent's) unless a
     * sector of that name exists, and its member cache is replaced by the
     * members the instrument list knows (codes "600000.SH" or keys
     * "SH600000"). A folder whose name belongs to a node the import did not
     * make is skipped with its subtree (logged): the import never moves the
     * catalogue's or the user's folders.
     */
    void addSector(CSectorDetail* parent, boost::shared_ptr<SectorInfoNode> node, int type);

    /**
     * Reads the user's sectors from every "CustomSector" element below
     * `element` into "自选板块" (only when that sector exists); makes "我的自选"
     * editable under "我的" when there is no "自选板块". Marks the catalogue
     * built and emits `sigSectorInited`.
     */
    void loadSettings(QDomElement& element);
    /**
     * Writes the user's folders and sectors into `element` as nested "Item"
     * elements (system nodes are not written; the user sectors below a
     * system folder come out at the level of its nearest written ancestor).
     */
    void saveSettings(QDomElement& element, QDomDocument& document);
    /**
     * Writes back every dirty member cache, then every typed group's
     * "sectorConfig.xml" (those an edit left waiting first), then deletes the
     * member files of removed sectors no tree file names any more, and
     * empties the cache set. A file that cannot be written keeps its old
     * content and is logged once; a cache whose file was not written stays,
     * still dirty, and a tree file whose sectors' member files were not
     * written is not written either; the next call tries them again.
     */
    void saveSettings();

    /**
     * Writes the groups and sectors below "中金所指数" to
     * "windConfigSector.xml" of the index-configuration folder through a
     * temporary file. Without a "中金所指数" node nothing is written and the
     * old file stays; a failed write keeps it too (logged).
     */
    void saveIndexSector();
    /** Reads "windConfigSector.xml" below "中金所指数"; a missing or malformed file changes nothing. */
    void loadIndexSector();

    // --- Sectors from outside sources (GUI thread unless stated) ------------------

    /**
     * The index-constituent sectors from the instrument list's sector table:
     * below "指数成分股板块", one series folder per series of
     * "sectorstockinfo.csv" (else "其它系列指数") and one sector per index,
     * whose members go to its member cache; then "星空图指数".
     */
    void loadSectorStock();
    /** `loadSectorStock` and the code-to-index map with the catalogue marked in construction; emits `sigSectorInited`. */
    void reLoadSectorStock();
    /**
     * The SW and CSRC industry sectors from the engine's industry table
     * below "指数板块" (the five groups rebuilt, the Hong Kong ones added to).
     */
    void loadIndustrySectorStock();
    void requestIndustrySectorStock();
    /** `loadIndustrySectorStock` and the industry code map, then `sigReInitIndustry`. */
    void reLoadIndustrySectorStock();
    /** Replaces `out` with a copy of the industry code map (group, industry, member keys). */
    void getIndustrySectorStock(QMap<QString, QMap<QString, QVector<QString>>>& out);
    /** Returns at once; the concept-sector refresh runs later on the manager's thread. */
    void loadGNSectorStock();
    void requestGNSectorStock();
    /** Builds the expired-contract folders below "过期合约". */
    void loadHsitorySector();
    /**
     * The index-constituent sectors from the engine's weighted table: below
     * "指数成分股板块" by series, each index's members as its system list
     * (under the upper-cased name, replaced on every rebuild). Marks the
     * catalogue in construction meanwhile and emits `sigSectorInited`.
     */
    void loadIndexSectorStock();
    /** Rebuilds "板块指数成分", one empty sector per sector index of "板块指数". */
    void loadSectorIndexConstituents();
    /** Returns at once; `loadSectorIndexConstituents` runs later on the manager's thread. Any thread. */
    void reloadSectorIndexConstituents();
    /** Rebuilds "星空图指数" below "指数板块" from the instrument list's sector codes. */
    void loadStarryIndexSector();
    /** Emits `sigUpdateSelfSelect` with the arguments. */
    void updateSelfSelect(bool flag, QVector<QString> keys);
    /** The "AH股" sector and the A/H pairs from "AH股.csv"; an unreadable file keeps the old ones. */
    void loadAHSectorStock();

    /** The name of the first industry (in name order) of `group` whose members hold `code`; empty when none. */
    QString getSectorByIndustry(QString group, QString code);

    // --- Code maps and member answers ---------------------------------------------------

    /** Any thread. The system sectors holding a key (main market sectors first), else its industry sectors. */
    QList<QString> getStockSectorNames(const QString& key);
    /** Any thread. The keys of the industry index instruments whose industry holds the key. */
    QList<QString> getStockIndexCodes(const QString& key);
    /** Any thread. The industry, concept, region and CSRC sectors holding a key (Hong Kong ones as a fall-back). */
    QList<CSectorDetail*> getOftenStockSectorList(const QString& key);
    /** The stock's SW industry sector of level 1, 2 or 3; empty for another level or none. */
    QString getSWSectorByStock(const QString& stockKey, int level);

    QString getHStockByAStock(const QString& aKey);
    QString getAStockByHStock(const QString& hKey);
    bool isAHSector(const QString& name) const;
    /** Any thread. Whether the code stands in both Hong Kong connect lists. */
    bool isHSgtCoincideCode(const std::string& code);
    bool isHSgtTogetherSector(const QString& name) const;
    /** Any thread. Whether the instrument belongs to the sector "陆港通" (its member set is built on first use). */
    bool isLGTSectorStock(const std::string& market, const std::string& code);
    /** The instrument key of a sector index by its name; empty when unknown. */
    QString getBkzsCodeByName(const QString& name);
    bool isConvertibleBondSector(const QString& name) const;
    /** A copy of the engine's weighted members of a sector into `out`; false (out untouched) when unknown. */
    bool getSectorStock(const std::string& code, std::vector<se::RPCSectorStock>& out);
    bool getSectorStocks(const std::string& code, std::vector<se::RPCSectorStock>& out);
    bool getSectorStocks(const QString& code, std::vector<se::RPCSectorStock>& out);
    /** The system list of the upper-cased name, or one shared empty list. GUI thread; valid until the list changes. */
    const StockList& getSectorStockListRef(const QString& name);
    /** Does nothing. */
    void setSectorStockListToCenter();

    // --- Typed groups from the member-cache folders, the sector archive ------------
    //
    // GUI thread. The archive "Sector.zip" in the external-data folder is
    // taken by the next `loadIndexAllSector`: it is checked and unpacked
    // whole (`CSectorArchive`, limits "sectorZipMaxEntries" and
    // "sectorZipMaxBytes" of `KQ::getConfig`) before the folders of "T概念",
    // "D概念", "T行业" and "地域" are replaced by its content (existing
    // files elsewhere are kept) and the archive is deleted. An archive that
    // fails any check changes no folder and is renamed "Sector.zip.bad"
    // (replacing an older one), with a log line; one that could not be
    // unpacked for a write error (a full or read-only disk) changes no folder
    // either and stays for the next start. A link standing for one of the
    // four folders is removed as a link, and nothing of the archive is
    // written through a link.

    /** Announces every user-defined index as a member of "自定义指数"; nothing when that sector is missing. */
    void loadCusotmIndexSector();
    /**
     * Rebuilds the typed groups 15, 21, 22, 23, 5, 24, 25, 26 and 27 (in this
     * order) below "指数板块": each group's sectors and member files are
     * removed, then every file of "Sector/Temple/<type name>" becomes a
     * sector of the group and is moved into the type's folder under the
     * sector's upper-cased name. A file whose target exists (other than a
     * removed sector's of the group) stays staged (its sector is still
     * added); a name `KQ::safeFilePath` refuses is skipped and logged. On
     * disk each group is one change: the staged files are copied in, the
     * group's "sectorConfig.xml" is written, then the old sectors' files and
     * the staged files go (they stay while that file cannot be written).
     * Rebuilding "其他" makes the "陆港通" membership test read its members
     * afresh; at the end the convertibles' stocks are reloaded. Nothing
     * without "指数板块".
     */
    void reloadOtherSector();

private:
    /**
     * Checks, unpacks and installs the archive, or sets it aside when it is
     * itself at fault; an archive that could not be unpacked for a write
     * error (a full or read-only disk) stays for the next start. True when
     * it was installed.
     */
    bool unpackSectorArchive(const QString& archive);
    /** Renames a refused archive with ".bad" (an older one replaced) and logs. */
    void setAsideSectorArchive(const QString& archive);

    // --- Saving the tree (sectormanager_saves.cpp) ----------------------------------
    //
    // The tree files ("sectorConfig.xml" of each typed group, `savedTreeType`)
    // name the sectors; each sector's members are in its member file. The
    // disk steps of a save or an edit are ordered so that a kill between any
    // two leaves the old or the new tree on disk: a member file is written
    // before a tree file names its sector, a node that changes trees is
    // written into its new tree before it leaves the old one, and a member
    // file is deleted only after the tree file that named the sector was
    // written without it. A step that fails (a full or read-only disk) stops
    // the steps that must follow it; they wait, in order, for the next save
    // (`saveSettings`), and the edit stays in memory. `init` then removes
    // the member files of each typed folder whose tree file it read that no
    // sector of the loaded tree names (the left-overs of a kill).

    /** A member file to delete once the tree file of `tree` (0: none) no longer names its sector. */
    struct RetiredMembers
    {
        CSectorLruCache::CachePtr cache;  // retired (`SecotrCache::retire`): its file is the one to delete
        int tree = 0;
        bool drop = true;  // drop the cache from the cache set once the file is gone
    };
    /** The disk steps of one edit, in their order. */
    struct TreeSteps
    {
        std::vector<CSectorLruCache::CachePtr> members;  // member files, written first
        QList<int> trees;                                // tree files, the new places first
        std::vector<RetiredMembers> retired;             // member files, deleted last
    };

    /** The sector type whose "sectorConfig.xml" a typed group of this (upper-cased) name writes; 0 for none. */
    static int savedTreeType(const QString& upperName);
    /** The tree file (its type) that names the node: that of the nearest typed group at or above it; 0 for none. */
    int treeOf(const CSectorDetail* node) const;
    /** Writes the dirty member caches of the group and every node below it; a name in `failed` is not tried again. */
    bool flushMembersBelow(const CSectorDetail* group, QSet<QString>& failed);
    /**
     * Writes the tree file of a type after the member files of its sectors;
     * removes it when the tree has no group of that type any more.
     */
    bool writeTree(int type, QSet<QString>& failed);
    /** `testRrecursiveSave`: the typed group's "sectorConfig.xml" alone; false (logged) when not written. */
    bool writeTypedTree(CSectorDetail* group);
    /** Writes the tree files of every typed group not in `skip`, in type order. */
    void saveTypedTrees(QSet<QString>& failed, const QSet<int>& skip);
    /**
     * Queues the steps of an edit and writes its member files; with `now`
     * also the waiting tree files and deletions (else they wait for the
     * next save, except the deletions no tree file stands before).
     */
    void commitTreeSteps(TreeSteps& steps, bool now);
    /**
     * Writes the waiting tree files, each edit's in its order; true when none
     * waits any more. The types written go to `written`.
     */
    bool writePendingTrees(QSet<QString>& failed, QSet<int>* written = nullptr);
    /** Whether the tree file of a type still waits to be written. */
    bool isTreeWaiting(int type) const;
    /** Deletes the retired member files whose tree file was written (with `treeless` only those without one). */
    void settleRetired(bool membersWritten, bool treelessOnly = false);
    /** `recursiveRemoveSector`'s work, its disk steps into `steps`. */
    void removeSubtree(CSectorDetail* node, TreeSteps& steps);
    /** A node's file type changed: its members follow it to the new type's member file. */
    void retypeMembers(CSectorDetail* node, int oldFileType, int oldTree, TreeSteps& steps);
    /** Whether an edit now is the host's own (the tree is built, no load or rebuild runs). */
    bool isHostEdit() const { return m_bInited && m_nDeferSaves == 0; }
    /** Forgets what waits for the next save (the tree is read again from disk). */
    void forgetPendingSaves();
    /** Removes the member files the loaded tree does not name (see above). */
    void sweepMemberFolders();
    /** Saves the sectors the vendor take-over made (trees 5 and 6, members first), then removes their tables. */
    void finishVendorTakeOver();

    std::vector<RetiredMembers> m_listRetired;  // manager thread: deletions waiting for their tree file
    QList<QList<int>> m_listPendingTrees;       // manager thread: tree files to write, per edit in its order
    QSet<int> m_setReadTrees;                   // manager thread: types whose tree file `init` read
    int m_nDeferSaves = 0;                      // manager thread: > 0 while tree files are not to be written
    QStringList m_listVendorTables;             // manager thread: tables taken over, removed once saved

signals:
    void sigSectorInited();
    void sigSectorChanged(int code, QString first, QString second);
    void sigReInitIndustry();
    void sigUpdateSelfSelect(bool flag, QVector<QString> keys);
    void sigDividSector();
    void sigPopQuoterSelectDialog();
    void sigAllSectorInitFinsihed();
    void sigPositionReInited();

public slots:
    void slotDividSectorData();
    void slotStockListChange(const std::set<std::string>& markets);

protected:
    /** The node of an upper-cased name without taking the lock: for the manager's thread and lock holders. */
    CSectorDetail* getSectorUnlocked(const QString& upperName) const;
    /** Any thread. Whether the upper-cased name has a system member list. */
    bool isSystemSector(const std::string& name);
    bool isSystemSector(const QString& upperName);

    void recursiveRemoveSector(CSectorDetail* node);

    /** Re-reads the records of editable sectors' system lists and re-classifies the data centre's instruments. */
    void loadSystemStockList();

    /**
     * Files a futures record under "夜市" when its product trades at night,
     * under "套利合约" when its code holds "&", under "期货期权" when it looks
     * like an option (whose underlying's key then goes into `optionBoard`).
     * Returns false in every case. Called under the classification's locks;
     * takes none.
     */
    bool tryAddNightFutureOption(const std::string& market, const std::string& code, DetailPtr& record,
                                 std::set<std::string>& optionBoard);

    /** Copies the engine's weighted sector table and gives its members the instruments' names and closes. */
    bool initWeightShares();

    /** Rebuilds the constituent sectors from the engine's weighted table (see `loadIndexSectorStock`). */
    void doLoadIndexSectorStock();
    /** Reads "localSectorInfo.txt" into the tree and refreshes the industry code map from the engine. */
    void doLoadIndustrySectorStock();
    /**
     * Any thread. Fills `codes` with the members of a sector as codes for the
     * data services ("600000.SH", futures with the maker's market code).
     */
    void centerGetSectorStocksCallBack(const std::string& sectorName, std::vector<std::string>& codes);

    // Loaders and map builders of the whole-catalogue load.
    /** Makes "我的" (when missing) and reads its sectors from its member-cache folder; then "我的自选" when missing. */
    void loadCustomSelectSector();
    /**
     * Unpacks "Sector.zip" of the external-data folder when there is one
     * (see `reloadOtherSector`'s block), then makes the typed groups 4 to 17
     * and 21 to 27 below "指数板块" (their folders made when missing) and
     * reads each one's sectors. Nothing without "指数板块".
     */
    void loadIndexAllSector();
    /** Makes "WIND数据库" (when missing) below the root and reads its sectors. */
    void loadWindDBSector();
    /** Fills the industry code map (group, industry, member keys) from the engine's industry table. */
    void fillIndustrySectorCodeMap();
    void updateCode2Sector();
    void updateOftenCode2Sector(bool reload);
    void recursiveUpdateOftenCode2Sector(CSectorDetail* node, bool reload, bool hongKong);
    void updateOftenCode2Index();
    void recursiveUpdateOftenCode2Index(CSectorDetail* node);

    // The three XML forms of the user's sectors.
    void recursiveSaveSettings(CSectorDetail* node, QDomElement& element, QDomDocument& document);
    void recursiveLoadSettings(CSectorDetail* parent, QDomElement& element);
    void testSaveCustomSector();
    void testRrecursiveSave(CSectorDetail* group);
    void testRrecursiveSaveDetail(CSectorDetail* node, QString folder, QDomElement& element, QDomDocument& document);
    /** Reads the typed group's "sectorConfig.xml" below `group` (not null). */
    void testLoadCustomSector(CSectorDetail* group);
    void recursiveSaveSector(CSectorDetail* node, QDomElement& element, QDomDocument& document);
    void recursiveLoadSector(CSectorDetail* parent, QDomElement& element);

    // --- Data, in the order the other members rely on -----------------------------

    boost::signals2::signal<void()> m_sigIndustryUpdated;
    boost::recursive_mutex m_mutexBuild;
    boost::shared_ptr<CSectorLruCache> m_pLruCache;
    std::atomic<bool> m_bInited{false};
    std::atomic<bool> m_bSectorDataRequested{false};
    CSectorDetail* m_pRootSector = nullptr;
    CSectorDetail* m_pUserSector = nullptr;
    WeightSectorMap m_mapSectorStocks;
    QMap<QString, StockList> m_mapSystemStock;           // under m_lockSystemStock
    QMap<QString, QSet<QString>> m_mapPositionStockKey;
    QMap<QString, CSectorDetail*> m_mapSector;           // under m_lockSystemStock
    QMap<QString, CSectorDetail*> m_mapLeafUserSector;
    QMap<QString, QMap<QString, QVector<QString>>> m_mapIndustrySectorStock;
    StockList m_listShDividStock;
    StockList m_listSzDividStock;
    QString m_qsGuid;
    QMap<QString, StockList> m_mapOtherSectorStockList;  // under m_lockSystemStock
    boost::shared_mutex m_lockHistory;
    QMap<QString, StockList> m_mapHistoryStock;          // under m_lockHistory
    QMap<QString, QStringList> m_mapCode2Sector;         // under m_codeMapMutex
    QMap<QString, QStringList> m_mapOftenCode2Sector;
    QMap<QString, QStringList> m_mapOftenCode2HKSector;
    QMap<QString, QStringList> m_mapOftenCode2Index;
    boost::shared_mutex m_lockSystemStock;
    boost::shared_mutex m_codeMapMutex;
    QMap<QString, QString> m_mapAStock2HStock;
    QMap<QString, QString> m_mapHStock2AStock;
    boost::shared_mutex m_lockHSgt;
    QList<std::string> m_listHSgtCode;                   // under m_lockHSgt
    QMap<QString, QString> m_mapBkzsCode;                // sector-index name to instrument key
    QMap<QString, QString> m_mapIndexSectorType;         // sector-index folder to industry type name
    boost::shared_mutex m_lgtMutex;
    QSet<quint64> m_listLgtCodeHash;                     // under m_lgtMutex: hashes of the members of "陆港通"
    boost::shared_mutex m_lockConvertible;
    QMap<QString, QSet<QString>> m_mapStockConvertible;  // under m_lockConvertible
    QMap<QString, QSet<QString>> m_mapStockConvertible2; // under m_lockConvertible
    mutable boost::recursive_mutex m_mutexIndustry;
    std::map<std::string, std::vector<std::string>> m_mapSwIndustryStock; // under m_mutexIndustry
    std::map<int, QMap<std::string, QString>> m_mapIndustryByCode;       // under m_mutexIndustry: level, key, name

    // --- Industry classification download ------------------------------------------
    //
    // The SW industry classification, fetched from the quote server on a
    // download thread of its own, kept in "Industry/IndustryData.txt" below
    // the external-data folder (UTF-8, first line the trading day, then one
    // line per industry: name, ",", each member key and ","), and answered
    // by `getIndustryByCode`. The download thread only requests and parses:
    // the parsed tables reach the two maps through a queued call on the
    // manager's thread, which swaps them in under `m_mutexIndustry`, writes
    // the file, shows the message and then invokes `m_sigIndustryUpdated`
    // (on the manager's thread, with no manager lock held). The thread is
    // joinable: the destructor waits for it, also for a request still
    // waiting for its reply (that reply is then dropped).
public:
    /** Level (1 to 3), instrument key, industry name. */
    typedef std::map<int, QMap<std::string, QString>> IndustryLevelMap;
    /** Industry name as received (with its level prefix), member keys in reply order. */
    typedef std::map<std::string, std::vector<std::string>> IndustryStockMap;

    /**
     * GUI thread. Starts a download unless one runs, one succeeded, or the
     * file's trading day is not older than the client's (then it only marks
     * the data current). Shows "当前行业信息已是最新!" when a download ran or
     * succeeded; with no usable quote client, emits
     * `sigPopQuoterSelectDialog` and shows why. Returns at once; messages
     * and the signal come after the build lock is released.
     */
    void tryRequestAllSectorData();

    /**
     * GUI thread. Reads the industry file into the level map (replaced
     * whole; the download's industry list is not touched). A missing file
     * keeps both maps and logs "local sector data not exist.".
     */
    void loadIndustryDataInfo();

    /** The signal invoked on the manager's thread after a download was parsed and saved. */
    boost::signals2::signal<void()>& industryUpdatedSignal() { return m_sigIndustryUpdated; }

protected:
    /**
     * Body of the download thread: "requestByDaily" through `client`, then
     * `processAllSectorList` with the reply. An empty client, or a thrown
     * `bson::BSONObj`, `std::exception` or anything else clears the request
     * flag and is logged; the maps stay as they were.
     */
    void doRequestSectorData(boost::shared_ptr<net::RPCClient> client);

    /**
     * Any thread. Parses a reply (see `parseIndustryReply`; a malformed
     * record throws and changes nothing). On the manager's thread the result
     * is applied at once, from another thread through a queued call: an
     * empty result empties both maps, clears the request flag and shows
     * "未获取到行业信息!"; otherwise the maps are swapped in, saved, then
     * "更新行业信息成功!" is shown and `m_sigIndustryUpdated` invoked. When the
     * file could not be written, the new maps stay in use, the request flag
     * is cleared (the next request downloads and saves again) and
     * "行业信息已更新, 但未能保存到本地!" is shown instead.
     */
    void processAllSectorList(const bson::BSONObj& reply);

    /**
     * Writes the industry file from `m_mapSwIndustryStock` and the client's
     * trading day (folder made when missing; written through a temporary
     * file under the build lock). Failures are logged "save industry data
     * failed, ..." and leave the old file.
     */
    void saveIndustryDataInfo();

    /**
     * Any thread; pure. Reads the industry records of a reply into `levels`
     * and `stocks` (emptied first). Only "申万行业" records whose name has a
     * level are used; a record whose name or a member key holds CR, LF or
     * "," is dropped (logged). Throws `std::runtime_error` when a record's
     * "2", or a used record's "1" or "4", is missing or not a string.
     */
    static void parseIndustryReply(const bson::BSONObj& reply, IndustryLevelMap& levels, IndustryStockMap& stocks);

    /**
     * Any thread; pure. Reads the content of an industry file into `levels`
     * (emptied first) and its first line into `tradeDay`; returns the
     * number of lines after the first. Lines without a name of a level are
     * skipped; never throws.
     */
    static int parseIndustryFile(const std::string& content, IndustryLevelMap& levels, std::string& tradeDay);

    /** The content of an industry file for a trading day and industry list. */
    static std::string formatIndustryFile(const std::string& tradeDay, const IndustryStockMap& stocks);

private:
    /** `saveIndustryDataInfo`; true when the file was written. */
    bool writeIndustryDataInfo();
    /** Manager's thread: the end of a parsed download (see `processAllSectorList`). */
    void applyIndustryData(IndustryLevelMap& levels, IndustryStockMap& stocks);
    /** Destructor: drops any reply still to come and waits for the download thread. */
    void joinIndustryDownload();

    boost::thread m_threadIndustry;              // the download thread; joined by the next start and the destructor
    std::atomic<bool> m_bReleasing{false};       // set by the destructor: a reply arriving then is dropped

private:
    friend class CSectorFiler;

    /** Makes a node owned by the store. */
    CSectorDetail* makeNode(const QString& upperName, int type, int authority, int fileType);
    /** The member cache of a node (its upper-cased name and file type). */
    CSectorLruCache::CachePtr cacheOf(const CSectorDetail* node);
    /** Emits code 3 when the catalogue is built. */
    void notifyMembers(const QString& sector, const QString& third);
    /** The cache code a key was stored under: its instrument's, else the code split from the key. */
    std::string cacheCodeOfKey(const QString& key);
    /** The instruments of "可转债正股等权", read before the classification's locks are taken. */
    StockList readConvertibleASector();
    /** Under `m_lockSystemStock` exclusive: makes the (upper-cased) system list's order stale for `getStockSectorList`. */
    void markUnsorted(const QString& name)
    {
        m_setUnsortedLists.insert(name);
        m_mapSearchKeys.remove(name);
        m_bSearchReady = false;
    }
    /** Under `m_lockSystemStock` exclusive: sorts the changed system lists and indexes them for the search. */
    void prepareStockSearch();
    /** The result of `getStockSectorList` for a found instrument, with the system lists sorted. */
    QList<CSectorDetail*> collectStockSectors(const std::string& key, const DetailPtr& instrument) const;
    typedef QMap<QString, QStringList> CodeMap;
    void collectOftenCode2Sector(CSectorDetail* node, CodeMap& map, int depth);
    void collectOftenCode2Index(CSectorDetail* node, CodeMap& map, int depth);
    /** The series table of "sectorstockinfo.csv": index name to series name. */
    QMap<QString, QString> readSeriesTable();
    /** The industry code map changed: the reverse index of `getSectorByIndustry` is stale. */
    void industryMapChanged() { m_mapIndustryByMember.clear(); }

    /** The catalogue folders of `init`, step 3. */
    void buildCatalogue(const std::set<std::string>& markets, bool dova);
    /** `init`'s take-over of the vendor exports below "指数板块". */
    void importVendorSectors();
    void importNode(CSectorDetail* parent, const boost::shared_ptr<SectorInfoNode>& node, int type, int depth);
    void loadSettingsLevel(CSectorDetail* parent, const QDomElement& element, int depth);
    void loadSectorLevel(CSectorDetail* parent, const QDomElement& element, int depth);

    std::deque<std::unique_ptr<CSectorDetail>> m_nodeStore; // manager thread; every node ever made
    QSet<QString> m_setUnsortedLists;                       // under m_lockSystemStock
    // The members of each searchable system list as sorted identities
    // (market, NUL, code): `getStockSectorList` searches these contiguous
    // keys instead of the records. Valid while m_bSearchReady is set.
    QHash<QString, std::vector<std::string>> m_mapSearchKeys; // under m_lockSystemStock
    bool m_bSearchReady = false;                             // under m_lockSystemStock
    CSectorFiler* m_pFiler = nullptr;                       // the classification run's filer, if one runs
    QSet<const CSectorDetail*> m_setImported;               // nodes the vendor import made
    // group, member key: the first industry of the group (name order) holding it
    QHash<QString, QHash<QString, QString>> m_mapIndustryByMember; // manager thread

    // --- Reactions: instrument-list changes, trading days, positions, the
    // --- engine's custom sectors, GUIDs and the ex-rights sectors
    // --- (sectormanager_reactions.cpp, sectormanager_divid.cpp) -----------------
    //
    // The two slots declared above belong here. `slotStockListChange`: in the
    // Dova edition, when the foreign futures ("WP") changed, rebuilds
    // "交易所" and "品种" below "全球市场", re-classifies the system lists
    // and emits `sigSectorInited`; otherwise only logs. `slotDividSectorData`:
    // replaces the lists of "沪市除权", "深市除权" and "沪深除权" with the last
    // computation's stocks (under `m_lockSystemStock`), then emits code 3 for
    // "沪深除权", "沪市除权" and "深市除权", in this order.
public:
    /** A new trading day: `resetComponentStocks`. GUI thread. */
    void handleTradeDateChange();

    /** The manager's GUID text, made on the first call and the same afterwards. GUI thread. */
    QString getGuid();
    /**
     * Cuts `text` at its first "GUID_SPLIT_POINT", keeping what stands before
     * it (empty when the text begins with it); a text without the marker is
     * left as it is.
     */
    static void parseGuid(QString& text);
    /** Bit 0 of a node's authority value. */
    static bool isSystem(int authority) { return (authority & 1) != 0; }
    /** Announces changed custom stocks: code 3 with "自定义股票" and "" (see `emitSig`). */
    void customeStockChange();

    /**
     * Tells the engine the members of a custom or position sector. `name` is
     * trimmed in place. A name that is no leaf of the user's, index or
     * position folders gets `callback(1)` at once when a callback is given
     * (the engine is not asked). The members are the sector's system list
     * (`name` as trimmed), else its member cache (an empty one sends an empty
     * list), as "market.code" in the engine's notation; the operation is 0
     * for "股票持仓", "期货持仓" and "融资融券持仓" and 1 otherwise. The engine
     * calls `callback` with its result, on a thread of its own. Only a name
     * no sector has, without a callback, sends nothing (logged). GUI thread.
     */
    void updateSectorListChanged(QString& name, boost::function<void(int)> callback);

    /**
     * Adds a position instrument to the member lists of a position sector
     * (the name as given, not upper-cased), once per instrument key. Null
     * instruments are ignored. GUI thread; the lists are written under
     * `m_lockSystemStock` for the readers on other threads.
     */
    void addPositionToSector(const QString& sector, DetailPtr instrument);
    /**
     * Rebuilds the six position groups below "持仓板块" from the user's
     * accounts: one group per account type shown (1 "期货持仓", 2 "股票持仓",
     * 3 "融资融券持仓", 6 "股票期权持仓", 7 "沪港通持仓", 11 "深港通持仓"),
     * one sector per account, named by its `accountKey`. Accounts of other
     * types, with an empty key, or whose key names a sector elsewhere in the
     * tree are skipped (the last logged: the tree's names are unique, and
     * that sector is not moved). Nothing is added without "持仓板块". Asks no
     * rights. When the catalogue was built, emits code 3 ("持仓板块" twice)
     * and then `sigPositionReInited`. GUI thread.
     */
    void updatePositionSector();
    /** Whether the name is one of the six position groups or a sector below one of them. */
    bool isPositionSector(const QString& name);

    /**
     * Starts the ex-rights computation on the worker thread "saveDivedData"
     * and returns at once. The worker reads the Shanghai and Shenzhen stocks
     * of the trader centre's data centre and their stored ex-rights records;
     * the stocks whose last record lies ahead reach "沪市除权", "深市除权" and
     * "沪深除权" through a queued call on the manager's thread
     * (`sigDividSector`, then `slotDividSectorData`). A start while a
     * computation runs is ignored (logged). The destructor stops a running
     * computation and joins the worker; its result is then dropped. GUI thread.
     */
    void initDividSector();

protected:
    /**
     * The new-trading-day reload: the system lists, the engine's weights, the
     * index constituents (then `sigSectorInited`) and the industry sectors;
     * the time of each step is logged. Every list is replaced, never added
     * to, so repeated resets keep their sizes.
     */
    void resetComponentStocks();
    /**
     * The computation itself, on the calling thread (the worker): touches no
     * tree or member map; its two lists travel in a queued call that stores
     * them and emits `sigDividSector` on the manager's thread. Stops early,
     * posting nothing, once the destructor asks it to.
     */
    void saveDividData();

private:
    /** Stops a running ex-rights computation and joins its thread. */
    void joinDividWorker();

    std::thread m_threadDivid;                 // joined by joinDividWorker (destructor, next start)
    std::atomic<bool> m_bDividRunning{false};  // a computation runs (until its result lands)
    std::atomic<bool> m_bDividStop{false};     // the destructor asks the worker to stop
};

} // namespace KQ
