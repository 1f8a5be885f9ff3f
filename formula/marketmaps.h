#pragma once

// The market-code maps live in the records layer; the host may include them
// from here as before.
#include "records/marketmaps.h"
