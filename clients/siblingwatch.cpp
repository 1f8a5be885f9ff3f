#include "clients/siblingwatch_p.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <unistd.h>

#include <chrono>
#include <future>

#include "basekit/process.h"
#include "common/log.h"

namespace KQ {
namespace detail {

namespace {

// How long a release waits for the strand before it shuts the watch itself.
constexpr std::chrono::seconds kCloseWait(3);

} // namespace

CSiblingWatch::CSiblingWatch(net::RPCEngine::StrandPtr strand, std::function<void()> onComplete)
    : m_pStrand(std::move(strand)), m_timer(m_pStrand->context()), m_fnComplete(std::move(onComplete))
{
}

CSiblingWatch::~CSiblingWatch() = default;

void CSiblingWatch::start(const Target& target, bool clearMarker)
{
    std::shared_ptr<CSiblingWatch> self = shared_from_this();
    boost::asio::post(*m_pStrand, [self, target, clearMarker] {
        std::lock_guard<std::recursive_mutex> lock(self->m_guard);
        if (!self->m_bOpen)
            return;
        // A marker left from an earlier run must not count for this one.
        if (clearMarker && !target.marker.empty())
            ::unlink(target.marker.c_str());
        self->m_target = target;
        self->arm();
    });
}

void CSiblingWatch::arm()
{
    // Setting the expiry cancels a wait that is still pending.
    boost::system::error_code ignored;
    m_timer.expires_from_now(boost::posix_time::seconds(1), ignored);
    std::shared_ptr<CSiblingWatch> self = shared_from_this();
    m_timer.async_wait(boost::asio::bind_executor(
        *m_pStrand, [self](const boost::system::error_code& error) { self->onTimer(error); }));
}

void CSiblingWatch::onTimer(const boost::system::error_code& error)
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    if (!m_bOpen || error)
        return; // closed, or cancelled by a restart
    if (!doCheck())
        arm();
}

bool CSiblingWatch::doCheck()
{
    bool over = false;
    if (!m_target.marker.empty() && access(m_target.marker.c_str(), F_OK) == 0) {
        ::unlink(m_target.marker.c_str());
        over = true;
    } else {
        std::string pid;
        over = m_target.program.empty() || !utils::isProcessAliveFull(m_target.program, pid);
    }
    if (!over)
        return false;
    // The sibling read its link file, or never will.
    removeFileIfSame(m_target.link, m_target.linkStamp);
    if (m_fnComplete)
        m_fnComplete(); // may close the watch: touch nothing of the owner after it
    return true;
}

void CSiblingWatch::shut()
{
    std::lock_guard<std::recursive_mutex> lock(m_guard);
    m_bOpen = false;
    boost::system::error_code ignored;
    m_timer.cancel(ignored);
}

void CSiblingWatch::close()
{
    if (m_pStrand->running_in_this_thread()) {
        shut();
        return;
    }
    std::shared_ptr<CSiblingWatch> self = shared_from_this();
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    boost::asio::post(*m_pStrand, [self, done] {
        self->shut();
        done->set_value();
    });
    const auto deadline = std::chrono::steady_clock::now() + kCloseWait;
    while (finished.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        if (m_pStrand->context().stopped()) {
            // Nothing runs the strand any more: no handler can come, and the
            // guard keeps out one that is still finishing.
            shut();
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Every thread of the pool is held elsewhere. Shut the guard
            // here: a handler that runs later finds it shut and does nothing.
            QV_WARN(g_MWStdLogger,
                    utils::logPrefix(this, "KQ::detail::CSiblingWatch::close")
                        + utils::bfmt("the strand did not run the release within %1% s; the watch is shut without it",
                                      std::chrono::duration_cast<std::chrono::seconds>(kCloseWait).count()));
            shut();
            break;
        }
    }
}

} // namespace detail
} // namespace KQ
