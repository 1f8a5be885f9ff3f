#include "basekit/acautomata.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

constexpr int32_t kNone = -1;

// Which states get a transition row (one step per byte, no failure walk):
// every state up to this depth and any deeper one whose band is at most
// this many classes wide, shallowest first, within a memory budget. A
// state's band is the range of byte classes on which its transitions differ
// from the root's; outside it the root's row answers, so a row stores only
// its band (4 bytes a class).
constexpr uint32_t kDenseDepth = 2;
constexpr uint32_t kNarrowBand = 24;
constexpr size_t kDenseBudgetMinBytes = size_t(4) << 20;
constexpr size_t kDenseBudgetPerState = 32;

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
    int32_t row = kNone;    // where its band starts in `rows`, or none (edges and failure link only)
    int32_t fail = 0;       // longest proper suffix that is a state
    int32_t firstChild = 0;
    int32_t report = kNone; // first state of the suffix chain (itself included) at which a keyword ends
    uint16_t childCount = 0;
    uint16_t bandLo = 0;    // the band: classes bandLo .. bandLo + bandWidth - 1
    uint16_t bandWidth = 0;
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
    std::vector<int32_t> rows;
    const int32_t* rootRow = nullptr; // indexed by class (1 .. classCount - 1)

    // What the search walks (see `layOut`): every state as a run of cells,
    // reached by the index of its header cell.
    std::vector<uint32_t> cells;
    std::vector<int32_t> reportOf; // per state: its `report`
    uint32_t rootRef = 0;
    const uint32_t* rootNext = nullptr; // the root's transitions, by class

    size_t maxLength = 0; // of the keywords kept
    uint32_t state = 0;   // the header cell of the current state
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

// Cell layout. A state is a run of 32-bit cells: its number, a header,
// then for a state with a row its band's transitions, else its failure
// link, its edge bytes (four a cell) and its edge targets. Transitions and
// links hold the index of the target's header cell, so one step costs one
// dependent load, mostly within one cache line. Header bits: 0 a keyword
// ends here or at a suffix, 1 the state has a row; bits 2-10 the band's
// first class (row) or the edge count (no row); bits 11-19 the band width.
constexpr uint32_t kReportBit = 1u;
constexpr uint32_t kRowBit = 2u;

inline uint32_t field9(uint32_t header, int shift)
{
    return (header >> shift) & 0x1FFu;
}

