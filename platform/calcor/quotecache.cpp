/*
 * Maps a market and code to a quote pointer in an open-addressing hash table with linear probing.
 * Each operation builds a Name and probes from its home slot to a match or an empty slot, whose
 * hash is 0. The capacity is zero or a power of two, so m_mask can wrap indexes. The table stays
 * at most half full, which guarantees that a probe ends. Nothing here locks.
 */
#include "calcor/quotecache.h"

#include <cstring>
#include <utility>

#include "common/bytehash.h"

namespace se {
namespace detail {

struct QuoteCache::Name
{
    Name(const std::string& market, const std::string& code)
    {
        // The extra byte is a NUL separator, without which "SH" with "1A" and "SH1" with "A" would
        // give the same bytes.
        length = market.size() + 1 + code.size();
        if (length <= kInline) {
            std::memcpy(inlineBytes, market.data(), market.size());
            std::memcpy(inlineBytes + market.size() + 1, code.data(), code.size());
            bytes = inlineBytes;
        } else {
            longBytes.reserve(length);
            longBytes.assign(market);
            longBytes += '\0';
            longBytes += code;
            bytes = longBytes.data();
        }
        hash = KQ::hashShortBytes(bytes, length);
        if (hash == 0)
            hash = 1; // 0 marks an empty slot
    }

    size_t length;
    uint64_t hash;
    // Points into this same object, so a copied Name would still refer to the original's storage.
    const char* bytes;
    char inlineBytes[kInline] = {}; // zero-padded, the market's NUL included
    std::string longBytes;
};

QuoteCache::QuoteCache() = default;
QuoteCache::~QuoteCache() = default;

bool QuoteCache::sameName(const Slot& slot, const Name& name)
{
    // Equal lengths also mean that both names use the same storage form, inline or long.
    if (slot.hash != name.hash || slot.length != name.length)
        return false;
    if (name.length > kInline)
        return std::memcmp(slot.longName.get(), name.bytes, name.length) == 0;
    // Both inline forms are zero-padded: compare whole words.
    uint64_t a[kInline / 8], b[kInline / 8];
    std::memcpy(a, slot.inlineName, kInline);
    std::memcpy(b, name.inlineBytes, kInline);
    uint64_t diff = 0;
    for (size_t i = 0; i < kInline / 8; ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

// Returns the matching slot or the empty one where the name belongs. The table must have slots, or
// the first index is out of range.
size_t QuoteCache::slotOf(const Name& name) const
{
    size_t i = static_cast<size_t>(name.hash) & m_mask;
    while (m_slots[i].hash != 0 && !sameName(m_slots[i], name))
        i = (i + 1) & m_mask;
    return i;
}

quoter::QuoterAllDataPtr QuoteCache::find(const std::string& market, const std::string& code) const
{
    if (m_size == 0)
        return quoter::QuoterAllDataPtr();
    const Slot& slot = m_slots[slotOf(Name(market, code))];
    return slot.hash != 0 ? slot.quote : quoter::QuoterAllDataPtr();
}

void QuoteCache::set(const std::string& market, const std::string& code, const quoter::QuoterAllDataPtr& quote)
{
    if (!quote) {
        if (m_size == 0)
            return;
        const size_t i = slotOf(Name(market, code));
        if (m_slots[i].hash != 0)
            erase(i);
        return;
    }
    // Runs before the slot is chosen, because growing moves the entries. At 64 slots holding 32
    // entries, (32 + 1) * 2 = 66 exceeds 64, so the table doubles.
    if ((m_size + 1) * 2 > m_slots.size())
        grow();
    const Name name(market, code);
    Slot& slot = m_slots[slotOf(name)];
    if (slot.hash == 0) {
        slot.hash = name.hash;
        slot.length = static_cast<uint32_t>(name.length);
        if (name.length <= kInline) {
            std::memcpy(slot.inlineName, name.inlineBytes, kInline);
        } else {
            slot.longName.reset(new char[name.length]);
            std::memcpy(slot.longName.get(), name.bytes, name.length);
        }
        ++m_size;
    }
    slot.quote = quote;
}

void QuoteCache::erase(size_t i)
{
    // Backward shift: move up every later entry of the run whose home slot
    // does not lie cyclically in (hole, its slot], so that no run is broken.
    size_t hole = i;
    for (size_t j = (i + 1) & m_mask; m_slots[j].hash != 0; j = (j + 1) & m_mask) {
        const size_t home = static_cast<size_t>(m_slots[j].hash) & m_mask;
        // The second form handles wrap-around: with 64 slots, hole 62 and j 1, homes 63 and 0
        // stay, while home 60 moves into the hole.
        const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
        if (stays)
            continue;
        m_slots[hole] = std::move(m_slots[j]);
        hole = j;
    }
    // A moved-from slot keeps its hash, so it must be overwritten to mark the end of the run.
    m_slots[hole] = Slot();
    --m_size;
}

void QuoteCache::grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    const size_t capacity = old.empty() ? 64 : old.size() * 2;
    m_slots.resize(capacity);
    m_mask = capacity - 1;
    for (Slot& slot : old) {
        if (slot.hash == 0)
            continue;
        // Stored names are already distinct, so reinsertion needs only the first free slot and no
        // comparison.
        size_t i = static_cast<size_t>(slot.hash) & m_mask;
        while (m_slots[i].hash != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = std::move(slot);
    }
}

void QuoteCache::clear()
{
    // Swapping with an empty vector also frees the memory, which clear() on the vector would keep.
    std::vector<Slot>().swap(m_slots);
    m_mask = 0;
    m_size = 0;
}

} // namespace detail
} // namespace se
