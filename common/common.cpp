// The shared layer is mostly headers (singleton base, log macros, BSON
// header); this unit gives its library a body.
#include "common/bsondefs.h"
#include "common/log.h"
#include "common/qvexport.h"
#include "common/singleton.h"
