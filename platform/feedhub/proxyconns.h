#pragma once

#include <boost/shared_ptr.hpp>

#include <map>
#include <mutex>
#include <vector>

#include "common/singleton.h"
#include "feedhub/quoteconnection.h"

namespace net {
class RPCClient;
}

namespace se {

/**
 * The registry of the engine's proxy connections: the quote connections in
 * the order they came up, and the RPC client of each proxy kind.
 *
 * Reached as `utils::CSingletonT<se::CProxyConns>::instance()` (create it on
 * the GUI thread first, as every singleton). This build opens no server
 * connection: the host or a test installs connections and clients with
 * the controls below. Every member is thread-safe.
 */
class CProxyConns : public utils::CSingletonT<CProxyConns>
{
public:
    CProxyConns() = default;
    ~CProxyConns() override;

    /**
     * The first quote connection (kinds `EProxyType_Quote` and
     * `EProxyType_QuoteBackup`) into `out`; with `connectedOnly` set, the
     * first of them whose client exists and is connected. False, with `out`
     * emptied, when there is none.
     */
    bool tryFindFirstConnection(boost::shared_ptr<CQuoteConnection>& out, bool connectedOnly);

    /** The RPC client of a proxy kind (`EProxyType` as int); empty when none was installed. */
    boost::shared_ptr<net::RPCClient> getRPCClient(int proxyType);

    // --- host and test controls ---

    /** Appends a connection (a null one is ignored). */
    void addConnection(const CQuoteConnectionPtr& connection);
    /** Installs (or, with an empty pointer, removes) the client of a proxy kind. */
    void setRPCClient(int proxyType, const boost::shared_ptr<net::RPCClient>& client);
    /** Forgets every connection and client. */
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<CQuoteConnectionPtr> m_connections;                 // under m_mutex
    std::map<int, boost::shared_ptr<net::RPCClient>> m_mapClients; // under m_mutex
};

} // namespace se
