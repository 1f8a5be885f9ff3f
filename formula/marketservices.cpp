/*
 * Holds the registered services in one atomic pointer; the release store pairs with the acquire
 * load, so a thread that sees the pointer also sees the object's construction finished.
 */
#include "formula/marketservices.h"

#include <atomic>

namespace KQ {

namespace {
std::atomic<IMarketServices*> s_services{nullptr};
} // namespace

void setMarketServices(IMarketServices* services) { s_services.store(services, std::memory_order_release); }

IMarketServices* marketServices() { return s_services.load(std::memory_order_acquire); }

} // namespace KQ
