// fuzz-libs: plat_basekit
//
// The multi-pattern search against a naive `find` of every keyword. The
// input's first byte is the number of keywords (0 to 31); each keyword is a
// length byte (0 to 15; 0 gives an empty keyword, which must be refused)
// and that many bytes; what follows is the text. The text is searched
// whole and again in two pieces cut where the last keyword byte says; both
// must report exactly the (end offset, keyword) pairs that `find` gives,
// each end reported by one call.
//
// Seeds in corpus/acautomata/: overlapping keywords ("he", "she", "his",
// "hers"), digit codes in a digit run, UTF-8 names, duplicate and empty
// keywords, NUL and 0xFF bytes, a text with no keyword.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "basekit/acautomata.h"

namespace {

typedef std::set<std::pair<size_t, std::string>> Hits;

struct Seen
{
    Hits hits;
    std::set<size_t> ends;
    bool twice = false;
};

int onMatch(const AcMatch* m, void* param)
{
    Seen& s = *static_cast<Seen*>(param);
    if (!s.ends.insert(m->position).second)
        s.twice = true;
    for (size_t i = 0; i < m->count; ++i) {
        const AcPattern& p = m->patterns[i];
        if (!s.hits.emplace(m->position, std::string(p.text, p.length)).second)
            s.twice = true;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    size_t at = 0;
    const size_t count = data[at++] % 32;
    std::vector<std::string> keywords;
    for (size_t i = 0; i < count && at < size; ++i) {
        const size_t len = data[at++] % 16;
        const size_t take = std::min(len, size - at);
        keywords.emplace_back(reinterpret_cast<const char*>(data + at), take);
        at += take;
    }
    const std::string text(reinterpret_cast<const char*>(data + at), size - at);
    const size_t cut = keywords.empty() || keywords.back().empty()
        ? text.size() / 2
        : static_cast<uint8_t>(keywords.back().back()) % (text.size() + 1);

    AcAutomata* a = ac_automata_init(&onMatch);
    long number = 0;
    for (const std::string& k : keywords) {
        AcPattern p;
        p.text = k.data();
        p.length = k.size();
        p.number = ++number;
        const AcStatus status = ac_automata_add(a, &p);
        if ((status == AC_SUCCESS) == k.empty())
            std::abort();
    }
    ac_automata_finalize(a);

    Hits expected;
    for (const std::string& k : keywords) {
        if (k.empty())
            continue;
        for (size_t pos = text.find(k); pos != std::string::npos; pos = text.find(k, pos + 1))
            expected.emplace(pos + k.size(), k);
    }

    Seen whole;
    AcText t;
    t.text = text.data();
    t.length = text.size();
    if (ac_automata_search(a, &t, &whole) != 0 || whole.twice || whole.hits != expected)
        std::abort();

    ac_automata_reset(a);
    Seen pieces;
    AcText first, second;
    first.text = text.data();
    first.length = cut;
    second.text = text.data() + cut;
    second.length = text.size() - cut;
    if (ac_automata_search(a, &first, &pieces) != 0 || ac_automata_search(a, &second, &pieces) != 0
        || pieces.twice || pieces.hits != expected)
        std::abort();
    ac_automata_release(a);
    return 0;
}
