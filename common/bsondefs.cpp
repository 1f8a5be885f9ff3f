#include "common/bsondefs.h"

#include <mongo/client/init.h>

#include <mutex>

#include "common/log.h"

namespace KQ {

void ensureBsonDriver()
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

bson::OID newObjectId()
{
    ensureBsonDriver();
    return bson::OID::gen();
}

} // namespace KQ
