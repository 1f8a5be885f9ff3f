// The engine's operations (stand-in): calendar, formula tree and scripts, index and extended data, cached quotes.
// Each appends its call record first, then answers from the driver's scripts
// or its defaults.
#include "calcor/formuladispatch.h"

#include "calcor/enginedriver.h"
#include "calcor/enginedriver_p.h"
#include "calcor/enginehooks.h"
#include "calcor/formulastore_p.h"
#include "common/log.h"
#include "tickbase/quoteaux.h"

namespace se {
// ---------------------------------------------------------------------------
// Calendar

bool FormulaDispatch::queryTradeDateList(std::map<std::string, std::vector<int64_t>>& out)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("queryTradeDateList");
    d.answerAs(call, out);
    // The result is true with or without a script, so it says nothing about whether the map was
    // filled. Callers have to look at the map itself.
    return true;
}

bool FormulaDispatch::queryMarketOpenCloseTime(std::map<std::string, TimePairs>& out)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("queryMarketOpenCloseTime");
    d.answerAs(call, out);
    // As with the trade dates, true does not mean that any market was added to the map.
    return true;
}

void FormulaDispatch::getOpenCloseTime(TimePairs& out, const std::string& market, const std::string& code)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getOpenCloseTime", market, code);
    // The market and code are recorded but do not select among answers here. Without a script this
    // function writes nothing to the output.
    d.answerAs(call, out);
}

bool FormulaDispatch::isTradingTime(const std::string& market, int64_t timeMs)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("isTradingTime", market, timeMs);
    bool scripted = false;
    // Tests whether a script answered, not what it answered, so a scripted false wins over a
    // market that is switched on. Without a script only the market's switch counts: timeMs is
    // logged but not compared with any session, so two different times give the same result.
    return d.answerAs(call, scripted) ? scripted : d.marketTrading(market);
}

int64_t FormulaDispatch::getLastMarketTime(const std::string& market)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getLastMarketTime", market);
    // The type argument is spelled out because the literal 0 is an int, while the answer is a
    // 64-bit time.
    return d.answerOr<int64_t>(call, 0);
}

int64_t FormulaDispatch::getMarketTimeLast(const std::string& market)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getMarketTimeLast", market);
    return d.answerOr<int64_t>(call, 0);
}

void FormulaDispatch::handleTradeDateChange(const std::string& market, int64_t date)
{
    EngineDriver::getInstance()->logCall("handleTradeDateChange", market, date);
}

// ---------------------------------------------------------------------------
// Formula tree and scripts

bool FormulaDispatch::queryIndexTree(std::vector<RPCIndexTreePtr>& out)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("queryIndexTree");
    // A scripted list is taken into a local first and then replaces the output as a whole, so even
    // a scripted empty list clears what the caller had and does not fall through to the store.
    std::vector<RPCIndexTreePtr> answer;
    if (d.answerAs(call, answer)) {
        out = answer;
        return true;
    }
    std::lock_guard<std::mutex> lock(d.m_mutex);
    out.clear();
    // Each stored record is copied under the lock, so a caller that changes the fields of a
    // returned record does not change the store's own record. The pointers are dereferenced
    // without a check, so the store must not hold a null tree.
    for (const auto& e : d.m_formulaStore)
        out.push_back(RPCIndexTreePtr(new RPCIndexTree(*e.second)));
    return true;
}

int FormulaDispatch::getIndexVBFile(const std::string& name, const std::string& second, std::string& script)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getIndexVBFile", name, second);
    // A scripted text counts as success and the store is not consulted, so the name need not exist
    // there. The second name is only logged.
    if (d.answerAs(call, script))
        return 0;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    auto it = detail::findStoredFormula(d.m_formulaStore, name);
    // A miss also empties the script, so text left over from an earlier call cannot be taken for
    // this formula's when the result is -1.
    script = it == d.m_formulaStore.end() ? std::string() : it->second->luaScript;
    return it == d.m_formulaStore.end() ? -1 : 0;
}

