// The client's per-block routing from the host's buffers to the engine's block step.

#include "client/TesselClient.h"
#include "host/veyHost.h"
#include "RoutingFixture.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>

namespace {

// An engine whose block step only keeps the compiler from dropping the routing.
class SinkEngine : public TesselEngine
{
public:
    void processBlock(const ChannelPair& master, float* const* decks, const ChannelPair& cue,
                      const ChannelPair& zone, const ChannelPair&, float* const*, float* const*,
                      uint32_t frames) override
    {
        benchmark::DoNotOptimize(master);
        benchmark::DoNotOptimize(decks[7]);
        benchmark::DoNotOptimize(cue);
        benchmark::DoNotOptimize(zone);
        benchmark::DoNotOptimize(frames);
    }
};

void BM_ClientProcessAudio(benchmark::State& state)
{
    QTemporaryDir dir;
    auto map = makeRoutingStateMap(dir.path());
    auto host = vey::makeRefcounted<veyHost>(veyHost::FolderMap{}, map);
    auto client = vey::makeRefcounted<TesselClient>(host.get(), map, host->deviceManager());
    client->setEngine(vey::makeRefcounted<SinkEngine>());

    std::array<std::array<float, 128>, 10> buffers{};
    std::array<float*, 10> channels{};
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = buffers[i].data();
    for (auto _ : state)
        client->processAudio(nullptr, 2, channels.data() + 8, 8, channels.data(), 128);
    // Budget of a 128-frame block at 44.1 kHz.
    state.counters["budget_us"] = 128.0 / 44100.0 * 1e6;
}
BENCHMARK(BM_ClientProcessAudio);

} // namespace

BENCHMARK_MAIN();
