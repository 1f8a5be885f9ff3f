#pragma once

// Recycled storage of one book's resting orders. Private to market/.
//
// An accepted order costs a node of its queue's map and a `SingleQuote`
// object. Both come from here when the book itself queues the order, and go
// back here when the book drops it, so that the steady flow of orders,
// trades and cancellations seldom allocates once the book has grown:
//
// - Map nodes: a dropped order's node is taken out of its map whole
//   (`extract`) and kept; the next order is put into that node
//   (`insert` of the node handle). The maps keep their type and their
//   allocator; only the node's owner changes.
// - Order records: blocks of one size, handed to `std::allocate_shared`,
//   so that the record and its reference counts sit in one block; a
//   dropped record's block is kept for the next one. The pointers handed
//   out are ordinary `std::shared_ptr`s.
//
// Both keep at most a few thousand spares (`QuoteStore::kMaxSpares`): a
// book that shrinks after a busy spell gives the rest back at once.
//
// Threads: the store is used only by the thread that holds the book's lock,
// inside a `QuoteStore::Holder`. A record may outlive that: a reader that
// copied a queue's map keeps its records, and may let go of the last
// reference on any thread, even after the book is gone. Every block is an
// allocation of its own, so such a thread simply frees it; only the thread
// that holds the store keeps blocks, which it tells by a thread-local mark
// and never by looking at a store that may be gone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "market/singlequeue.h"
#include "market/singlequote.h"

namespace KQ {
namespace orderbook {

/**
 * Spare blocks of `kBlockBytes` for the order records of one book, used only
 * by the thread that holds it (`Holder`).
 */
class QuotePool
{
public:
    /** A `SingleQuote` with its shared counts and the allocator. */
    static constexpr size_t kBlockBytes = 56;

    QuotePool() = default;
    ~QuotePool();
    QuotePool(const QuotePool&) = delete;
    QuotePool& operator=(const QuotePool&) = delete;

    /** A block: a kept one, or a new one (throws std::bad_alloc). */
    void* take();
    /** Keeps a block for `take`, or frees it when enough are kept. */
    void give(void* block);

    /** The pool the calling thread holds, or null. */
    static QuotePool* held();

    /** Marks, for its lifetime, the calling thread as the one that holds `pool`. */
    class Holder
    {
    public:
        explicit Holder(QuotePool& pool);
        ~Holder();
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

    private:
        QuotePool* m_pPrevious;
    };

    /** Blocks kept at most. */
    static constexpr size_t kMaxKept = 4096;

private:
    std::vector<void*> m_kept;
};

/**
 * `std::allocate_shared`'s allocator over a `QuotePool`: one block for a
 * record and its counts. It never reads the pool except on the thread that
 * holds it, so a record may be let go of anywhere, at any time.
 */
template <typename T>
class QuoteAllocator
{
public:
    typedef T value_type;

    explicit QuoteAllocator(QuotePool* pool) : m_pPool(pool) {}
    template <typename U>
    QuoteAllocator(const QuoteAllocator<U>& other) : m_pPool(other.pool())
    {
    }

    T* allocate(size_t n)
    {
        if (!fitsBlock(n))
            return static_cast<T*>(::operator new(n * sizeof(T)));
        // Blocks are all of one size, wherever they were made.
        if (QuotePool::held() == m_pPool)
            return static_cast<T*>(m_pPool->take());
        return static_cast<T*>(::operator new(QuotePool::kBlockBytes));
    }
    void deallocate(T* p, size_t n)
    {
        // Every block is a plain allocation of its own: freed as such
        // unless the pool's holder keeps it.
        if (fitsBlock(n) && QuotePool::held() == m_pPool)
            m_pPool->give(p);
        else
            ::operator delete(p);
    }

    QuotePool* pool() const { return m_pPool; }
    template <typename U>
    bool operator==(const QuoteAllocator<U>& other) const
    {
        return m_pPool == other.pool();
    }
    template <typename U>
    bool operator!=(const QuoteAllocator<U>& other) const
    {
        return m_pPool != other.pool();
    }

private:
    static bool fitsBlock(size_t n)
    {
        return n == 1 && sizeof(T) <= QuotePool::kBlockBytes && alignof(T) <= alignof(std::max_align_t);
    }

    QuotePool* m_pPool;
};

/**
 * One book's spare map nodes and its pool of order records. Used only under
 * the book's lock, inside a `Holder`.
 */
class QuoteStore
{
public:
    typedef SingleQueue::QuoteMap::node_type Node;

    QuoteStore() = default;
    QuoteStore(const QuoteStore&) = delete;
    QuoteStore& operator=(const QuoteStore&) = delete;

    /** A new untouched order record (time 0, nothing filled, status 1) in a block of the pool. */
    std::shared_ptr<SingleQuote> makeQuote(int64_t orderNo, int64_t volume)
    {
        return std::allocate_shared<SingleQuote>(QuoteAllocator<SingleQuote>(&m_pool), orderNo, volume);
    }

    /** A spare node, or an empty handle when none is kept. */
    Node takeNode()
    {
        if (m_spareNodes.empty())
            return Node();
        Node node = std::move(m_spareNodes.back());
        m_spareNodes.pop_back();
        return node;
    }

    /** Keeps the node of a dropped order (its record is let go first); a node beyond the cap is freed. */
    void keepNode(Node&& node)
    {
        node.mapped().reset();
        if (m_spareNodes.size() < kMaxSpares)
            m_spareNodes.push_back(std::move(node));
    }

    /** Frees the spare nodes. */
    void trim() { std::vector<Node>().swap(m_spareNodes); }

    /** Marks the calling thread as the holder of the book's lock for the store's pool. */
    class Holder : public QuotePool::Holder
    {
    public:
        explicit Holder(QuoteStore& store) : QuotePool::Holder(store.m_pool) {}
    };

    /** Spare nodes kept at most, and as many record blocks (a queue's worth of a busy book). */
    static constexpr size_t kMaxSpares = QuotePool::kMaxKept;

private:
    QuotePool m_pool;
    std::vector<Node> m_spareNodes;
};

} // namespace orderbook
} // namespace KQ
