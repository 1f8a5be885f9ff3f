/*
 * Answers the strategy code's questions about formulas by passing each on to the
 * `CFormulaOperateManager` singleton. The local `catalog` helper decides whether that singleton
 * may be created; under `OnlyIfAlive` it can return null, which `formula` and `isSimpleRun` turn
 * into an empty pointer or false. The other functions always allow creation and use the manager
 * without a null check.
 */
#include "strategy/strategycatalog_p.h"

#include <QFileInfo>

#include "catalog/formulaoperatemanager.h"

namespace KQ {
namespace strategycatalog {

namespace {

CFormulaOperateManager* catalog(EReach reach)
{
    // Tested before `instance` is called, so that a stop or shutdown road does not create the
    // catalog just to ask it something.
    if (reach == EReach::OnlyIfAlive && !utils::CSingletonT<CFormulaOperateManager>::exists())
        return nullptr;
    return utils::CSingletonT<CFormulaOperateManager>::instance();
}

} // namespace

boost::shared_ptr<CFormulaDetail> formula(const QString& name, EReach reach)
{
    CFormulaOperateManager* manager = catalog(reach);
    return manager ? manager->getFormula(name) : boost::shared_ptr<CFormulaDetail>();
}

bool isSimpleRun(const QString& name, EReach reach)
{
    CFormulaOperateManager* manager = catalog(reach);
    const CFormulaCatalogDetail* node = manager ? manager->getCatalog(name) : nullptr;
    return node && node->getSimpleRun();
}

bool modelType(const QString& name, int& type)
{
    const CFormulaCatalogDetail* node = catalog(EReach::CreateIfNeeded)->getCatalog(name);
    if (!node)
        return false;
    type = node->modelType();
    return true;
}

bool genLuaFormula(const QString& realName, const QString& name)
{
    return catalog(EReach::CreateIfNeeded)->genLuaFormula(realName, name);
}

bool pythonScript(const QString& name, QString& path, QString& script, bool& haveScript)
{
    CFormulaOperateManager* manager = catalog(EReach::CreateIfNeeded);
    if (!manager->getPythonScriptPath(name, path))
        return false;
    // A missing file is the runner's to report; a file that cannot be read is not.
    haveScript = QFileInfo::exists(path) && manager->readPythonScript(name, script);
    // True even when `haveScript` is false: the result only says that the name was accepted and
    // `path` is set.
    return true;
}

} // namespace strategycatalog
} // namespace KQ
