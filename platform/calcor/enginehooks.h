#pragma once

#include "rpcdefs/rpcformulaparam.h"
#include "rpcdefs/rpchistorydataparam.h"
#include "rpcdefs/rpcimportdataparam.h"
#include "rpcdefs/rpcoptionsettings.h"

#include <boost/function.hpp>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace se {

// Free functions of the engine library. Each is logged in the engine's call
// log under the names given ("se::getHistoryData", ...) and follows its
// scripts like a member.

/**
 * Loads history data from the server. Asynchronous: when an answer
 * `std::tuple<int, int, std::string>` is scripted for "se::getHistoryData",
 * engine thread 0 calls `fn` once with it; otherwise `fn` is kept in the
 * call record and not called.
 */
void getHistoryData(const RPCHistoryDataParam& param, const boost::function<void(int, int, std::string)>& fn);
/** Stops every history load. */
void stopGetHistoryData();
/** Stores outside data as a series; a scripted `int` for "se::storeData" is handed to `fn` on engine thread 0. */
void storeData(RPCImportDataParam& param, const boost::function<void(int)>& fn);
void setOptionSettings(RPCOptionSettings& settings);

/**
 * Hooks through which the engine calls back into the library. The library
 * installs them (assigns a function) and withdraws them (assigns an empty
 * function); hold `engineHookMutex()` while assigning, because the engine
 * copies a hook under that lock on its own threads before calling it
 * (`EngineDriver::callUpdateInstrumentHook`).
 */
extern boost::function<void()> s_updateInstrumentDetailDatas;
extern boost::function<std::vector<std::string>()> s_getExternalDataList;
extern boost::function<std::string(const std::string&, const std::string&, long long, std::vector<long long>&,
                                   std::vector<double>&, bool)>
    s_createExternalData;
extern boost::function<void()> s_loadExternalData;
extern boost::function<std::string(const std::string&, const std::string&, bool)> s_createExternalDataFolder;

std::mutex& engineHookMutex();

} // namespace se
