#pragma once

// Moved to the shared layer; include "common/threadname.h".
#include "common/threadname.h"
