// The engine stand-in's quote cache against the map it replaced: random
// sets, removals, lookups and clears, every answer compared.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "calcor/quotecache.h"

namespace {

/** The cache as first written: one hash map keyed by market, NUL, code. */
class MapQuoteCache
{
public:
    quoter::QuoterAllDataPtr find(const std::string& market, const std::string& code) const
    {
        auto it = m_map.find(key(market, code));
        return it == m_map.end() ? quoter::QuoterAllDataPtr() : it->second;
    }
    void set(const std::string& market, const std::string& code, const quoter::QuoterAllDataPtr& quote)
    {
        if (quote)
            m_map[key(market, code)] = quote;
        else
            m_map.erase(key(market, code));
    }
    void clear() { m_map.clear(); }
    size_t size() const { return m_map.size(); }

private:
    static std::string key(const std::string& market, const std::string& code)
    {
        return market + std::string(1, '\0') + code;
    }
    std::unordered_map<std::string, quoter::QuoterAllDataPtr> m_map;
};

std::string randomText(std::mt19937& rng, size_t maxLength)
{
    // Digits, letters and NUL: a NUL in a market or code makes names that
    // another split of the same bytes also makes.
    static const char kChars[] = {'0', '1', '6', 'A', 'S', 'H', 'c', 'u', '\0'};
    std::string s(rng() % (maxLength + 1), ' ');
    for (char& c : s)
        c = kChars[rng() % sizeof kChars];
    return s;
}

TEST(QuoteCache, AnswersAsTheMapItReplacedOnRandomChanges)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Few names, so that every name is set, removed and set again, and
        // runs of the table wrap around its end; short and long ones (a long
        // one does not fit in its slot).
        std::vector<std::pair<std::string, std::string>> names;
        const size_t count = 20 + rng() % 400;
        for (size_t i = 0; i < count; ++i) {
            const size_t longest = rng() % 8 == 0 ? 40 : 8;
            names.emplace_back(randomText(rng, 4), randomText(rng, longest));
        }
        names.emplace_back("", "");
        names.emplace_back(std::string("A\0B", 3), "C");
        names.emplace_back("A", std::string("B\0C", 3)); // the same bytes as the name before
        se::detail::QuoteCache cache;
        MapQuoteCache map;
        for (int op = 0; op < 6000; ++op) {
            const auto& name = names[rng() % names.size()];
            const unsigned kind = rng() % 100;
            if (kind < 45) {
                quoter::QuoterAllDataPtr q(new quoter::QuoterAllData);
                cache.set(name.first, name.second, q);
                map.set(name.first, name.second, q);
            } else if (kind < 70) {
                cache.set(name.first, name.second, quoter::QuoterAllDataPtr());
                map.set(name.first, name.second, quoter::QuoterAllDataPtr());
            } else if (kind == 70 && rng() % 10 == 0) {
                cache.clear();
                map.clear();
            }
            ASSERT_EQ(cache.find(name.first, name.second), map.find(name.first, name.second)) << "op " << op;
            ASSERT_EQ(cache.size(), map.size()) << "op " << op;
        }
        for (const auto& name : names)
            ASSERT_EQ(cache.find(name.first, name.second), map.find(name.first, name.second));
    }
}

} // namespace
