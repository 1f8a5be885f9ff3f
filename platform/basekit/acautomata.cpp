#include "basekit/acautomata.h"
#include "basekit/acautomata_p.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numeric>
#include <unordered_map>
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

// The search structure. A state is reached by its reference: bits 0-7 its
// shape (a set of bytes), bit 8 set when a keyword ends there (or at a
// suffix), the bits above the index of its row: one cell per byte of its
// shape, in byte order, holding the reference of the state that byte leads
// to. The cell just before a row is its header: the reference of the row's
// base, or 0. A byte outside the shape moves as from the base, and a byte
// outside the base's shape too as from the root, whose full row is cells 0
// to 255 (its reference is 0; the header before it is 0 as well). The shape
// table maps (shape, byte) to the byte's place in a row, or kOut. So a step
// is two loads from the small shape table, one of the header and one of a
// cell, with no branch and no failure walk; the header and the first shape
// load do not wait for each other.
//
// Every state with edges of its own has a row. Either its shape holds the
// bytes on which it moves otherwise than the root does, and its header is
// 0; or its shape holds only the bytes of its own edges and its base is its
// failure target (which then has the first kind of row), on every other
// byte it moving as that target does. Which kind each state takes is
// chosen so that all rows together take the fewest cells. A state without
// edges moves on every byte as its failure target does, so it is reached
// by that target's reference (with its own report bit).
//
// Which keywords end where is a property of the transition taken: beside
// every cell, the report of the state it leads to (where its keywords start
// among the ready-made runs, and how many there are, in one word; or the
// chain node to gather them from; or kNoReport). The search finds that
// cell again from the state before and the byte.
constexpr uint32_t kShapeMask = 0xFF;
constexpr uint32_t kReportBit = 1u << 8;
constexpr unsigned kRowShift = 9;
constexpr uint16_t kOut = 0xFFFF;
constexpr size_t kMaxShapes = 256;
constexpr uint32_t kNoReport = 0xFFFFFFFFu;
// In a report word: the keywords are gathered along the suffix chain from
// the chain node the other bits name (see `report`); without it, bits 0-23
// are the start of the run and bits 24-30 its length.
constexpr uint32_t kGathered = 0x80000000u;
constexpr unsigned kRunBits = 24;
constexpr uint32_t kRunMask = (1u << kRunBits) - 1;

typedef std::array<uint64_t, 4> ByteSet;

struct ByteSetHash
{
    size_t operator()(const ByteSet& c) const
    {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint64_t w : c)
            h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

inline bool contains(const ByteSet& outer, const ByteSet& inner)
{
    for (size_t i = 0; i < 4; ++i) {
        if ((inner[i] & ~outer[i]) != 0)
            return false;
    }
    return true;
}

inline uint32_t sizeOf(const ByteSet& c)
{
    return static_cast<uint32_t>(__builtin_popcountll(c[0]) + __builtin_popcountll(c[1]) + __builtin_popcountll(c[2])
                                 + __builtin_popcountll(c[3]));
}

/**
 * Cells on huge pages where the system grants them (a hint: the table
 * works the same without), after one line of zero cells, so that the
 * header before the root's row reads 0.
 */
template <class Cell>
class CellStore
{
public:
    static constexpr size_t kLead = 64 / sizeof(Cell);

