/*
 * Keeps one process-wide pointer per provider, replaced by its setter and returned by its getter
 * without a lock or ownership.
 */
#include "market/sectorservices.h"

#include <atomic>

namespace KQ {

namespace {
std::atomic<ISectorLists*> g_sectorLists{nullptr};
std::atomic<IUserIndexLookup*> g_userIndexLookup{nullptr};
} // namespace

void CSectorServices::setSectorLists(ISectorLists* provider)
{
    // Pairs with the acquire load in `sectorLists`, so a reader of the pointer sees everything
    // written before registration.
    g_sectorLists.store(provider, std::memory_order_release);
}

ISectorLists* CSectorServices::sectorLists()
{
    return g_sectorLists.load(std::memory_order_acquire);
}

void CSectorServices::setUserIndexLookup(IUserIndexLookup* provider)
{
    g_userIndexLookup.store(provider, std::memory_order_release);
}

IUserIndexLookup* CSectorServices::userIndexLookup()
{
    return g_userIndexLookup.load(std::memory_order_acquire);
}

} // namespace KQ
