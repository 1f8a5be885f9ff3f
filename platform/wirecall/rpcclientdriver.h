#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "wirecall/rpcclient.h"

namespace net {

/**
 * Test and demo driver of an RPC client: an `RPCClient` that answers each
 * request from a script and logs it. The library never includes this
 * header.
 *
 * Each request takes the next scripted step (the last step set with
 * `setDefault` once the queue is empty; at first, an empty reply). A step
 * replies with an object, throws a `bson::BSONObj`, a `std::runtime_error`
 * or an int, or blocks until `releaseBlocked` and then does what its
 * `then` step says. Every member is thread-safe.
 */
class ScriptedRPCClient : public RPCClient
{
public:
    enum class Kind
    {
        Reply,
        ThrowBson,
        ThrowStd,
        ThrowInt,
        Block,
    };

    struct Step
    {
        Kind kind = Kind::Reply;
        bson::BSONObj object; // the reply, or the thrown object
        std::string text;     // the message of a thrown std::exception
        int number = 0;       // the thrown int
        Kind then = Kind::Reply; // for Block: what happens once released (object/text/number apply)
    };

    struct Call
    {
        std::string method;
        bson::BSONObj params; // an owned copy
        unsigned char compress = 0;
        unsigned int timeoutMs = 0;
    };

    static Step reply(const bson::BSONObj& object);
    static Step throwBson(const bson::BSONObj& object);
    static Step throwStd(const std::string& text);
    static Step throwInt(int number);
    /** Blocks until released, then replies with `object`. */
    static Step block(const bson::BSONObj& object);

    explicit ScriptedRPCClient(bool connected = true) : m_bConnected(connected) {}

    bool isConnected() const override;
    bson::BSONObj request(const std::string& method, const bson::BSONObj& params, unsigned char compress,
                          unsigned int timeoutMs) override;

    void setConnected(bool connected);
    /** Appends a step to the queue. */
    void push(const Step& step);
    /** The step used once the queue is empty. */
    void setDefault(const Step& step);

    /** Every request so far, oldest first. */
    std::vector<Call> calls() const;
    size_t callCount() const;
    /** Waits until `count` requests have arrived; false on timeout. */
    bool waitForCalls(size_t count, std::chrono::milliseconds timeout) const;

    /** The number of requests waiting in a Block step now. */
    int blockedCount() const;
    /** Waits until at least `count` requests wait in a Block step; false on timeout. */
    bool waitForBlocked(int count, std::chrono::milliseconds timeout) const;
    /** Lets every request waiting in a Block step go on; later Block steps block again. */
    void releaseBlocked();

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_bConnected = true;
    std::deque<Step> m_steps;
    Step m_default;
    std::vector<Call> m_calls;
    int m_blocked = 0;
    unsigned m_releaseGeneration = 0;
};

typedef boost::shared_ptr<ScriptedRPCClient> ScriptedRPCClientPtr;

} // namespace net
