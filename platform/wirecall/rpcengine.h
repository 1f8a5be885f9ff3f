#pragma once

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <mutex>
#include <string>
#include <thread>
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
 * Work on different names runs in parallel (the build allocates strand
 * implementations sequentially, so distinct strands never share one). Deadline timers made on
 * `strand->context()` fire on a pool thread; wrap the handler with the strand
 * to serialise it with the strand's other work.
 *
 * `release` (through the singleton) stops the io_context and joins the pool;
 * handlers still queued then are dropped, so owners cancel their timers
 * before that.
 */
class RPCEngine : public utils::CSingletonT<RPCEngine>
{
public:
    typedef boost::asio::io_context::strand Strand;
    typedef boost::shared_ptr<Strand> StrandPtr;

    explicit RPCEngine(unsigned threads = 4);
    ~RPCEngine() override;

    /** The strand of that name, made on first use. Thread-safe; never null. */
    StrandPtr getStrand(const std::string& name);

    /** Test API: how many times `getStrand` has been asked for that name. */
    size_t strandRequests(const std::string& name) const;

    /** The io_context of the pool. */
    boost::asio::io_context& ioContext() { return m_io; }

    /** Number of pool threads. */
    size_t threadCount() const { return m_threads.size(); }

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::map<std::string, StrandPtr> m_strands;
    std::map<std::string, size_t> m_requests;
};

} // namespace net