    void assign(size_t count)
    {
        const size_t huge = size_t(2) << 20;
        size_t bytes = (std::max<size_t>(count, 1) + kLead) * sizeof(Cell);
        const size_t align = bytes >= huge ? huge : 64;
        bytes = (bytes + align - 1) / align * align;
        void* p = std::aligned_alloc(align, bytes);
        if (!p)
            throw std::bad_alloc();
        if (align == huge)
            ::madvise(p, bytes, MADV_HUGEPAGE);
        std::memset(p, 0, bytes);
        m_cells.reset(static_cast<Cell*>(p));
    }
    Cell* data() { return m_cells.get() + kLead; }
    const Cell* data() const { return m_cells.get() + kLead; }

private:
    struct Free
    {
        void operator()(Cell* p) const { std::free(p); }
    };
    std::unique_ptr<Cell, Free> m_cells;
};

/** A keyword that ends at a state, and the next state of its suffix chain at which one ends. */
struct ChainNode
{
    AcPattern pattern;
    uint32_t next = 0; // index + 1 in the chain nodes, 0 at the end of the chain
};

// The lanes of a long text's walk (see `laneBlock`).
constexpr size_t kLanes = 16;

/** A report found by the lanes: its keywords (as `reportOf` gives them) and where they end. */
struct Hit
{
    uint32_t start;
    uint32_t count;
    size_t end;
};

} // namespace

struct AcAutomata
{
    AcMatchCallback callback = nullptr;
    bool finalized = false;

    // Keywords: their bytes packed one after another. `offsets` holds where
    // each starts until finalising, which then points the kept keywords'
    // texts into `bytes` (no longer growing).
    std::vector<char> bytes;
    std::vector<size_t> offsets;
    std::vector<AcPattern> patterns;

    // The trie while building (freed by `build`).
    std::vector<State> states;
    std::vector<uint8_t> edgeByte;

    // What the search walks (see the cell layout above).
    std::vector<uint16_t> shapeMap; // byte * 256 + shape
    bool wide = false;
    CellStore<uint32_t> narrowCells;
    CellStore<uint64_t> wideCells;
    std::vector<uint32_t> cellReport; // per cell: the report word of the state it leads to
    std::vector<AcPattern> runs;  // the keywords of each report, ready-made, longest first
    std::vector<ChainNode> chain; // for reports whose run was not made
    std::vector<AcPattern> found; // a gathered report, reused

    size_t maxLength = 0; // of the keywords kept
    uint64_t state = 0;   // the reference of the current state
    size_t position = 0;

    // Scratch of the lane walk (see `laneBlock`), reused.
    std::vector<uint32_t> trace32;
    std::vector<uint64_t> trace64;
    std::vector<uint32_t> laneRows[kLanes];
    std::vector<Hit> hits;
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

/**
 * `at` becomes `other` when `off` is kOut. A conditional move: whether a
 * byte is in a state's shape follows the text, so a branch here would be
 * mispredicted often, and each miss would throw away the loads of the
 * other lanes issued after it.
 */
template <class Cell>
inline void pickIfOut(Cell& at, uint32_t off, Cell other)
{
#if defined(__x86_64__)
    asm("cmpl $0xffff, %[off]\n\tcmove %[other], %[at]" : [at] "+r"(at) : [off] "r"(off), [other] "r"(other) : "cc");
#else
    at = off != kOut ? at : other;
#endif
}

/** The transitions of the search structure (branch-free). */
template <class Cell>
struct Walk
{
    const Cell* cells;
    const uint16_t* shapes;

    /** The index of the cell that the state `ref` moves by on `byte`. */
    Cell locate(Cell ref, uint32_t byte) const
    {
        const Cell base = cells[static_cast<ptrdiff_t>(ref >> kRowShift) - 1];
        const uint16_t* const forByte = shapes + (byte << 8);
        const uint32_t off = forByte[ref & kShapeMask];
        const uint32_t baseOff = forByte[base & kShapeMask];
        Cell inBase = (base >> kRowShift) + baseOff;
        pickIfOut(inBase, baseOff, static_cast<Cell>(byte));
        Cell at = (ref >> kRowShift) + off;
        pickIfOut(at, off, inBase);
        return at;
    }

