#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

#include <boost/function.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/qvexport.h"
#include "common/singleton.h"
#include "rpcdefs/indexstorage.h"
#include "rpcdefs/rpcgroupresult.h"
#include "rpcdefs/rpcindexdataparam.h"
#include "userdata/extenddatacatalogdetail.h"

class QTimer;

namespace KQ {

/**
 * The user's catalog of the engine's extended data sets: folders below the
 * fixed groups "扩展数据" and "多因子库" whose leaves name data sets, kept
 * in the settings element "ExtendDataCatalog" and merged with the engine's
 * list at load (a leaf whose data set is gone is dropped; a data set no leaf
 * names goes under "扩展数据").
 *
 * Names are looked up upper-cased; a node keeps the case it was made with.
 * The manager owns every node it makes and frees them when it is destroyed;
 * a node removed from the tree stays allocated (and its descendants stay
 * registered) until then, so pointers handed out stay valid.
 *
 * GUI thread only. `sigCatalogChange` is emitted only after the first
 * `loadSettings`. Engine calls go through `KQ::CFormulaManager`.
 */
class QV_EXPORT CExtendDataManager : public QObject, public utils::CSingletonT<CExtendDataManager>
{
    Q_OBJECT

public:
    /** One refresh task: name, progress and total. */
    struct RefreshTask
    {
        QString name;
        int progress = 0;
        int total = 0;
    };
    typedef std::map<std::string, std::vector<std::string>> IndexTextMap;
    typedef boost::function<void(int, int, std::string)> ProgressCallback;

    CExtendDataManager();
    ~CExtendDataManager() override;

    /** Empties the automatic-update registry and the data-set name list. */
    void init();
    bool exist(const QString& name) const;
    CExtendDataCatalogDetail* getRootCatalog() const { return m_pRootCatalog; }
    /**
     * A new node below `parent`, registered under its upper-cased name (a
     * later node of the same name takes the entry over); null for a null
     * parent. `sigCatalogChange` (0, name, parent's name) once loaded.
     */
    CExtendDataCatalogDetail* addCatalog(CExtendDataCatalogDetail* parent, const QString& name,
                                         EExtendDataCatalogType type);
    CExtendDataCatalogDetail* getCatalog(const QString& name) const;
    /** Unregisters the name and detaches its node; descendants stay registered. No signal. */
    void removeCatalog(const QString& name);
    /** Removes the node's subtree, then `sigCatalogChange` (1, name, "") for the node once more. */
    void removeCatalog(CExtendDataCatalogDetail* node);
    /** Unregisters and detaches the leaf of that name and drops its automatic update; then the signal. */
    void removeData(const QString& name);
    /** Renames the data set at the engine first; false (nothing changed) when unknown or refused. */
    bool renameCatalog(const QString& oldName, const QString& newName);
    /** The engine's data set; empty when it has none. */
    se::IndexStoragePtr getData(const QString& name);
    /** The engine's data-set names, upper-cased, in its order. */
    QList<QString> getExtendList();

    /**
     * Builds the catalog: the engine's data-set names first, then the first
     * "ExtendDataCatalog" element below `element` (elements nested deeper
     * than `KQ::kMaxXmlDepth` are skipped), the two fixed groups, the
     * unplaced data sets under "扩展数据"; then `initExtendData`.
     */
    void loadSettings(QDomElement& element);
    /** Appends the tree as nested "catalog" elements to `element`. */
    void saveSettings(QDomElement& element, QDomDocument& document);

    /** Posted to the engine; it calls `callback` on its own thread. */
    void updateExtendData(const se::RPCIndexDataParam& param, const IndexTextMap& texts, ProgressCallback callback);
    void updateAddExtendData(const se::RPCIndexDataParam& param, const IndexTextMap& texts,
                             ProgressCallback callback);
    /** Does nothing; the callback is never called. */
    void updateCloudExtendData(const std::string& name, const se::RPCIndexDataParam& param,
                               boost::function<void(const std::string&)> callback);
    /** Drops the name's automatic update (logged); the parameter is not used. */
    void updateAuto(const QString& name, const se::RPCIndexDataParam& param);

    /**
     * The instrument sets of holding-based extended data: for each key of
     * `results` (ascending) and each of its results i, each instrument of the
     * result under the time tag of the key's i-th date text (results without
     * a date text are skipped), by time tag, by exchange, and in the two
     * plain sets. The outputs are added to, not emptied.
     *
     * Then the output folder is emptied and made again, but only a folder
     * strictly inside `KQ::getRootDir()` or `KQ::getExternalDataDir()` (after
     * cleaning the path and resolving links of its parents): an empty,
     * relative, root or outside path deletes and creates nothing and is
     * logged. Links inside the folder are removed as links, never followed;
     * a folder path that is itself a link loses only the link.
     */
    void doGenerateHoldingExData(std::map<long long, std::set<std::string>>& byTime,
                                 std::map<std::string, std::set<std::string>>& byExchange,
                                 std::set<long long>& times, std::set<std::string>& codes, const std::string& folder,
                                 std::map<std::string, std::vector<se::RPCGroupResultPtr>>& results,
                                 std::map<std::string, std::vector<std::string>>& dates);

    /**
     * The folders between the node and "扩展数据", outermost first, joined
     * with ","; "扩展数据" for an unknown name.
     */
    QString getParentDirParam(const QString& name);
    /** Walks (and makes) the folders of a "A,B" path from "扩展数据"; a name found anywhere is reused. */
    void setParentDirParam(const QString& path);

signals:
    void initExtendData();
    /** 0 added (name, parent's name); 1 removed (name, ""). */
    void sigCatalogChange(int operation, QString name, QString parent);
    /** Declared for the host; never emitted here. */
    void sigGenerateDataFinish(QString first, QString second);
    /** Declared for the host; never emitted here. */
    void sigCallBatchUpdate(QString qsCatalogName);

protected slots:
    /** Every 1000 ms: nothing while the automatic-update registry is empty; nothing else either. */
    void slotAutoRefreshIndex();

protected:
    void recursiveLoadSettings(CExtendDataCatalogDetail* parent, const QDomElement& element, int depth);
    void recursiveSaveSettings(const CExtendDataCatalogDetail* node, QDomElement& parent, QDomDocument& document);
    void recursiveRemoveCatalog(CExtendDataCatalogDetail* node);
    bool isRefreshFinish() const;
    void nextReQuestTask();
    void refreshExtendDataCallBack(int status, int progress, std::string text);

private:
    void dropNode(CExtendDataCatalogDetail* node);
    static bool isRemovableFolder(const QString& path);

    CExtendDataCatalogDetail* m_pRootCatalog = nullptr;
    QMap<QString, CExtendDataCatalogDetail*> m_mapCatalog;  // upper-cased name -> node
    QList<QString> m_lstIndexData;                          // the engine's data sets, upper-cased
    bool m_bInited = false;
    QSet<QString> m_setDataName;                             // upper-cased names of the loaded leaves
    QTimer* m_pTimer = nullptr;
    QMap<QString, QPair<QString, QString>> m_mapAutoUpdate;
    QList<RefreshTask> m_lstRefreshTask;
    std::vector<CExtendDataCatalogDetail*> m_vecNodes;       // every node made, freed with the manager
};

} // namespace KQ
