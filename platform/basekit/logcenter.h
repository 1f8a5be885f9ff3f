#pragma once

// Moved to the shared layer; include "common/logcenter.h".
#include "common/logcenter.h"
