#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "basekit/acautomata.h"

namespace {

typedef std::set<std::pair<size_t, std::string>> Hits; // (end offset, keyword)

struct Collected
{
    Hits hits;
    std::vector<size_t> reports; // one per callback call
    int stopAfter = -1;
};

int collect(const AcMatch* match, void* param)
{
    Collected& c = *static_cast<Collected*>(param);
    c.reports.push_back(match->position);
    for (size_t i = 0; i < match->count; ++i)
        c.hits.emplace(match->position, std::string(match->patterns[i].text, match->patterns[i].length));
    return c.stopAfter >= 0 && static_cast<int>(c.reports.size()) >= c.stopAfter ? 1 : 0;
}

/** Every (end, keyword) pair by plain `find`, overlapping occurrences included. */
Hits naive(const std::vector<std::string>& keywords, const std::string& text)
{
    Hits hits;
    for (const std::string& k : keywords) {
        if (k.empty())
            continue;
        for (size_t at = text.find(k); at != std::string::npos; at = text.find(k, at + 1))
            hits.emplace(at + k.size(), k);
    }
    return hits;
}

AcAutomata* build(const std::vector<std::string>& keywords)
{
    AcAutomata* a = ac_automata_init(&collect);
    long n = 0;
    for (const std::string& k : keywords) {
        AcPattern p;
        p.text = k.data();
        p.length = k.size();
        p.number = ++n;
        ac_automata_add(a, &p);
    }
    ac_automata_finalize(a);
    return a;
}

Hits search(AcAutomata* a, const std::string& text)
{
    Collected c;
    AcText t;
    t.text = text.data();
    t.length = text.size();
    ac_automata_reset(a);
    EXPECT_EQ(ac_automata_search(a, &t, &c), 0);
    return c.hits;
}

TEST(AcAutomata, FindsEveryOccurrenceLikeFind)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> keywords;
        std::string text;
    };
    // Each a suffix of the next, so up to 140 keywords end at one place
    // (with enough others that their reports are all made ready).
    std::vector<std::string> nested;
    for (size_t n = 1; n <= 140; ++n)
        nested.push_back(std::string(n, 'a'));
    for (int n = 0; n < 6000; ++n)
        nested.push_back("x" + std::to_string(n));
    const std::vector<Case> cases = {
        {"overlaps and suffixes", {"he", "she", "his", "hers"}, "ushershishe"},
        {"repeats", {"aa", "a"}, "aaaa"},
        {"codes in digits", {"600000", "000001", "00000"}, "16000001600000"},
        {"utf8 names", {"平安银行", "银行", "浦发银行"}, "买入平安银行和浦发银行"},
        {"nul and high bytes", {std::string("a\0b", 3), "\xff\xfe"}, std::string("xa\0b\xff\xfe\xff", 7)},
        {"no keyword in text", {"abc"}, "xyz"},
        {"empty text", {"abc"}, ""},
        {"more keywords at one place than a report word holds", nested, std::string(300, 'a') + "x5999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AcAutomata* a = build(c.keywords);
        EXPECT_EQ(search(a, c.text), naive(c.keywords, c.text));
        ac_automata_release(a);
    }
}

TEST(AcAutomata, RandomKeywordSetsAgreeWithFind)
{
    // Small alphabets force deep states, long failure chains and states that
    // differ from the root on many bytes at once; a large keyword set gives
    // both kinds of row and many states that share their failure target's.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        const int alphabet = 2 + round % 5;
        const size_t count = round % 10 == 9 ? 3000 : 1 + rng() % 40;
        std::vector<std::string> keywords;
        for (size_t i = 0; i < count; ++i) {
            std::string k(1 + rng() % 7, 'a');
            for (char& ch : k)
                ch = static_cast<char>('a' + rng() % alphabet);
            keywords.push_back(k);
        }
        std::string text(2000, 'a');
        for (char& ch : text)
            ch = static_cast<char>('a' + rng() % (alphabet + 1)); // one byte in no keyword
        SCOPED_TRACE(round);
        AcAutomata* a = build(keywords);
        EXPECT_EQ(search(a, text), naive(keywords, text));
        ac_automata_release(a);
    }
}

