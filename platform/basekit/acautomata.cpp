#include "basekit/acautomata.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr int32_t kNone = -1;

// Which states get a full transition row: every state up to this depth and
// any deeper one with at least this many edges, shallowest first, within
// a memory budget (rows are `classCount` entries of 4 bytes).
constexpr uint32_t kDenseDepth = 2;
constexpr uint32_t kDenseFanout = 8;
constexpr size_t kDenseBudgetMinBytes = size_t(1) << 20;
constexpr size_t kDenseBudgetPerState = 8;

// Edge lists longer than this are searched by bisection.
constexpr uint32_t kLinearEdges = 8;

/**
 * One state of the automaton. States are numbered breadth-first, so the
 * children of a state have consecutive numbers (`firstChild` onwards) and
 * the byte of the edge into state s is `edgeByte[s - 1]`, ascending among
 * siblings.
 */
struct State
{
    int32_t denseRow = kNone; // row in `dense`, or none
    int32_t fail = 0;         // longest proper suffix that is a state
    int32_t firstChild = 0;
    uint32_t childCount = 0;
    int32_t report = kNone;   // first state of the suffix chain (itself included) at which a keyword ends
};

} // namespace

struct AcAutomata
{
    AcMatchCallback callback = nullptr;
    bool finalized = false;

    // Keywords: their bytes packed one after another. `offsets` holds where
    // each starts until finalising, which then points the patterns' texts
    // into `bytes` (no longer growing).
    std::vector<char> bytes;
    std::vector<size_t> offsets;
    std::vector<AcPattern> patterns;

    std::vector<State> states;
    std::vector<uint8_t> edgeByte;
    std::vector<int32_t> keywordAt; // per state: the pattern that ends there, or none
    std::vector<int32_t> dictLink;  // per state: next state of the suffix chain where a pattern ends
    uint16_t byteClass[256] = {};   // 0 for a byte that occurs in no keyword
    uint32_t classCount = 1;
    std::vector<int32_t> dense;

    int32_t state = 0;
    size_t position = 0;
    std::vector<AcPattern> found; // reused per report
};

namespace {

inline int32_t childOf(const AcAutomata& a, int32_t s, uint8_t byte)
{
    const State& st = a.states[static_cast<size_t>(s)];
    const uint8_t* edges = a.edgeByte.data() + (st.firstChild - 1);
    if (st.childCount <= kLinearEdges) {
        for (uint32_t j = 0; j < st.childCount; ++j) {
            if (edges[j] == byte)
                return st.firstChild + static_cast<int32_t>(j);
        }
        return kNone;
    }
    const uint8_t* end = edges + st.childCount;
    const uint8_t* it = std::lower_bound(edges, end, byte);
    return it != end && *it == byte ? st.firstChild + static_cast<int32_t>(it - edges) : kNone;
}

bool patternLess(const AcAutomata& a, size_t x, size_t y)
{
    const AcPattern& px = a.patterns[x];
    const AcPattern& py = a.patterns[y];
    const int c = std::memcmp(a.bytes.data() + a.offsets[x], a.bytes.data() + a.offsets[y],
                              std::min(px.length, py.length));
    if (c != 0)
        return c < 0;
    if (px.length != py.length)
        return px.length < py.length;
    return x < y; // equal bytes: the earlier keyword first, so it is the one kept
}

void build(AcAutomata& a)
{
    // Distinct keywords in byte order.
    std::vector<size_t> order(a.patterns.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&a](size_t x, size_t y) { return patternLess(a, x, y); });

    std::vector<AcPattern> kept;
    std::vector<size_t> keptOffsets;
    kept.reserve(order.size());
    keptOffsets.reserve(order.size());

    // The trie, built along the sorted keywords: a keyword shares the path
    // of its common prefix with the one before it. Node numbers here are in
    // creation (depth-first) order.
    struct Edge
    {
        int32_t parent;
        int32_t child;
        uint8_t byte;
    };
    std::vector<Edge> edges;
    std::vector<int32_t> nodeKeyword(1, kNone);
    std::vector<int32_t> path(1, 0);
    const char* prev = nullptr;
    size_t prevLen = 0;
    for (size_t idx : order) {
        const AcPattern& p = a.patterns[idx];
        const char* text = a.bytes.data() + a.offsets[idx];
        size_t lcp = 0;
        if (prev) {
            const size_t n = std::min(prevLen, p.length);
            while (lcp < n && prev[lcp] == text[lcp])
                ++lcp;
            if (lcp == p.length && p.length == prevLen)
                continue; // the same bytes as the keyword before: kept once
        }
        path.resize(lcp + 1);
        for (size_t d = lcp; d < p.length; ++d) {
            const int32_t child = static_cast<int32_t>(nodeKeyword.size());
            nodeKeyword.push_back(kNone);
            edges.push_back({path.back(), child, static_cast<uint8_t>(text[d])});
            path.push_back(child);
        }
        nodeKeyword[static_cast<size_t>(path.back())] = static_cast<int32_t>(kept.size());
        kept.push_back(p);
        keptOffsets.push_back(a.offsets[idx]);
        prev = text;
        prevLen = p.length;
    }
    const size_t nodeCount = nodeKeyword.size();