int FormulaDispatch::getIndexLuaFile(const std::string& name, const std::string& second, std::string& script)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getIndexLuaFile", name, second);
    if (d.answerAs(call, script))
        return 0;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Text saved through writeLuaScript is looked up before the formula store and hides the script
    // held in a stored formula of the same name. With "x" written for a name whose formula holds
    // "y", the caller gets "x" and 0.
    auto lua = d.m_luaScripts.find(name);
    if (lua != d.m_luaScripts.end()) {
        script = lua->second;
        return 0;
    }
    auto it = d.m_formulaStore.find(name);
    script = it == d.m_formulaStore.end() ? std::string() : it->second->luaScript;
    return it == d.m_formulaStore.end() ? -1 : 0;
}

void FormulaDispatch::writeLuaScript(const std::string& name, std::string& script)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("writeLuaScript", name, script);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // The last write for a name wins. The text goes into a map apart from the formula store, so no
    // formula of that name has to exist, and an existing one keeps its own luaScript.
    d.m_luaScripts[name] = script;
}

bool FormulaDispatch::isLuaExis(const std::string& name)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("isLuaExis", name);
    bool scripted = false;
    // The scripted value is returned even when it is false, so a test can deny a script that is
    // really stored.
    if (d.answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Either source is enough: a text written by writeLuaScript or a formula found in the store.
    return d.m_luaScripts.count(name) || detail::findStoredFormula(d.m_formulaStore, name) != d.m_formulaStore.end();
}


void FormulaDispatch::saveIndex(RPCIndexTreePtr tree, EFileOperationResult& result, const std::string& name,
                                std::string& error, bool flag)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("saveIndex", tree, name, flag);
    // Both save operations share saveTree and differ in the operation name inside the call record,
    // which is passed on with the outputs. The flag is recorded but not handed to saveTree, so it
    // cannot affect the outcome.
    d.saveTree(tree, name, result, error, call);
}

void FormulaDispatch::saveIndexPy(RPCIndexTreePtr tree, EFileOperationResult& result, const std::string& name,
                                  std::string& error, bool flag)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("saveIndexPy", tree, name, flag);
    d.saveTree(tree, name, result, error, call);
}

int FormulaDispatch::renameIndex(const std::string& oldName, const std::string& newName)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("renameIndex", oldName, newName);
    int scripted = 0;
    // A scripted code is returned before the store is touched. A scripted 0 therefore reports
    // success while the formula keeps its old name.
    if (d.answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // The helper receives the store directly, so the lock above has to cover the whole rename for
    // other threads not to see it half done.
    return detail::renameStoredFormula(d.m_formulaStore, oldName, newName);
}

int FormulaDispatch::delIndex(const std::string& name)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("delIndex", name);
    int scripted = 0;
    if (d.answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Turns the helper's yes or no into the integer codes of this interface: 0 when a formula was
    // erased, -1 when none matched. As with a rename, a scripted code skips the erase.
    return detail::eraseStoredFormula(d.m_formulaStore, name) ? 0 : -1;
}

void FormulaDispatch::IndexInsert(const std::string& name, RPCIndexParam& param, int64_t period, bool flag)
{
    EngineDriver::getInstance()->logCall("IndexInsert", name, param, period, flag);
}

void FormulaDispatch::Indexadd(const std::string& name, RPCIndexParam& param, int64_t period, bool flag,
                               const IndexAddCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("Indexadd", name, param, period, flag, fn);
    // The types after the callback type are the fields of the scripted answer and must match the
    // callback's parameters in order. A scripted ("a", "b", 0) reaches the callback as its two
    // texts and its number.
    d.answerCallback<IndexAddCallback, std::string, std::string, int>(call, fn);
}

void FormulaDispatch::stopGeneralIndex(const std::string& name)
{
    EngineDriver::getInstance()->logCall("stopGeneralIndex", name);
}

void FormulaDispatch::updateCustomIndex(const std::string& name)
{
    EngineDriver::getInstance()->logCall("updateCustomIndex", name);
}

void FormulaDispatch::deleCustomIndex(const std::string& name)
{
    EngineDriver::getInstance()->logCall("deleCustomIndex", name);
}

void FormulaDispatch::updateAllConfigFun()
{
    EngineDriver::getInstance()->logCall("updateAllConfigFun");
}

std::vector<std::string> FormulaDispatch::getHighLightList()
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getHighLightList");
    return d.answerOr(call, std::vector<std::string>());
}