void layOut(AcAutomata& a)
{
    const size_t n = a.states.size();
    std::vector<uint32_t> ref(n);
    size_t size = 0;
    for (size_t s = 0; s < n; ++s) {
        const State& st = a.states[s];
        ref[s] = static_cast<uint32_t>(size + 1);
        size += 2 + (st.row != kNone ? st.bandWidth : 1 + (st.childCount + 3u) / 4 + st.childCount);
    }
    a.cells.assign(size, 0);
    a.reportOf.assign(n, kNone);
    for (size_t s = 0; s < n; ++s) {
        const State& st = a.states[s];
        uint32_t* c = a.cells.data() + ref[s];
        c[-1] = static_cast<uint32_t>(s);
        uint32_t header = st.report != kNone ? kReportBit : 0u;
        a.reportOf[s] = st.report;
        if (st.row != kNone) {
            header |= kRowBit | (uint32_t(st.bandLo) << 2) | (uint32_t(st.bandWidth) << 11);
            for (uint32_t i = 0; i < st.bandWidth; ++i)
                c[1 + i] = ref[static_cast<size_t>(a.rows[static_cast<size_t>(st.row) + i])];
        } else {
            header |= uint32_t(st.childCount) << 2;
            c[1] = ref[static_cast<size_t>(st.fail)];
            const uint32_t words = (st.childCount + 3u) / 4;
            std::memcpy(c + 2, a.edgeByte.data() + (st.firstChild - 1), st.childCount);
            for (uint32_t j = 0; j < st.childCount; ++j)
                c[2 + words + j] = ref[static_cast<size_t>(st.firstChild) + j];
        }
        c[0] = header;
    }
    a.rootRef = ref[0];
    a.rootNext = a.cells.data() + a.rootRef; // class k (from 1) at rootRef + k
    std::vector<State>().swap(a.states);
    std::vector<int32_t>().swap(a.rows);
    std::vector<uint8_t>().swap(a.edgeByte);
    a.rootRow = nullptr;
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
        a.maxLength = std::max(a.maxLength, p.length);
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
    bool present[256] = {};
    for (uint8_t b : a.edgeByte)
        present[b] = true;
    std::vector<uint8_t> classByte(1, 0);
    for (int b = 0; b < 256; ++b) {
        if (present[b]) {
            a.byteClass[b] = static_cast<uint16_t>(classByte.size());
            classByte.push_back(static_cast<uint8_t>(b));
        }
    }
    a.classCount = static_cast<uint32_t>(classByte.size());

    // Bands: the classes of the edges of the state and of every state on
    // its failure chain short of the root (breadth-first, so a suffix's band
    // is known first).
    std::vector<uint16_t> lo(nodeCount, 0xFFFF), hi(nodeCount, 0);
    for (size_t v = 0; v < nodeCount; ++v) {
        const State& st = a.states[v];
        for (uint32_t j = 0; j < st.childCount; ++j) {
            const uint16_t k = a.byteClass[a.edgeByte[static_cast<size_t>(st.firstChild) - 1 + j]];
            lo[v] = std::min(lo[v], k);
            hi[v] = std::max(hi[v], k);
        }
        if (v != 0 && st.fail != 0) {
            lo[v] = std::min(lo[v], lo[static_cast<size_t>(st.fail)]);
            hi[v] = std::max(hi[v], hi[static_cast<size_t>(st.fail)]);
        }
    }

    // Rows, shallowest first; the root's covers every class.
    const size_t budget = std::max(kDenseBudgetMinBytes, nodeCount * kDenseBudgetPerState) / sizeof(int32_t);
    size_t used = 0;
    for (size_t s = 0; s < nodeCount; ++s) {
        State& st = a.states[s];
        const uint32_t width = s == 0 ? a.classCount - 1 : (lo[s] > hi[s] ? 0u : uint32_t(hi[s] - lo[s] + 1));
        if (s != 0 && depth[s] > kDenseDepth && width > kNarrowBand)
            continue;
        if (s != 0 && used + width > budget)
            continue;
        st.bandLo = s == 0 ? 1 : (width ? lo[s] : 1);
        st.bandWidth = static_cast<uint16_t>(width);
        st.row = static_cast<int32_t>(used);
        used += width;
    }
    std::vector<uint16_t>().swap(lo);
    std::vector<uint16_t>().swap(hi);
    a.rows.assign(std::max<size_t>(used, 1), 0);
    a.rootRow = a.rows.data() - 1;
    for (size_t s = 0; s < nodeCount; ++s) {
        const State& st = a.states[s];
        if (st.row == kNone)
            continue;
        for (uint32_t i = 0; i < st.bandWidth; ++i) {
            const uint32_t k = st.bandLo + i;
            const uint8_t byte = classByte[k];
            int32_t t = childOf(a, static_cast<int32_t>(s), byte);
            if (t == kNone && s != 0) {
                int32_t f = st.fail;
                for (;;) {
                    const State& sf = a.states[static_cast<size_t>(f)];
                    if (sf.row != kNone) { // shallower, so its row is complete
                        const uint32_t off = k - sf.bandLo;
                        t = off < sf.bandWidth ? a.rows[static_cast<size_t>(sf.row) + off] : a.rootRow[k];
                        break;
                    }
                    t = childOf(a, f, byte);
                    if (t != kNone)
                        break;
                    f = sf.fail;
                }
            }
            a.rows[static_cast<size_t>(st.row) + i] = t == kNone ? 0 : t;
        }
    }

    // The kept keywords, pointing into the (now fixed) byte store.
    a.bytes.shrink_to_fit();
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].text = a.bytes.data() + keptOffsets[i];
    a.patterns.swap(kept);
    std::vector<size_t>().swap(a.offsets);
    layOut(a);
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
    automata->state = automata->rootRef;
    automata->position = 0;
}

