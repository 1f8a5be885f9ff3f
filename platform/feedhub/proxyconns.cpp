/*
 * Keeps the installed connections and the client of each proxy kind under one mutex. The two
 * stores are independent: setRPCClient changes what getRPCClient returns, while
 * tryFindFirstConnection asks each connection for its own client.
 */
#include "feedhub/proxyconns.h"

#include "wirecall/rpcclient.h"

namespace se {

CProxyConns::~CProxyConns() = default;

bool CProxyConns::tryFindFirstConnection(boost::shared_ptr<CQuoteConnection>& out, bool connectedOnly)
{
    // Copied so that m_mutex is free while each connection takes its own lock in getClient and its
    // client reports its state. A connection added meanwhile is not considered.
    std::vector<CQuoteConnectionPtr> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        connections = m_connections;
    }
    out.reset();
    for (const CQuoteConnectionPtr& connection : connections) {
        const EProxyType type = connection->proxyType();
        if (type != EProxyType_Quote && type != EProxyType_QuoteBackup)
            continue;
        // Without connectedOnly the connection found may have no client, so the caller must check
        // getClient.
        if (connectedOnly) {
            const boost::shared_ptr<net::RPCClient> client = connection->getClient();
            if (!client || !client->isConnected())
                continue;
        }
        out = connection;
        return true;
    }
    return false;
}

boost::shared_ptr<net::RPCClient> CProxyConns::getRPCClient(int proxyType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_mapClients.find(proxyType);
    return it == m_mapClients.end() ? boost::shared_ptr<net::RPCClient>() : it->second;
}

void CProxyConns::addConnection(const CQuoteConnectionPtr& connection)
{
    if (!connection)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.push_back(connection);
}

void CProxyConns::setRPCClient(int proxyType, const boost::shared_ptr<net::RPCClient>& client)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (client)
        m_mapClients[proxyType] = client;
    else
        m_mapClients.erase(proxyType);
}

void CProxyConns::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.clear();
    m_mapClients.clear();
}

} // namespace se