    Cell step(Cell ref, uint32_t byte) const { return cells[locate(ref, byte)]; }
};

/** What the layout needs of the trie, per state. */
struct Plan
{
    std::vector<uint8_t> shapeBytes;  // the bytes of each shape, ascending, one after another
    std::vector<uint32_t> shapeStart; // per shape, into shapeBytes (one more at the end)
    std::vector<uint64_t> ref;        // per state, without the report bit
    std::vector<uint64_t> header;     // per state with a row: its header
    std::vector<uint32_t> report;     // per state: its report word, or kNoReport
};

/**
 * Writes every row and the reports beside its cells: breadth-first, so
 * that the rows a state's row copies from (its failure target's and the
 * base's of that) are complete when it asks them.
 */
template <class Cell>
void fillRows(AcAutomata& a, Cell* cells, const Plan& plan)
{
    const Walk<Cell> w{cells, a.shapeMap.data()};
    const size_t n = a.states.size();
    auto value = [&](size_t s) {
        return static_cast<Cell>(plan.ref[s] | (plan.report[s] != kNoReport ? kReportBit : 0u));
    };
    for (size_t s = 1; s < n; ++s) {
        if (a.states[s].childCount != 0)
            cells[static_cast<ptrdiff_t>(plan.ref[s] >> kRowShift) - 1] = static_cast<Cell>(plan.header[s]);
    }
    a.cellReport.assign(a.cellReport.size(), kNoReport);
    const State& root = a.states[0];
    for (uint32_t j = 0; j < root.childCount; ++j) {
        const size_t child = static_cast<size_t>(root.firstChild) + j;
        const uint8_t byte = a.edgeByte[child - 1];
        cells[byte] = value(child);
        a.cellReport[byte] = plan.report[child];
    }
    for (size_t s = 1; s < n; ++s) {
        const State& st = a.states[s];
        if (st.childCount == 0)
            continue;
        const Cell failRef = static_cast<Cell>(plan.ref[static_cast<size_t>(st.fail)]);
        const size_t rowAt = plan.ref[s] >> kRowShift;
        const uint32_t shape = static_cast<uint32_t>(plan.ref[s] & kShapeMask);
        const uint8_t* edges = a.edgeByte.data() + (st.firstChild - 1);
        uint32_t j = 0;
        size_t at = rowAt;
        for (uint32_t i = plan.shapeStart[shape]; i < plan.shapeStart[shape + 1]; ++i, ++at) {
            const uint8_t byte = plan.shapeBytes[i];
            // Children come in byte order, and so do a shape's bytes.
            while (j < st.childCount && edges[j] < byte)
                ++j;
            if (j < st.childCount && edges[j] == byte) {
                const size_t child = static_cast<size_t>(st.firstChild) + j;
                cells[at] = value(child);
                a.cellReport[at] = plan.report[child];
            } else {
                // On any other byte a state moves as its failure target does.
                const size_t from = static_cast<size_t>(w.locate(failRef, byte));
                cells[at] = cells[from];
                a.cellReport[at] = a.cellReport[from];
            }
        }
    }
}

void build(AcAutomata& a, const acdetail::LayoutOptions& options)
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
    std::vector<int32_t> keywordAt(nodeCount, kNone);
    for (size_t i = 0; i < bfs.size(); ++i) {
        const int32_t old = bfs[i];
        State& st = a.states[i];
        st.firstChild = static_cast<int32_t>(bfs.size());
        st.childCount = childStart[static_cast<size_t>(old) + 1] - childStart[static_cast<size_t>(old)];
        keywordAt[i] = nodeKeyword[static_cast<size_t>(old)];
        for (uint32_t j = childStart[static_cast<size_t>(old)]; j < childStart[static_cast<size_t>(old) + 1]; ++j) {
            a.edgeByte[bfs.size() - 1] = childByte[j];
            bfs.push_back(childList[j]);
        }
    }
    std::vector<int32_t>().swap(bfs);
    std::vector<int32_t>().swap(childList);
    std::vector<uint8_t>().swap(childByte);
    std::vector<uint32_t>().swap(childStart);
    std::vector<int32_t>().swap(nodeKeyword);

