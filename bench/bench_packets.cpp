// bench-libs: qv_records
//
// decodeCompressedBson on a packet of about 1 MB (125,000 rows of bar-like
// columns: three price columns, a five-per-row book column, a volume and a
// time column; 1,250,000 values), against inflating the same "Z" bytes
// alone with zlib (utils::zlibDecompress, the step the decoder starts
// with). Reported as the packet size, values per second and the ratio of
// the decoder's time to the inflate's (1.0 = no cost beyond inflating).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/logcenter.h"
#include "basekit/zlibcodec.h"
#include "common/bsondefs.h"
#include "records/quotepacket.h"

namespace {

// Builds one reproducible compressed packet and times two ways of consuming it. Integer columns
// are delta-packed by packColumn, placed in a BSON document, compressed and wrapped as the packet,
// while the compressed bytes are also kept on their own so that both passes work on the same
// input. The packet is made on the first call to sample() and shared afterwards; the benchmark
// makes that call before its loop, which keeps construction out of the timing.
constexpr int kRows = 125000;

// Appends bits least significant first.
struct BitWriter
{
    std::vector<unsigned char> bytes;
    // Total bits appended; bits % 8 is the next free position in the last byte, and 0 means a new
    // byte must be started.
    uint64_t bits = 0;
    // Bits of value above count are dropped, so the caller must choose a width that holds it. On
    // an empty writer, put(5, 3) sets bits 0 and 2 and leaves one byte, 0x05.
    void put(uint64_t value, unsigned count)
    {
        for (unsigned i = 0; i < count; ++i, ++bits) {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= static_cast<unsigned char>(1u << (bits % 8));
        }
    }
};

// The packed form of `values`: deltas that fit `w1` bits in the first stream, the rest in the second.
std::vector<unsigned char> packColumn(const std::vector<int32_t>& values, int32_t base, unsigned w1, unsigned w2)
{
    BitWriter selectors, first, second;
    uint32_t previous = static_cast<uint32_t>(base), firstCount = 0;
    for (int32_t v : values) {
        // Unsigned subtraction wraps instead of overflowing, and the top bit then gives the
        // direction. From 100 to 97 the delta is 0xFFFFFFFD, so add is false and magnitude is 3.
        const uint32_t delta = static_cast<uint32_t>(v) - previous;
        const bool add = delta < 0x80000000u;
        const uint32_t magnitude = add ? delta : 0u - delta;
        const bool inFirst = magnitude < (1u << w1);
        // Bit 1 is the direction and bit 0 the stream. With w1 = 4, a rise of 3 gives 3, a fall of
        // 3 gives 1 and a rise of 100 gives 2.
        selectors.put((add ? 2u : 0u) | (inFirst ? 1u : 0u), 2);
        if (inFirst) {
            first.put(magnitude, w1);
            ++firstCount;
        } else {
            second.put(magnitude, w2);
        }
        previous = static_cast<uint32_t>(v);
    }
    // The copy keeps the bit position, so the first stream follows the selectors without padding:
    // three values take 6 selector bits, and the stream begins at bit 6.
    BitWriter stream = selectors;
    for (uint64_t i = 0; i < first.bits; ++i)
        stream.put(first.bytes[i / 8] >> (i % 8), 1);
    for (uint64_t i = 0; i < second.bits; ++i)
        stream.put(second.bytes[i / 8] >> (i % 8), 1);
    std::vector<unsigned char> out;
    // A 20-byte header, least significant byte first. Its counts and widths locate the second
    // stream, at bit 2 * count + firstCount * w1.
    for (uint32_t word : {firstCount, uint32_t(w1), uint32_t(w2), uint32_t(values.size()), static_cast<uint32_t>(base)})
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(word >> (8 * i)));
    out.insert(out.end(), stream.bytes.begin(), stream.bytes.end());
    return out;
}

// A random walk with small steps and an occasional jump.
std::vector<int32_t> walk(std::mt19937& random, size_t count, int32_t start, int step, int jump)
{
    std::vector<int32_t> v(count);
    int32_t x = start;
    for (size_t i = 0; i < count; ++i) {
        const int range = random() % 16 == 0 ? jump : step;
        // The remainder lies in 0..2*range, so the move lies in -range..range; a step of 7 gives
        // -7..7.
        x += static_cast<int32_t>(random() % (2 * range + 1)) - range;
        v[i] = x;
    }
    return v;
}

