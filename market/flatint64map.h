#pragma once

// Flat containers of the order book.
//
// A hash map from int64 keys: open addressing with linear probing in one
// flat array, so a lookup costs about one cache miss where a node-based map
// costs several. Keys are mixed before probing, so neither dense nor
// strided key sets (order numbers, pairs of them shifted into one value,
// neighbouring price indexes) form long probe runs; erasure shifts the rest
// of a run back, so no tombstones pile up where keys come and go. Helpers
// of the order book (its order prices, trade keys and level probe), not
// interfaces. Not thread-safe: the owner locks.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace KQ {
namespace orderbook {

/**
 * The first slot of `key` in a table of mask + 1 slots (at least 64). Keys
 * that differ only in their low 3 bits share one group of 8 slots, so keys
 * that arrive in ascending order (order numbers) fill a group at a time,
 * on the cache lines just written; the groups themselves are spread by the
 * splitmix64 finaliser of the rest of the key.
 */
inline size_t slotOf(int64_t key, size_t mask)
{
    const uint64_t k = static_cast<uint64_t>(key);
    uint64_t x = k >> 3;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return static_cast<size_t>((x << 3) | (k & 7)) & mask;
}

template <typename V>
class FlatInt64Map
{
public:
    /** The value of `key`, or null. The pointer is valid until the next insertion. */
    V* find(int64_t key)
    {
        if (m_slots.empty())
            return nullptr;
        for (size_t i = slotOf(key);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (!slot.used)
                return nullptr;
            if (slot.key == key)
                return &slot.value;
        }
    }

    const V* find(int64_t key) const { return const_cast<FlatInt64Map*>(this)->find(key); }

    /** Asks the processor to fetch the slot of `key` ahead of a lookup or insertion. */
    void prefetch(int64_t key) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[slotOf(key)]);
    }

    /** Inserts `key` with `value` unless it is present. Returns whether it was inserted; `*at` is its value. */
    bool insert(int64_t key, const V& value, V** at = nullptr)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        for (size_t i = slotOf(key);; i = (i + 1) & m_mask) {
            Slot& slot = m_slots[i];
            if (!slot.used) {
                slot.used = true;
                slot.key = key;
                slot.value = value;
                ++m_size;
                if (at)
                    *at = &slot.value;
                return true;
            }
            if (slot.key == key) {
                if (at)
                    *at = &slot.value;
                return false;
            }
        }
    }

    /** Sets the value of `key`, inserting it when absent. */
    void set(int64_t key, const V& value)
    {
        V* at = nullptr;
        if (!insert(key, value, &at))
            *at = value;
    }

    /** Removes `key` when present. */
    void erase(int64_t key)
    {
        if (m_size == 0)
            return;
        size_t i = slotOf(key);
        for (;; i = (i + 1) & m_mask) {
            if (!m_slots[i].used)
                return;
            if (m_slots[i].key == key)
                break;
        }
        // Shift back every later entry of the run whose home slot does not
        // lie in (hole, its slot].
        size_t hole = i;
        for (size_t j = (i + 1) & m_mask; m_slots[j].used; j = (j + 1) & m_mask) {
            const size_t home = slotOf(m_slots[j].key);
            const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (stays)
                continue;
            m_slots[hole] = m_slots[j];
            hole = j;
        }
        m_slots[hole] = Slot();
        --m_size;
    }

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    /** Forgets every key and gives the memory back. */
    void clear()
    {
        std::vector<Slot>().swap(m_slots);
        m_mask = 0;
        m_size = 0;
    }

private:
    struct Slot
    {
        int64_t key = 0;
        V value = V();
        bool used = false;
    };

    size_t slotOf(int64_t key) const { return orderbook::slotOf(key, m_mask); }

    // Out of line, so that the insertion around it stays small enough to inline.
    __attribute__((noinline)) void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        const size_t capacity = old.empty() ? 64 : old.size() * 2;
        m_slots.assign(capacity, Slot());
        m_mask = capacity - 1;
        // The keys are distinct: each goes to the first free slot of its run.
        for (const Slot& slot : old) {
            if (!slot.used)
                continue;
            size_t i = slotOf(slot.key);
            while (m_slots[i].used)
                i = (i + 1) & m_mask;
            m_slots[i] = slot;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_size = 0;
};

/**
 * The set of the same kind, one int64 per slot: the largest int64 marks an
 * empty slot and is itself kept in a flag.
 */
class FlatInt64Set
{
public:
    /** Inserts `key`; false when it was present. */
    bool insert(int64_t key)
    {
        if (key == kEmpty) {
            const bool inserted = !m_bHasEmptyKey;
            m_bHasEmptyKey = true;
            return inserted;
        }
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        for (size_t i = slotOf(key, m_mask);; i = (i + 1) & m_mask) {
            int64_t& slot = m_slots[i];
            if (slot == kEmpty) {
                slot = key;
                ++m_size;
                return true;
            }
            if (slot == key)
                return false;
        }
    }