    // Failure and report links, breadth-first (a suffix is always shallower).
    std::vector<int32_t> dictLink(nodeCount, kNone); // next state of the suffix chain where a keyword ends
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
            dictLink[static_cast<size_t>(v)] =
                keywordAt[static_cast<size_t>(fail)] != kNone ? fail : dictLink[static_cast<size_t>(fail)];
            sv.report = keywordAt[static_cast<size_t>(v)] != kNone ? v : dictLink[static_cast<size_t>(v)];
        }
    }

    // The bytes of each state's own edges, and those on which it moves
    // otherwise than the root does: its own and its failure target's (on
    // any other byte it moves as that target does), breadth-first.
    auto edgesOf = [&a](size_t s) {
        ByteSet e{};
        const State& st = a.states[s];
        for (uint32_t j = 0; j < st.childCount; ++j) {
            const uint8_t b = a.edgeByte[static_cast<size_t>(st.firstChild) + j - 1];
            e[b >> 6] |= uint64_t(1) << (b & 63);
        }
        return e;
    };
    std::vector<ByteSet> differs(nodeCount, ByteSet{});
    std::vector<int32_t> owner(nodeCount, 0); // the state whose row each state moves by
    for (size_t s = 1; s < nodeCount; ++s) {
        const State& st = a.states[s];
        const ByteSet e = edgesOf(s);
        ByteSet d = differs[static_cast<size_t>(st.fail)];
        for (size_t i = 0; i < 4; ++i)
            d[i] |= e[i];
        differs[s] = d;
        owner[s] = st.childCount != 0 ? static_cast<int32_t>(s) : owner[static_cast<size_t>(st.fail)];
    }

    // The kind of each row (see the layout): the fewest cells over the tree
    // in which every state with a row hangs below its failure target's row,
    // a based row needing its base's row to be of the other kind. Children
    // are deeper, so they come later breadth-first.
    std::vector<uint64_t> asOwn(nodeCount, 0), asBased(nodeCount, 0);
    for (size_t s = 1; s < nodeCount; ++s) {
        if (a.states[s].childCount == 0)
            continue;
        asOwn[s] += 1 + sizeOf(differs[s]);
        asBased[s] += 1 + a.states[s].childCount;
    }
    for (size_t s = nodeCount; s-- > 1;) {
        if (a.states[s].childCount == 0)
            continue;
        const size_t up = static_cast<size_t>(owner[static_cast<size_t>(a.states[s].fail)]);
        asOwn[up] += std::min(asOwn[s], asBased[s]);
        asBased[up] += asOwn[s];
    }
    std::vector<uint8_t> based(nodeCount, 0);
    for (size_t s = 1; s < nodeCount; ++s) {
        if (a.states[s].childCount == 0)
            continue;
        const size_t up = static_cast<size_t>(owner[static_cast<size_t>(a.states[s].fail)]);
        based[s] = !based[up] && asBased[s] < asOwn[s];
        if (based[s])
            differs[s] = edgesOf(s); // the row's bytes: its own edges'
    }
    std::vector<uint64_t>().swap(asOwn);
    std::vector<uint64_t>().swap(asBased);

    // Shapes: shape 0 is the empty set; then the sets that most rows have,
    // up to the table's size; a rarer set takes the smallest kept set that
    // holds it (the union of all sets, kept when some are left out, holds
    // every one). A row holds a cell for every byte of its shape, so a row
    // whose set is not kept holds some bytes on which it moves as its base
    // does.
    std::vector<ByteSet> shapes(1, ByteSet{});
    std::vector<uint8_t> shapeOf(nodeCount, 0);
    {
        std::unordered_map<ByteSet, uint32_t, ByteSetHash> count;
        for (size_t s = 1; s < nodeCount; ++s) {
            if (a.states[s].childCount != 0)
                ++count[differs[s]];
        }
        std::vector<std::pair<uint32_t, ByteSet>> byCount;
        byCount.reserve(count.size());
        for (const auto& e : count)
            byCount.emplace_back(e.second, e.first);
        std::sort(byCount.begin(), byCount.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first > y.first : x.second < y.second;
        });
        std::unordered_map<ByteSet, uint8_t, ByteSetHash> shapeIds;
        const bool all = byCount.size() < kMaxShapes;
        const size_t keep = all ? byCount.size() : kMaxShapes - 2;
        for (size_t i = 0; i < keep; ++i) {
            shapeIds.emplace(byCount[i].second, static_cast<uint8_t>(shapes.size()));
            shapes.push_back(byCount[i].second);
        }
        if (!all) {
            ByteSet every{};
            for (const auto& e : byCount) {
                for (size_t i = 0; i < 4; ++i)
                    every[i] |= e.second[i];
            }
            shapes.push_back(every);
            std::vector<uint8_t> bySize(shapes.size() - 1);
            std::iota(bySize.begin(), bySize.end(), uint8_t(1));
            std::stable_sort(bySize.begin(), bySize.end(),
                             [&shapes](uint8_t x, uint8_t y) { return sizeOf(shapes[x]) < sizeOf(shapes[y]); });
            for (size_t i = keep; i < byCount.size(); ++i) {
                for (uint8_t id : bySize) {
                    if (contains(shapes[id], byCount[i].second)) {
                        shapeIds.emplace(byCount[i].second, id);
                        break;
                    }
                }
            }
        }
        for (size_t s = 1; s < nodeCount; ++s) {
            if (a.states[s].childCount != 0)
                shapeOf[s] = shapeIds.at(differs[s]);
        }
    }
    std::vector<ByteSet>().swap(differs);
    Plan plan;
    a.shapeMap.assign(256 * 256, kOut);
    plan.shapeStart.assign(shapes.size() + 1, 0);
    for (size_t sh = 0; sh < shapes.size(); ++sh) {
        uint16_t place = 0;
        for (uint32_t b = 0; b < 256; ++b) {
            if ((shapes[sh][b >> 6] >> (b & 63)) & 1) {
                a.shapeMap[b * 256 + sh] = place++;
                plan.shapeBytes.push_back(static_cast<uint8_t>(b));
            }
        }
        plan.shapeStart[sh + 1] = static_cast<uint32_t>(plan.shapeBytes.size());
    }

    // Where each row goes, with its header before it: the root's first
    // (cells 0 to 255), then breadth-first, so the states near the root
    // share cache lines.
    plan.ref.assign(nodeCount, 0);
    plan.header.assign(nodeCount, 0);
    {
        size_t cellCount = 256;
        for (size_t s = 1; s < nodeCount; ++s) {
            const State& st = a.states[s];
            if (st.childCount == 0) {
                plan.ref[s] = plan.ref[static_cast<size_t>(owner[s])];
                continue;
            }
            cellCount += 1;
            const uint32_t shape = shapeOf[s];
            plan.ref[s] = (uint64_t(cellCount) << kRowShift) | shape;
            if (based[s])
                plan.header[s] = plan.ref[static_cast<size_t>(owner[static_cast<size_t>(st.fail)])];
            cellCount += plan.shapeStart[shape + 1] - plan.shapeStart[shape];
        }
        a.wide = options.wideCells || cellCount >= (size_t(1) << (32 - kRowShift));
        if (a.wide)
            a.wideCells.assign(cellCount);
        else
            a.narrowCells.assign(cellCount);
        a.cellReport.resize(cellCount);
    }
    std::vector<uint8_t>().swap(shapeOf);
    std::vector<uint8_t>().swap(based);
    std::vector<int32_t>().swap(owner);

    // The keywords of each report: a run made ready, longest first, while
    // the runs stay within their budget; past it the report gathers them
    // along the chain nodes. A state where no keyword ends reports those of
    // the first state of its suffix chain where one does.
    a.bytes.shrink_to_fit(); // the texts point into it from here on
    std::vector<uint32_t> nodeOf(nodeCount, 0); // chain node + 1 of each state where a keyword ends
    for (size_t s = 1; s < nodeCount; ++s) {
        if (keywordAt[s] == kNone)
            continue;
        nodeOf[s] = static_cast<uint32_t>(a.chain.size() + 1);
        ChainNode node;
        node.pattern = kept[static_cast<size_t>(keywordAt[s])];
        node.pattern.text = a.bytes.data() + keptOffsets[static_cast<size_t>(keywordAt[s])];
        const int32_t next = dictLink[s];
        node.next = next != kNone ? nodeOf[static_cast<size_t>(next)] : 0;
        a.chain.push_back(node);
    }
    std::vector<int32_t>().swap(dictLink);
    std::vector<int32_t>().swap(keywordAt);
    const size_t budget = options.gatheredReports ? 0 : 2 * a.chain.size() + 4096;
    std::vector<std::pair<uint32_t, uint32_t>> cellsOf(a.chain.size()); // start and count cells of each node
    bool gathered = false;
    for (size_t i = 0; i < a.chain.size(); ++i) {
        uint32_t length = 0;
        for (uint32_t n = static_cast<uint32_t>(i + 1); n != 0; n = a.chain[n - 1].next)
            ++length;
        if (a.runs.size() + length > budget) {
            cellsOf[i] = {static_cast<uint32_t>(i), length | kGathered};
            gathered = true;
            continue;
        }
        cellsOf[i] = {static_cast<uint32_t>(a.runs.size()), length};
        for (uint32_t n = static_cast<uint32_t>(i + 1); n != 0; n = a.chain[n - 1].next)
            a.runs.push_back(a.chain[n - 1].pattern);
    }
    a.runs.shrink_to_fit();
    std::vector<AcPattern>().swap(a.patterns);
    std::vector<size_t>().swap(a.offsets);

    plan.report.assign(nodeCount, kNoReport);
    for (size_t s = 1; s < nodeCount; ++s) {
        const int32_t rs = a.states[s].report;
        if (rs == kNone)
            continue;
        const uint32_t node = nodeOf[static_cast<size_t>(rs)] - 1;
        const auto& c = cellsOf[node];
        if (c.second & kGathered) {
            plan.report[s] = kGathered | c.first;
        } else if (c.first <= kRunMask && c.second < 128) {
            plan.report[s] = c.first | (c.second << kRunBits);
        } else {
            // A run out of the word's reach: gathered along the chain.
            plan.report[s] = kGathered | node;
            gathered = true;
        }
    }
    if (!gathered)
        std::vector<ChainNode>().swap(a.chain);
    if (a.wide)
        fillRows(a, a.wideCells.data(), plan);
    else
        fillRows(a, a.narrowCells.data(), plan);
    std::vector<State>().swap(a.states);
    std::vector<uint8_t>().swap(a.edgeByte);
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

