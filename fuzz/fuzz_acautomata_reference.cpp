// fuzz-libs: plat_basekit
//
// The multi-pattern search against a plain reference automaton kept here
// (a trie of maps, failure links walked byte by byte, each state's report
// list built from its suffixes): every report must agree exactly, its
// position, its keywords in their order (longest first) and their numbers
// (a keyword added twice is reported under its first number).
//
// Input: byte 0 chooses the text and the stop (bits 0-1: 0 to 2 the rest of
// the input as the text, 3 a long text of 64 to 96 KB made from the
// keywords and the input's bytes, so that the interleaved lanes of long
// texts are walked; bits 2-7: the callback stops at that report, 0 never);
// byte 1 the number of keywords (bits 0-5: 0 to 63) and the form of the
// search structure (bit 6: 64-bit cells, bit 7: every report gathered along
// its suffix chain; see acautomata_p.h); each keyword a length byte (0 to
// 23; 0 gives an empty keyword, which must be refused), then its bytes.
// The text is searched whole, in three pieces, and with the stop: after a
// stop the search goes on from just past the report it stopped at, and the
// reports of both searches together must be the whole text's. In a long
// text the stop comes 97 times later, so that it falls in any lane.
//
// Seeds in corpus/acautomata_reference/: overlapping and nested keywords,
// digit codes in a long digit text, UTF-8 names with trailing numbers,
// duplicates, NUL and 0xFF bytes, a stop in a long text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "basekit/acautomata.h"
#include "basekit/acautomata_p.h"

namespace {

/**
 * Reports, flat: for each, its position, its keyword count, then the
 * keywords' numbers (distinct per keyword here, so a number names its bytes,
 * which the callback checks).
 */
typedef std::vector<long long> Reports;

/** The textbook automaton: a trie of maps and failure links. */
class Reference
{
public:
    explicit Reference(const std::vector<std::pair<std::string, long>>& keywords)
    {
        m_nodes.emplace_back();
        for (const auto& k : keywords) {
            if (k.first.empty())
                continue;
            size_t s = 0;
            for (unsigned char c : k.first) {
                auto it = m_nodes[s].next.find(c);
                if (it == m_nodes[s].next.end()) {
                    m_nodes.emplace_back();
                    m_nodes[s].next[c] = m_nodes.size() - 1;
                    s = m_nodes.size() - 1;
                } else {
                    s = it->second;
                }
            }
            if (!m_nodes[s].keyword) {
                m_nodes[s].keyword = true;
                m_nodes[s].number = k.second;
            }
        }
        std::deque<size_t> queue;
        for (auto& e : m_nodes[0].next) {
            m_nodes[e.second].reports = m_nodes[e.second].keyword;
            queue.push_back(e.second);
        }
        while (!queue.empty()) {
            const size_t s = queue.front();
            queue.pop_front();
            for (auto& e : m_nodes[s].next) {
                size_t f = m_nodes[s].fail;
                while (f != 0 && !m_nodes[f].next.count(e.first))
                    f = m_nodes[f].fail;
                auto it = m_nodes[f].next.find(e.first);
                Node& child = m_nodes[e.second];
                child.fail = it != m_nodes[f].next.end() && it->second != e.second ? it->second : 0;
                child.reports = child.keyword || m_nodes[child.fail].reports;
                queue.push_back(e.second);
            }
        }
    }

    Reports search(const std::string& text) const
    {
        Reports out;
        size_t s = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            while (s != 0 && !m_nodes[s].next.count(c))
                s = m_nodes[s].fail;
            auto it = m_nodes[s].next.find(c);
            s = it != m_nodes[s].next.end() ? it->second : 0;
            if (!m_nodes[s].reports)
                continue;
            out.push_back(static_cast<long long>(i + 1));
            const size_t countAt = out.size();
            out.push_back(0);
            for (size_t t = s; t != 0; t = m_nodes[t].fail) {
                if (m_nodes[t].keyword) {
                    out.push_back(m_nodes[t].number);
                    ++out[countAt];
                }
            }
        }
        return out;
    }

private:
    struct Node
    {
        std::map<unsigned char, size_t> next;
        size_t fail = 0;
        bool keyword = false;
        bool reports = false; // a keyword ends here or at a suffix
        long number = 0;
    };
    std::vector<Node> m_nodes;
};

struct Seen
{
    const std::map<long, std::string>* keywords = nullptr;
    Reports reports;
    size_t count = 0;  // reports seen
    size_t stopAt = 0; // the report count at which the callback stops, 0 never
};

void check(bool ok)
{
    if (!ok)
        std::abort();
}

