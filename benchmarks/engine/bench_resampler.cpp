// The up-sampling step of the playback thread: one 96000 Hz period from engine audio at 44100
// or 48000 Hz; compare with the period's real-time budget (256 frames at 96000 Hz: 2.67 ms).
#include "dsp/units/Resampler.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Channels: the eight of the player's card, or the two of a stereo pair (goal: under 10 us).
template <unsigned Channels> void BM_ResamplerPeriod(benchmark::State& state)
{
    constexpr unsigned Frames = 256;
    const float rate = float(state.range(0));
    vey::Resampler resampler(
        Channels, Channels, Frames, rate, 96000.0f,
        [](float** buffers, unsigned frames) {
            for (unsigned c = 0; c < Channels; ++c)
                for (unsigned f = 0; f < frames; ++f)
                    buffers[c][f] = 0.25f;
        },
        vey::Resampler::FourPointClamped);
    std::vector<std::vector<float>> out(Channels, std::vector<float>(Frames));
    std::vector<float*> pointers;
    for (auto& channel : out)
        pointers.push_back(channel.data());
    for (auto _ : state) {
        resampler.process(pointers.data());
        benchmark::DoNotOptimize(out[0][Frames - 1]);
    }
}
BENCHMARK_TEMPLATE(BM_ResamplerPeriod, 8)->Arg(44100)->Arg(48000);
BENCHMARK_TEMPLATE(BM_ResamplerPeriod, 2)->Arg(48000);

} // namespace
