#pragma once

// Template members of the engine stand-in's driver, shared by the stand-in's
// sources (private to calcor).

#include <boost/core/demangle.hpp>

#include <thread>
#include <tuple>
#include <type_traits>

#include "calcor/describe_p.h"
#include "calcor/enginedriver.h"
#include "calcor/enginethreads_p.h"
#include "common/log.h"

namespace se {

namespace detail {

// A std::tuple from a callback's arguments, or the lone argument itself.
template <typename... A>
struct AnswerType
{
    typedef std::tuple<A...> type;
};
template <typename A>
struct AnswerType<A>
{
    typedef A type;
};

template <typename Fn, typename T>
void invokeWith(const Fn& fn, const T& value, std::true_type /*single*/)
{
    fn(value);
}
template <typename Fn, typename T>
void invokeWith(const Fn& fn, const T& value, std::false_type)
{
    std::apply(fn, value);
}

} // namespace detail

template <typename... A>
CallRecord EngineDriver::logCall(const char* op, const A&... args)
{
    CallRecord call;
    const bool logged = m_bCallLog.load(std::memory_order_relaxed);
    // Neither logged nor looked up among scripted answers: the record is
    // never read, so it stays empty (no text is made per call).
    if (!logged && !m_bHasScripts.load(std::memory_order_acquire))
        return call;
    call.op = op;
    if (!logged)
        return call; // not logged: no texts, no values
    call.args = {detail::describe(args)...};
    call.values = {boost::any(args)...};
    call.thread = std::this_thread::get_id();
    call.onEngineThread = detail::EngineThreads::isEngineThread();
    return appendCall(std::move(call));
}

template <typename T>
bool EngineDriver::answerAs(const CallRecord& call, T& out)
{
    boost::any value;
    if (!takeAnswer(call, value))
        return false;
    if (const T* typed = boost::any_cast<T>(&value)) {
        out = *typed;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nScriptErrors;
    }
    QV_ERROR(g_MWStdLogger, "[se::FormulaDispatch] scripted answer of " + call.op + " has type "
                                + boost::core::demangle(value.type().name()) + ", expected "
                                + boost::core::demangle(typeid(T).name()));
    return false;
}

template <typename T>
T EngineDriver::answerOr(const CallRecord& call, T def)
{
    T value;
    return answerAs(call, value) ? value : def;
}

template <typename Fn, typename... A>
void EngineDriver::answerCallback(const CallRecord& call, const Fn& fn)
{
    typedef typename detail::AnswerType<A...>::type Answer;
    Answer answer;
    if (!answerAs(call, answer))
        return;
    post(0, [fn, answer] {
        if (!fn)
            return false;
        detail::invokeWith(fn, answer, std::integral_constant<bool, sizeof...(A) == 1>());
        return true;
    });
}

template <typename Fn>
Fn EngineDriver::slot(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_slots.find(name);
    if (it == m_slots.end())
        return Fn();
    const Fn* fn = boost::any_cast<Fn>(&it->second);
    return fn ? *fn : Fn();
}

} // namespace se