std::string FormulaDispatch::getFormulaForGroup(const std::string& group)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getFormulaForGroup", group);
    return d.answerOr(call, std::string());
}

std::vector<RPCGroupResultPtr> FormulaDispatch::getGroupResult(const std::string& group)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getGroupResult", group);
    return d.answerOr(call, std::vector<RPCGroupResultPtr>());
}

void FormulaDispatch::getGroupRunProgress(int& done, int& total, const std::string& group)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getGroupRunProgress", group);
    // The pair supplies a value for both outputs when no script answers, so the caller's old
    // numbers do not survive. A scripted (3, 8) gives done = 3 and total = 8.
    std::pair<int, int> answer(0, 0);
    d.answerAs(call, answer);
    done = answer.first;
    total = answer.second;
}

void FormulaDispatch::formulaArguOpt(const RPCArguOptParam& param, const OptimizeCallback& fn,
                                     std::map<std::string, std::vector<double>> ranges)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("formulaArguOpt", param, fn, ranges);
    // The ranges and the request are only recorded. No search over them takes place, and the
    // values passed to the callback come from the script.
    d.answerCallback<OptimizeCallback, int, std::string, std::vector<double>>(call, fn);
}

void FormulaDispatch::stopOptimizeArgu()
{
    EngineDriver::getInstance()->logCall("stopOptimizeArgu");
}

// ---------------------------------------------------------------------------
// Index data and extended data

void FormulaDispatch::generateIndexData(const RPCIndexDataParam& param,
                                        const std::map<std::string, std::vector<std::string>>& texts,
                                        const ProgressCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("generateIndexData", param, texts, fn);
    // Nothing is computed from the parameters or texts, and no entry is added to m_indexData. A
    // scripted (40, 100, "x") is handed on as the three callback arguments in that order.
    d.answerCallback<ProgressCallback, int, int, std::string>(call, fn);
}

void FormulaDispatch::updateExtendData(const RPCIndexDataParam& param,
                                       const std::map<std::string, std::vector<std::string>>& texts,
                                       const ProgressCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("updateExtendData", param, texts, fn);
    // Takes the same answer type as generateIndexData, but the record carries another operation
    // name, so the two can be told apart in the log.
    d.answerCallback<ProgressCallback, int, int, std::string>(call, fn);
}

void FormulaDispatch::updateAddExtendData(const RPCIndexDataParam& param,
                                          const std::map<std::string, std::vector<std::string>>& texts,
                                          const ProgressCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("updateAddExtendData", param, texts, fn);
    d.answerCallback<ProgressCallback, int, int, std::string>(call, fn);
}

bool FormulaDispatch::importIndexData(const std::string& file)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("importIndexData", file);
    // Without a script the import reports failure. Neither result adds anything to m_indexData, so
    // a scripted true does not make new names appear in getIndexDataList.
    return d.answerOr(call, false);
}

bool FormulaDispatch::importIndexGeneral(const std::string& file)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("importIndexGeneral", file);
    return d.answerOr(call, false);
}

void FormulaDispatch::IndexSaveData()
{
    EngineDriver::getInstance()->logCall("IndexSaveData");
}

std::vector<std::string> FormulaDispatch::getIndexDataList()
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getIndexDataList");
    std::vector<std::string> names;
    // A scripted list is returned alone and is not merged with the stored names.
    if (d.answerAs(call, names))
        return names;
    // The lock is held for the whole walk because an insert or erase from another thread could
    // upset the iteration. The caller receives its own copy of the names.
    std::lock_guard<std::mutex> lock(d.m_mutex);
    for (const auto& e : d.m_indexData)
        names.push_back(e.first);
    return names;
}

bool FormulaDispatch::removeIndexData(const std::string& name)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("removeIndexData", name);
    bool scripted = false;
    if (d.answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Erasing by key returns the number of entries removed, so an unknown name gives false and a
    // stored one gives true.
    return d.m_indexData.erase(name) > 0;
}

