/*
 * Plays scripted answers to requests and lets a test follow and steer them from other threads. A
 * request logs itself, takes its step, waits if the step blocks, then replies or throws. One mutex
 * guards the script, the log and the counters, and one condition variable serves both the blocked
 * requests and the test's waits, so each wait rechecks its own predicate.
 */
#include "wirecall/rpcclientdriver.h"

#include <stdexcept>

namespace net {

ScriptedRPCClient::Step ScriptedRPCClient::reply(const bson::BSONObj& object)
{
    Step step;
    step.kind = Kind::Reply;
    // The owned copy lets the step outlive the caller's buffer.
    step.object = object.getOwned();
    return step;
}

ScriptedRPCClient::Step ScriptedRPCClient::throwBson(const bson::BSONObj& object)
{
    Step step;
    step.kind = Kind::ThrowBson;
    step.object = object.getOwned();
    return step;
}

ScriptedRPCClient::Step ScriptedRPCClient::throwStd(const std::string& text)
{
    Step step;
    step.kind = Kind::ThrowStd;
    step.text = text;
    return step;
}

ScriptedRPCClient::Step ScriptedRPCClient::throwInt(int number)
{
    Step step;
    step.kind = Kind::ThrowInt;
    step.number = number;
    return step;
}

ScriptedRPCClient::Step ScriptedRPCClient::block(const bson::BSONObj& object)
{
    Step step = reply(object);
    step.kind = Kind::Block;
    step.then = Kind::Reply;
    return step;
}

bool ScriptedRPCClient::isConnected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bConnected;
}

bson::BSONObj ScriptedRPCClient::request(const std::string& method, const bson::BSONObj& params,
                                         unsigned char compress, unsigned int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Call call;
    call.method = method;
    call.params = params.getOwned();
    call.compress = compress;
    call.timeoutMs = timeoutMs;
    // Logged before the step runs, so requests that throw or block are counted too.
    m_calls.push_back(call);

    Step step = m_default;
    if (!m_steps.empty()) {
        step = m_steps.front();
        m_steps.pop_front();
    }
    m_changed.notify_all();

    Kind kind = step.kind;
    if (kind == Kind::Block) {
        // The count rises under the same lock that the wait gives up, so a test that has seen it
        // through waitForBlocked can release without the wake-up being lost.
        ++m_blocked;
        m_changed.notify_all();
        // Waiting for a change of generation needs no flag to reset: a request that blocks at
        // generation 0 leaves once it is 1, while one that blocks afterwards records 1 and waits
        // for the next release.
        const unsigned generation = m_releaseGeneration;
        m_changed.wait(lock, [&] { return m_releaseGeneration != generation; });
        --m_blocked;
        kind = step.then;
    }
    // The step is a local copy, so the answer is given without holding the mutex.
    lock.unlock();

    switch (kind) {
    case Kind::ThrowBson:
        throw step.object;
    case Kind::ThrowStd:
        throw std::runtime_error(step.text);
    case Kind::ThrowInt:
        throw step.number;
    case Kind::Reply:
    // Reached when a Block step's then is itself Block: it does not wait again but replies with
    // the object.
    case Kind::Block:
        break;
    }
    return step.object;
}

void ScriptedRPCClient::setConnected(bool connected)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bConnected = connected;
}

void ScriptedRPCClient::push(const Step& step)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_steps.push_back(step);
}

void ScriptedRPCClient::setDefault(const Step& step)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_default = step;
}

std::vector<ScriptedRPCClient::Call> ScriptedRPCClient::calls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
}

size_t ScriptedRPCClient::callCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls.size();
}

bool ScriptedRPCClient::waitForCalls(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_calls.size() >= count; });
}

int ScriptedRPCClient::blockedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_blocked;
}

bool ScriptedRPCClient::waitForBlocked(int count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_blocked >= count; });
}

// A release with no request blocked has no later effect, so call waitForBlocked first.
void ScriptedRPCClient::releaseBlocked()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_releaseGeneration;
    m_changed.notify_all();
}

} // namespace net
