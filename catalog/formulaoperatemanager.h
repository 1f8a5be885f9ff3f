#pragma once

// boost::signals2 before Qt, whose keyword macros it must not see.
#include <boost/signals2/signal.hpp>

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <boost/shared_ptr.hpp>

#include <set>
#include <string>
#include <vector>

#include "catalog/formulacatalogdetail.h"
#include "catalog/fromulaexpanddata.h"
#include "codehelp/stockweightdetail.h"
#include "common/bsondefs.h"
#include "common/qvexport.h"
#include "common/singleton.h"
#include "formula/formuladetail.h"
#include "rpcdefs/enginetypes.h"
#include "rpcdefs/rpcindextree.h"

namespace KQ {

/**
 * The user's formulas for the whole terminal: the formula map (one
 * `CFormulaDetail` per formula as the engine knows it, keyed by the
 * upper-cased shown name) and the catalog tree (six root catalogs by model
 * kind, folders and one leaf per formula, every node also in a map by its
 * upper-cased name).
 *
 * Reached through `utils::CSingletonT<KQ::CFormulaOperateManager>::instance()`.
 * The host calls `init` once (the engine's formula tree arrives before it
 * returns) and `loadSettings` when it reads its settings document, in
 * either order; `sigFormulaInited` follows each `loadSettings`.
 *
 * Threads: every member runs on the GUI thread, and every signal is emitted
 * there, from inside the member that causes it. No lock guards the maps.
 * Slots may call back into the manager (and remove nodes): nodes that leave
 * the tree are not destroyed until the manager is, so a node pointer the
 * host or a slot holds stays valid for the manager's lifetime (its name,
 * parent and children are then stale).
 *
 * Names: catalog and formula lookups ignore the case of Latin letters
 * (`QString::toUpper` keys); a folder and a formula cannot have names that
 * differ only in case. `isUserModelExist` and `KQ::CFormulaCatalogDetail::findChild`
 * compare exactly.
 *
 * Engine: every engine call goes through `KQ::CFormulaManager` (created on
 * first use, which starts the engine).
 */
class QV_EXPORT CFormulaOperateManager : public QObject, public utils::CSingletonT<CFormulaOperateManager>
{
    Q_OBJECT

public:
    typedef boost::shared_ptr<CFormulaDetail> CFormulaDetailPtr;

    /** Empty maps, a fresh invisible root (type 0, name "", model type 1); the engine is not contacted. */
    CFormulaOperateManager();
    /** Destroys the root, every node of the tree and every node that left it, each once. */
    ~CFormulaOperateManager() override;

    // --- Start and the engine's formula tree ---------------------------------

    /**
     * Loads the init-steps file, then receives the engine's formula tree
     * (`formulaDataCallback`) before it returns.
     */
    void init();
    /** Whether the engine's formula tree has arrived. */
    bool finish() const;
    /**
     * Takes the engine's formula tree: stores each record under its
     * upper-cased shown name (replacing an earlier one; records the engine no
     * longer lists stay), generates a missing Lua translation
     * (`genLuaFormula`), seeds its init steps from `argDefault`, and then files
     * formulas without a leaf under "技术指标" or "组合模型" while the catalog
     * is small (`tryCreateDefaultCatalog`). Emits nothing.
     */
    void formulaDataCallback(const QVector<CFormulaDetail>& details);

    // --- Lookups (none changes anything) --------------------------------------

    CFormulaCatalogDetail* getRootCatalog() const;
    /** The node of that name (any case), null when none. */
    CFormulaCatalogDetail* getCatalog(const QString& name) const;
    /** Whether a catalog node or leaf of that name exists (any case); the formula map is not asked. */
    bool isExist(const QString& name) const;
    /** "组合模型" when true, "技术指标" when false. */
    CFormulaCatalogDetail* getNomalRootCatalog(bool combination) const;
    /** The root catalog of 1, 2, 4, 8, 16 or 32; null for any other value. */
    CFormulaCatalogDetail* getNomalRootCatalog(EFormulaModelType modelType) const;
    /**
     * The record of that shown name (any case), empty when none. The record
     * is shared: changes made through it are the manager's.
     */
    CFormulaDetailPtr getFormula(const QString& name) const;
    /**
     * The first record, in key order, whose `realName` or whose key equals
     * `name` ignoring case; empty when none.
     */
    CFormulaDetailPtr getFormulaByRealName(const QString& name) const;
    /** Every record in key order. */
    QList<CFormulaDetailPtr> getFormulas() const;
    /**
     * Whether a formula leaf named exactly `name` (case-sensitive) is filed at
     * any depth below "我的策略"; false without that catalog.
     */
    bool isUserModelExist(const QString& name) const;