void acdetail::finalizeWithOptions(AcAutomata* automata, const LayoutOptions& options)
{
    if (!automata || automata->finalized)
        return;
    build(*automata, options);
    automata->finalized = true;
    automata->state = 0;
    automata->position = 0;
}

bool acdetail::usesWideCells(const AcAutomata* automata)
{
    return automata && automata->wide;
}

void ac_automata_finalize(AcAutomata* automata)
{
    acdetail::finalizeWithOptions(automata, acdetail::LayoutOptions());
}

namespace {

/** A report word as the start of its keywords among the runs and their count, or a chain node and the gathered flag. */
inline void reportOf(uint32_t word, uint32_t& start, uint32_t& count)
{
    if (word & kGathered) {
        start = word & ~kGathered;
        count = kGathered;
    } else {
        start = word & kRunMask;
        count = word >> kRunBits;
    }
}

/** Calls the callback for the keywords of one report at `position`; its answer. */
int report(AcAutomata& a, uint32_t start, uint32_t count, size_t position, void* param)
{
    AcMatch match;
    match.position = position;
    if (!(count & kGathered)) {
        match.patterns = a.runs.data() + start;
        match.count = count;
    } else {
        a.found.clear();
        for (uint32_t n = start + 1; n != 0; n = a.chain[n - 1].next)
            a.found.push_back(a.chain[n - 1].pattern);
        match.patterns = a.found.data();
        match.count = a.found.size();
    }
    return a.callback(&match, param);
}

// Long texts are searched in blocks, each cut into lanes that are walked
// side by side, one byte of each in turn: the walks are independent, so
// their memory loads overlap instead of waiting for each other. Every lane
// starts at the root `maxLength - 1` bytes before its part (from the
// part's first byte on, the state then agrees with a walk from the text's
// start: a state is a suffix of at most `maxLength` bytes, the last of them
// the byte just read; the first such bytes of a search are walked alone
// first, so that every lane's lead-in lies inside the text). Each lane's
// states go to a trace, one row of all lanes per byte; the reports are
// taken from it afterwards, lane by lane, so they come in text order.

template <class Cell>
Cell* traceOf(AcAutomata& a, size_t cells);

template <>
uint32_t* traceOf<uint32_t>(AcAutomata& a, size_t cells)
{
    if (a.trace32.size() < cells)
        a.trace32.resize(cells);
    return a.trace32.data();
}

template <>
uint64_t* traceOf<uint64_t>(AcAutomata& a, size_t cells)
{
    if (a.trace64.size() < cells)
        a.trace64.resize(cells);
    return a.trace64.data();
}

/** The lanes of a trace row in which a keyword ends, as bits. */
inline uint32_t reportLanes(const uint32_t* row)
{
#if defined(__SSE2__)
    uint32_t mask = 0;
    for (size_t q = 0; q < kLanes / 4; ++q) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * q));
        mask |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(v, 31 - 8)))) << (4 * q);
    }
    return mask;
