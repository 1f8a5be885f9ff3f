#pragma once

// The legacy MongoDB driver's BSON, known to this code base as namespace
// `bson`. Include this header, never the driver's headers directly. Header
// only, so platform code may use it too (link Mongo::bson and plat_basekit).
#include <mongo/bson/bson.h>
#include <mongo/client/init.h>
#include <mongo/db/json.h>

#include <mutex>

#include "common/log.h"

namespace bson = mongo;

namespace KQ {

/**
 * Initialises the BSON driver once per process (the driver needs it before it
 * can make object ids). Safe to call from any thread, any number of times;
 * must not be called from a static initialiser.
 */
inline void ensureBsonDriver()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mongo::client::Options options;
        // The host owns the process exit; the driver must not run its own
        // shutdown from an atexit handler.
        options.setCallShutdownAtExit(false);
        mongo::Status status = mongo::client::initialize(options);
        if (!status.isOK())
            QV_ERROR(g_MWStdLogger, "[bson] driver initialisation failed: " + status.toString());
    });
}

/** A new object id; initialises the driver first when needed. */
inline bson::OID newObjectId()
{
    ensureBsonDriver();
    return bson::OID::gen();
}

} // namespace KQ