    // --- Tree building ----------------------------------------------------------

    /**
     * Files a node. Null for a null parent. When a node of that name (any
     * case) exists anywhere, returns it unchanged, wherever it is. Otherwise
     * makes a node with the parent's model type, appends it to `parent`,
     * registers it and, when `announce` is set and the tree is ready (after
     * `loadSettings`), emits `sigFormulaChanged` (0, name, parent's name,
     * scriptType).
     */
    CFormulaCatalogDetail* addCatalog(CFormulaCatalogDetail* parent, const QString& name, EFormulaCatalogType type,
                                      bool announce, se::EFormulaLanguage scriptType);
    /** The names of every formula leaf below `node`, depth first in child order; empty for null. */
    QStringList getChildrenFomula(CFormulaCatalogDetail* node) const;

    // --- Editing -------------------------------------------------------------

    /**
     * Removes the node with its subtree, deleting every formula filed in it
     * at the engine (`removeFormula`); every node's children go first, from
     * the last to the first, a formula leaf's too. A formula the engine
     * refuses to delete keeps its leaf, and the nodes above it stay.
     * Announces op 1 for each formula, for each folder, and once more for
     * `node`. Null does nothing.
     */
    void removeCatalog(CFormulaCatalogDetail* node);
    /** Unlinks the node of that name from the tree; no engine call, no signal. */
    void removeCatalog(const QString& name);
    /** Renames a node only (not the formula). False when `newName` is taken (any case) or `oldName` unknown. */
    bool renameCatalog(const QString& oldName, const QString& newName);
    /**
     * Stores a freshly saved record and places its leaf below `parent`
     * ("技术指标" when null; nothing when that is missing too): in place
     * (op 4, emitted even before the tree is ready), moved from another
     * catalog (op 1, then op 0), or new (op 0, then the engine's whole
     * formula tree is taken again through `formulaDataCallback`).
     */
    void updateCatalog(CFormulaCatalogDetail* parent, CFormulaDetail& detail, se::EFormulaLanguage language);
    /**
     * Moves a formula's leaf below `parent` (only op 0 is announced). Nothing
     * for an empty record, a null parent, or a name that belongs to a folder.
     */
    void updateCatalogByMove(CFormulaCatalogDetail* parent, CFormulaDetailPtr& formula);

    /**
     * Saves a formula through the engine in `language` (0 formula language,
     * 1 Python; others save nothing and fail) and files it (`updateCatalog`).
     * `detail` is refreshed from the engine's answer; its init steps are
     * recorded whatever the outcome. False with `error` = the engine's reply
     * in the BSON library's text form when the engine refuses; the map and
     * the tree are then unchanged. Refused before the engine is asked, with
     * "该策略已存在": a name that belongs to a folder.
     */
    bool saveFormula(CFormulaCatalogDetail* parent, CFormulaDetail& detail, QString& script, QString& error,
                     bool flag, se::EFormulaLanguage language);
    /**
     * Deletes a formula at the engine and locally (record, init steps, leaf),
     * then announces op 1. When the engine refuses a formula the manager
     * holds: nothing changes, `error` = "【name】策略删除失败", false. A leaf
     * without a record is removed whatever the engine answers.
     */
    bool removeFormula(const QString& name, QString& error);
    /**
     * Renames a formula at the engine and locally: record, map key, leaf,
     * init steps and, for a Python formula, `realName` (new name + ".py") and
     * its script file. False with `error` set, nothing changed: "该策略已存在"
     * (a node of the new name exists), "【old】策略不存在", "【old】策略无效"
     * (empty record), "【new】策略名称无效" (a Python formula and a name that
     * is not one file name, see `getPythonScriptPath`), "【old】策略重命名失败"
     * (the engine refused).
     */
    bool renameFormula(const QString& oldName, const QString& newName, QString& error);

