#pragma once

// The legacy MongoDB driver's BSON, known to this code base as namespace
// `bson`. Include this header, never the driver's headers directly.
#include <mongo/bson/bson.h>
#include <mongo/db/json.h>

namespace bson = mongo;

namespace KQ {

/**
 * Initialises the BSON driver once per process (the driver needs it before it
 * can make object ids). Safe to call from any thread, any number of times;
 * must not be called from a static initialiser.
 */
void ensureBsonDriver();

/** A new object id; initialises the driver first when needed. */
bson::OID newObjectId();

} // namespace KQ
