#pragma once

// Recycled storage of one book's resting orders. Private to market/.
//
// An accepted order costs a node of its queue's map and a `SingleQuote`
// object. Both come from here when the book itself queues the order, and go
// back here when the book drops it, so that the steady flow of orders,
// trades and cancellations allocates nothing once the book has grown:
//
// - Map nodes: a dropped order's node is taken out of its map whole
//   (`extract`) and kept; the next order is put into that node
//   (`insert` of the node handle). The maps keep their type and their
//   allocator; only the node's owner changes.
// - Order records: fixed-size blocks of one pool, handed to
//   `std::allocate_shared`, so the record and its reference counts sit in
//   one block. The pointers handed out are ordinary `std::shared_ptr`s.
//
// Threads: the store is used only by the thread that holds the book's lock
// (the book's own members, see `QuoteStore::Holder`). A record may outlive
// that: a reader that copied a queue's map keeps its records, and may let
// go of the last reference on any thread, even after the book is gone. Its
// block then goes back through a lock-free list, and the pool lives until
// the book has let go of it and every block is back.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "market/singlequeue.h"
#include "market/singlequote.h"

namespace KQ {
namespace orderbook {

/**
 * Fixed-size blocks (kBlockBytes) for the order records of one book. Blocks
 * are taken only by the thread that holds the book's lock; they come back
 * from any thread. Created by `create`, given up by its owner with
 * `release`; deletes itself once released and every block is back.
 */
class QuotePool
{
public:
    /** Large enough for a `SingleQuote` with its shared counts and the allocator. */
    static constexpr size_t kBlockBytes = 64;

    static QuotePool* create() { return new QuotePool; }
    QuotePool(const QuotePool&) = delete;
    QuotePool& operator=(const QuotePool&) = delete;

    /** The owner lets go; no block is taken after this. Blocks still out come back later. */
    void release();

    /** A block, by the thread that holds the book's lock. Throws std::bad_alloc. */
    void* take();
    /** A block back, from any thread. */
    void give(void* block);

    /** Marks, for its lifetime, the calling thread as the one that holds the book's lock. */
    class Holder
    {
    public:
        explicit Holder(QuotePool* pool);
        ~Holder();
        Holder(const Holder&) = delete;
        Holder& operator=(const Holder&) = delete;

    private:
        QuotePool* m_pPool;
        std::thread::id m_previous;
    };

private:
    QuotePool() = default;
    ~QuotePool();

    struct Block
    {
        Block* next;
    };
    /** Far above any number of blocks: the owner's share of the count until `release`. */
    static constexpr int64_t kOwnerShare = int64_t(1) << 62;
    static constexpr size_t kSlabBlocks = 1024;

    /** Under the book's lock: blocks free for `take`, and the rest of the newest slab. */
    Block* m_pFree = nullptr;
    char* m_pSlabNext = nullptr;
    char* m_pSlabEnd = nullptr;
    std::vector<std::unique_ptr<char[]>> m_slabs;
    /** Under the book's lock: blocks taken minus blocks given back by the lock's holder. */
    int64_t m_nOut = 0;
    /** Blocks given back by other threads, collected by the next `take` that finds no free block. */
    std::atomic<Block*> m_pReturned{nullptr};
    /** kOwnerShare minus the blocks given back by other threads; after `release`, the blocks still out. */
    std::atomic<int64_t> m_nShare{kOwnerShare};
    /** The thread that holds the book's lock while it uses the pool, else none. */
    std::atomic<std::thread::id> m_holder{std::thread::id()};
};

/** `std::allocate_shared`'s allocator over a `QuotePool`: one block for a record and its counts. */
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
        if (fitsBlock(n))
            return static_cast<T*>(m_pPool->take());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (fitsBlock(n))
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

    QuoteStore() : m_pPool(QuotePool::create()) {}
    ~QuoteStore();
    QuoteStore(const QuoteStore&) = delete;
    QuoteStore& operator=(const QuoteStore&) = delete;

    /** A new untouched order record (time 0, nothing filled, status 1) from the pool. */
    std::shared_ptr<SingleQuote> makeQuote(int64_t orderNo, int64_t volume)
    {
        return std::allocate_shared<SingleQuote>(QuoteAllocator<SingleQuote>(m_pPool), orderNo, volume);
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
        if (m_spareNodes.size() < kMaxSpareNodes)
            m_spareNodes.push_back(std::move(node));
    }

    /** Frees the spare nodes. */
    void trim() { std::vector<Node>().swap(m_spareNodes); }

    /** Marks the calling thread as the holder of the book's lock for the store's pool. */
    class Holder : public QuotePool::Holder
    {
    public:
        explicit Holder(QuoteStore& store) : QuotePool::Holder(store.m_pPool) {}
    };

private:
    /** Nodes kept for reuse at most (a queue's worth of a busy book, 256 KB). */
    static constexpr size_t kMaxSpareNodes = 4096;

    QuotePool* m_pPool;
    std::vector<Node> m_spareNodes;
};

} // namespace orderbook
} // namespace KQ