    // --- Python script files -------------------------------------------------------

    /**
     * The script file of a Python formula: the Python folder, "/", the name
     * upper-cased and ".py". False (path empty, log line) for a name that is
     * not one plain file name (`KQ::safeFilePath`). The one place that builds
     * this path; strategy runs use it too.
     */
    bool getPythonScriptPath(const QString& name, QString& path) const;
    /**
     * Writes the script (UTF-8), enciphered by `KQ::encryptScriptText` under
     * the formula's `pwd` (the default key text when there is no such
     * formula or its `pwd` is empty), as one line ended by "\n", creating the
     * folder. Written through a temporary file: false (log line) for a
     * refused name or a failed open, write or commit, and the old file is
     * then as it was. Neither the script nor the key is logged.
     */
    bool savePythonScript(const QString& name, const QString& script);
    /**
     * Reads what `savePythonScript` wrote: the file's text, one trailing line
     * end dropped, deciphered under the formula's key and, when that gives no
     * valid UTF-8 (a script saved before its record existed or under an
     * older `pwd`), under the default key text; the first valid UTF-8 result
     * wins. Text that is not URL-safe base64 comes back as it is. False (log
     * line) for a refused name, a missing file, a file over 16 MiB, or text
     * that no key turns into UTF-8.
     */
    bool readPythonScript(const QString& name, QString& script) const;

    // --- Compiling --------------------------------------------------------------

    /**
     * Compiles one script (no sub-models) with the parser of the record's
     * script type. On failure `error` takes the parser's text (when not
     * empty) and `line` its line, and an INFO line goes to "MWFormulaFile".
     */
    bool compileFormula(const QString& script, const CFormulaDetail& detail, QString& error, int& line);
    /**
     * The editor's compile: false at once for a record that is not in the
     * formula language. With `withSubModels`, every formula-language
     * sub-model the script calls (found by `getFormulaByRealName`) is fetched,
     * compiled depth first (each once; reference cycles end) and saved again,
     * each announced by `sigCompileMsg`. A reference to an unknown formula,
     * or a sub-model without a leaf, fails the compile without a message.
     * `error` is then the failing text (possibly empty).
     */
    bool compileFormula2(const QString& script, const CFormulaDetail& detail, QString& error, int& line,
                         bool withSubModels);
    /**
     * Makes sure the engine has the Lua translation of a formula: when it
     * has none, the formula's script is fetched, compiled and saved again and
     * the engine reloads its definitions. True only when it compiled and
     * saved; the record of `showName` is then refreshed in place.
     */
    bool genLuaFormula(const QString& realName, const QString& showName);

    // --- Settings ------------------------------------------------------------

    /**
     * Rebuilds the catalog tree from the first "FormulaCatalog" element in
     * `element` (the element itself or any below it, at most 64 levels
     * down), or lays out the first-run catalog when there is none, makes
     * sure the six roots exist, files formulas without a leaf, and emits
     * `sigFormulaInited`. Emits no `sigFormulaChanged` meanwhile. Nodes of
     * the previous tree leave it (they stay valid). Nesting deeper than 64
     * levels is not read (log line).
     */
    void loadSettings(QDomElement& element);
    /** Writes one "catalog" element per root catalog into `element`, then the init-steps file. */
    void saveSettings(QDomElement& element, QDomDocument& document);

    // --- Init steps -------------------------------------------------------------

    /** The init steps of a formula (any case); empty when none. */
    QVector<double> getFormulaInitSteps(const QString& name) const;
    /** Sets a formula's steps, replacing any; an empty name is ignored. The file is written by `saveSettings`. */
    void saveFormulaInitSteps(const QString& name, const QVector<double>& steps);
    /** Sets a formula's steps only when it has none yet. */
    void addFormulaInitSteps(const QString& name, const QVector<double>& steps);

    // --- Formula BSON form ------------------------------------------------------

