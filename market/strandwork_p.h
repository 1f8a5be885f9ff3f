#pragma once

// Private to the market views: work that they post to their RPC strands and
// timers, kept out of a manager that is being destroyed.

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

#include <utility>

#include "common/callbackguard.h"
#include "wirecall/rpcengine.h"

namespace KQ {
namespace detail {

/**
 * Posts `fn` to the strand; it runs there only while `guard` is open (the
 * owner's destructor closes it first), so queued work may outlive its
 * owner. Never runs `fn` inline.
 */
template <typename Fn>
void postGuarded(net::RPCEngine::Strand& strand, const CallbackGuardPtr& guard, Fn fn)
{
    boost::asio::post(strand, [guard, fn]() mutable { guard->run(fn); });
}

/**
 * A timer handler for `async_wait`: runs `fn(ec)` on the strand while
 * `guard` is open, and nothing once it is closed.
 */
template <typename Fn>
auto guardedWaitHandler(net::RPCEngine::Strand& strand, const CallbackGuardPtr& guard, Fn fn)
{
    return boost::asio::bind_executor(strand, [guard, fn](const boost::system::error_code& ec) mutable {
        guard->run([&] { fn(ec); });
    });
}

/**
 * Waits until everything posted to the strand before this call has run.
 * Returns at once, true, when called on the strand itself; false when the
 * strand did not get there within `timeoutMs` (its engine stopped, say).
 */
bool drainStrand(net::RPCEngine::Strand& strand, int timeoutMs);

} // namespace detail
} // namespace KQ
