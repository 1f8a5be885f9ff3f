#include "wirecall/rpcengine.h"

#include "basekit/threadname.h"

namespace net {

RPCEngine::RPCEngine(unsigned threads)
    : m_work(boost::asio::make_work_guard(m_io))
{
    if (threads == 0)
        threads = 1;
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        m_threads.emplace_back([this, i] {
            utils::setThreadName("rpcengine-" + std::to_string(i));
            m_io.run();
        });
    }
}

RPCEngine::~RPCEngine()
{
    m_work.reset();
    m_io.stop();
    for (std::thread& t : m_threads) {
        if (t.joinable())
            t.join();
    }
}

RPCEngine::StrandPtr RPCEngine::getStrand(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_requests[name];
    StrandPtr& strand = m_strands[name];
    if (!strand)
        strand.reset(new Strand(m_io));
    return strand;
}

size_t RPCEngine::strandRequests(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_requests.find(name);
    return it == m_requests.end() ? 0 : it->second;
}

} // namespace net
