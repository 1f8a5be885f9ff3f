#pragma once

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/shared_ptr.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "common/singleton.h"

namespace net {

/**
 * The RPC event engine: one io_context run by a small pool of its own threads,
 * and named strands on it.
 *
 * Reached as `utils::CSingletonT<net::RPCEngine>::instance()`. `getStrand`
 * returns the same strand for the same name, so everything posted through
 * strands of one name runs one at a time, once each, in posting order.
 * Work on strands of different names runs in parallel: each strand owns its
 * implementation, so any number of names never share one.
 *
 * A handler that throws is caught on the pool thread and logged at ERROR;
 * the pool keeps running and the strand's next handler runs as usual.
 *
 * Deadline timers made on `strand->context()` fire on a pool thread, not on
 * the strand; bind the handler to the strand (`bind_executor(*strand, h)` or
 * `strand->wrap(h)`) to serialise it with the strand's other work.
 *
 * `release` (through the singleton) stops the io_context and joins the pool;
 * handlers still queued then are dropped, so owners cancel their timers
 * before that.
 */
class RPCEngine : public utils::CSingletonT<RPCEngine>
{
public:
    /**
     * A strand on the engine's io_context. It is an executor, so
     * `boost::asio::post(*s, f)`, `boost::asio::dispatch(*s, f)` and
     * `boost::asio::bind_executor(*s, h)` work on it, and it keeps the
     * members of the older strand type: `post`, `dispatch`, `wrap`,
     * `running_in_this_thread` and `context` (the io_context timers are
     * made on). Thread-safe.
     */
    class Strand : public boost::asio::strand<boost::asio::io_context::executor_type>
    {
    public:
        typedef boost::asio::strand<boost::asio::io_context::executor_type> base_type;

        explicit Strand(boost::asio::io_context& io) : base_type(io.get_executor()), m_pIo(&io) {}

        /** The io_context the strand runs on (to make timers on). */
        boost::asio::io_context& context() const noexcept { return *m_pIo; }

        using base_type::dispatch;
        using base_type::post;

        /** Queues `f` on the strand; never runs it inside this call. */
        template <typename F>
        void post(F&& f) const
        {
            boost::asio::post(static_cast<const base_type&>(*this), std::forward<F>(f));
        }

        /** Runs `f` now when the caller is already on the strand, else queues it. */
        template <typename F>
        void dispatch(F&& f) const
        {
            boost::asio::dispatch(static_cast<const base_type&>(*this), std::forward<F>(f));
        }

        /**
         * A function that, when called with any arguments, dispatches `h`
         * with copies of them on the strand.
         */
        template <typename H>
        auto wrap(H h) const
        {
            base_type strand = *this;
            return [strand, h](auto&&... args) {
                boost::asio::dispatch(strand, [h, tuple = std::make_tuple(std::forward<decltype(args)>(args)...)]() mutable {
                    std::apply(h, std::move(tuple));
                });
            };
        }

    private:
        boost::asio::io_context* m_pIo = nullptr;
    };
    typedef boost::shared_ptr<Strand> StrandPtr;

    explicit RPCEngine(unsigned threads = 4);
    ~RPCEngine() override;

    /** The strand of that name, made on first use. Thread-safe; never null. */
    StrandPtr getStrand(const std::string& name);

    /** The io_context of the pool. */
    boost::asio::io_context& ioContext() { return m_io; }

    /** Number of pool threads. */
    size_t threadCount() const { return m_threads.size(); }

private:
    void runPool(unsigned index);

    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::map<std::string, StrandPtr> m_strands;
};

} // namespace net