struct Sample
{
    bson::BSONObj packet;
    std::vector<char> z;
    size_t values = 0;
};

const Sample& sample()
{
    static const Sample s = [] {
        // The fixed seed repeats the same data on each run. The walks share this generator, so
        // reordering them changes the columns.
        std::mt19937 random(20130102);
        bson::BSONObjBuilder payload;
        payload.append("F", BSON("market" << "SHFE" << "code" << "cu2405" << "period" << 60));
        bson::BSONObjBuilder c(payload.subobjStart("C"));
        c.append("SIZE", kRows);
        Sample out;
        auto add = [&](const char* name, const std::vector<int32_t>& values, unsigned w1, unsigned w2) {
            // Using the first value as base makes the first delta 0; an empty column must not read
            // values[0].
            const std::vector<unsigned char> bytes = packColumn(values, values.empty() ? 0 : values[0], w1, w2);
            c.appendBinData(name, static_cast<int>(bytes.size()), bson::BinDataGeneral, bytes.data());
            out.values += values.size();
        };
        std::vector<int32_t> times(kRows);
        // Neighbours differ by 60, which fits 7 bits, except at multiples of 240, where 60 + 64800
        // = 64860 needs the 20-bit stream.
        for (int i = 0; i < kRows; ++i)
            times[i] = 1357090200 + 60 * i + (i / 240) * 64800;
        add("t", times, 7, 20);
        // The widths must cover the walk's limits: 7 is below 16 (4 bits) and 3000 is below 65536
        // (16 bits).
        add("a", walk(random, kRows, 680000, 7, 3000), 4, 16);
        add("b", walk(random, kRows, 680100, 7, 3000), 4, 16);
        add("c", walk(random, kRows, 679900, 7, 3000), 4, 16);
        add("d", walk(random, 5 * kRows, 680000, 15, 20000), 5, 18);
        add("v", walk(random, kRows, 50000, 2000, 200000), 12, 24);
        // c writes into payload's buffer, so it must be closed before payload.obj() ends the
        // document.
        c.done();
        const bson::BSONObj doc = payload.obj();
        std::vector<unsigned char> z;
        utils::zlibCompress(doc.objdata(), static_cast<size_t>(doc.objsize()), z);
        out.z.assign(z.begin(), z.end());
        bson::BSONObjBuilder packet;
        packet.appendBinData("Z", static_cast<int>(z.size()), bson::BinDataGeneral, z.data());
        out.packet = packet.obj();
        return out;
    }();
    return s;
}

template <class F>
double secondsFor(F&& pass)
{
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DecodeCompressedPacket(benchmark::State& state)
{
    utils::CLogCenter::setLogEnabled(false);
    const Sample& s = sample();
    if (KQ::decodeCompressedBson(s.packet).isEmpty()) {
        state.SkipWithError("the sample packet does not decode");
        return;
    }
    double decodeSeconds = 0, inflateSeconds = 0;
    for (auto _ : state) {
        decodeSeconds += secondsFor([&] { benchmark::DoNotOptimize(KQ::decodeCompressedBson(s.packet).objsize()); });
        state.PauseTiming();
        // The benchmark's clock is paused here, but secondsFor reads its own clock, so the inflate
        // still counts towards the ratio.
        inflateSeconds += secondsFor([&] {
            std::vector<char> out;
            utils::zlibDecompress(s.z.data(), s.z.size(), out);
            benchmark::DoNotOptimize(out.data());
        });
        state.ResumeTiming();
    }
    state.counters["packet_bytes"] = static_cast<double>(s.packet.objsize());
    state.counters["values_per_s"] =
        benchmark::Counter(double(state.iterations()) * double(s.values), benchmark::Counter::kIsRate);
    state.counters["ratio_to_inflate"] = decodeSeconds / inflateSeconds;
}
BENCHMARK(BM_DecodeCompressedPacket)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