#else
    uint32_t mask = 0;
    for (size_t l = 0; l < kLanes; ++l)
        mask |= ((row[l] >> 8) & 1u) << l;
    return mask;
#endif
}

inline uint32_t reportLanes(const uint64_t* row)
{
    uint32_t mask = 0;
    for (size_t l = 0; l < kLanes; ++l)
        mask |= static_cast<uint32_t>((row[l] >> 8) & 1u) << l;
    return mask;
}

/**
 * Walks the block of kLanes lanes of `L` bytes from `at` (at >= warm) and
 * reports what ends in it; `r` becomes the state at its end. 1 when the
 * callback stopped the search (the automaton then holds the state and
 * position of the stop), 0 otherwise.
 */
template <class Cell, size_t L>
int laneBlock(AcAutomata& a, const Walk<Cell>& w, const uint8_t* bytes, size_t at, size_t warm, Cell& r,
              void* param)
{
    const size_t rows = warm + L;
    Cell* const trace = traceOf<Cell>(a, (rows + 1) * kLanes);
    std::fill(trace, trace + kLanes, Cell(0));
    const uint8_t* const lead = bytes + at - warm; // the first byte of lane 0's lead-in
    {
        const uint8_t* __restrict tp = lead;
        Cell* __restrict tr = trace + kLanes;
        for (size_t t = 0; t < rows; ++t, ++tp, tr += kLanes) {
            const Cell* before = tr - kLanes;
#pragma GCC unroll 16
            for (size_t l = 0; l < kLanes; ++l)
                tr[l] = w.step(before[l], tp[l * L]);
        }
    }
    r = trace[rows * kLanes + kLanes - 1];
    if (!a.callback)
        return 0;
    // The reports, lane by lane: first where they are (independent loads,
    // which overlap), then the calls. Row t + 1 of the trace is the state
    // after byte t of each lane, row t the state before it.
    for (size_t l = 0; l < kLanes; ++l)
        a.laneRows[l].clear();
    for (size_t t = warm; t < rows; ++t) {
        for (uint32_t m = reportLanes(trace + (t + 1) * kLanes); m != 0; m &= m - 1)
            a.laneRows[__builtin_ctz(m)].push_back(static_cast<uint32_t>(t));
    }
    a.hits.clear();
    for (size_t l = 0; l < kLanes; ++l) {
        for (uint32_t t : a.laneRows[l]) {
            Hit h;
            const size_t cell = static_cast<size_t>(w.locate(trace[t * kLanes + l], lead[l * L + t]));
            reportOf(a.cellReport[cell], h.start, h.count);
            h.end = at + l * L + (t - warm) + 1;
            if (!(h.count & kGathered))
                __builtin_prefetch(a.runs.data() + h.start);
            a.hits.push_back(h);
        }
    }
    for (size_t i = 0; i < a.hits.size(); ++i) {
        const Hit& h = a.hits[i];
        if (report(a, h.start, h.count, a.position + h.end, param) != 0) {
            // The state there: the lane's, found again from the trace.
            const size_t l = (h.end - 1 - at) / L;
            const size_t t = h.end - 1 - at - l * L + warm;
            a.state = trace[(t + 1) * kLanes + l];
            a.position += h.end;
            return 1;
        }
    }
    return 0;
}

