#pragma once

// The instrument list's name index: instrument name to the records that
// carry it. One flat table of 64-bit slots (the name's hash and the entry
// number) over one array of 64-byte entries that hold a short name's
// characters in place, so a lookup reads a slot and an entry and nothing
// else before the record. Longer names keep their characters in one shared
// array. A helper of the instrument list, not an interface. Not
// thread-safe: the owner confines it to one thread.

#include <QHashFunctions>
#include <QString>
#include <QVector>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dealrecs/instrumentdetail.h"

namespace KQ {
namespace detail {

class NameIndex
{
public:
    typedef mwservice::CInstrumentDetailPtr DetailPtr;

    /** The records of one name: the newest, and the earlier ones in delivery order. */
    struct alignas(64) Entry
    {
        uint32_t hash = 0;
        uint32_t length = 0;
        /** The characters when `length` <= kInline, else their offset in the shared array. */
        char16_t chars[12];
        uint32_t spill = 0;
        DetailPtr newest;
        QVector<DetailPtr> earlier;
    };
    static constexpr uint32_t kInline = 12;

    NameIndex() : m_seed(static_cast<uint>(std::random_device()())) {}

    int size() const { return static_cast<int>(m_entries.size()); }
    void reserve(int n)
    {
        m_entries.reserve(static_cast<size_t>(n));
        growSlots(static_cast<size_t>(n));
    }

    void clear()
    {
        std::vector<Entry>().swap(m_entries);
        std::vector<uint64_t>().swap(m_slots);
        std::u16string().swap(m_spill);
        m_mask = 0;
    }

    /** The entry of the name, or null. */
    const Entry* find(const QString& name) const
    {
        return find(reinterpret_cast<const char16_t*>(name.constData()), static_cast<uint32_t>(name.size()));
    }

    /**
     * Adds `record` under the name given as UTF-8 bytes: it becomes the
     * name's newest record, the one before it joins the earlier ones.
     */
    void add(const std::string& utf8Name, const DetailPtr& record, QString (*decode)(const std::string&))
    {
        // ASCII names (the usual codes and Latin names) widen in place;
        // anything else goes through the given decoder.
        thread_local std::u16string buf;
        buf.resize(utf8Name.size());
        bool ascii = true;
        for (size_t i = 0; i < utf8Name.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(utf8Name[i]);
            if (c >= 0x80) {
                ascii = false;
                break;
            }
            buf[i] = static_cast<char16_t>(c);
        }
        if (!ascii) {
            const QString decoded = decode(utf8Name);
            buf.assign(reinterpret_cast<const char16_t*>(decoded.constData()), static_cast<size_t>(decoded.size()));
        }
        Entry& entry = entryFor(buf.data(), static_cast<uint32_t>(buf.size()));
        if (entry.newest)
            entry.earlier.append(entry.newest);
        entry.newest = record;
    }

private:
    uint32_t hashOf(const char16_t* chars, uint32_t length) const
    {
        return static_cast<uint32_t>(qHash(QStringView(chars, static_cast<qsizetype>(length)), m_seed));
    }

    const char16_t* charsOf(const Entry& e) const { return e.length <= kInline ? e.chars : m_spill.data() + e.spill; }

    const Entry* find(const char16_t* chars, uint32_t length) const
    {
        if (m_entries.empty())
            return nullptr;
        const uint32_t h = hashOf(chars, length);
        for (size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const uint64_t s = m_slots[i];
            if (s == 0)
                return nullptr;
            if (static_cast<uint32_t>(s >> 32) == h) {
                const Entry& e = m_entries[static_cast<uint32_t>(s) - 1];
                if (e.length == length && std::memcmp(charsOf(e), chars, length * sizeof(char16_t)) == 0)
                    return &e;
            }
        }
    }

    Entry& entryFor(const char16_t* chars, uint32_t length)
    {
        if (const Entry* found = find(chars, length))
            return const_cast<Entry&>(*found);
        if ((m_entries.size() + 1) * 2 > m_slots.size())
            growSlots(m_entries.size() + 1);
        const uint32_t h = hashOf(chars, length);
        size_t i = h & m_mask;
        while (m_slots[i] != 0)
            i = (i + 1) & m_mask;
        m_entries.emplace_back();
        Entry& e = m_entries.back();
        e.hash = h;
        e.length = length;
        if (length <= kInline) {
            std::memcpy(e.chars, chars, length * sizeof(char16_t));
        } else {
            e.spill = static_cast<uint32_t>(m_spill.size());
            m_spill.append(chars, length);
        }
        m_slots[i] = (static_cast<uint64_t>(h) << 32) | static_cast<uint64_t>(m_entries.size());
        return e;
    }

    void growSlots(size_t entries)
    {
        size_t capacity = 16;
        while (capacity < entries * 2)
            capacity <<= 1;
        if (capacity <= m_slots.size())
            return;
        std::vector<uint64_t> table(capacity, 0);
        const size_t mask = capacity - 1;
        for (size_t n = 0; n < m_entries.size(); ++n) {
            size_t i = m_entries[n].hash & mask;
            while (table[i] != 0)
                i = (i + 1) & mask;
            table[i] = (static_cast<uint64_t>(m_entries[n].hash) << 32) | static_cast<uint64_t>(n + 1);
        }
        m_slots.swap(table);
        m_mask = mask;
    }

    uint m_seed;
    std::vector<Entry> m_entries;
    std::vector<uint64_t> m_slots;
    std::u16string m_spill;
    size_t m_mask = 0;
};

} // namespace detail
} // namespace KQ