bool FormulaDispatch::renameIndexData(const std::string& oldName, const std::string& newName)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("renameIndexData", oldName, newName);
    bool scripted = false;
    if (d.answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    auto it = d.m_indexData.find(oldName);
    // Both conditions are checked before anything changes, so a refused rename leaves the map as
    // it was. An existing target is not overwritten, and renaming a name to itself is refused too,
    // because the target is then found.
    if (it == d.m_indexData.end() || d.m_indexData.count(newName))
        return false;
    // The pointer has to be copied out first, since erasing the entry destroys the one in the map
    // and makes the iterator invalid. The data moves to the new name without being copied.
    IndexStoragePtr data = it->second;
    d.m_indexData.erase(it);
    d.m_indexData[newName] = data;
    return true;
}

void FormulaDispatch::stopGenerateIndexData(const std::string& name)
{
    EngineDriver::getInstance()->logCall("stopGenerateIndexData", name);
}

IndexStoragePtr FormulaDispatch::getIndexData(const std::string& name)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getIndexData", name);
    IndexStoragePtr scripted;
    // A scripted null pointer still counts as an answer and hides a stored entry of that name.
    if (d.answerAs(call, scripted))
        return scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    auto it = d.m_indexData.find(name);
    // Returns the stored pointer and not a copy of the data, so changes made through it are seen
    // by other holders. The lock covers the lookup but not later use of the storage.
    return it == d.m_indexData.end() ? IndexStoragePtr() : it->second;
}

void FormulaDispatch::exportData(const RPCExportDataParam& param, const ExportCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("exportData", param, fn);
    d.answerCallback<ExportCallback, std::string, std::string, std::string>(call, fn);
}

void FormulaDispatch::removeData(const RPCExportDataParam& param, const ResultCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("removeData", param, fn);
    d.answerCallback<ResultCallback, int>(call, fn);
}

void FormulaDispatch::getExtendShowData(RPCExtendDataShowParam& param)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getExtendShowData", param);
    // The parameter is both request and answer. It is logged first, so the record shows what the
    // caller asked for and not the values that replace it.
    d.answerAs(call, param);
}

void FormulaDispatch::clearExtendCache(const std::string& name)
{
    EngineDriver::getInstance()->logCall("clearExtendCache", name);
}

double FormulaDispatch::getExtendValue(const std::string& a, const std::string& b, int64_t time)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getExtendValue", a, b, time);
    return d.answerOr(call, 0.0);
}

void FormulaDispatch::generateExtendDataBySheet(RPCExtendSheetDataParam& param, const ProgressCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("generateExtendDataBySheet", param, fn);
    // The sheet parameter is recorded and left as it is. The outcome reaches the caller only
    // through the callback.
    d.answerCallback<ProgressCallback, int, int, std::string>(call, fn);
}

bool FormulaDispatch::downServerAndGenerateData(int kind, std::vector<std::string>& names,
                                                std::map<std::string, std::vector<std::pair<int64_t, double>>>& out)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("downServerAndGenerateData", kind, names);
    // Here the result does tell whether a script supplied the map, unlike the calendar queries
    // above. On false this function has put no generated data in it.
    return d.answerAs(call, out);
}

void FormulaDispatch::writeUploadInfo(std::vector<std::string>& items)
{
    EngineDriver::getInstance()->logCall("writeUploadInfo", items);
}

// ---------------------------------------------------------------------------
// History supplement, downloads, cached quotes

void FormulaDispatch::stopSupleData(int id)
{
    EngineDriver::getInstance()->logCall("stopSupleData", id);
}

void FormulaDispatch::downloadDataFromServer(int n)
{
    EngineDriver::getInstance()->logCall("downloadDataFromServer", n);
}

void FormulaDispatch::requestLonghubangData(const std::string& a, const std::string& b, const LonghubangCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("requestLonghubangData", a, b, fn);
    // The third answer type contains commas of its own, but the nested angle brackets keep it one
    // template argument, matching the callback's third parameter.
    d.answerCallback<LonghubangCallback, std::string, std::string, std::map<int64_t, std::vector<std::string>>>(call, fn);
}

void FormulaDispatch::fetchCacheData(const RPCFetchCacheDataParam& param, const CacheDataCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("fetchCacheData", param, fn);
    d.answerCallback<CacheDataCallback, std::map<std::string, std::vector<quoter::QuoterBasePtr>>>(call, fn);
}

