/*
 * Waits for a strand by posting a marker and blocking on its future; blocking on the strand itself
 * would keep the marker from running.
 */
#include "market/strandwork_p.h"

#include <chrono>
#include <future>
#include <memory>

namespace KQ {
namespace detail {

bool drainStrand(net::RPCEngine::Strand& strand, int timeoutMs)
{
    if (strand.running_in_this_thread())
        return true;
    // Shared with the marker, which may run after a timed-out caller has left.
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> done = reached->get_future();
    boost::asio::post(strand, [reached] { reached->set_value(); });
    return done.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

} // namespace detail
} // namespace KQ
