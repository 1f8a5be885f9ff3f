#pragma once

#include "common/bytehash.h"
#include "dealrecs/instrumentdetail.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mwservice {
namespace detail {

/**
 * An immutable-after-build map from key bytes to instrument records:
 * open addressing with linear probing over one array of 64-bit slots (the
 * upper half a tag of the key's hash, the lower half the entry number + 1).
 * A key of up to 16 bytes (every usual instrument key) is kept in its
 * entry, longer ones back to back in one arena. A lookup of a usual key
 * touches one slot and one entry; the record is touched when it is handed
 * out.
 *
 * Not thread-safe while it is built; any number of readers afterwards.
 * Inserting a key that is present replaces its record (as map assignment
 * does).
 */
class FlatKeyIndex
{
public:
    void reserve(size_t n)
    {
        m_entries.reserve(n);
        grow(n);
    }

    void insert(const char* key, size_t len, const CInstrumentDetailPtr& record)
    {
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            grow(m_entries.size() + 1);
        const uint64_t h = hashBytes(key, len);
        const uint64_t tag = h >> 32;
        size_t i = static_cast<size_t>(h) & m_mask;
        for (;;) {
            const uint64_t s = m_slots[i];
            if (s == 0)
                break;
            if ((s >> 32) == tag) {
                Entry& e = m_entries[static_cast<uint32_t>(s) - 1];
                if (e.len == len && std::memcmp(keyOf(e), key, len) == 0) {
                    e.record = record;
                    return;
                }
            }
            i = (i + 1) & m_mask;
        }
        Entry e;
        e.len = static_cast<uint32_t>(len);
        if (len <= kInline) {
            std::memcpy(e.inlineKey, key, len);
        } else {
            e.offset = static_cast<uint32_t>(m_arena.size());
            m_arena.append(key, len);
        }
        e.record = record;
        m_entries.push_back(std::move(e));
        m_slots[i] = (tag << 32) | static_cast<uint64_t>(m_entries.size());
    }

    /** The record of the key, or null; never throws, never allocates. */
    const CInstrumentDetailPtr* find(const char* key, size_t len) const
    {
        if (m_entries.empty())
            return nullptr;
        const uint64_t h = hashBytes(key, len);
        const uint64_t tag = h >> 32;
        size_t i = static_cast<size_t>(h) & m_mask;
        for (;;) {
            const uint64_t s = m_slots[i];
            if (s == 0)
                return nullptr;
            if ((s >> 32) == tag) {
                const Entry& e = m_entries[static_cast<uint32_t>(s) - 1];
                if (e.len == len && std::memcmp(keyOf(e), key, len) == 0)
                    return &e.record;
            }
            i = (i + 1) & m_mask;
        }
    }

    size_t size() const { return m_entries.size(); }

    /** Calls fn(record) for every entry, in insertion order. */
    template <typename Fn>
    void forEach(Fn fn) const
    {
        for (const Entry& e : m_entries)
            fn(e.record);
    }

    /** The hash of the index's keys. */
    static uint64_t hashBytes(const char* p, size_t n) { return KQ::hashShortBytes(p, n); }

private:
    static constexpr size_t kInline = 16;
    struct Entry
    {
        uint32_t len = 0;
        uint32_t offset = 0; // in the arena, for a key longer than kInline
        char inlineKey[kInline];
        CInstrumentDetailPtr record;
    };

    const char* keyOf(const Entry& e) const { return e.len <= kInline ? e.inlineKey : m_arena.data() + e.offset; }

    void grow(size_t entries)
    {
        size_t capacity = 16;
        while (capacity < entries * 2)
            capacity <<= 1;
        if (capacity <= m_slots.size())
            return;
        std::vector<uint64_t> table(capacity, 0);
        const size_t mask = capacity - 1;
        for (uint32_t n = 0; n < m_entries.size(); ++n) {
            const Entry& e = m_entries[n];
            const uint64_t h = hashBytes(keyOf(e), e.len);
            size_t i = static_cast<size_t>(h) & mask;
            while (table[i] != 0)
                i = (i + 1) & mask;
            table[i] = ((h >> 32) << 32) | static_cast<uint64_t>(n + 1);
        }
        m_slots.swap(table);
        m_mask = mask;
    }

    std::vector<uint64_t> m_slots;
    size_t m_mask = 0;
    std::vector<Entry> m_entries;
    std::string m_arena;
};

} // namespace detail
} // namespace mwservice
