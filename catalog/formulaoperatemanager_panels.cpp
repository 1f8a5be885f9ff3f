// Script kinds, user-strategy sub-catalogs and the parameter-panel index of
// the catalog manager.
#include "catalog/formulaoperatemanager.h"

#include <boost/make_shared.hpp>

namespace KQ {

// Answers which script language a formula record has, finds or creates the sub-catalogs for user
// strategies, and keeps one CFromulaExpandData per formula in m_mapExpandData. These panel objects
// are made on first request and written out by saveFormulaExpandData.
bool CFormulaOperateManager::isPythonIndex(const QString& name) const
{
    const CFormulaDetailPtr record = getFormula(name);
    return record && record->scriptType == se::EFormulaLanguage_Python;
}

bool CFormulaOperateManager::isVbaIndex(const QString& name) const
{
    const CFormulaDetailPtr record = getFormula(name);
    return record && record->scriptType == se::EFormulaLanguage_Formula;
}

// Returns null if the user-strategy catalog is missing, or if the sub-catalog is missing and
// `create` is false. An existing one is returned whatever `create` says.
CFormulaCatalogDetail* CFormulaOperateManager::getUserStrategyCatalog(EUserStrategyModelType kind, bool create)
{
    const QString strategiesName = getCatalogName(EFormulaModelType_UserStrategy);
    CFormulaCatalogDetail* strategies = getCatalog(strategiesName);
    if (!strategies)
        return nullptr;
    const QString name = getUserStrategyName(kind);
    if (CFormulaCatalogDetail* existing = getCatalog(name))
        return existing;
    if (!create)
        return nullptr;
    CFormulaCatalogDetail* node =
        addCatalog(strategies, name, EFormulaCatalogType_Strategy, false, se::EFormulaLanguage_None);
    if (node)
        node->setModelType(static_cast<int>(kind) == EUserStrategyModelType_VbaGroup ? EFormulaModelType_Group
                                                                                      : EFormulaModelType_Index);
    if (m_bCatalogReady)
        Q_EMIT sigFormulaChanged(0, name, strategiesName, se::EFormulaLanguage_None);
    return node;
}

// Replaces entries already in the index with new objects, so a pointer obtained earlier no longer
// refers to the indexed one.
void CFormulaOperateManager::loadFormulaExpandDatas()
{
    const QList<QString> keys = m_mapFormula.keys();
    for (const QString& key : keys)
        m_mapExpandData.insert(key, boost::make_shared<CFromulaExpandData>(key));
}

// Uses the name as the key without changing it, so pass it in upper case: getFormulaExpandData
// would not find any other spelling.
void CFormulaOperateManager::loadFormulaExpandData(const QString& name)
{
    m_mapExpandData.insert(name, boost::make_shared<CFromulaExpandData>(name));
}

boost::shared_ptr<CFromulaExpandData> CFormulaOperateManager::getFormulaExpandData(const QString& name)
{
    const QString key = name.toUpper();
    if (!m_mapExpandData.contains(key))
        loadFormulaExpandData(key);
    return m_mapExpandData.value(key);
}

void CFormulaOperateManager::saveFormulaExpandData(const QString& name)
{
    if (const boost::shared_ptr<CFromulaExpandData> panel = getFormulaExpandData(name))
        panel->saveFile();
}

void CFormulaOperateManager::saveFormulaExpandDatas()
{
}

} // namespace KQ
