// The engine's operations (stand-in): sectors, instruments, trading records and rights.
// Each appends its call record first, then answers from the driver's scripts
// or its defaults.
#include "calcor/formuladispatch.h"

#include "calcor/enginedriver.h"
#include "calcor/enginedriver_p.h"
#include "calcor/enginehooks.h"
#include "common/log.h"
#include "tickbase/quoteaux.h"

namespace se {
// ---------------------------------------------------------------------------
// Sectors, trading records, rights

void FormulaDispatch::synchroStockListData(const std::vector<std::string>& list)
{
    EngineDriver::getInstance()->logCall("synchroStockListData", list);
}

void FormulaDispatch::getAllSectorStock(std::map<std::string, std::vector<RPCSectorStock>>& out)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getAllSectorStock");
    // The result of answerAs is ignored, so the caller gets no sign whether a script filled the
    // map or it still holds what was passed in.
    d.answerAs(call, out);
}

void FormulaDispatch::getIndustrySectorStock(std::map<std::string, std::vector<std::string>>& out)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getIndustrySectorStock");
    d.answerAs(call, out);
}

void FormulaDispatch::customerSectorListChanged(std::string& name, std::vector<std::string>& codes, SectorOP& op,
                                                const ResultCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("customerSectorListChanged", name, codes, op, fn);
    // The template arguments name the callback type and then the type of its one parameter. The
    // name, codes and op only reach the call record and have no effect on the answer.
    d.answerCallback<ResultCallback, int>(call, fn);
}

void FormulaDispatch::initExchange(const std::set<std::string>& markets)
{
    EngineDriver::getInstance()->logCall("initExchange", markets);
}

void FormulaDispatch::startFormulaTrading(const std::string& id)
{
    EngineDriver::getInstance()->logCall("startFormulaTrading", id);
}

void FormulaDispatch::pauseFormulaTrading(const std::string& id)
{
    EngineDriver::getInstance()->logCall("pauseFormulaTrading", id);
}

int FormulaDispatch::subscribeFormulaTradingRecoder(const std::string& id, const TradeRecordCallback& fn)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("subscribeFormulaTradingRecoder", id, fn);
    int handle = 0;
    {
        // This lock sits in its own block so that it is released before the script is consulted
        // and before the same mutex is taken again below. Holding it across both would lock a
        // non-recursive mutex twice on one thread.
        std::lock_guard<std::mutex> lock(d.m_mutex);
        // The counter moves on even if a script then overrides the handle. With the counter at 5
        // and a scripted 42, the caller gets 42 and the next unscripted call gets 6.
        handle = d.m_nNextRecorder++;
    }
    int scripted = 0;
    if (d.answerAs(call, scripted))
        handle = scripted;
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // Handles are looked up within their id, so a scripted handle that repeats under the same id
    // replaces the earlier callback, while the same number under another id is a separate entry.
    d.m_recorders[id][handle] = fn;
    return handle;
}

void FormulaDispatch::unSubscribeFormulaTradingRecoder(const std::string& id, const int& handle)
{
    EngineDriver& d = *EngineDriver::getInstance();
    d.logCall("unSubscribeFormulaTradingRecoder", id, handle);
    std::lock_guard<std::mutex> lock(d.m_mutex);
    // An unknown id or handle is ignored, so unsubscribing twice does no harm.
    auto it = d.m_recorders.find(id);
    if (it != d.m_recorders.end()) {
        it->second.erase(handle);
        // Drops the id together with its last handle, so an id present in m_recorders has at least
        // one subscriber.
        if (it->second.empty())
            d.m_recorders.erase(it);
    }
}

bool FormulaDispatch::canAuthUse(const std::string& name)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("canAuthUse", name);
    return d.answerOr(call, true);
}

void FormulaDispatch::getAuthLimit(int& a, int& b)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("getAuthLimit");
    // Starting from (0, 0) means both outputs are written on every call, whatever the caller had
    // in them. A scripted (3, 10) gives a = 3 and b = 10.
    std::pair<int, int> answer(0, 0);
    d.answerAs(call, answer);
    a = answer.first;
    b = answer.second;
}

std::string FormulaDispatch::lookHideValue(std::string name, int64_t value)
{
    EngineDriver& d = *EngineDriver::getInstance();
    CallRecord call = d.logCall("lookHideValue", name, value);
    return d.answerOr(call, std::string());
}

} // namespace se
