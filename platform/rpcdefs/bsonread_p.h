#pragma once

// Lenient BSON readers shared by the records' `bsonValueFromObj` (private).

#include "common/bsondefs.h"

#include <map>
#include <string>
#include <vector>

namespace se {
namespace detail {

// Each reader leaves `out` alone when the key is absent; a key of the wrong
// type clears `ok`.
inline void readText(const bson::BSONObj& o, const char* key, std::string& out, bool& ok)
{
    bson::BSONElement e = o.getField(key);
    if (e.eoo())
        return;
    if (e.type() == bson::String)
        out = e.String();
    else
        ok = false;
}
inline void readInt(const bson::BSONObj& o, const char* key, int& out, bool& ok)
{
    bson::BSONElement e = o.getField(key);
    if (e.eoo())
        return;
    if (e.isNumber())
        out = e.numberInt();
    else
        ok = false;
}
inline void readInt64(const bson::BSONObj& o, const char* key, long long& out, bool& ok)
{
    bson::BSONElement e = o.getField(key);
    if (e.eoo())
        return;
    if (e.isNumber())
        out = e.numberLong();
    else
        ok = false;
}
inline void readDouble(const bson::BSONObj& o, const char* key, double& out, bool& ok)
{
    bson::BSONElement e = o.getField(key);
    if (e.eoo())
        return;
    if (e.isNumber())
        out = e.numberDouble();
    else
        ok = false;
}
inline void readBool(const bson::BSONObj& o, const char* key, bool& out, bool& ok)
{
    bson::BSONElement e = o.getField(key);
    if (e.eoo())
        return;
    if (e.type() == bson::Bool)
        out = e.Bool();
    else
        ok = false;
}
inline bool arrayOf(const bson::BSONObj& o, const char* key, std::vector<bson::BSONElement>& items, bool& ok)
{
    bson::BSONElement e = o.getField(key);
    if (e.eoo())
        return false;
    if (e.type() != bson::Array) {
        ok = false;
        return false;
    }
    items = e.Array();
    return true;
}
// One array element as T: true with `out` set when the element has T's
// BSON type (a string for std::string, any number for int and double).
inline bool elementAs(const bson::BSONElement& e, std::string& out)
{
    if (e.type() != bson::String)
        return false;
    out = e.String();
    return true;
}
inline bool elementAs(const bson::BSONElement& e, int& out)
{
    if (!e.isNumber())
        return false;
    out = e.numberInt();
    return true;
}
inline bool elementAs(const bson::BSONElement& e, double& out)
{
    if (!e.isNumber())
        return false;
    out = e.numberDouble();
    return true;
}

// An array of T: replaces `out` with the elements of T's type; an element
// of another type is skipped and clears `ok`.
template <typename T>
void readArray(const bson::BSONObj& o, const char* key, std::vector<T>& out, bool& ok)
{
    std::vector<bson::BSONElement> items;
    if (!arrayOf(o, key, items, ok))
        return;
    out.clear();
    for (const auto& i : items) {
        T value;
        if (elementAs(i, value))
            out.push_back(value);
        else
            ok = false;
    }
}
inline void readTexts(const bson::BSONObj& o, const char* key, std::vector<std::string>& out, bool& ok)
{
    readArray(o, key, out, ok);
}
inline void readInts(const bson::BSONObj& o, const char* key, std::vector<int>& out, bool& ok)
{
    readArray(o, key, out, ok);
}
inline void readDoubles(const bson::BSONObj& o, const char* key, std::vector<double>& out, bool& ok)
{
    readArray(o, key, out, ok);
}

template <typename T>
void appendArray(bson::BSONObjBuilder& b, const char* key, const std::vector<T>& v)
{
    bson::BSONArrayBuilder a(b.subarrayStart(key));
    for (const T& x : v)
        a.append(x);
    a.done();
}

} // namespace detail
} // namespace se
