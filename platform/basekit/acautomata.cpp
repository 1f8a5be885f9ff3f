#include "basekit/acautomata.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <vector>

namespace {

constexpr int32_t kNone = -1;

// Edge lists longer than this are searched by bisection (while building).
constexpr uint32_t kLinearEdges = 8;

/**
 * One state of the trie while building. States are numbered breadth-first,
 * so the children of a state have consecutive numbers (`firstChild`
 * onwards) and the byte of the edge into state s is `edgeByte[s - 1]`,
 * ascending among siblings.
 */
struct State
{
    int32_t fail = 0;       // longest proper suffix that is a state
    int32_t firstChild = 0;
    int32_t report = kNone; // first state of the suffix chain (itself included) at which a keyword ends
    uint16_t childCount = 0;
};

/** 32-bit cells on 64-byte lines, on huge pages where the system grants them. */
class CellStore
{
public:
    void assign(size_t count)
    {
        const size_t line = 64;
        const size_t huge = size_t(2) << 20;
        size_t bytes = (std::max<size_t>(count, 1) * sizeof(uint32_t) + line - 1) / line * line;
        const size_t align = bytes >= huge ? huge : line;
        bytes = (bytes + align - 1) / align * align;
        void* p = std::aligned_alloc(align, bytes);
        if (!p)
            throw std::bad_alloc();
        if (align == huge)
            ::madvise(p, bytes, MADV_HUGEPAGE); // a hint: without it the table works the same
        std::memset(p, 0, bytes);
        m_cells.reset(static_cast<uint32_t*>(p));
    }
    uint32_t* data() { return m_cells.get(); }
    const uint32_t* data() const { return m_cells.get(); }

private:
    struct Free
    {
        void operator()(uint32_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint32_t, Free> m_cells;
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

    // The trie while building (freed by `layOut`).
    std::vector<State> states;
    std::vector<uint8_t> edgeByte;

    std::vector<int32_t> keywordAt; // per state: the pattern that ends there, or none
    std::vector<int32_t> dictLink;  // per state: next state of the suffix chain where a pattern ends
    std::vector<int32_t> reportOf;  // per state: the first state of its suffix chain where a pattern ends
    uint16_t byteClass[256] = {};   // 0 for a byte that occurs in no keyword
    uint32_t classCount = 1;

    // What the search walks (see `layOut`): every state as a run of cells,
    // reached by a reference (its header cell's index times two, plus one
    // when a keyword ends there or at a suffix).
    CellStore cells;
    uint32_t rootRef = 0;

    size_t maxLength = 0; // of the keywords kept
    uint32_t state = 0;   // the reference of the current state
    size_t position = 0;
    std::vector<AcPattern> found; // reused per report
    std::vector<uint64_t> hits;   // the lanes' reports of one block (step << 32 | state), reused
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

// Cell layout. A state is a run of 32-bit cells: its number, a header (bits
// 0-8 the first class of its band, bits 9-17 the band's width), the index
// of its base's row (the cell of class 0), then one transition per class of
// the band. A transition holds the reference of the state it leads to: the
// index of that state's header cell times two, plus one when a keyword ends
// there (or at a suffix), so whether to report costs no load. A class
// outside the band moves as the base does: a state of the dense block near
// the root, whose rows (every class, 0 included) stay in cache. So a step
// is one load of the state's line and one of a transition on it or in the
// dense block, with no branch. Runs of up to a cache line never straddle
// two; states are laid out breadth-first, so those near the root share
// lines.
constexpr uint32_t kClassBits = 9;
constexpr uint32_t kClassMask = (1u << kClassBits) - 1;
constexpr size_t kLineCells = 16;
constexpr size_t kDenseBudgetCells = size_t(64) << 10; // 256 KB of dense rows

/** One transition from the state `ref` on class `k` (branch-free). */
inline uint32_t acStep(const uint32_t* cells, uint32_t ref, uint32_t k)
{
    const uint32_t* p = cells + (ref >> 1);
    const uint32_t header = p[0];
    const uint32_t off = k - (header & kClassMask);
    const bool inBand = off < (header >> kClassBits);
    const uint32_t* at = inBand ? p + 2 + off : cells + p[1] + k;
    return *at;
}

void layOut(AcAutomata& a, const std::vector<int32_t>& base, const std::vector<uint16_t>& lo,
            const std::vector<uint16_t>& hi, const std::vector<uint8_t>& classByte)
{
    const size_t n = a.states.size();
    std::vector<uint32_t> header(n);
    size_t size = 0;
    for (size_t s = 0; s < n; ++s) {
        const size_t run = 3 + (hi[s] + 1u - lo[s]);
        if (run <= kLineCells && size / kLineCells != (size + run - 1) / kLineCells)
            size = (size / kLineCells + 1) * kLineCells; // keep a short run on one line
        header[s] = static_cast<uint32_t>(size + 1);
        size += run;
        if (size >= (size_t(1) << 31)) // references are 32 bits
            throw std::bad_alloc();
    }
    a.cells.assign(size);
    uint32_t* cells = a.cells.data();
    auto refOf = [&](size_t s) { return (header[s] << 1) | (a.states[s].report != kNone ? 1u : 0u); };
    a.rootRef = refOf(0);
    // Breadth-first: a state's failure target and its base are shallower,
    // so their rows are complete when the state's own row asks them.
    for (size_t s = 0; s < n; ++s) {
        const State& st = a.states[s];
        uint32_t* c = cells + header[s];
        const uint32_t width = hi[s] + 1u - lo[s];
        c[-1] = static_cast<uint32_t>(s);
        c[0] = lo[s] | (width << kClassBits);
        c[1] = header[static_cast<size_t>(base[s])] + 2;
        for (uint32_t i = 0; i < width; ++i) {
            const uint32_t k = lo[s] + i;
            const int32_t t = k == 0 ? kNone : childOf(a, static_cast<int32_t>(s), classByte[k]);
            if (t != kNone)
                c[2 + i] = refOf(static_cast<size_t>(t));
            else if (s == 0)
                c[2 + i] = a.rootRef;
            else
                c[2 + i] = acStep(cells, refOf(static_cast<size_t>(st.fail)), k);
        }
    }
    std::vector<State>().swap(a.states);
    std::vector<uint8_t>().swap(a.edgeByte);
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

    // Byte classes: the bytes that occur in keywords, numbered from 1, from
    // 0x80 up to 0xFF and on from 0x00: in UTF-8 text the bytes that may
    // follow a whole character (lead bytes and ASCII) are then neighbours,
    // and so are those inside a character, which keeps the bands narrow.
    bool present[256] = {};
    for (uint8_t b : a.edgeByte)
        present[b] = true;
    std::vector<uint8_t> classByte(1, 0);
    for (int i = 0; i < 256; ++i) {
        const int b = (i + 0x80) & 0xFF;
        if (present[b]) {
            a.byteClass[b] = static_cast<uint16_t>(classByte.size());
            classByte.push_back(static_cast<uint8_t>(b));
        }
    }
    a.classCount = static_cast<uint32_t>(classByte.size());

    // The dense block: the first states breadth-first (the root and those
    // nearest it), within a budget, each with a transition for every class.
    size_t denseCount = 1;
    while (denseCount < nodeCount && (denseCount + 1) * (a.classCount + 3) <= kDenseBudgetCells)
        ++denseCount;

    // Every other state moves, outside its band, as its base does: the
    // first state of the dense block on its failure chain. Its band: the
    // classes of its own edges and of the bands of the states between it
    // and its base (breadth-first, so a suffix's band is known first).
    std::vector<int32_t> base(nodeCount, 0);
    std::vector<uint16_t> lo(nodeCount, 0xFFFF), hi(nodeCount, 0);
    for (size_t v = 0; v < nodeCount; ++v) {
        if (v < denseCount) {
            base[v] = static_cast<int32_t>(v);
            lo[v] = 0;
            hi[v] = static_cast<uint16_t>(a.classCount - 1);
            continue;
        }
        const State& st = a.states[v];
        const size_t f = static_cast<size_t>(st.fail);
        base[v] = f < denseCount ? st.fail : base[f];
        for (uint32_t j = 0; j < st.childCount; ++j) {
            const uint16_t k = a.byteClass[a.edgeByte[static_cast<size_t>(st.firstChild) - 1 + j]];
            lo[v] = std::min(lo[v], k);
            hi[v] = std::max(hi[v], k);
        }
        if (f >= denseCount) {
            lo[v] = std::min(lo[v], lo[f]);
            hi[v] = std::max(hi[v], hi[f]);
        }
    }
    for (size_t v = denseCount; v < nodeCount; ++v) {
        if (lo[v] > hi[v]) { // no band: every byte moves as from the base
            lo[v] = 1;
            hi[v] = 0;
        }
    }

    // The kept keywords, pointing into the (now fixed) byte store.
    a.bytes.shrink_to_fit();
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].text = a.bytes.data() + keptOffsets[i];
    a.patterns.swap(kept);
    std::vector<size_t>().swap(a.offsets);

    a.reportOf.assign(nodeCount, kNone);
    for (size_t s = 0; s < nodeCount; ++s)
        a.reportOf[s] = a.states[s].report;
    layOut(a, base, lo, hi, classByte);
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

/** Calls the callback for the keywords ending at the state `ref`, `position`; its answer. */
int report(AcAutomata& a, uint32_t ref, size_t position, void* param)
{
    a.found.clear();
    const uint32_t number = a.cells.data()[(ref >> 1) - 1];
    for (int32_t rs = a.reportOf[number]; rs != kNone; rs = a.dictLink[static_cast<size_t>(rs)])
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
constexpr size_t kLanes = 16;
// Lane lengths and the lanes' report buffers are no multiples of 4 KB, so
// that the lanes' loads and stores do not alias each other in the cache.
constexpr size_t kLaneLength = 4000;
constexpr size_t kBlock = kLanes * kLaneLength;
constexpr size_t kHitStride = kLaneLength + 24;

} // namespace

int ac_automata_search(AcAutomata* automata, const AcText* text, void* param)
{
    if (!automata || !automata->finalized || !text || (!text->text && text->length > 0))
        return -1;
    AcAutomata& a = *automata;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text->text);
    const size_t length = text->length;
    const size_t warm = a.maxLength > 0 ? a.maxLength - 1 : 0;
    const uint32_t* const cells = a.cells.data();
    const uint16_t* const byteClass = a.byteClass;
    uint32_t r = a.state;
    size_t i = 0;

    if (length - i >= kBlock && kLaneLength >= 4 * (warm + 1) && a.hits.size() < kLanes * kHitStride)
        a.hits.resize(kLanes * kHitStride);
    while (length - i >= kBlock && kLaneLength >= 4 * (warm + 1)) {
        uint32_t state[kLanes];
        const uint8_t* lane[kLanes];
        uint64_t* hit[kLanes];
        for (size_t l = 0; l < kLanes; ++l) {
            state[l] = l == 0 ? r : a.rootRef;
            lane[l] = bytes + i + l * kLaneLength;
            hit[l] = a.hits.data() + l * kHitStride;
        }
        // Lane l covers [i + l * kLaneLength, i + (l + 1) * kLaneLength):
        // first the warm-up of the lanes after the first, then all lanes.
        for (size_t t = warm; t > 0; --t) {
            for (size_t l = 1; l < kLanes; ++l)
                state[l] = acStep(cells, state[l], byteClass[lane[l][-static_cast<ptrdiff_t>(t)]]);
        }
        for (uint32_t t = 0; t < kLaneLength; ++t) {
            for (size_t l = 0; l < kLanes; ++l) {
                const uint32_t s = acStep(cells, state[l], byteClass[lane[l][t]]);
                state[l] = s;
                // One store, kept only where a keyword ends: no branch.
                *hit[l] = (uint64_t(t) << 32) | s;
                hit[l] += s & 1u;
            }
        }
        if (a.callback) {
            for (size_t l = 0; l < kLanes; ++l) {
                for (const uint64_t* h = a.hits.data() + l * kHitStride; h != hit[l]; ++h) {
                    const uint32_t ref = static_cast<uint32_t>(*h);
                    const size_t end = i + l * kLaneLength + static_cast<size_t>(*h >> 32) + 1;
                    if (report(a, ref, a.position + end, param) != 0) {
                        a.state = ref;
                        a.position += end;
                        return 1;
                    }
                }
            }
        }
        r = state[kLanes - 1];
        i += kBlock;
    }

    for (; i < length; ++i) {
        r = acStep(cells, r, byteClass[bytes[i]]);
        if (!(r & 1u) || !a.callback)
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
