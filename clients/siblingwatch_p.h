#pragma once

// Private to the sibling-client managers: the completion watch.

#include <boost/asio/deadline_timer.hpp>
#include <boost/system/error_code.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "clients/siblingfiles_p.h"
#include "wirecall/rpcengine.h"

namespace KQ {
namespace detail {

/**
 * Watches a started sibling once a second until it reports completion (its
 * marker file appears) or its program no longer runs, and then calls the
 * completion function once.
 *
 * Everything the watch does runs on the strand it is given: `start` posts
 * there, and the timer's handler is wrapped in it. Each handler holds the
 * watch by shared pointer (the timer outlives every handler) and does its
 * work under the watch's guard, which `close` shuts: once `close` returns no
 * handler calls the completion function or touches the timer again.
 *
 * The strand's io_context must outlive the watch (the RPC engine is released
 * after the managers).
 */
class CSiblingWatch : public std::enable_shared_from_this<CSiblingWatch>
{
public:
    /** What one watch looks at. */
    struct Target
    {
        std::string marker;   ///< marker file of the other side; empty: none
        std::string program;  ///< program whose process is tested; empty: reported as not running
        std::string link;     ///< link file written for this start; removed when the watch ends
        FileStamp linkStamp;  ///< which file that was
    };

    /**
     * `onComplete` runs on the strand, under the guard (a `close` from within
     * it does not wait for itself).
     */
    CSiblingWatch(net::RPCEngine::StrandPtr strand, std::function<void()> onComplete);
    ~CSiblingWatch();

    CSiblingWatch(const CSiblingWatch&) = delete;
    CSiblingWatch& operator=(const CSiblingWatch&) = delete;

    /**
     * Any thread. On the strand: removes a marker left from an earlier run
     * (unless `clearMarker` is false: the caller removed it before it started
     * the sibling, which may have written a fresh one since), takes `target`
     * and arms the timer one second from then, which cancels a wait still
     * pending (the earlier wait ends and does nothing). Does nothing once
     * closed.
     */
    void start(const Target& target, bool clearMarker = true);

    /**
     * Any thread, also from within the completion function. Shuts the guard
     * and cancels the timer on the strand, and returns when no handler can
     * run any more. When the strand's io_context no longer runs, or the
     * strand has not run the release within 3 seconds (every thread of the
     * pool held elsewhere), that is done here instead, the latter with a WARN
     * line: a handler that still comes finds the guard shut and does nothing.
     * Waits for a handler that is running at that moment. Idempotent.
     */
    void close();

private:
    void arm();
    void onTimer(const boost::system::error_code& error);
    // One check; true when the watch is over (completion reported).
    bool doCheck();
    void shut();

    net::RPCEngine::StrandPtr m_pStrand;
    boost::asio::deadline_timer m_timer;
    std::function<void()> m_fnComplete;
    // Held by every handler while it works and by `close`. Recursive: the
    // completion function may close the watch from within a handler.
    std::recursive_mutex m_guard;
    bool m_bOpen = true;
    Target m_target; // strand only, under the guard
};

typedef std::shared_ptr<CSiblingWatch> SiblingWatchPtr;

} // namespace detail
} // namespace KQ
