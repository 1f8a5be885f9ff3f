/*
 * Guards the connection's client pointer with a mutex; getClient returns a shared copy, which
 * stays valid after setClient replaces the member.
 */
#include "feedhub/quoteconnection.h"

#include "wirecall/rpcclient.h"

namespace se {

CQuoteConnection::~CQuoteConnection() = default;

boost::shared_ptr<net::RPCClient> CQuoteConnection::getClient() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pClient;
}

void CQuoteConnection::setClient(const boost::shared_ptr<net::RPCClient>& client)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pClient = client;
}

} // namespace se
