// The order book's flat int64 map against std::map on random operations
// over dense, strided and scattered keys, erasure included; its block list
// across block boundaries.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "market/flatint64map.h"

namespace {

TEST(FlatInt64MapTest, RandomOperationsAnswerAsAStdMap)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        KQ::orderbook::FlatInt64Map<int32_t> flat;
        std::map<int64_t, int32_t> plain;
        // Dense (order numbers), strided by powers of two, pairs shifted
        // into one value, and anything at all.
        const auto key = [&]() -> int64_t {
            switch (seed % 4) {
            case 0: return static_cast<int64_t>(rng() % 3000);
            case 1: return static_cast<int64_t>(rng() % 400) * 4096;
            case 2: return static_cast<int64_t>((rng() % 50) << 32 | (rng() % 50));
            default: return static_cast<int64_t>(rng() % 2 ? rng() : rng() % 500);
            }
        };
        for (int step = 0; step < 20000; ++step) {
            const int64_t k = key();
            const unsigned what = rng() % 10;
            if (what < 5) {
                const int32_t v = static_cast<int32_t>(rng());
                flat.set(k, v);
                plain[k] = v;
            } else if (what < 8) {
                flat.erase(k);
                plain.erase(k);
            } else {
                const int32_t* found = flat.find(k);
                auto it = plain.find(k);
                ASSERT_EQ(found != nullptr, it != plain.end()) << step;
                if (found) {
                    ASSERT_EQ(*found, it->second) << step;
                }
            }
            ASSERT_EQ(flat.size(), plain.size()) << step;
        }
        for (const auto& entry : plain) {
            const int32_t* found = flat.find(entry.first);
            ASSERT_TRUE(found) << entry.first;
            ASSERT_EQ(*found, entry.second);
        }
        flat.clear();
        EXPECT_TRUE(flat.empty());
        EXPECT_FALSE(flat.find(plain.empty() ? 0 : plain.begin()->first));
    }
}

// Across the growing blocks: every item once, in order, where it was stored.
TEST(BlockListTest, KeepsItemsInPlaceAndInOrderAcrossBlocks)
{
    KQ::orderbook::BlockList<int64_t> list;
    std::vector<const int64_t*> stored;
    const int64_t count = 200000;  // blocks of 1,024 items up to 65,536, and a part-filled last one
    for (int64_t i = 0; i < count; ++i)
        stored.push_back(&list.push_back(i));
    ASSERT_EQ(list.size(), static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        ASSERT_EQ(*stored[static_cast<size_t>(i)], i) << i;
    int64_t next = 0;
    EXPECT_TRUE(list.forEach([&](int64_t item) { return item == next++; }));
    EXPECT_EQ(next, count);
    int64_t seen = 0;
    EXPECT_FALSE(list.forEach([&](int64_t item) { return ++seen, item < 70000; }));
    EXPECT_EQ(seen, 70001);

    list.clear();
    EXPECT_TRUE(list.empty());
    list.push_back(7);
    std::vector<int64_t> items;
    list.forEach([&](int64_t item) { return items.push_back(item), true; });
    EXPECT_EQ(items, std::vector<int64_t>{7});
}

} // namespace
