// Formula tree, scripts and formula definitions of the formula manager.
#include "formula/formulamanager.h"

#include "calcor/enginehooks.h"
#include "calcor/formuladispatch.h"
#include "common/textutil.h"
#include "common/log.h"
#include "formula/textconv_p.h"

namespace KQ {

// Carries formula trees, scripts, definitions and group queries between Qt callers and the engine
// behind `m_pFormulaDispatch`. QString arguments pass through `toUtf8` on the way in, and script
// text comes back through `detail::fromEngineText`. The methods take no lock here and keep nothing
// in the manager between calls. Saving makes a round trip: the definition becomes an engine tree,
// the engine works on that tree, and the definition is rebuilt from it. Renaming and deleting
// report a failure to the log only.
void CFormulaManager::requestTreeDatas(boost::function<void(const QVector<CFormulaDetail>&)> callback)
{
    std::vector<se::RPCIndexTreePtr> trees;
    m_pFormulaDispatch->queryIndexTree(trees);
    QVector<CFormulaDetail> details;
    details.reserve(static_cast<int>(trees.size()));
    for (const se::RPCIndexTreePtr& tree : trees)
        details.append(CFormulaDetail(tree));
    if (callback)
        callback(details);
}

int CFormulaManager::requestVBScript(QString name, QString second, QString& script, bson::BSONObj* /*unused*/)
{
    std::string text;
    const int result = m_pFormulaDispatch->getIndexVBFile(toUtf8(name), toUtf8(second), text);
    // Runs whatever `result` says, so the caller's old text is replaced even when the code reports
    // a failure.
    script = detail::fromEngineText(text);
    return result;
}

int CFormulaManager::requestLuaScript(QString name, QString second, QString& script, bson::BSONObj* /*unused*/)
{
    std::string text;
    const int result = m_pFormulaDispatch->getIndexLuaFile(toUtf8(name), toUtf8(second), text);
    script = detail::fromEngineText(text);
    return result;
}

void CFormulaManager::writeLuaScript(std::string name, std::string& script)
{
    // No conversion is made here, unlike in the two request methods above: the text goes to the
    // engine just as the caller holds it.
    m_pFormulaDispatch->writeLuaScript(name, script);
}

bool CFormulaManager::isLuaFormulaExis(std::string name)
{
    return m_pFormulaDispatch->isLuaExis(name);
}

void CFormulaManager::saveIndexData(CFormulaDetail& detail, se::EFileOperationResult& result, QString name,
                                    bson::BSONObj* error, bool flag, se::EFormulaLanguage language)
{
    // Only these two languages reach the engine. For any other value the method just sets
    // `scriptType` at the end and leaves `result` and `error` as the caller passed them.
    if (language == se::EFormulaLanguage_Formula || language == se::EFormulaLanguage_Python) {
        se::RPCIndexTreePtr tree = detail.toRPCIndexTree();
        std::string errorText;
        if (language == se::EFormulaLanguage_Python)
            m_pFormulaDispatch->saveIndexPy(tree, result, toUtf8(name), errorText, flag);
        else
            m_pFormulaDispatch->saveIndex(tree, result, toUtf8(name), errorText, flag);
        // The object is replaced after every save, also when `errorText` is empty, so its presence
        // alone does not mean that the save failed.
        if (error) {
            bson::BSONObjBuilder builder;
            builder.appendCode("", errorText);
            *error = builder.obj();
        } else {
            QV_WARN(g_MWStdLogger, "[KQ::CFormulaManager::saveIndexData] no error object given: the engine's error "
                                   "text is dropped");
        }
        // The engine may have filled in what it assigned while saving.
        detail = CFormulaDetail(tree);
    }
    // Must stay after the rebuild from the tree, because that assigns the whole object and
    // `scriptType` with it.
    detail.scriptType = language;
}

void CFormulaManager::renameIndex(const QString& oldName, const QString& newName)
{
    const int code = m_pFormulaDispatch->renameIndex(toUtf8(oldName), toUtf8(newName));
    // The code is not returned, so a caller cannot tell from this call whether the rename took
    // place.
    if (code != 0)
        QV_WARN(g_MWStdLogger, utils::bfmt("[KQ::CFormulaManager::renameIndex] the engine could not rename %1% to %2% (code %3%)",
                                           toUtf8(oldName), toUtf8(newName), code));
}

void CFormulaManager::deleteIndex(QString name, bson::BSONObj* /*unused*/)
{
    const int code = m_pFormulaDispatch->delIndex(toUtf8(name));
    if (code != 0)
        QV_WARN(g_MWStdLogger, utils::bfmt("[KQ::CFormulaManager::deleteIndex] the engine could not delete %1% (code %2%)",
                                           toUtf8(name), code));
}

void CFormulaManager::IndexInsert(std::string /*name*/, se::RPCIndexParam& param, int64_t time, bool flag)
{
    // The name inside `param` decides which index is meant; the first argument is ignored. The
    // copy keeps the name fixed even if `param` is changed during the call.
    const std::string indexName = param.m_strName;
    m_pFormulaDispatch->IndexInsert(indexName, param, time, flag);
}

void CFormulaManager::Indexadd(std::string /*name*/, se::RPCIndexParam& param, int64_t time, bool flag,
                               boost::function<void(std::string, std::string, int)> callback)
{
    // Same rule as in `IndexInsert`: the name comes from `param`. The callback is handed on
    // without a check for an empty function.
    const std::string indexName = param.m_strName;
    m_pFormulaDispatch->Indexadd(indexName, param, time, flag, callback);
}

void CFormulaManager::stopGeneralIndex(std::string name)
{
    m_pFormulaDispatch->stopGeneralIndex(name);
}

void CFormulaManager::updateCustomIndex(const std::string& name)
{
    m_pFormulaDispatch->updateCustomIndex(name);
}

void CFormulaManager::deleteCustomIndex(const std::string& name)
{
    // Same engine call as in `deleCustomIndex` below, so the two have to be changed together to
    // stay alike.
    m_pFormulaDispatch->deleCustomIndex(name);
}

void CFormulaManager::deleCustomIndex(const std::string& name)
{
    m_pFormulaDispatch->deleCustomIndex(name);
}

void CFormulaManager::updateAllConfigFun()
{
    m_pFormulaDispatch->updateAllConfigFun();
}

void CFormulaManager::setOptionSettings(se::RPCOptionSettings& settings)
{
    // Goes to a free function of `se` and not through `m_pFormulaDispatch`.
    se::setOptionSettings(settings);
}

std::vector<std::string> CFormulaManager::getHighLightList()
{
    return m_pFormulaDispatch->getHighLightList();
}

std::string CFormulaManager::getFormulaForGroup(std::string group)
{
    return m_pFormulaDispatch->getFormulaForGroup(group);
}

void CFormulaManager::getGroupResult(const std::string& group, std::vector<se::RPCGroupResultPtr>& out)
{
    // Assigns and does not append: whatever `out` held before is lost.
    out = m_pFormulaDispatch->getGroupResult(group);
}

void CFormulaManager::getGroupRunProgress(int& done, int& total, std::string group)
{
    m_pFormulaDispatch->getGroupRunProgress(done, total, group);
}

void CFormulaManager::optimizeParam(const se::RPCArguOptParam& request,
                                    boost::function<void(int, std::string, std::vector<double>)> callback,
                                    std::map<std::string, std::vector<double>> ranges)
{
    m_pFormulaDispatch->formulaArguOpt(request, callback, ranges);
}

void CFormulaManager::stopOptimizeParam()
{
    // No request is named, so a caller cannot pick out one of several optimisations here.
    m_pFormulaDispatch->stopOptimizeArgu();
}

} // namespace KQ
