/*
 * Picks a text form for an argument by overload resolution: plain functions for strings, numbers
 * and known records, templates for containers, pairs, shared pointers and functions, and a
 * catch-all for the rest. Containers call describe again on each element, so nested values unfold
 * level by level. A record type without its own overload still compiles and shows as its type name
 * in angle brackets.
 */
#pragma once

// Text forms of the engine call arguments for the call log (private).

#include "dealrecs/instrumentdetail.h"
#include "feedhub/pushquoteparam.h"
#include "rpcdefs/loginparam.h"
#include "rpcdefs/rpcexportdataparam.h"
#include "rpcdefs/rpcfetchcachedataparam.h"
#include "rpcdefs/rpcformulaparam.h"
#include "rpcdefs/rpchistorydataparam.h"
#include "rpcdefs/rpcimportdataparam.h"
#include "rpcdefs/rpcindexparam.h"
#include "rpcdefs/rpcindextree.h"
#include "tickbase/tregioninfo.h"
#include "tickbase/tsmetainfo.h"

#include <boost/core/demangle.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace se {
namespace detail {

// Everything is declared ahead of the template bodies because an unqualified call inside a
// template finds only the overloads visible at its definition, plus those in the argument's own
// namespaces. For a vector of strings that is std, not se::detail, so an overload declared later
// would be passed over for the catch-all.
std::string describe(const std::string& v);
std::string describe(const char* v);
std::string describe(bool v);
std::string describe(double v);
std::string describe(const quoter::TimeSeq& v);
std::string describe(const quoter::TSMetaInfo& v);
std::string describe(const quoter::TRegionInfo& v);
std::string describe(const RPCFormulaParam& v);
std::string describe(const RPCIndexParam& v);
std::string describe(const RPCIndexTree& v);
std::string describe(const RPCFetchCacheDataParam& v);
std::string describe(const RPCHistoryDataParam& v);
std::string describe(const RPCImportDataParam& v);
std::string describe(const RPCExportDataParam& v);
std::string describe(const PushQuoteParam& v);
std::string describe(const LoginParam& v);
std::string describe(const mwservice::CInstrumentDetail& v);

template <typename T> std::string describe(const std::vector<T>& v);
template <typename T> std::string describe(const std::set<T>& v);
template <typename K, typename V> std::string describe(const std::map<K, V>& v);
template <typename A, typename B> std::string describe(const std::pair<A, B>& v);
template <typename T> std::string describe(const boost::shared_ptr<T>& v);
template <typename S> std::string describe(const boost::function<S>& v);
// Chosen when no closer match exists. An int lands here as an exact match rather than being
// converted to bool or double.
template <typename T> std::string describe(const T& v);

template <typename It>
std::string describeRange(It first, It last, const char* open, const char* close)
{
    // An empty range gives just the two brackets.
    std::string t = open;
    for (It it = first; it != last; ++it) {
        if (it != first)
            t += ", ";
        t += describe(*it);
    }
    return t + close;
}

template <typename T> std::string describe(const std::vector<T>& v) { return describeRange(v.begin(), v.end(), "[", "]"); }
template <typename T> std::string describe(const std::set<T>& v) { return describeRange(v.begin(), v.end(), "[", "]"); }
template <typename K, typename V> std::string describe(const std::map<K, V>& v)
{
    std::string t = "{";
    bool first = true;
    for (const auto& e : v) {
        if (!first)
            t += ", ";
        first = false;
        // Keys 1 and 2 with values 5 and 6 give "{1: 5, 2: 6}".
        t += describe(e.first) + ": " + describe(e.second);
    }
    return t + "}";
}
template <typename A, typename B> std::string describe(const std::pair<A, B>& v)
{
    return "(" + describe(v.first) + ", " + describe(v.second) + ")";
}
template <typename T> std::string describe(const boost::shared_ptr<T>& v)
{
    return v ? describe(*v) : std::string("<null>");
}
template <typename S> std::string describe(const boost::function<S>& v)
{
    return v ? std::string("<fn>") : std::string("<empty fn>");
}
template <typename T> std::string describe(const T& v)
{
    // if constexpr drops the branches that do not apply, so std::to_string need not compile for a
    // record. Character types count as integral, so 'A' gives "65".
    if constexpr (std::is_same<T, bool>::value)
        return v ? "true" : "false";
    else if constexpr (std::is_integral<T>::value)
        return std::to_string(v);
    else if constexpr (std::is_enum<T>::value)
        return std::to_string(static_cast<long long>(v));
    else if constexpr (std::is_floating_point<T>::value)
        return describe(static_cast<double>(v));
    else if constexpr (std::is_pointer<T>::value)
        return v ? std::string("<ptr>") : std::string("<null>");
    else
        return "<" + boost::core::demangle(typeid(T).name()) + ">";
}

} // namespace detail
} // namespace se