    /** Asks the processor to fetch the slot of `key` ahead of a lookup or insertion. */
    void prefetch(int64_t key) const
    {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[slotOf(key, m_mask)]);
    }

    bool contains(int64_t key) const
    {
        if (key == kEmpty)
            return m_bHasEmptyKey;
        if (m_slots.empty())
            return false;
        for (size_t i = slotOf(key, m_mask);; i = (i + 1) & m_mask) {
            if (m_slots[i] == kEmpty)
                return false;
            if (m_slots[i] == key)
                return true;
        }
    }

    size_t size() const { return m_size + (m_bHasEmptyKey ? 1 : 0); }

    /** Forgets every key and gives the memory back. */
    void clear()
    {
        std::vector<int64_t>().swap(m_slots);
        m_mask = 0;
        m_size = 0;
        m_bHasEmptyKey = false;
    }

private:
    static constexpr int64_t kEmpty = std::numeric_limits<int64_t>::max();

    __attribute__((noinline)) void grow()
    {
        std::vector<int64_t> old;
        old.swap(m_slots);
        const size_t capacity = old.empty() ? 64 : old.size() * 2;
        m_slots.assign(capacity, kEmpty);
        m_mask = capacity - 1;
        for (const int64_t key : old) {
            if (key == kEmpty)
                continue;
            size_t i = slotOf(key, m_mask);
            while (m_slots[i] != kEmpty)
                i = (i + 1) & m_mask;
            m_slots[i] = key;
        }
    }

    std::vector<int64_t> m_slots;
    size_t m_mask = 0;
    size_t m_size = 0;
    bool m_bHasEmptyKey = false;
};


/**
 * A first-in first-out queue in one growing ring: pushing and popping never
 * allocate once the ring is as large as the queue has been.
 */
template <typename T>
class RingQueue
{
public:
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    T& front() { return m_items[m_head]; }
    const T& front() const { return m_items[m_head]; }
    T& back() { return m_items[(m_head + m_size - 1) & (m_items.size() - 1)]; }
    const T& back() const { return m_items[(m_head + m_size - 1) & (m_items.size() - 1)]; }

    void push_back(T item)
    {
        if (m_size == m_items.size())
            grow();
        m_items[(m_head + m_size) & (m_items.size() - 1)] = std::move(item);
        ++m_size;
    }

    void pop_front()
    {
        m_items[m_head] = T();
        m_head = (m_head + 1) & (m_items.size() - 1);
        --m_size;
    }

    /** Empties the queue and gives the memory back. */
    void clear()
    {
        std::vector<T>().swap(m_items);
        m_head = 0;
        m_size = 0;
    }

private:
    void grow()
    {
        std::vector<T> bigger(m_items.empty() ? 64 : m_items.size() * 2);
        for (size_t i = 0; i < m_size; ++i)
            bigger[i] = std::move(m_items[(m_head + i) & (m_items.size() - 1)]);
        m_items.swap(bigger);
        m_head = 0;
    }

    std::vector<T> m_items;
    size_t m_head = 0;
    size_t m_size = 0;
};

/**
 * An append-only list kept in large blocks: appending allocates once per
 * block, never moves an item (references stay valid until `clear`), and
 * walks in order. Blocks grow from 1,024 items to 65,536, doubling, so a
 * long list allocates about once per 65,536 appends while a short one
 * wastes little.
 */
template <typename T>
class BlockList
{
public:
    static constexpr size_t kFirstBlock = 1024;
    static constexpr size_t kLargestBlock = 65536;

    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }

    /** Appends `item` and returns a reference to the stored copy. */
    T& push_back(T item)
    {
        if (m_nFree == 0)
            addBlock();
        T& slot = *m_pNext++;
        --m_nFree;
        slot = std::move(item);
        ++m_size;
        return slot;
    }

    /** Calls fn(item) for every item in order; stops early when fn returns false. */
    template <typename Fn>
    bool forEach(Fn fn) const
    {
        size_t left = m_size;
        for (const Block& block : m_blocks) {
            const size_t n = std::min(left, block.size);
            for (size_t i = 0; i < n; ++i) {
                if (!fn(block.items[i]))
                    return false;
            }
            left -= n;
        }
        return true;
    }

    /** Empties the list and gives the memory back. */
    void clear()
    {
        std::vector<Block>().swap(m_blocks);
        m_pNext = nullptr;
        m_nFree = 0;
        m_size = 0;
    }

private:
    struct Block
    {
        std::unique_ptr<T[]> items;
        size_t size;
    };

    __attribute__((noinline)) void addBlock()
    {
        const size_t size = m_blocks.empty() ? kFirstBlock : std::min(m_blocks.back().size * 2, kLargestBlock);
        m_blocks.push_back(Block{std::unique_ptr<T[]>(new T[size]), size});
        m_pNext = m_blocks.back().items.get();
        m_nFree = size;
    }

    std::vector<Block> m_blocks;
    T* m_pNext = nullptr;
    size_t m_nFree = 0;
    size_t m_size = 0;
};

} // namespace orderbook
} // namespace KQ
