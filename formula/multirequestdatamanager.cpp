/*
 * Stores pairs of shared pointers in a two-level map, outer key first, then inner key. Only
 * storing creates levels; fetching and removing look keys up without inserting, so a miss leaves
 * the map unchanged.
 */
#include "formula/multirequestdatamanager.h"

template class utils::CSingletonT<KQ::CMultiRequestDataManager>;

namespace KQ {

CMultiRequestDataManager::CMultiRequestDataManager() = default;

CMultiRequestDataManager::~CMultiRequestDataManager() = default;

void CMultiRequestDataManager::addFormulaHistoryData(const QString& outerKey, const QString& innerKey,
                                                     boost::shared_ptr<se::RPCFormulaMetaResult> meta,
                                                     const boost::shared_ptr<se::RPCFormulaResult>& result)
{
    // `operator[]` creates whichever level is missing, and the reference then lets both pointers
    // be replaced in place.
    FormulaHistoryData& entry = m_mapHistoryData[outerKey][innerKey];
    entry.meta = std::move(meta);
    entry.result = result;
}

bool CMultiRequestDataManager::getFormulaHistoryData(const QString& outerKey, const QString& innerKey,
                                                     boost::shared_ptr<se::RPCFormulaMetaResult>& meta,
                                                     boost::shared_ptr<se::RPCFormulaResult>& result) const
{
    const auto outer = m_mapHistoryData.constFind(outerKey);
    if (outer == m_mapHistoryData.constEnd())
        return false;
    const auto inner = outer->constFind(innerKey);
    // The out-parameters are written only after both lookups succeed, so the caller's values
    // survive a miss at either level.
    if (inner == outer->constEnd())
        return false;
    meta = inner->meta;
    result = inner->result;
    return true;
}

void CMultiRequestDataManager::removeHistoryData(const QString& outerKey, const QString& innerKey)
{
    const auto outer = m_mapHistoryData.find(outerKey);
    if (outer != m_mapHistoryData.end())
        outer->remove(innerKey);
}

void CMultiRequestDataManager::clear()
{
    m_mapHistoryData.clear();
}

} // namespace KQ