namespace {

/** One transition: the header cell of the state after `byte`. */
inline uint32_t step(const AcAutomata& a, uint32_t r, uint8_t byte)
{
    const uint32_t k = a.byteClass[byte];
    if (k == 0)
        return a.rootRef; // no keyword holds this byte
    const uint32_t* cells = a.cells.data();
    for (;;) {
        const uint32_t h = cells[r];
        if (h & kRowBit) {
            const uint32_t off = k - field9(h, 2);
            return off < field9(h, 11) ? cells[r + 1 + off] : a.rootNext[k];
        }
        const uint32_t count = field9(h, 2);
        const uint8_t* edges = reinterpret_cast<const uint8_t*>(cells + r + 2);
        uint32_t j = 0;
        if (count <= kLinearEdges) {
            while (j < count && edges[j] != byte)
                ++j;
        } else {
            j = static_cast<uint32_t>(std::lower_bound(edges, edges + count, byte) - edges);
            if (j < count && edges[j] != byte)
                j = count;
        }
        if (j < count)
            return cells[r + 2 + (count + 3) / 4 + j];
        r = cells[r + 1];
    }
}

inline bool reports(const AcAutomata& a, uint32_t r)
{
    return (a.cells[r] & kReportBit) != 0;
}

/** Calls the callback for the keywords ending at state `r`, `position`; its answer. */
int report(AcAutomata& a, uint32_t r, size_t position, void* param)
{
    a.found.clear();
    for (int32_t rs = a.reportOf[a.cells[r - 1]]; rs != kNone; rs = a.dictLink[static_cast<size_t>(rs)])
        a.found.push_back(a.patterns[static_cast<size_t>(a.keywordAt[static_cast<size_t>(rs)])]);
    AcMatch match;
    match.patterns = a.found.data();
    match.count = a.found.size();
    match.position = position;
    return a.callback(&match, param);
}

// Long texts are searched in blocks, each cut into lanes that are walked
// side by side, one byte of each in turn: the walks are independent, so
// their memory loads overlap instead of waiting for each other. A lane
// after the first starts at the root `maxLength - 1` bytes early (the
// state then agrees with a walk from the text's start, a state being a
// suffix of at most that many bytes); its reports are kept and handed to
// the callback lane by lane, so they come in text order as ever.
constexpr size_t kLanes = 8;
constexpr size_t kBlock = size_t(64) << 10;

struct Hit
{
    uint32_t ref;
    uint32_t offset; // within the block, just past the keyword
};

} // namespace

int ac_automata_search(AcAutomata* automata, const AcText* text, void* param)
{
    if (!automata || !automata->finalized || !text || (!text->text && text->length > 0))
        return -1;
    AcAutomata& a = *automata;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text->text);
    const size_t length = text->length;
    const size_t warm = a.maxLength > 0 ? a.maxLength - 1 : 0;
    uint32_t r = a.state;
    size_t i = 0;

    std::vector<Hit> hits[kLanes];
    while (length - i >= kBlock && kBlock / kLanes >= 4 * (warm + 1)) {
        const size_t laneLength = kBlock / kLanes;
        uint32_t state[kLanes];
        size_t at[kLanes];
        state[0] = r;
        at[0] = i;
        for (size_t l = 1; l < kLanes; ++l) {
            state[l] = a.rootRef;
            at[l] = i + l * laneLength - warm;
        }
        for (auto& h : hits)
            h.clear();
        // Lane l covers [i + l * laneLength, i + (l + 1) * laneLength):
        // first the warm-up of the lanes after the first, then all lanes.
        for (size_t t = 0; t < warm; ++t) {
            for (size_t l = 1; l < kLanes; ++l)
                state[l] = step(a, state[l], bytes[at[l]++]);
        }
        for (size_t t = 0; t < laneLength; ++t) {
            for (size_t l = 0; l < kLanes; ++l) {
                state[l] = step(a, state[l], bytes[at[l]++]);
                if (a.callback && reports(a, state[l]))
                    hits[l].push_back({state[l], static_cast<uint32_t>(at[l] - i)});
            }
        }
        if (a.callback) {
            for (size_t l = 0; l < kLanes; ++l) {
                for (const Hit& h : hits[l]) {
                    if (report(a, h.ref, a.position + i + h.offset, param) != 0) {
                        a.state = h.ref;
                        a.position += i + h.offset;
                        return 1;
                    }
                }
            }
        }
        r = state[kLanes - 1];
        i += kBlock;
    }

    for (; i < length; ++i) {
        r = step(a, r, bytes[i]);
        if (!reports(a, r) || !a.callback)
            continue;
        if (report(a, r, a.position + i + 1, param) != 0) {
            a.state = r;
            a.position += i + 1;
            return 1;
        }
    }
    a.state = r;
    a.position += length;
    return 0;
}

void ac_automata_reset(AcAutomata* automata)
{
    if (!automata)
        return;
    automata->state = automata->rootRef;
    automata->position = 0;
}

void ac_automata_release(AcAutomata* automata)
{
    delete automata;
}
