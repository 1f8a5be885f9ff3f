#include "market/quotestore_p.h"

namespace KQ {
namespace orderbook {

namespace {
/** The pool whose book's lock the calling thread holds, inside a `QuotePool::Holder`. */
thread_local QuotePool* t_heldPool = nullptr;
} // namespace

QuotePool::~QuotePool()
{
    for (void* block : m_kept)
        ::operator delete(block);
}

void* QuotePool::take()
{
    if (m_kept.empty())
        return ::operator new(kBlockBytes);
    void* block = m_kept.back();
    m_kept.pop_back();
    return block;
}

void QuotePool::give(void* block)
{
    if (m_kept.size() < kMaxKept) {
        if (m_kept.capacity() == 0)
            m_kept.reserve(kMaxKept);  // one allocation, not one per doubling
        m_kept.push_back(block);
        return;
    }
    ::operator delete(block);
}

QuotePool* QuotePool::held()
{
    return t_heldPool;
}

QuotePool::Holder::Holder(QuotePool& pool) : m_pPrevious(t_heldPool)
{
    t_heldPool = &pool;
}

QuotePool::Holder::~Holder()
{
    // A nested holder (the book's lock is recursive) leaves the mark as it found it.
    t_heldPool = m_pPrevious;
}

} // namespace orderbook
} // namespace KQ
