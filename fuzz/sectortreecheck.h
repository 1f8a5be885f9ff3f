#pragma once

#include <cstdlib>

#include "sector/sectordetail.h"
#include "sector/sectormanager.h"

namespace fuzzcheck {

/** Aborts unless every registered sector is a descendant of the root (no cycle, no detached node). */
inline void checkSectorTree(KQ::CSectorManager* m)
{
    for (KQ::CSectorDetail* node : m->getAllSectorList()) {
        const KQ::CSectorDetail* p = node;
        int steps = 0;
        while (p && p != m->getRootSector() && steps++ < 10000)
            p = p->parent();
        if (p != m->getRootSector())
            std::abort();
    }
}

} // namespace fuzzcheck