    // Children of each node, in creation order, which is ascending by byte.
    std::vector<uint32_t> childStart(nodeCount + 1, 0);
    for (const Edge& e : edges)
        ++childStart[static_cast<size_t>(e.parent) + 1];
    for (size_t i = 0; i < nodeCount; ++i)
        childStart[i + 1] += childStart[i];
    std::vector<int32_t> childList(edges.size());
    std::vector<uint8_t> childByte(edges.size());
    {
        std::vector<uint32_t> fill(childStart.begin(), childStart.end() - 1);
        for (const Edge& e : edges) {
            const uint32_t at = fill[static_cast<size_t>(e.parent)]++;
            childList[at] = e.child;
            childByte[at] = e.byte;
        }
    }
    std::vector<Edge>().swap(edges);

    // Renumber breadth-first: siblings get consecutive numbers.
    std::vector<int32_t> bfs;
    bfs.reserve(nodeCount);
    bfs.push_back(0);
    a.states.assign(nodeCount, State());
    a.edgeByte.assign(nodeCount > 0 ? nodeCount - 1 : 0, 0);
    a.keywordAt.assign(nodeCount, kNone);
    std::vector<uint32_t> depth(nodeCount, 0);
    for (size_t i = 0; i < bfs.size(); ++i) {
        const int32_t old = bfs[i];
        State& st = a.states[i];
        st.firstChild = static_cast<int32_t>(bfs.size());
        st.childCount = childStart[static_cast<size_t>(old) + 1] - childStart[static_cast<size_t>(old)];
        a.keywordAt[i] = nodeKeyword[static_cast<size_t>(old)];
        for (uint32_t j = childStart[static_cast<size_t>(old)]; j < childStart[static_cast<size_t>(old) + 1]; ++j) {
            a.edgeByte[bfs.size() - 1] = childByte[j];
            depth[bfs.size()] = depth[i] + 1;
            bfs.push_back(childList[j]);
        }
    }
    std::vector<int32_t>().swap(childList);
    std::vector<uint8_t>().swap(childByte);
    std::vector<uint32_t>().swap(childStart);
    std::vector<int32_t>().swap(nodeKeyword);

    // Failure and report links, breadth-first (a suffix is always shallower).
    a.dictLink.assign(nodeCount, kNone);
    for (size_t u = 0; u < nodeCount; ++u) {
        const State& su = a.states[u];
        for (uint32_t j = 0; j < su.childCount; ++j) {
            const int32_t v = su.firstChild + static_cast<int32_t>(j);
            const uint8_t byte = a.edgeByte[static_cast<size_t>(v) - 1];
            int32_t fail = 0;
            if (u != 0) {
                int32_t f = su.fail;
                for (;;) {
                    const int32_t t = childOf(a, f, byte);
                    if (t != kNone) {
                        fail = t;
                        break;
                    }
                    if (f == 0)
                        break;
                    f = a.states[static_cast<size_t>(f)].fail;
                }
            }
            State& sv = a.states[static_cast<size_t>(v)];
            sv.fail = fail;
            a.dictLink[static_cast<size_t>(v)] =
                a.keywordAt[static_cast<size_t>(fail)] != kNone ? fail : a.dictLink[static_cast<size_t>(fail)];
            sv.report = a.keywordAt[static_cast<size_t>(v)] != kNone ? v : a.dictLink[static_cast<size_t>(v)];
        }
    }

    // Byte classes: the bytes that occur in keywords, numbered from 1.
    bool used[256] = {};
    for (uint8_t b : a.edgeByte)
        used[b] = true;
    std::vector<uint8_t> classByte(1, 0);
    for (int b = 0; b < 256; ++b) {
        if (used[b]) {
            a.byteClass[b] = static_cast<uint16_t>(classByte.size());
            classByte.push_back(static_cast<uint8_t>(b));
        }
    }
    a.classCount = static_cast<uint32_t>(classByte.size());

