#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "common/bsondefs.h"

namespace net {

/**
 * A client of one RPC server connection: synchronous requests with a BSON
 * parameter object and a BSON reply.
 *
 * This build has no network transport. The base class stands for a client
 * whose connection never came up: `isConnected` is false and `request`
 * throws. Tests and demos use `net::ScriptedRPCClient`
 * (wirecall/rpcclientdriver.h), which answers from a script.
 *
 * Thread-safe: `request` may be called from any thread, also while another
 * thread's request is in flight.
 */
class RPCClient
{
public:
    RPCClient() = default;
    virtual ~RPCClient();
    RPCClient(const RPCClient&) = delete;
    RPCClient& operator=(const RPCClient&) = delete;

    /** Whether the connection to the server is up. */
    virtual bool isConnected() const;

    /**
     * Sends `method` with `params` and waits for the reply. `compress` and
     * `timeoutMs` are the transport's options (0 for the defaults). Throws
     * what the server or the transport report: a `bson::BSONObj` carrying
     * the server's error, or a `std::exception` (the base class always
     * throws `std::runtime_error`, having no connection).
     */
    virtual bson::BSONObj request(const std::string& method, const bson::BSONObj& params, unsigned char compress,
                                  unsigned int timeoutMs);
};

typedef boost::shared_ptr<RPCClient> RPCClientPtr;

} // namespace net
