#pragma once

// Template members of the engine stand-in shared by its sources (private).

#include "calcor/describe_p.h"
#include "calcor/enginethreads_p.h"
#include "calcor/formuladispatch.h"

#include <thread>

namespace se {

template <typename... A>
CallRecord FormulaDispatch::logCall(const char* op, const A&... args)
{
    CallRecord call;
    call.op = op;
    if (!m_bCallLog.load(std::memory_order_relaxed))
        return call; // not logged: no texts, no values
    call.args = {detail::describe(args)...};
    call.values = {boost::any(args)...};
    call.thread = std::this_thread::get_id();
    call.onEngineThread = detail::EngineThreads::isEngineThread();
    return appendCall(std::move(call));
}

} // namespace se