template <class Cell>
int searchCells(AcAutomata& a, const Cell* cells, const uint8_t* bytes, size_t length, void* param)
{
    const Walk<Cell> w{cells, a.shapeMap.data()};
    const size_t warm = a.maxLength > 0 ? a.maxLength - 1 : 0;
    Cell r = static_cast<Cell>(a.state);
    size_t i = 0;
    // One byte after another from the state the search is in, to `end`.
    auto alone = [&](size_t end) {
        for (; i < end; ++i) {
            const Cell cell = w.locate(r, bytes[i]);
            r = cells[cell];
            if (!(r & kReportBit) || !a.callback)
                continue;
            uint32_t start = 0, count = 0;
            reportOf(a.cellReport[static_cast<size_t>(cell)], start, count);
            if (report(a, start, count, a.position + i + 1, param) != 0) {
                a.state = r;
                a.position += i + 1;
                return 1;
            }
        }
        return 0;
    };
    if (alone(std::min(warm, length)) != 0)
        return 1;
    // Blocks of long lanes, then shorter ones for what is left, as long as
    // a lane's lead-in is at most half its length.
    constexpr size_t kLong = 1000, kMedium = 250, kShort = 64;
    while (length - i >= kLanes * kLong && 2 * warm <= kLong) {
        if (laneBlock<Cell, kLong>(a, w, bytes, i, warm, r, param) != 0)
            return 1;
        i += kLanes * kLong;
    }
    while (length - i >= kLanes * kMedium && 2 * warm <= kMedium) {
        if (laneBlock<Cell, kMedium>(a, w, bytes, i, warm, r, param) != 0)
            return 1;
        i += kLanes * kMedium;
    }
    while (length - i >= kLanes * kShort && 2 * warm <= kShort) {
        if (laneBlock<Cell, kShort>(a, w, bytes, i, warm, r, param) != 0)
            return 1;
        i += kLanes * kShort;
    }
    if (alone(length) != 0)
        return 1;
    a.state = r;
    a.position += length;
    return 0;
}

} // namespace

int ac_automata_search(AcAutomata* automata, const AcText* text, void* param)
{
    if (!automata || !automata->finalized || !text || (!text->text && text->length > 0))
        return -1;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text->text);
    if (automata->wide)
        return searchCells(*automata, automata->wideCells.data(), bytes, text->length, param);
    return searchCells(*automata, automata->narrowCells.data(), bytes, text->length, param);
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