int onMatch(const AcMatch* m, void* param)
{
    Seen& s = *static_cast<Seen*>(param);
    s.reports.push_back(static_cast<long long>(m->position));
    s.reports.push_back(static_cast<long long>(m->count));
    for (size_t i = 0; i < m->count; ++i) {
        const AcPattern& p = m->patterns[i];
        const auto it = s.keywords->find(p.number);
        check(it != s.keywords->end() && it->second.size() == p.length
              && it->second.compare(0, p.length, p.text, p.length) == 0);
        s.reports.push_back(p.number);
    }
    ++s.count;
    return s.stopAt != 0 && s.count == s.stopAt ? 1 : 0;
}

int search(AcAutomata* a, const char* text, size_t length, Seen& seen)
{
    AcText t;
    t.text = text;
    t.length = length;
    return ac_automata_search(a, &t, &seen);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    size_t at = 2;
    const size_t count = data[1] % 64;
    std::vector<std::pair<std::string, long>> keywords;
    for (size_t i = 0; i < count && at < size; ++i) {
        const size_t len = data[at++] % 24;
        const size_t take = std::min(len, size - at);
        keywords.emplace_back(std::string(reinterpret_cast<const char*>(data + at), take),
                              static_cast<long>(i) * 7 - 20);
        at += take;
    }
    std::string text(reinterpret_cast<const char*>(data + at), size - at);
    if ((mode & 3) == 3) {
        // A long text: keywords, pieces of them and the input's bytes, in an
        // order drawn from the input.
        uint32_t seed = 2166136261u;
        for (size_t i = 0; i < size; ++i)
            seed = (seed ^ data[i]) * 16777619u;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        const size_t length = 64000 + next() % 32000;
        const std::string source = text.empty() ? std::string("\x00\xff", 2) : text;
        std::string long_text;
        long_text.reserve(length + 64);
        while (long_text.size() < length) {
            const uint32_t r = next();
            if (!keywords.empty() && r % 3 != 0) {
                const std::string& k = keywords[(r >> 2) % keywords.size()].first;
                long_text += r % 5 == 0 ? k.substr(0, k.size() / 2) : k;
            } else {
                const size_t from = (r >> 3) % source.size();
                long_text += source.substr(from, 1 + (r >> 11) % 8);
            }
        }
        text.swap(long_text);
    }

    AcAutomata* a = ac_automata_init(&onMatch);
    for (const auto& k : keywords) {
        AcPattern p;
        p.text = k.first.data();
        p.length = k.first.size();
        p.number = k.second;
        check((ac_automata_add(a, &p) == AC_SUCCESS) != k.first.empty());
    }
    acdetail::LayoutOptions options;
    options.wideCells = (data[1] & 0x40) != 0;
    options.gatheredReports = (data[1] & 0x80) != 0;
    acdetail::finalizeWithOptions(a, options);
    check(acdetail::usesWideCells(a) == options.wideCells);
    const Reports expected = Reference(keywords).search(text);
    std::map<long, std::string> byNumber;
    size_t expectedCount = 0;
    for (const auto& k : keywords)
        byNumber.emplace(k.second, k.first);
    for (size_t i = 0; i < expected.size(); i += 2 + static_cast<size_t>(expected[i + 1]))
        ++expectedCount;

    Seen whole;
    whole.keywords = &byNumber;
    check(search(a, text.data(), text.size(), whole) == 0 && whole.reports == expected);

    // Three pieces, cut where the input says.
    ac_automata_reset(a);
    Seen pieces;
    pieces.keywords = &byNumber;
    const size_t cut1 = text.empty() ? 0 : (size * 7919) % (text.size() + 1);
    const size_t cut2 = cut1 + (text.size() - cut1) / 2;
    check(search(a, text.data(), cut1, pieces) == 0);
    check(search(a, text.data() + cut1, cut2 - cut1, pieces) == 0);
    check(search(a, text.data() + cut2, text.size() - cut2, pieces) == 0);
    check(pieces.reports == expected);

    // A stop, then the rest of the text from just past the report.
    const size_t stopAt = (mode >> 2) * ((mode & 3) == 3 ? 97 : 1);
    if (stopAt != 0) {
        ac_automata_reset(a);
        Seen stopped;
        stopped.keywords = &byNumber;
        stopped.stopAt = stopAt;
        const int first = search(a, text.data(), text.size(), stopped);
        check(first == (expectedCount >= stopAt ? 1 : 0));
        if (first == 1) {
            size_t last = 0; // where the last report starts
            for (size_t i = 0; i < stopped.reports.size(); i += 2 + static_cast<size_t>(stopped.reports[i + 1]))
                last = i;
            const size_t from = static_cast<size_t>(stopped.reports[last]);
            stopped.stopAt = 0; // positions go on counting from the reset
            check(search(a, text.data() + from, text.size() - from, stopped) == 0);
        }
        check(stopped.reports == expected);
    }
    ac_automata_release(a);
    return 0;
}
