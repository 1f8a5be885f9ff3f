/*
 * Acts as a permanently disconnected client: each request throws, naming the method and ignoring
 * its other arguments.
 */
#include "wirecall/rpcclient.h"

#include <stdexcept>

namespace net {

RPCClient::~RPCClient() = default;

bool RPCClient::isConnected() const
{
    return false;
}

bson::BSONObj RPCClient::request(const std::string& method, const bson::BSONObj&, unsigned char, unsigned int)
{
    throw std::runtime_error("rpc client is not connected, request " + method + " not sent");
}

} // namespace net
