// Shared set-up of the formula tests: the meta-types are registered once,
// before any test creates a manager (a queued connection that once failed to
// find a type keeps failing).
#include "formula/icmetatypes.h"

#include "support/qvtest.h"

QVTEST_GLOBAL_SETUP([] { KQ::registerIcMetaTypes(); });
