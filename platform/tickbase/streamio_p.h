/*
 * Writes and reads scalars, fixed arrays, vectors and int-keyed maps on a QDataStream. The stream
 * holds no type tags, so each get must mirror its put in type and order. Vectors and maps start
 * with a 32-bit count; a bad one puts the stream in a failed state, which callers see through its
 * status.
 */
#pragma once

// Binary helpers of the quote records' persisted form (private to tickbase).

#include <QDataStream>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quoter {
namespace detail {

// Upper bound of any persisted list: a corrupt count never makes us reserve
// gigabytes before the stream runs dry.
constexpr quint32 kMaxListSize = 1u << 24;

inline void put(QDataStream& s, int64_t v) { s << static_cast<qint64>(v); }
inline void put(QDataStream& s, int32_t v) { s << static_cast<qint32>(v); }
inline void put(QDataStream& s, double v) { s << v; }
inline void put(QDataStream& s, bool v) { s << v; }

inline void get(QDataStream& s, int64_t& v) { qint64 x = 0; s >> x; v = x; }
inline void get(QDataStream& s, int32_t& v) { qint32 x = 0; s >> x; v = x; }
inline void get(QDataStream& s, double& v) { s >> v; }
inline void get(QDataStream& s, bool& v) { s >> v; }

// The length N is not stored, so changing an array's size shifts whatever follows it in existing
// data.
template <typename T, size_t N>
void putArray(QDataStream& s, const T (&a)[N])
{
    for (size_t i = 0; i < N; ++i)
        put(s, a[i]);
}
template <typename T, size_t N>
void getArray(QDataStream& s, T (&a)[N])
{
    for (size_t i = 0; i < N; ++i)
        get(s, a[i]);
}

inline bool readCount(QDataStream& s, quint32& n)
{
    s >> n;
    if (s.status() != QDataStream::Ok || n > kMaxListSize) {
        // An earlier failure status is kept, since setStatus only replaces Ok.
        s.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    return true;
}

template <typename T>
void putVector(QDataStream& s, const std::vector<T>& v)
{
    s << static_cast<quint32>(v.size());
    for (const T& x : v)
        put(s, x);
}
template <typename T>
void getVector(QDataStream& s, std::vector<T>& v)
{
    quint32 n = 0;
    v.clear();
    if (!readCount(s, n))
        return;
    // Nothing is reserved from n, so a count of a million on a short stream stops at the first
    // failed read. That failed element is still pushed, so check the status before using v.
    for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        T x{};
        get(s, x);
        v.push_back(x);
    }
}

inline void putQueues(QDataStream& s, const std::map<int, std::vector<int>>& m)
{
    s << static_cast<quint32>(m.size());
    for (const auto& e : m) {
        put(s, static_cast<int32_t>(e.first));
        putVector(s, e.second);
    }
}
inline void getQueues(QDataStream& s, std::map<int, std::vector<int>>& m)
{
    quint32 n = 0;
    m.clear();
    if (!readCount(s, n))
        return;
    for (quint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        int32_t key = 0;
        get(s, key);
        // A repeated key keeps its last queue, because getVector clears the entry first.
        getVector(s, m[key]);
    }
}

} // namespace detail
} // namespace quoter