    /**
     * The document form of the formula `name` (any case): 49 keys in a fixed
     * order ("m_backtestparam" only when the record has back-test
     * parameters). False, `out` untouched, when there is no such formula.
     */
    bool toBson(const QString& name, bson::BSONObj& out);
    /**
     * Fills `detail` from a document form: both names become `name` (the
     * realName with ".py" for script type 1); keys that are absent keep the
     * record's values. Throws the BSON library's exception
     * (`bson::MsgAssertionException`, code 13111 and others) for a required
     * key that is missing or of another type and for a "dataType" entry
     * that is no JSON; members read before it keep their new values.
     * Callers reading outside files catch.
     */
    bool fromBson(const QString& name, bson::BSONObj doc, CFormulaDetail& detail);

    // --- Stock-basket models ------------------------------------------------------

    /**
     * Stores the basket under the upper-cased name (not for an empty name)
     * and, when a formula of that name exists, makes it a basket formula
     * (model type 2, its basket and `m_realScript`) and saves it through the
     * engine with the rewritten basket text (`getGroupVbScriptContent`); a
     * failed save is logged, the changes stay.
     */
    void addGroupModel(const QString& name, StockWeightDetail& basket);
    /** Copies the stored basket; false, `basket` untouched, when none. */
    bool getGroupModel(const QString& name, StockWeightDetail& basket) const;
    bool removeGroupModel(const QString& name);
    /** A formula of that name with model type 1, or a stored basket. */
    bool isGroupModelExist(const QString& name) const;
    /** The JSON text of the stored basket's BSON form; false, `text` untouched, when none. */
    bool toGroupBson(const QString& name, QString& text) const;
    /**
     * Fills `basket` from the JSON text of a basket's BSON form (`name` is
     * not used; `adsweight` is not touched). Throws the BSON library's
     * exception for text that is no JSON (or nested over 64 levels) and for
     * a required key that is missing or of another type. Callers reading
     * outside files catch.
     */
    bool fromGroupBson(QString name, QString text, StockWeightDetail& basket);
    /** Adds the baskets of the first "GroupIndex" element in `element` (itself or below, at most 64 levels). */
    void loadGroupIndexSettings(QDomElement& element);
    /** Appends one "Index" element per basket, in name order, to `element` (the caller's "GroupIndex"). */
    void saveGroupIndexSettings(QDomElement& element, QDomDocument& document);

    // --- Formula files ----------------------------------------------------------

    /**
     * Reads an exported formula file (enciphered JSON) into the caller's
     * records, under the file's base name up to its first dot, upper-cased.
     * Only fills records: nothing is saved, filed or run. False, with the
     * three records exactly as before and an ERROR log line (never the
     * file's text or key), for a file that is missing, over 16 MiB, cannot
     * be deciphered or parsed, or does not hold a complete formula (and
     * basket, for a basket file).
     */
    bool tryImportFormula(const QString& path, CFormulaDetail& detail, QString& script, StockWeightDetail& basket);
    /**
     * Sets `found` and `name` when a formula filed below `node` may only be
     * exported with its password (children visited from the last); never
     * clears them.
     */
    void hasExportUserPwd(CFormulaCatalogDetail* node, bool& found, QString& name);

    // --- Script kinds, user strategies and parameter panels ----------------------

    /** A formula of that name (any case) written in Python (script type 1). */
    bool isPythonIndex(const QString& name) const;
    /** A formula of that name (any case) written in the formula language (script type 0). */
    bool isVbaIndex(const QString& name) const;
    /**
     * The user-strategy sub-catalog of that kind ("VBA组合策略" for 1,
     * "常用策略" otherwise), wherever it is filed. When missing and `create`
     * is set, it is made below "我的策略" (catalog type 1, model type 2 for
     * kind 1, else 1) and, once the tree is ready, announced with op 0. Null
     * without "我的策略", or when missing and not to be created.
     */
    CFormulaCatalogDetail* getUserStrategyCatalog(EUserStrategyModelType kind, bool create);
    /** A fresh panel (its file read) for every formula, stored under the formula's key. */
    void loadFormulaExpandDatas();
    /** A fresh panel of that name (its file read), stored under exactly that name. */
    void loadFormulaExpandData(const QString& name);
    /** The panel of the upper-cased name, created (its file read) on first use; never empty. */
    boost::shared_ptr<CFromulaExpandData> getFormulaExpandData(const QString& name);
    /** Writes the panel of that name to its file (reading it first when it was never opened). */
    void saveFormulaExpandData(const QString& name);
    /** Does nothing: panels are saved one at a time. */
    void saveFormulaExpandDatas();

