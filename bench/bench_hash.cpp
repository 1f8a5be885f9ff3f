// bench-libs: plat_basekit
//
// The text hash that market-code switches use, against comparing the text with
// each candidate byte by byte (the baseline a switch on texts would do).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "basekit/crc64.h"

namespace {

const std::vector<std::string>& candidates()
{
    static const std::vector<std::string> c = {"CFFEX", "SHFE", "CZCE", "DCE", "GFEX", "INE", "HKEX", "HKIF", "SH", "SZ"};
    return c;
}

void BM_ByteCompareBaseline(benchmark::State& state)
{
    const std::string probe = "HKIF";
    for (auto _ : state) {
        int found = -1;
        for (size_t i = 0; i < candidates().size(); ++i) {
            const std::string& c = candidates()[i];
            if (c.size() == probe.size() && std::memcmp(c.data(), probe.data(), c.size()) == 0) {
                found = static_cast<int>(i);
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ByteCompareBaseline);

void BM_TextHash(benchmark::State& state)
{
    const std::string probe = "HKIF";
    for (auto _ : state)
        benchmark::DoNotOptimize(utils::hash(probe));
}
BENCHMARK(BM_TextHash);

void BM_TextHashLong(benchmark::State& state)
{
    const std::string probe(state.range(0), 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(utils::hash(probe));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TextHashLong)->Arg(64)->Arg(4096);

} // namespace

BENCHMARK_MAIN();
