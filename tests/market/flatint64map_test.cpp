// The order book's flat int64 map against std::map on random operations
// over dense, strided and scattered keys, erasure included.
#include <gtest/gtest.h>

#include <map>
#include <random>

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

} // namespace