TEST(AcAutomata, LongTextsWalkedInLanesReportInOrderAndStopWhereAsked)
{
    // Over 64 KB, so the interleaved walk is used; keywords up to 12 bytes
    // long also straddle the lane borders.
    std::mt19937 rng(11);
    std::vector<std::string> keywords;
    for (int i = 0; i < 500; ++i) {
        std::string k(2 + rng() % 11, '0');
        for (char& ch : k)
            ch = static_cast<char>('0' + rng() % 4);
        keywords.push_back(k);
    }
    std::string text(300000, '0');
    for (char& ch : text)
        ch = static_cast<char>('0' + rng() % 5);
    AcAutomata* a = build(keywords);
    Collected whole;
    AcText t{text.data(), text.size()};
    ASSERT_EQ(ac_automata_search(a, &t, &whole), 0);
    EXPECT_EQ(whole.hits, naive(keywords, text));
    EXPECT_TRUE(std::is_sorted(whole.reports.begin(), whole.reports.end()));
    EXPECT_EQ(std::adjacent_find(whole.reports.begin(), whole.reports.end()), whole.reports.end());

    // Stopped inside the second block, the search goes on from there.
    ac_automata_reset(a);
    Collected part;
    part.stopAfter = static_cast<int>(whole.reports.size() / 2);
    ASSERT_EQ(ac_automata_search(a, &t, &part), 1);
    const size_t stop = part.reports.back();
    EXPECT_EQ(part.reports, std::vector<size_t>(whole.reports.begin(), whole.reports.begin() + part.stopAfter));
    Collected rest;
    AcText tail{text.data() + stop, text.size() - stop};
    ASSERT_EQ(ac_automata_search(a, &tail, &rest), 0);
    EXPECT_EQ(rest.reports, std::vector<size_t>(whole.reports.begin() + part.stopAfter, whole.reports.end()));
    ac_automata_release(a);
}

TEST(AcAutomata, OneCallPerEndWithDuplicatesKeptOnce)
{
    AcAutomata* a = build({"ab", "b", "ab", "xab"});
    Collected c;
    const std::string text = "xab";
    AcText t;
    t.text = text.data();
    t.length = text.size();
    ASSERT_EQ(ac_automata_search(a, &t, &c), 0);
    ASSERT_EQ(c.reports, std::vector<size_t>{3}); // all three end at offset 3: one call
    EXPECT_EQ(c.hits, (Hits{{3, "xab"}, {3, "ab"}, {3, "b"}}));
    ac_automata_release(a);

    // The duplicate keeps the earlier number.
    struct Numbers
    {
        static int fn(const AcMatch* m, void* p)
        {
            for (size_t i = 0; i < m->count; ++i)
                static_cast<std::vector<long>*>(p)->push_back(m->patterns[i].number);
            return 0;
        }
    };
    AcAutomata* b = ac_automata_init(&Numbers::fn);
    for (long n : {5L, 9L}) {
        AcPattern p;
        p.text = "k";
        p.length = 1;
        p.number = n;
        ac_automata_add(b, &p);
    }
    ac_automata_finalize(b);
    std::vector<long> numbers;
    AcText k;
    k.text = "k";
    k.length = 1;
    ac_automata_search(b, &k, &numbers);
    EXPECT_EQ(numbers, std::vector<long>{5});
    ac_automata_release(b);
}

TEST(AcAutomata, PiecesStopsResetAndRefusals)
{
    AcAutomata* a = build({"abcd", "cd"});
    // A text searched in two pieces finds what spans them, at whole-text offsets.
    Collected c;
    AcText first{"xab", 3}, second{"cdab", 4};
    ASSERT_EQ(ac_automata_search(a, &first, &c), 0);
    ASSERT_EQ(ac_automata_search(a, &second, &c), 0);
    EXPECT_EQ(c.hits, (Hits{{5, "abcd"}, {5, "cd"}}));

    // A callback that stops: 1, and the rest is not searched.
    ac_automata_reset(a);
    Collected stop;
    stop.stopAfter = 1;
    AcText twice{"abcdabcd", 8};
    EXPECT_EQ(ac_automata_search(a, &twice, &stop), 1);
    EXPECT_EQ(stop.reports, std::vector<size_t>{4});

    // Refusals: empty keyword, adds after finalising, null arguments.
    AcPattern empty;
    empty.text = "";
    EXPECT_EQ(ac_automata_add(a, &empty), AC_AUTOMATA_CLOSED);
    AcAutomata* open = ac_automata_init(&collect);
    EXPECT_EQ(ac_automata_add(open, &empty), AC_ZERO_PATTERN);
    EXPECT_EQ(ac_automata_add(open, nullptr), AC_ZERO_PATTERN);
    EXPECT_EQ(ac_automata_search(open, &twice, &c), -1); // not finalised
    EXPECT_EQ(ac_automata_search(nullptr, &twice, &c), -1);
    ac_automata_finalize(open);
    EXPECT_EQ(ac_automata_search(open, &twice, &c), 0); // no keywords: nothing, no crash
    ac_automata_release(open);
    ac_automata_release(a);
    ac_automata_release(nullptr);
}

} // namespace
