#pragma once

#include "common/bsondefs.h"

namespace p4delta {

/**
 * Turns a reply object of the quote server's compressed form into the plain
 * object. This build's servers send plain objects, so it returns `packed`
 * as it is (sharing its buffer). Any thread; never throws.
 */
bson::BSONObj p4deltaDecompress(const bson::BSONObj& packed);

} // namespace p4delta
