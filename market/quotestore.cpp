#include "market/quotestore_p.h"

namespace KQ {
namespace orderbook {

QuotePool::~QuotePool() = default;

void QuotePool::release()
{
    m_holder.store(std::thread::id(), std::memory_order_relaxed);
    // From here the count is the blocks still out: the owner's share goes,
    // and the blocks the owner took and did not get back take its place.
    const int64_t left = m_nShare.fetch_sub(kOwnerShare - m_nOut, std::memory_order_acq_rel) - (kOwnerShare - m_nOut);
    if (left == 0)
        delete this;
}

void* QuotePool::take()
{
    if (!m_pFree)
        m_pFree = m_pReturned.exchange(nullptr, std::memory_order_acquire);
    if (m_pFree) {
        Block* block = m_pFree;
        m_pFree = block->next;
        ++m_nOut;
        return block;
    }
    if (m_pSlabNext == m_pSlabEnd) {
        m_slabs.emplace_back(new char[kSlabBlocks * kBlockBytes]);
        m_pSlabNext = m_slabs.back().get();
        m_pSlabEnd = m_pSlabNext + kSlabBlocks * kBlockBytes;
    }
    void* block = m_pSlabNext;
    m_pSlabNext += kBlockBytes;
    ++m_nOut;
    return block;
}

void QuotePool::give(void* p)
{
    Block* block = static_cast<Block*>(p);
    if (m_holder.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        // This thread holds the book's lock (only it can have marked itself),
        // so it owns the free list now.
        block->next = m_pFree;
        m_pFree = block;
        --m_nOut;
        return;
    }
    block->next = m_pReturned.load(std::memory_order_relaxed);
    while (!m_pReturned.compare_exchange_weak(block->next, block, std::memory_order_release,
                                              std::memory_order_relaxed)) {
    }
    if (m_nShare.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this; // released, and this was the last block out
}

QuotePool::Holder::Holder(QuotePool* pool)
    : m_pPool(pool), m_previous(pool->m_holder.load(std::memory_order_relaxed))
{
    m_pPool->m_holder.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

QuotePool::Holder::~Holder()
{
    // A nested holder (the book's lock is recursive) leaves the mark as it found it.
    m_pPool->m_holder.store(m_previous, std::memory_order_relaxed);
}

QuoteStore::~QuoteStore()
{
    trim();
    m_pPool->release();
}

} // namespace orderbook
} // namespace KQ
