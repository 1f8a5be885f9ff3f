// Catalog and formula editing of the catalog manager.
#include "catalog/formulaoperatemanager.h"

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <QFile>

#include "basekit/filehelper.h"
#include "calcor/formuladispatch.h"
#include "catalog/catalogfiles_p.h"
#include "common/bsondefs.h"
#include "common/log.h"
#include "common/safepath.h"
#include "common/textutil.h"
#include "formula/formulamanager.h"
#include "strkit/strconv.h"

namespace KQ {

namespace {

// Removes, renames, files and moves catalogs and formulas while keeping several stores in step:
// the catalog tree, m_mapCatalog, m_mapFormula, m_mapInitSteps, the engine and, for Python
// formulas, the script file. The maps are keyed by the upper-case name, while the engine is given
// the showName of the record. The engine is called before the formula records and the tree are
// changed, so that a refusal can stop the edit. Slots learn of an edit through sigFormulaChanged,
// whose first argument here is 1 for a removal, 2 for a rename and 4 for an update in place.
const char kPythonSuffix[] = ".py";

} // namespace

// ---------------------------------------------------------------------------
// Catalogs

void CFormulaOperateManager::removeCatalog(CFormulaCatalogDetail* node)
{
    if (!node || isRetired(node))
        return;
    const QString name = node->catalogName();
    const bool removed = recursiveRemoveCatalog(node, true);
    if (removed && m_bCatalogReady)
        Q_EMIT sigFormulaChanged(1, name, QString(), se::EFormulaLanguage_None);
}

bool CFormulaOperateManager::recursiveRemoveCatalog(CFormulaCatalogDetail* node, bool announce)
{
    // A node a slot has taken out of the tree meanwhile is gone already.
    if (!node || isRetired(node))
        return true;
    // Copied up front: the map key, the engine call and the signal still need the name after the
    // node may have left the tree.
    const QString name = node->catalogName();
    // Children first, a formula leaf's too (addCatalog accepts a leaf as a
    // parent): none may stay registered once its parent is out of the tree.
    // A copy: the removals below, and the slots they signal, change the list.
    const QVector<CFormulaCatalogDetail*> children = node->children();
    bool keptSome = false;
    // A refusal does not end the loop. The other children are still removed, so a false result can
    // mean a partly emptied catalog.
    for (int i = children.size() - 1; i >= 0; --i) {
        if (!recursiveRemoveCatalog(children.at(i), true))
            keptSome = true;
    }
    if (keptSome)
        return false; // the node keeps the formulas the engine would not delete
    // A formula goes through removeFormula, which also deletes it in the engine and drops its
    // record and init steps. If that fails, the false result travels up and keeps each ancestor in
    // the tree.
    if (node->catalogType() == EFormulaCatalogType_Formula) {
        if (isRetired(node))
            return true; // a slot removed it, formula and all, while its children went
        QString error;
        return removeFormula(name, error);
    }
    const QString key = name.toUpper();
    // A slot may have registered another node under this name meanwhile; only the entry that still
    // points to this node is unlinked.
    if (m_mapCatalog.value(key, nullptr) == node)
        unlinkNode(key, node);
    if (m_bCatalogReady && announce)
        Q_EMIT sigFormulaChanged(1, name, QString(), se::EFormulaLanguage_None);
    return true;
}

// Takes the name out of the map and the tree only. There is no engine call, the record in
// m_mapFormula stays and no signal is sent from here, which lets updateCatalog and
// updateCatalogByMove use it as the first half of a move.
void CFormulaOperateManager::removeCatalog(const QString& name)
{
    const QString key = name.toUpper();
    CFormulaCatalogDetail* node = m_mapCatalog.value(key, nullptr);
    // Tests the key and not the pointer, so an entry that holds a null node is removed as well.
    if (!m_mapCatalog.contains(key))
        return;
    m_mapCatalog.remove(key);
    unlinkNode(key, node);
}

bool CFormulaOperateManager::renameCatalog(const QString& oldName, const QString& newName)
{
    if (getCatalog(newName))
        return false;
    CFormulaCatalogDetail* node = getCatalog(oldName);
    if (!node)
        return false;
    node->renameCatalogName(newName);
    // The map key is derived from the name, so the node has to be entered again under the new one
    // or lookups would still find it by the old name.
    m_mapCatalog.remove(oldName.toUpper());
    m_mapCatalog.insert(newName.toUpper(), node);
    if (m_bCatalogReady)
        Q_EMIT sigFormulaChanged(2, oldName, newName, se::EFormulaLanguage_None);
    return true;
}

// Stores the record and brings the tree in line with it. There are three cases: a leaf below
// another parent is moved, a leaf already below `parent` is kept and updated, and otherwise a new
// leaf is added.
void CFormulaOperateManager::updateCatalog(CFormulaCatalogDetail* parent, CFormulaDetail& detail,
                                           se::EFormulaLanguage language)
{
    // A null parent means the Index catalog. If that is missing too, nothing is stored, not even
    // the record.
    if (!parent)
        parent = getCatalog(getCatalogName(EFormulaModelType_Index));
    if (!parent)
        return;
    // The map gets its own record object, never the caller's `detail`.
    const CFormulaDetailPtr record = boost::make_shared<CFormulaDetail>(detail);
    const QString name = detail.showName;
    const QString key = name.toUpper();
    CFormulaCatalogDetail* leaf = getCatalog(name);
    if (leaf && leaf->parent() && leaf->parent() != parent) {
        removeCatalog(name);
        if (m_bCatalogReady)
            Q_EMIT sigFormulaChanged(1, name, QString(), language);
        // The record goes in before the leaf is added, so that a lookup by name during addCatalog
        // already finds it.
        m_mapFormula.insert(key, record);
        addCatalog(parent, name, EFormulaCatalogType_Formula, true, language);
        return;
    }
    if (leaf && leaf->parent() == parent) {
        m_mapFormula.insert(key, record);
        // The node itself is kept here, so pointers to it stay usable; only its language changes.
        leaf->setScriptType(language);
        Q_EMIT sigFormulaChanged(4, name, parent->catalogName(), language);
        return;
    }
    // A new formula. A registered leaf without a parent is out of the tree:
    // unlink it so that the formula gets a leaf below `parent`.
    if (leaf)
        removeCatalog(name);
    m_mapFormula.insert(key, record);
    addCatalog(parent, name, EFormulaCatalogType_Formula, true, language);
    // Requested only for a new formula, not for a move or an update. The callback is bound to a
    // bare `this`, so the manager must still exist when the answer arrives.
    CFormulaManager::instance()->requestTreeDatas(
        boost::bind(&CFormulaOperateManager::formulaDataCallback, this, boost::placeholders::_1));
}

// Moves only the leaf; m_mapFormula is not touched. A formula that has no leaf yet gets one below
// `parent`.
void CFormulaOperateManager::updateCatalogByMove(CFormulaCatalogDetail* parent, CFormulaDetailPtr& formula)
{
    if (!formula || !parent)
        return;
    const QString name = formula->showName;
    CFormulaCatalogDetail* leaf = getCatalog(name);
    if (leaf && leaf->catalogType() != EFormulaCatalogType_Formula)
        return; // a folder of that name: never turned into a leaf
    // Without a leaf this is null, which can't equal the non-null `parent`, so the code goes on to
    // add one.
    CFormulaCatalogDetail* current = leaf ? leaf->parent() : nullptr;
    if (current == parent)
        return;
    removeCatalog(name);
    addCatalog(parent, name, EFormulaCatalogType_Formula, true, static_cast<se::EFormulaLanguage>(formula->scriptType));
}

// ---------------------------------------------------------------------------
// Formulas

bool CFormulaOperateManager::saveFormula(CFormulaCatalogDetail* parent, CFormulaDetail& detail, QString& script,
                                         QString& error, bool flag, se::EFormulaLanguage language)
{
    CFormulaCatalogDetail* existing = getCatalog(detail.showName);
    if (existing && existing->catalogType() != EFormulaCatalogType_Formula) {
        // Filing it would move or swallow the folder of that name.
        error = QStringLiteral("该策略已存在");
        QV_ERROR(g_MWFormulaFileLogger, QString("[CFormulaOperateManager::saveFormula] %1 is the name of a catalog")
                                            .arg(detail.showName));
        return false;
    }
    se::EFileOperationResult result = static_cast<se::EFileOperationResult>(5);
    bson::BSONObj reply;
    CFormulaManager::instance()->saveIndexData(detail, result, script, &reply, flag, language);
    addFormulaInitSteps(detail.showName, detail.argDefault);
    // The tree and m_mapFormula are updated only after a successful save. On failure the engine's
    // reply becomes the error text.
    if (result != se::EFileOperationResult_Success) {
        error = ZB::sToQs(reply.toString());
        QV_ERROR(g_MWFormulaFileLogger, QString("[CFormulaOperateManager::saveFormula] %1 not saved, result %2")
                                            .arg(detail.showName)
                                            .arg(static_cast<int>(result)));
        return false;
    }
    updateCatalog(parent, detail, language);
    return true;
}

bool CFormulaOperateManager::removeFormula(const QString& name, QString& error)
{
    const QString key = name.toUpper();
    // The engine compares exactly: ask it by the name it knows the formula by.
    const CFormulaDetailPtr record = m_mapFormula.value(key);
    const int result = detail::catalogEngine()->delIndex(toUtf8(record ? record->showName : name));
    // A refusal counts only while a record exists. For a name without one the cleanup below still
    // runs, so a leftover leaf or leftover init steps go away and the result is true.
    if (result != 0 && m_mapFormula.contains(key)) {
        error = QStringLiteral("【%1】策略删除失败").arg(name);
        QV_ERROR(g_MWFormulaFileLogger,
                 QString("[CFormulaOperateManager::removeFormula] the engine refused to delete %1, result %2")
                     .arg(name)
                     .arg(result));
        return false;
    }
    m_mapFormula.remove(key);
    m_mapInitSteps.remove(key);
    if (m_mapCatalog.contains(key)) {
        CFormulaCatalogDetail* leaf = m_mapCatalog.value(key, nullptr);
        m_mapCatalog.remove(key);
        unlinkNode(key, leaf);
    }
    if (m_bCatalogReady)
        Q_EMIT sigFormulaChanged(1, name, QString(), se::EFormulaLanguage_None);
    return true;
}

// Renames in a fixed order: engine, record, script file, init steps, catalog leaf. Every check
// that can reject the new name comes before the first change.
bool CFormulaOperateManager::renameFormula(const QString& oldName, const QString& newName, QString& error)
{
    if (getCatalog(newName)) {
        error = QStringLiteral("该策略已存在");
        return false;
    }
    const QString oldKey = oldName.toUpper();
    if (!m_mapFormula.contains(oldKey)) {
        error = QStringLiteral("【%1】策略不存在").arg(oldName);
        return false;
    }
    const CFormulaDetailPtr record = m_mapFormula.value(oldKey);
    if (!record) {
        error = QStringLiteral("【%1】策略无效").arg(oldName);
        return false;
    }
    const bool python = record->scriptType == se::EFormulaLanguage_Python;
    QString newPath;
    // The script path is worked out before the engine call: a name that can't serve as a file name
    // fails while nothing has been renamed yet.
    if (python && !getPythonScriptPath(newName, newPath)) {
        error = QStringLiteral("【%1】策略名称无效").arg(newName);
        return false;
    }
    const int result = detail::catalogEngine()->renameIndex(toUtf8(record->showName), toUtf8(newName));
    if (result != 0) {
        error = QStringLiteral("【%1】策略重命名失败").arg(oldName);
        QV_ERROR(g_MWFormulaFileLogger,
                 QString("[CFormulaOperateManager::renameFormula] the engine refused to rename %1 to %2, result %3")
                     .arg(oldName, newName)
                     .arg(result));
        return false;
    }

    // The record is changed through the shared pointer, so whoever holds the same pointer sees the
    // new name at once.
    record->showName = newName;
    record->realName = newName;
    m_mapFormula.remove(oldKey);
    m_mapFormula.insert(newName.toUpper(), record);
    if (python) {
        // For Python, realName carries the suffix: renaming to "abc" gives showName "abc" and
        // realName "abc.py".
        record->realName = newName + QLatin1String(kPythonSuffix);
        QString oldPath;
        QString reason;
        // The engine has already taken the new name at this point, so a script file that can't be
        // renamed is only logged and the rename still counts as done.
        if (getPythonScriptPath(oldName, oldPath) && QFile::exists(oldPath) &&
            !utils::FileHelper::rename(oldPath, newPath, false, &reason))
            QV_WARN(g_MWFormulaFileLogger, QString("[CFormulaOperateManager::renameFormula] script file %1 not "
                                                   "renamed to %2 (%3)")
                                               .arg(oldPath, newPath, reason));
    }
    auto steps = m_mapInitSteps.find(oldKey);
    if (steps != m_mapInitSteps.end()) {
        // Copied before the erase, which invalidates the iterator.
        const QVector<double> moved = steps.value();
        m_mapInitSteps.erase(steps);
        m_mapInitSteps.insert(newName.toUpper(), moved);
    }
    // Done last because it sends the rename signal: slots then find the record and the init steps
    // under the new name.
    renameCatalog(oldName, newName);
    return true;
}

} // namespace KQ
