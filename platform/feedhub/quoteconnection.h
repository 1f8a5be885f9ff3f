#pragma once

#include "rpcdefs/enginetypes.h"

#include <boost/shared_ptr.hpp>

#include <mutex>
#include <string>

namespace net {
class RPCClient;
}

namespace se {

/** One server connection of the engine: its kind, address, state and RPC client. */
class CQuoteConnection
{
public:
    CQuoteConnection() = default;
    CQuoteConnection(EProxyType type, const std::string& address) : m_eProxyType(type), m_strAddress(address) {}
    virtual ~CQuoteConnection();

    EProxyType proxyType() const { return m_eProxyType; }
    const std::string& address() const { return m_strAddress; }

    /** The RPC client of the connection; empty while it has none. Any thread. */
    boost::shared_ptr<net::RPCClient> getClient() const;
    /** Host and test control: gives the connection its client (an empty pointer takes it away). Any thread. */
    void setClient(const boost::shared_ptr<net::RPCClient>& client);

private:
    EProxyType m_eProxyType = EProxyType_Quote;
    std::string m_strAddress;
    mutable std::mutex m_mutex;
    boost::shared_ptr<net::RPCClient> m_pClient; // under m_mutex
};

typedef boost::shared_ptr<CQuoteConnection> CQuoteConnectionPtr;

} // namespace se