    /** Declared for the host; the library neither connects nor emits it. */
    boost::signals2::signal<void(int)> m_sigCatalogState;

Q_SIGNALS:
    /** The tree has been (re)built from the settings. */
    void sigFormulaInited();
    /**
     * One change of the tree, only once the tree is ready (op 4 always):
     * op 0 added (name, parent's name, script type), 1 removed (name, "",
     * -1 or the moved formula's language), 2 renamed (old, new, -1), 4
     * updated in place (name, parent's name, language).
     */
    void sigFormulaChanged(int op, QString a, QString b, int scriptType);
    /** The compile result of one sub-model: "子模型%1编译成功" or "子模型%1编译失败，报错行%2:" and the text. */
    void sigCompileMsg(QString name, QString message);

protected:
    /** "REALTIME", "REALTIMEVOL", "KLINE", "价位线", "TICKDATA", any case: never filed by default. */
    bool isSystemFormula(const QString& name) const;
    void tryCreateDefaultCatalog();
    /** Removes a subtree; false when a refused formula delete kept something of it. */
    bool recursiveRemoveCatalog(CFormulaCatalogDetail* node, bool announce);
    bool compileFormula2Impl(std::set<std::string>& visited, const QString& script, const CFormulaDetail& detail,
                             std::string& error, int& line);
    bool compileRefChildFormulas(std::set<std::string>& visited, se::RPCIndexTreePtr compiled, std::string& error,
                                 int& line);
    void recursiveLoadSettings(CFormulaCatalogDetail* parent, QDomElement& element);
    void recursiveSaveSettings(CFormulaCatalogDetail* node, QDomElement& parent, QDomDocument& document);
    void recursiveAdjustSetting(CFormulaCatalogDetail* node, EFormulaModelType modelType);
    void loadInitSteps();
    void saveInitSteps();
    /** The init-steps file: the index configuration folder and "formulainitstepsinof". */
    static QString initStepsPath();

    // Conversions of the BSON forms: each makes the target as long as the source first.
    static void toStdVec(QVector<QString> from, std::vector<std::string>& to);
    static void fromStdVec(std::vector<std::string> from, QVector<QString>& to);
    /** Every element must be a string (else the BSON library's exception). */
    static void fromBeVec(std::vector<bson::BSONElement> from, QVector<QString>& to);
    /** Every element must be int32 (else the BSON library's exception). */
    static void fromBeVec(std::vector<bson::BSONElement> from, QVector<int>& to);
    /** Double or int32 (beyond the float range clamped); other types leave 0. */
    static void fromBeVec(std::vector<bson::BSONElement> from, QVector<float>& to);
    /** Double or int32; other types leave 0. */
    static void fromBeVec(std::vector<bson::BSONElement> from, QVector<double>& to);

    QMap<QString, CFormulaCatalogDetail*> m_mapCatalog;
    QMap<QString, CFormulaDetailPtr> m_mapFormula;
    QMap<QString, QVector<double>> m_mapInitSteps;
    QMap<QString, StockWeightDetail> m_mapGroupModel;
    QMap<QString, boost::shared_ptr<CFromulaExpandData>> m_mapExpandData;
    CFormulaCatalogDetail* m_pRootCatalog = nullptr;
    bool m_bFinish = false;
    bool m_bCatalogReady = false;

private:
    /** Takes a node out of the name map (when it is the one registered) and out of its parent's list. */
    void unlinkNode(const QString& key, CFormulaCatalogDetail* node);
    void retireNode(CFormulaCatalogDetail* node);
    bool isRetired(CFormulaCatalogDetail* node) const;
    void recursiveLoadSettings(CFormulaCatalogDetail* parent, QDomElement& element, int depth);
    void recursiveAdjustSetting(CFormulaCatalogDetail* node, EFormulaModelType modelType, int depth);

    /** Nodes that left the tree; destroyed with the manager (the host may still hold them). */
    QSet<CFormulaCatalogDetail*> m_setRetired;
};

} // namespace KQ
