#pragma once

#include "rpcdefs/enginetypes.h"

#include <boost/shared_ptr.hpp>

#include <string>

namespace se {

/** One server connection of the engine: its kind, address and state. */
class CQuoteConnection
{
public:
    CQuoteConnection() = default;
    CQuoteConnection(EProxyType type, const std::string& address) : m_eProxyType(type), m_strAddress(address) {}
    virtual ~CQuoteConnection();

    EProxyType proxyType() const { return m_eProxyType; }
    const std::string& address() const { return m_strAddress; }

private:
    EProxyType m_eProxyType = EProxyType_Quote;
    std::string m_strAddress;
};

typedef boost::shared_ptr<CQuoteConnection> CQuoteConnectionPtr;

} // namespace se
