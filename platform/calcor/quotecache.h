#pragma once

// The engine stand-in's quote cache (part of its driver): the latest quote of
// each market and code. An entry is named by the bytes of the market, a NUL
// and the code, so a market or code that holds a NUL names the entry that
// those bytes name. One flat table with open addressing, one cache line a
// slot: a usual name (up to 24 bytes) sits in its slot, so a lookup reads
// one line and builds no string. Not thread-safe: the driver locks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tickbase/quoteralldata.h"

namespace se {
namespace detail {

class QuoteCache
{
public:
    QuoteCache();
    ~QuoteCache();
    QuoteCache(const QuoteCache&) = delete;
    QuoteCache& operator=(const QuoteCache&) = delete;

    /** The quote of (market, code), or null. */
    quoter::QuoterAllDataPtr find(const std::string& market, const std::string& code) const;
    /** Sets the quote of (market, code); a null quote removes the entry. */
    void set(const std::string& market, const std::string& code, const quoter::QuoterAllDataPtr& quote);
    void clear();
    size_t size() const { return m_size; }

private:
    static constexpr size_t kInline = 24;
    /** A name as it is looked for: its bytes (inline ones zero-padded), length and hash. */
    struct Name;
    struct alignas(64) Slot
    {
        uint64_t hash = 0; // 0: empty
        uint32_t length = 0;
        char inlineName[kInline] = {};   // a name of up to kInline bytes, zero-padded
        std::unique_ptr<char[]> longName; // a longer one
        quoter::QuoterAllDataPtr quote;
    };

    static bool sameName(const Slot& slot, const Name& name);
    /** The slot of the name, or the empty slot that ends its run. */
    size_t slotOf(const Name& name) const;
    void erase(size_t slot);
    void grow();

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    size_t m_size = 0;
};

} // namespace detail
} // namespace se
