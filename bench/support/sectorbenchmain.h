#pragma once

#include <functional>
#include <utility>

#include "market/stockmanager.h"
#include "sector/sectormanager.h"
#include "support/benchmain.h"

namespace qvbench {

/**
 * runBenchmarks for programs on the sector manager: after the run the
 * sector manager and then the stock manager it fed on are released.
 */
inline int runSectorBenchmarks(int argc, char** argv, std::function<void()> before = {})
{
    return runBenchmarks(argc, argv, std::move(before), [] {
        KQ::CSectorManager::release();
        KQ::CStockManager::release();
    });
}

} // namespace qvbench
