#pragma once

// Moved to the shared layer; include "common/timehelpers.h".
#include "common/timehelpers.h"