    // Full rows for the states near the root, shallowest first.
    const size_t rowBytes = size_t(a.classCount) * sizeof(int32_t);
    const size_t budget = std::max(kDenseBudgetMinBytes, nodeCount * kDenseBudgetPerState);
    size_t rows = 0;
    for (size_t s = 0; s < nodeCount; ++s) {
        State& st = a.states[s];
        const bool wanted = s == 0 || depth[s] <= kDenseDepth || st.childCount >= kDenseFanout;
        if (!wanted)
            continue;
        if (s != 0 && (rows + 1) * rowBytes > budget)
            break;
        st.denseRow = static_cast<int32_t>(rows++);
    }
    a.dense.assign(rows * a.classCount, 0);
    for (size_t s = 0; s < nodeCount; ++s) {
        const State& st = a.states[s];
        if (st.denseRow == kNone)
            continue;
        int32_t* row = a.dense.data() + size_t(st.denseRow) * a.classCount;
        for (uint32_t k = 1; k < a.classCount; ++k) {
            const uint8_t byte = classByte[k];
            int32_t t = childOf(a, static_cast<int32_t>(s), byte);
            if (t == kNone && s != 0) {
                int32_t f = st.fail;
                for (;;) {
                    const State& sf = a.states[static_cast<size_t>(f)];
                    if (sf.denseRow != kNone) { // shallower, so its row is complete
                        t = a.dense[size_t(sf.denseRow) * a.classCount + k];
                        break;
                    }
                    t = childOf(a, f, byte);
                    if (t != kNone)
                        break;
                    f = sf.fail;
                }
            }
            row[k] = t == kNone ? 0 : t;
        }
    }

    // The kept keywords, pointing into the (now fixed) byte store.
    a.bytes.shrink_to_fit();
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].text = a.bytes.data() + keptOffsets[i];
    a.patterns.swap(kept);
    std::vector<size_t>().swap(a.offsets);
    a.states.shrink_to_fit();
}

} // namespace

AcAutomata* ac_automata_init(AcMatchCallback callback)
{
    AcAutomata* a = new AcAutomata;
    a->callback = callback;
    return a;
}

AcStatus ac_automata_add(AcAutomata* automata, const AcPattern* pattern)
{
    if (!automata || automata->finalized)
        return AC_AUTOMATA_CLOSED;
    if (!pattern || !pattern->text || pattern->length == 0)
        return AC_ZERO_PATTERN;
    automata->offsets.push_back(automata->bytes.size());
    automata->bytes.insert(automata->bytes.end(), pattern->text, pattern->text + pattern->length);
    AcPattern copy;
    copy.length = pattern->length;
    copy.number = pattern->number;
    automata->patterns.push_back(copy);
    return AC_SUCCESS;
}

void ac_automata_finalize(AcAutomata* automata)
{
    if (!automata || automata->finalized)
        return;
    build(*automata);
    automata->finalized = true;
    automata->state = 0;
    automata->position = 0;
}

int ac_automata_search(AcAutomata* automata, const AcText* text, void* param)
{
    if (!automata || !automata->finalized || !text || (!text->text && text->length > 0))
        return -1;
    AcAutomata& a = *automata;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text->text);
    const State* states = a.states.data();
    const int32_t* dense = a.dense.data();
    const uint32_t classCount = a.classCount;
    int32_t s = a.state;
    for (size_t i = 0; i < text->length; ++i) {
        const uint8_t byte = bytes[i];
        const uint32_t k = a.byteClass[byte];
        if (k == 0) {
            s = 0; // no keyword holds this byte
            continue;
        }
        for (;;) {
            const State& st = states[s];
            if (st.denseRow != kNone) {
                s = dense[size_t(st.denseRow) * classCount + k];
                break;
            }
            const int32_t t = childOf(a, s, byte);
            if (t != kNone) {
                s = t;
                break;
            }
            s = st.fail;
        }
        int32_t r = states[s].report;
        if (r == kNone || !a.callback)
            continue;
        a.found.clear();
        while (r != kNone) {
            a.found.push_back(a.patterns[static_cast<size_t>(a.keywordAt[static_cast<size_t>(r)])]);
            r = a.dictLink[static_cast<size_t>(r)];
        }
        AcMatch match;
        match.patterns = a.found.data();
        match.count = a.found.size();
        match.position = a.position + i + 1;
        if (a.callback(&match, param) != 0) {
            a.state = s;
            a.position += i + 1;
            return 1;
        }
    }
    a.state = s;
    a.position += text->length;
    return 0;
}

void ac_automata_reset(AcAutomata* automata)
{
    if (!automata)
        return;
    automata->state = 0;
    automata->position = 0;
}

void ac_automata_release(AcAutomata* automata)
{
    delete automata;
}
