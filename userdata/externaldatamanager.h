#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

#include <boost/asio/io_service.hpp>
#include <boost/function.hpp>
#include <boost/thread/thread.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "formula/imsgreceive.h"
#include "records/productbasicinfo.h"
#include "tickbase/quoterbase.h"
#include "userdata/externaldatainfo.h"
#include "userdata/productexternaltype.h"

namespace KQ {

namespace detail {
class CallbackGuard;
}

/**
 * The external-data store: the user's own series of the pseudo-market "ED"
 * and the investment products built on them, kept as a catalog tree of
 * folders and items, one ".info" descriptor per item in the period folders
 * below `KQ::getExternalDataDir()` + "/ED", and the folders of the tree in the
 * settings element "externalDataCatalog".
 *
 * ## Lifecycle
 * Reached through `utils::CSingletonT<CExternalDataManager>::instance()`,
 * created and released on the GUI thread. Creating it starts a pool of 8
 * worker threads, registers with the message centre for message type 24
 * (creating the message centre, and with it the formula manager, when they
 * do not exist) and installs the four engine hooks `se::s_getExternalDataList`,
 * `se::s_createExternalData`, `se::s_loadExternalData` and
 * `se::s_createExternalDataFolder`. Destruction unregisters, clears the
 * hooks, waits for a hook call in flight (copies of the hooks the engine
 * still holds answer empty from then on), stops the pool and frees the nodes.
 *
 * ## Threads
 * Every member may be called on any thread; the engine calls the hooks on
 * its own threads. One recursive catalog lock serialises all catalog work.
 * It is never held across an engine call (`removeMeta`, `fetchCacheData`,
 * `downServerAndGenerateData`) or a signal. The signals are emitted on the
 * manager's own thread (the GUI thread) only, in the order the changes
 * were made: an operation on that thread emits them (and any still due
 * from other threads) before it returns; a change a hook or a pool task
 * makes on another thread has its signals handed to the manager's thread
 * by a queued call. Drops of the engine's cache run on the calling thread
 * once the outermost operation has released the lock.
 *
 * Node pointers handed out (`getRootCatalog`, `getCatalog`, `getDataList`,
 * ...) are for the GUI thread: a removed node is freed later, by the GUI
 * thread's event loop, never while a hook runs, so a pointer stays valid
 * until the GUI thread returns to its event loop. Reading a node's fields
 * while a hook changes the tree is not synchronised; use the copying
 * queries (`getDataInfo`, `getDataKeyList`) off the GUI thread.
 *
 * ## Names
 * Item names become file names ("<period folder>/<name>.info", ".DAT2"). A
 * name that `KQ::safeFilePath` refuses (checked with the longest suffix,
 * ".DAT2") is refused by every operation that would make it a file, with a
 * log line: `addData` and `renameData` return false, the creation hooks
 * answer "", message type 24 adds nothing and a scanned descriptor naming
 * it is skipped. Names are compared case-sensitively.
 */
class QV_EXPORT CExternalDataManager : public QObject,
                                       public IMsgReceive,
                                       public utils::CSingletonT<CExternalDataManager>
{
    Q_OBJECT

public:
    /** Downloaded series: name (UTF-8) -> (time, value) pairs. */
    typedef std::map<std::string, std::vector<std::pair<int64_t, double>>> DownloadedSeries;
    typedef boost::function<void(const std::string&, long long, long long)> ClearCallback;
    typedef QMap<int, QMap<QString, QList<QString>>> ProductGroupMap;

    CExternalDataManager();
    ~CExternalDataManager() override;

    // --- Catalog queries (case-sensitive names) ------------------------------

    /** The unnamed root (kind 0); never in the name map. */
    CExternalDataInfo* getRootCatalog() const;
    /** The node of that name (folder or item), or null. */
    CExternalDataInfo* getCatalog(const QString& name) const;
    bool isExist(const QString& name) const;
    /** A copy of the node of that name, or a default record. */
    CExternalDataInfo getDataInfo(const QString& name) const;
    /** Every node name (folders too), ascending. */
    QList<QString> getDataKeyList() const;
    /** Every node (folders too), in ascending name order. */
    QList<CExternalDataInfo*> getDataList() const;
    /**
     * The folder a new item near this node belongs in: the name itself for a
     * folder, the parent's name for an item with a parent, else "外部数据".
     */
    QString getNearCatalogName(const QString& name) const;
    /** The data items of the named node's subtree (pre-order); empty for an unknown name. */
    QList<CExternalDataInfo*> getCatalogDataList(const QString& name) const;
    /** Pre-order walk: the node itself when it is an item, then each child; nothing for null. */
    void getDataList(CExternalDataInfo* node, QList<CExternalDataInfo*>& out) const;
    /** Walks the node's children: childless items are appended, children with children walked. */
    void getDataList(QList<CExternalDataInfo*>& out, CExternalDataInfo* node) const;
    /** Whether the node exists, has a parent and the parent is "投中产品分析" or "投前产品分析". */
    bool isUEExternal(const QString& name) const;
    /** 0.0001 for a product item, else `getPricePrecision("ED", name)`. */
    double getPriceTicket(const QString& name) const;

    // --- Catalog changes -----------------------------------------------------

    /**
     * The node of that name below `parent`: null for a null parent, a parent
     * that is not a folder of this catalog, or an empty name; the existing
     * node (of whatever kind, unchanged, no signal) when the name is used;
     * otherwise a new node, after which `sigDataChanged` (0, name) and
     * `sigCatalogChange` (0, name, parent name) are emitted.
     */
    CExternalDataInfo* addCatalog(CExternalDataInfo* parent, const QString& name, EExternalDataType kind);
    /**
     * Deletes a folder with its content: child folders recursively, items
     * with `removeData` (files and signals included), then the folder itself
     * (`sigDataChanged` (1, name)). Null, the root and nodes not in this
     * catalog are ignored (logged).
     */
    void recursiveRemoveCatalog(CExternalDataInfo* node);
    /**
     * Moves the named items into the target folder, rewriting their
     * descriptors; `sigCatalogChange` (1, ...) and (0, ...) per moved item and
     * `sigDataChanged` (2, target) when one moved. Nothing when the target is
     * no folder; unknown names, folders and items already there are skipped.
     */
    void moveData(const QString& target, QVector<QString>& names);

    // --- Settings ------------------------------------------------------------

    /**
     * Rebuilds the catalog: the previous tree is dropped, the first
     * "externalDataCatalog" element below `element` is loaded, the fixed
     * folders are added, every descriptor is scanned (`init`) and
     * `sigDataInited` is emitted. Folder elements nested deeper than
     * `KQ::kMaxXmlDepth` are skipped (logged).
     */
    void loadSettings(QDomElement& element);
    /** Appends the folders as "catalog" elements to `element` and writes the product-group file. */
    void saveSettings(QDomElement& element, QDomDocument& document);

    // --- Period folders and descriptor files -----------------------------------

    /** Period in seconds -> type code: 0 -> 0, 60..299 -> 1, 300..86399 -> 2, anything else -> 4. */
    static int getType(int period);
    /** Type code -> "0", "60", "300", "86400" (codes 0, 1, 2, 4); empty for other codes. */
    static QString getPeriod(int type);
    /** Type code -> its folder below "ED"; every code but 0, 1, 2 gives "86400". */
    static QString getInvestDirPath(int type);

    /**
     * Writes the record's descriptor to its period folder (made when missing),
     * replacing the file through a temporary one. A refused name writes
     * nothing; failures are logged, not reported.
     */
    void saveDataInfo(CExternalDataInfo& info);
    /**
     * Settles what a kill left (an unfinished import, a rename between its
     * steps, a series whose descriptor a removal had deleted), scans the
     * descriptors, then loads the product groups. Called by `loadSettings`.
     */
    void init();
    /** Rebuilds the subtree of "外部数据" from the descriptors (the engine's `s_loadExternalData`). */
    void reload();

    /**
     * Adds an item: false when the name is used or refused, or when its
     * descriptor cannot be written (no item is added then). The caller's
     * record gets the issued product id and the parent link back. The
     * record's own parent and children links are not used: the folder is
     * the folder named by its parentname field, else "外部数据". Emits
     * `sigAddExternalDataFinish`, writes the descriptor and drops the
     * engine's cache of the name. `basic` is not used.
     */
    bool addData(const QString& name, CExternalDataInfo& info, mwservice::CProductBasicInfoPtr basic);
    /** A new item of that name, period and type code under `catalog` ("外部数据" when empty). */
    bool addData(const QString& name, int period, const QString& catalog, int type);
    /**
     * The form of message type 24: `text` is name, "_", period; false for
     * fewer than two "_" parts or an empty, used or refused name, else true.
     */
    bool addData(const QString& text, const QString& catalog);
    /** As the first `addData`, without its log line, and also emits `sigDataChanged` (0, name). */
    bool addDataWithoutSave(const QString& name, CExternalDataInfo& info);
    /**
     * Drops the engine's cache of the name, then (unless `cacheOnly`) deletes
     * the item's ".DAT2" and ".info" files and its node, emitting
     * `sigRemoveProduct`, `sigDataChanged` (1, name) and `sigCatalogChange` (1,
     * name, catalog or the item's parentname). The descriptor goes first: when
     * it cannot be removed the item is kept and the result is false (logged);
     * a series file that cannot be removed after it is logged and swept at the
     * next start. False for an unknown or refused name and for a folder that
     * still has children (use `recursiveRemoveCatalog`); true for `cacheOnly`.
     */
    bool removeData(const QString& name, const QString& catalog, bool cacheOnly);
    /**
     * Renames an item and its ".DAT2" and ".info" files: the new descriptor
     * is written first, then the series renamed, the old descriptor removed
     * last (a start after a kill in between keeps the descriptor beside the
     * series). False, with nothing changed, for an unknown old name, a new
     * name already in use or refused, files of the new name on disk, or a
     * file that cannot be written, renamed or removed.
     */
    bool renameData(const QString& oldName, const QString& newName);
    /** Always true; does nothing. */
    bool removeFile(std::string name);
    /** Always true; does nothing. */
    bool renameFile(std::string oldName, std::string newName);

    // --- Archives ------------------------------------------------------------------
    // GUI thread: both open modal dialogs (through the dialog seam of
    // platform/msgbox, scripted in tests). The working folder is a fresh
    // private folder per archive below the external-data folder
    // (".import-<pid>-..."), removed on every path; one a killed process
    // left is settled by the next start or import.

    /**
     * Exports item `name` as an ".etl" zip archive to a path chosen in a save
     * dialog: entries name.DAT2 and name.xml (when the item has them),
     * name.txt (the parameter text, when not empty) and name.info, in that
     * order. The chosen file is replaced only by a complete archive. False for
     * a cancelled dialog, an item without readable descriptor or a failed
     * write (the old file is kept then).
     */
    bool exportData(const QString& name, const QString& text);
    /**
     * Imports the ".etl" archives chosen in an open dialog, in order, each as
     * the item named by the archive's file name, under `catalog` (or the
     * folder its descriptor names). An existing item is replaced only after
     * the user agrees, as one transaction: its files go aside into the
     * import's private folder, the new ones take their places (the descriptor
     * last); a failure at any step moves them back, keeping the old item, its
     * files and its node, and a start after a kill settles a private folder
     * left behind the same way (old item back, or the new one kept once its
     * descriptor was in place). `sigSaveParamToConfig`,
     * `sigAddExternalDataFinish` and `sigDataChanged` follow a successful add
     * only. False when an archive failed; a declined overwrite is no failure.
     */
    bool importData(const QString& catalog);

    // --- Messages, generation and downloads --------------------------------------

    /** Message type 24: "name_period" or "name_period,folder" is added with `addData`. Other types are ignored. */
    void onReceiveMsg(int type, std::string payload) override;
    /** Posts `doGenerateData` with copies of the arguments to the worker pool. */
    void generateData(QString name, std::vector<long long>& times, std::vector<double>& values, long long period,
                      int type);
    /** Posts `doGenerateData1` with copies of the arguments to the worker pool. */
    void generateData1(QString name, std::vector<long long>& times, std::vector<double>& values,
                       CExternalDataInfo info, bool flag);
    /** Pool task: forms the series' engine metadata; stores nothing. */
    void doGenerateData(QString name, std::vector<long long> times, std::vector<double> values, long long period,
                        int type);
    /** Pool task: as `doGenerateData` with the upper-cased name and the record's period. */
    void doGenerateData1(QString name, std::vector<long long> times, std::vector<double> values,
                         CExternalDataInfo info, bool flag);
    /**
     * Asks the engine, on the calling thread, to download the named series;
     * on success the completion (`generateData` below) runs before return.
     */
    void downServerAndGenerateData(int type, std::vector<std::string>& names);
    /**
     * Download completion: an empty map sends message type 5 "1_1" through
     * the message centre; otherwise each series' item is removed with
     * `removeData` (name, "", false), names ascending.
     */
    void generateData(int type, std::vector<std::string>& names, DownloadedSeries series);

    // --- Products: dates and ids ----------------------------------------------------
    // Getters answer 0 (dates), -1 (ids) or "" for a name without node;
    // setters change a node of that name and rewrite its descriptor, and do
    // nothing for an unknown name.

    long long getDataLastDate(const QString& name) const;
    long long getDealLastDate(const QString& name) const;
    void setDealLastDate(const QString& name, long long date);
    long long getPositionLastDate(const QString& name) const;
    void setPositionLastDate(const QString& name, long long date);
    long long getAccountLastDate(const QString& name) const;
    void setAccountnLastDate(const QString& name, long long date);
    long long getHsLastDate(const QString& name) const;
    void setHsLastDate(const QString& name, long long date);
    long long getNetUploadLastDate(const QString& name) const;
    void setNetUploadLastDate(const QString& name, long long date);
    long long getValueLastDate(const QString& name) const;
    void setValueLastDate(const QString& name, long long date);

    /** The ids widened to 64 bits; the setters keep the low 32 bits (2^32 + 1 stores 1). */
    long long getProductId(const QString& name) const;
    void setProductId(const QString& name, long long id);
    long long getWexaId(const QString& name) const;
    void setWexaId(const QString& name, long long id);
    long long getErdsId(const QString& name) const;
    void setErdsId(const QString& name, long long id);
    long long getValueId(const QString& name) const;
    void setValueId(const QString& name, long long id);

    QString getProductStrategy(const QString& name) const;
    void setProductStrategy(const QString& name, QString value);
    QString getProductCode(const QString& name) const;
    void setProductCode(const QString& name, QString value);
    /** Whether a node of that name has a producttype other than 0. */
    bool isLoaclProductType(const QString& name) const;
    /** Changes hasrecords when it differs: rewrites the descriptor and emits `sigDataIconChange`. */
    void setDataRecordType(const QString& name, bool hasRecords);
    /** Children of "投中产品分析", then of "投前产品分析": name -> productid (later wins). */
    QMap<QString, int> getProductMap() const;
    /** The productid of the UTF-8 name in `getProductMap`, or -1. */
    long long getProductId(const std::string& name) const;
    /** `getExternalTypeByParent` of the node's parentname (of "" without node). */
    int getProductExternalType(const QString& name) const;

    /**
     * Reads the item's cached series from the engine (day bars, up to
     * 60000): each K-line's close under its time tag; with mode 1 only bars
     * after the node's lastdate. Nothing for an unknown name. Existing map
     * entries stay unless overwritten.
     */
    void getTimetag2Value(QMap<long long, double>& values, const QString& name, int mode) const;
    /** The time tag of the engine's last cached bar of the name, else now in whole seconds * 1000. */
    long long getLastTimetag(const QString& name) const;

    void setClearCallback(ClearCallback callback);
    /** Calls the clearing callback (on the calling thread) when one is set. */
    void onClearDone(const std::string& name, long long first, long long second);
    /** Keeps nothing; true. */
    bool writeData(const std::string& name, std::vector<std::string> lines);
    /** Leaves `lines` unchanged; true. */
    bool readData(const std::string& name, std::vector<std::string>& lines);

    // --- Product groups ---------------------------------------------------------
    // The group signal of a kind is `sigCatalogChange` (3, "", the kind's
    // product folder). None of these writes the group file; `saveSettings`
    // does.

    /**
     * Sets each group's product list of the kind. A group whose name or one of
     * whose products holds ",", "\r" or "\n" cannot be stored in the group
     * file and is refused (logged); the others are set. Emits the group signal.
     */
    void addGroupProduct(int kind, QMap<QString, QList<QString>>& groups);
    QMap<QString, QList<QString>> getProductGroup(int kind) const;
    bool isProductGroup(int kind, const QString& group) const;
    /** The existing data items named by the group, in order. */
    QList<CExternalDataInfo*> getGroupDataList(int kind, const QString& group) const;
    /** Removes the product from every group of the kind; the group signal when a list changed. */
    void removeGroupProduct(int kind, const QString& product);
    /**
     * Removes a group; with `removeData` first its products' nodes and the
     * node named like the group (`recursiveRemoveCatalog`). The group signal.
     */
    void removeProductGroup(int kind, const QString& group, bool removeData);
    /** Empties the kind's groups; with `removeData` first the products' nodes. No signal. */
    void clearProductGroup(int kind, bool removeData);

    /**
     * The product hand-over map, built on demand (it has no receiver): each
     * group name -> the group name and its products, then each folder's
     * name -> its data items, walked from the root. UTF-8.
     */
    std::map<std::string, std::vector<std::string>> getExternalProductsMap() const;

signals:
    void sigDataInited();
    /** 0 added, 1 removed, 2 changed; the node name. */
    void sigDataChanged(int operation, QString name);
    /** Item name, period, type code, parent folder name. */
    void sigAddExternalDataFinish(QString name, int period, int type, QString parent);
    /** 0 joined the folder, 1 left it, 3 product groups of a kind changed; node name; folder name. */
    void sigCatalogChange(int operation, QString name, QString folder);
    void sigDataIconChange(QString name);
    void sigRemoveProduct(QString name);
    /** Declared for the host; nothing here emits it. */
    void sigSaveProductFinish();
    /** Declared for the host; nothing here emits it. */
    void sigUpdateProductIndexParam(QString first, QString second);
    void sigInformation(QString qsTitle, QString qsMsg);
    void sigSaveParamToConfig(int productId, QString text);

protected:
    /** The next product id: now in whole seconds (32-bit), or the last id + 1 when that is not lower. */
    int getNewProductId();
    /** Logs the product record's hand-over; the record carries name and id afterwards. Stores nothing. */
    void doSaveBasicInfo(std::string name, long long id, QString text, mwservice::CProductBasicInfoPtr info);
    /** Writes "externalProductGroupParam" in the day folder. */
    void saveGroupParam();
    /** Appends the group file's groups (a missing file reads as empty). */
    void loadGroupParam();
    /** The hand-over point of the products; the map has no receiver (see `getExternalProductsMap`). */
    void setExternalProductsToCenter();
    /** Appends each data item below `node` to the list of its folder's name; folders are walked. */
    void getExternal2Products(CExternalDataInfo* node, std::map<std::string, std::vector<std::string>>& out) const;

private:
    class CatalogScope;
    friend class CatalogScope;
    typedef std::function<void()> Action;

    // Catalog helpers; the catalog lock is held.
    /** A signal to emit on the manager's thread once the outermost scope has released the lock. */
    void later(Action action) const;
    /** An engine call to make on the calling thread once the outermost scope has released the lock. */
    void afterLock(Action action) const;
    /** Emits the signals due, in order, on the manager's thread; from another thread, asks that thread to. */
    void deliverSignals() const;
    void retire(CExternalDataInfo* node);
    void freeRetiredNodes();
    void dropAllNodes();
    CExternalDataInfo* folderNode(const QString& name) const;
    CExternalDataInfo* defaultFolder() const;
    bool isOwnedFolder(const CExternalDataInfo* node) const;
    void detach(CExternalDataInfo* node);
    void linkUnder(CExternalDataInfo* node, CExternalDataInfo* folder);
    void recursiveLoadSettings(CExternalDataInfo* parent, const QDomElement& element, int depth);
    void recursiveSaveSettings(const CExternalDataInfo* node, QDomElement& parent, QDomDocument& document) const;
    void scanFolders(bool reloading);
    void loadDescriptor(const QString& path, bool reloading);
    bool addItem(const QString& name, CExternalDataInfo& info, bool announce, bool write);
    bool writeDescriptor(const CExternalDataInfo& info);
    void dropItemNode(const QString& name, const QString& catalog);
    void settleInterruptedEdits();
    int issueProductId();
    void dropEngineCacheLater(const QString& name, int period) const;
    template <typename Fn>
    void changeNode(const QString& name, Fn fn);
    template <typename T, typename Fn>
    T readNode(const QString& name, T fallback, Fn fn) const;

    // Names and paths.
    static bool checkItemName(const QString& name, const char* where);
    static bool itemFilePath(int period, const QString& name, const char* suffix, QString& path);

    // Archives.
    enum class ImportResult { Imported, Declined, Failed };
    ImportResult importArchive(const QString& path, const QString& catalog);
    bool settleImportFolder(const QString& folder);
    void sweepImportLeftovers();
    bool otherImportAtWork() const;

    // Engine hooks and the pool.
    void installHooks();
    void clearHooks();
    std::vector<std::string> hookGetExternalDataList();
    std::string hookCreateExternalData(const std::string& catalog, const std::string& name, long long periodMs,
                                       bool reuse);
    std::string hookCreateExternalDataFolder(const std::string& parent, const std::string& name, bool reuse);
    QString freeName(const QString& requested) const;
    void startPool();
    void stopPool();
    void fetchSeries(const QString& name, int count, std::vector<quoter::QuoterBasePtr>& out) const;

    QMap<QString, CExternalDataInfo*> m_mapDataInfo;   // every node but the root
    CExternalDataInfo* m_pRootCatalog = nullptr;
    int m_nLastProductId = 0;
    ProductGroupMap m_mapProductGroup;
    ClearCallback m_funcClearCallback;

    mutable std::recursive_mutex m_catalogMutex;       // the catalog lock
    mutable int m_nScopeDepth = 0;                     // nesting of CatalogScope on the holding thread
    mutable std::vector<Action> m_vecPending;          // signals of the operation under way
    mutable std::vector<Action> m_vecPendingCalls;     // engine calls of the operation under way
    mutable std::mutex m_signalMutex;                  // guards the two below
    mutable std::deque<Action> m_signalsDue;           // signals of finished operations, in their order
    mutable bool m_bDeliveryPosted = false;            // a queued delivery to the manager's thread is pending
    std::vector<CExternalDataInfo*> m_vecRetired;      // removed nodes, freed on the GUI thread
    bool m_bFreePosted = false;

    std::shared_ptr<detail::CallbackGuard> m_pHookGuard; // shared with the installed hooks

    boost::asio::io_service m_ioService;
    std::unique_ptr<boost::asio::io_service::work> m_pWork;
    boost::thread_group m_threadGroup;
};

} // namespace KQ
