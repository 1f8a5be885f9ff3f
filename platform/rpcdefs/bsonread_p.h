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
inline void readTexts(const bson::BSONObj& o, const char* key, std::vector<std::string>& out, bool& ok)
{
    std::vector<bson::BSONElement> items;
    if (!arrayOf(o, key, items, ok))
        return;
    out.clear();
    for (const auto& i : items) {
        if (i.type() == bson::String)
            out.push_back(i.String());
        else
            ok = false;
    }
}
inline void readInts(const bson::BSONObj& o, const char* key, std::vector<int>& out, bool& ok)
{
    std::vector<bson::BSONElement> items;
    if (!arrayOf(o, key, items, ok))
        return;
    out.clear();
    for (const auto& i : items) {
        if (i.isNumber())
            out.push_back(i.numberInt());
        else
            ok = false;
    }
}
inline void readDoubles(const bson::BSONObj& o, const char* key, std::vector<double>& out, bool& ok)
{
    std::vector<bson::BSONElement> items;
    if (!arrayOf(o, key, items, ok))
        return;
    out.clear();
    for (const auto& i : items) {
        if (i.isNumber())
            out.push_back(i.numberDouble());
        else
            ok = false;
    }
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
