#pragma once

#include <boost/any.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace se {

/**
 * One call that reached the engine stand-in: the operation's name, its
 * arguments as text (for readable assertions) and as copies of the values
 * (for typed ones), and the thread it was made on.
 *
 * Argument texts: strings as they are, numbers in decimal, bools "true" /
 * "false", enumerations as their number, lists "[a, b]", maps "{k: v}",
 * pairs "(a, b)", functions "<fn>" or "<empty fn>", null pointers "<null>",
 * and records in a short form (a formula request "SF|cu2409|MA|86400000",
 * metadata "SH|600000|3000|0|SH|600000", a push parameter
 * "0|SHFE|0|1|0|[SHFE]|[]", a log-in "server:port user", never its
 * password); other records show as "<TypeName>".
 */
struct CallRecord
{
    uint64_t seq = 0;                // position in the log, from 1
    std::string op;                  // e.g. "subscribeFormula", "se::storeData"
    std::vector<std::string> args;   // one text per argument
    std::vector<boost::any> values;  // one copy per argument (out-arguments as passed in)
    std::thread::id thread;
    bool onEngineThread = false;

    /** "op(arg1, arg2)". */
    std::string text() const;

    /** The value of argument i; throws boost::bad_any_cast or std::out_of_range. */
    template <typename T>
    const T& value(size_t i) const
    {
        if (i >= values.size())
            throw std::out_of_range("CallRecord::value: no argument " + std::to_string(i) + " in " + op);
        return boost::any_cast<const T&>(values[i]);
    }
};

} // namespace se