void FormulaDispatch::fetchCacheData(const RPCFetchCacheDataParam& param, std::vector<quoter::QuoterBasePtr>& out)
{
    EngineDriver& d = *EngineDriver::getInstance();
    // Logged under its own name so that scripts of the two forms stay apart.
    CallRecord call = d.logCall("fetchCacheDataSync", param);
    // The answer goes through a local because the records are appended and the caller's own are
    // kept. With 2 records in the output and 3 scripted, the caller ends up with 5.
    std::vector<quoter::QuoterBasePtr> answer;
    if (d.answerAs(call, answer))
        out.insert(out.end(), answer.begin(), answer.end());
}

void FormulaDispatch::removeMeta(const quoter::TSMetaInfo& meta)
{
    EngineDriver::getInstance()->logCall("removeMeta", meta);
}

void FormulaDispatch::requestSync(const quoter::TSMRequest& request, quoter::FieldTable& out)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("requestSync", request);
    // The table is passed straight to the script lookup, and the absence of an answer is not
    // reported to the caller.
    d.answerAs(call, out);
}

void FormulaDispatch::requestIndexLast(const IdCallback& idFn, const std::string& code, const QuoteRecordCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("requestIndexLast", idFn, code, fn);
    quoter::QuoterBasePtr record;
    // Without a scripted record the function ends here: no id is used up and neither callback is
    // posted, so a caller must not wait for the id alone.
    if (!d.answerAs(call, record))
        return;
    int64_t id = 0;
    {
        // The lock covers only the counter and is released before the work is posted.
        std::lock_guard<std::mutex> lock(d.m_mutex);
        id = d.m_nNextIndex++;
    }
    // Everything is captured by value because the callbacks arrive as references that may be gone
    // when the posted work runs. One piece of work makes both calls, which keeps their order: the
    // id comes first, so the receiver knows it when the record arrives. Either callback may be
    // empty and is then skipped.
    d.post(0, [idFn, fn, id, record] {
        if (idFn)
            idFn(id);
        if (fn)
            fn(record);
        // Reports whether the record was handed over. Passing on the id alone does not count.
        return bool(fn);
    });
}

void FormulaDispatch::requestWindData(RPCWindRequestParam& param, const WindCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("requestWindData", param, fn);
    d.answerCallback<WindCallback, RPCWindDataParam, utils::MWError>(call, fn);
}

void FormulaDispatch::getDefaultQuoterMeta(RPCFormulaMetaResultPtr& out)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getDefaultQuoterMeta");
    // The demo meta is requested only when no script answered, so the output is assigned either
    // way.
    if (!d.answerAs(call, out))
        out = d.demoMeta();
}

RPCFormulaMetaResultPtr FormulaDispatch::getMetaResult(int id, const std::string& name)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getMetaResult", id, name);
    // Function arguments are evaluated before the call, so demoMeta runs even when a script
    // supplies the answer. The id and name do not influence the default.
    return d.answerOr(call, d.demoMeta());
}

double FormulaDispatch::getRtCacheData(const std::string& a, const std::string& b, int64_t time, int n)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getRtCacheData", a, b, time, n);
    return d.answerOr(call, 0.0);
}

quoter::QuoterAllDataPtr FormulaDispatch::getQuoterAllDataFromCache(const std::string& market, const std::string& code)
{
    EngineDriver& d = *EngineDriver::getInstance();
    // Asked once per instrument by a sorting run: with nothing to log or
    // script, no call record is made at all.
    if (!d.callsObserved())
        return d.cachedQuote(market, code);
    CallRecord call = d.logCall("getQuoterAllDataFromCache", market, code);
    quoter::QuoterAllDataPtr scripted;
    // A scripted null pointer is an answer in its own right and hides a cached quote, which lets a
    // test simulate a missing quote. Otherwise the cache is read, and it gives null for an unknown
    // instrument.
    return d.answerAs(call, scripted) ? scripted : d.cachedQuote(market, code);
}

int64_t FormulaDispatch::getLatestQuoteTime(const std::string& market)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getLatestQuoteTime", market);
    // The default is 0 even when quotes for the market are cached, because their times are not
    // consulted.
    return d.answerOr<int64_t>(call, 0);
}

} // namespace se
