/*
 * Runs posted handlers on a fixed pool and keeps named strands in a map that only grows. The work
 * guard holds idle threads inside run() until the destructor drops it, stops the context and joins
 * them.
 */
#include "wirecall/rpcengine.h"

#include <exception>

#include "common/threadname.h"
#include "common/log.h"

namespace net {

RPCEngine::RPCEngine(unsigned threads)
    : m_work(boost::asio::make_work_guard(m_io))
{
    // With no threads, posted handlers would never run.
    if (threads == 0)
        threads = 1;
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this, i] { runPool(i); });
}

RPCEngine::~RPCEngine()
{
    m_work.reset();
    m_io.stop();
    // Pool threads use m_io, so they must end before it is destroyed. A pool thread cannot join
    // itself, so the engine must not be destroyed from a handler.
    for (std::thread& t : m_threads) {
        if (t.joinable())
            t.join();
    }
}

void RPCEngine::runPool(unsigned index)
{
    utils::setThreadName("rpcengine-" + std::to_string(index));
    // A handler's exception leaves run(); the strand has already released
    // itself, so running again goes on with the next handler.
    for (;;) {
        try {
            m_io.run();
            return; // stopped
        } catch (const std::exception& e) {
            QV_ERROR(g_MWStdLogger, std::string("[net::RPCEngine] posted handler threw: ") + e.what());
        } catch (...) {
            QV_ERROR(g_MWStdLogger, "[net::RPCEngine] posted handler threw");
        }
    }
}

RPCEngine::StrandPtr RPCEngine::getStrand(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new name first gets a null pointer; filling it under the lock gives concurrent callers the
    // same strand.
    StrandPtr& strand = m_strands[name];
    if (!strand)
        strand.reset(new Strand(m_io));
    return strand;
}

} // namespace net
