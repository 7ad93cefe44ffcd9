// The RAM test's fill and compare over a 256 MiB block with both patterns
// (goal: under 0.5 s), beside a single memset and memcmp pass over the same
// block in the same run as the baseline.
#include "testapp/Engine/KB90Common/Platform/RAMTest.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBlock = 256u << 20;

class BenchRAMTest : public QF::KB90::LRAMTest
{
public:
    using LRAMTest::FillAndCompare;
};

void BM_FillAndCompareBothPatterns(benchmark::State& state)
{
    BenchRAMTest test;
    QF::KB90::LRAMTest::TestBuffer buffer(kBlock, 0, 1);
    QF::KB90::LRAMTest::TestBuffer patterns[2] = {{4096, 0, 1}, {4096, 0, 1}};
    const uint32_t words[2] = {0xAAAAAAAAu, 0x55555555u};
    for (int i = 0; i < 2; ++i) {
        uint32_t* data = static_cast<uint32_t*>(patterns[i].GetData());
        std::fill(data, data + 1024, words[i]);
    }
    for (auto _ : state)
        for (const auto& pattern : patterns)
            benchmark::DoNotOptimize(test.FillAndCompare(buffer, pattern));
    state.SetBytesProcessed(state.iterations() * int64_t(kBlock) * 4);
}
BENCHMARK(BM_FillAndCompareBothPatterns)->Unit(benchmark::kMillisecond);

// The machine's own bound: one plain write and one plain compare per pattern.
void BM_BaselineMemsetMemcmp(benchmark::State& state)
{
    std::vector<char> block(kBlock), reference(kBlock, 0x55);
    for (auto _ : state)
        for (int pattern : {0xAA, 0x55}) {
            std::memset(block.data(), pattern, kBlock);
            benchmark::DoNotOptimize(std::memcmp(block.data(), reference.data(), kBlock));
        }
    state.SetBytesProcessed(state.iterations() * int64_t(kBlock) * 4);
}
BENCHMARK(BM_BaselineMemsetMemcmp)->Unit(benchmark::kMillisecond);

} // namespace
