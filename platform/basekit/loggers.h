#pragma once

// Moved to the shared layer; include "common/loggers.h".
#include "common/loggers.h"
