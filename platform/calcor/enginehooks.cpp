/*
 * Provides the storage behind the engine hooks, the mutex that guards them, and the engine's free
 * functions. These functions hold no state: each logs itself with the shared EngineDriver, and
 * those taking a callback pass the call record and callback on to answerFreeCallback.
 */
#include "calcor/enginehooks.h"

#include "calcor/enginedriver_p.h"

namespace se {

boost::function<void()> s_updateInstrumentDetailDatas;
boost::function<std::vector<std::string>()> s_getExternalDataList;
boost::function<std::string(const std::string&, const std::string&, long long, std::vector<long long>&,
                            std::vector<double>&, bool)>
    s_createExternalData;
boost::function<void()> s_loadExternalData;
boost::function<std::string(const std::string&, const std::string&, bool)> s_createExternalDataFolder;

std::mutex& engineHookMutex()
{
    // A function-local static is built on first use, and thread-safely, so the lock is ready even
    // for code that runs during static initialization.
    static std::mutex m;
    return m;
}

void getHistoryData(const RPCHistoryDataParam& param, const boost::function<void(int, int, std::string)>& fn)
{
    EngineDriver* engine = EngineDriver::getInstance();
    CallRecord call = engine->logCall("se::getHistoryData", param, fn);
    engine->answerFreeCallback(call, fn);
}

void stopGetHistoryData() { EngineDriver::getInstance()->logCall("se::stopGetHistoryData"); }

void storeData(RPCImportDataParam& param, const boost::function<void(int)>& fn)
{
    EngineDriver* engine = EngineDriver::getInstance();
    CallRecord call = engine->logCall("se::storeData", param, fn);
    engine->answerFreeCallback(call, fn);
}

void setOptionSettings(RPCOptionSettings& settings)
{
    EngineDriver::getInstance()->logCall("se::setOptionSettings", settings);
}

} // namespace se
