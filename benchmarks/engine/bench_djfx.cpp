// One channel's DJ effect per 128-frame block against its real-time length (2.9 ms at
// 44.1 kHz), one benchmark per effect type, switched on at full mix and settled before timing.
// Goals: every type under 20 us a block (under 1 % of the budget) with no heap call.

#include <engine/deck/events/EventManager.h>
#include <engine/mixer/ChannelDJFx.h>

#include "benchmarks/common/AllocationCount.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int Frames = 128;
constexpr double Rate = 44100.0;

void BM_ChannelDJFx128(benchmark::State& state)
{
    const int type = int(state.range(0));
    auto bus = std::make_shared<EventManager>();
    auto fx = vey::makeRefcounted<ChannelDJFx>(bus);
    fx->prepare(float(Rate), Frames);
    bus->post(new ChannelDJFxEvents::EffectChange(type));
    bus->post(new ChannelDJFxEvents::TurnOn);
    bus->post(new ChannelDJFxEvents::MixChange(1.0f));
    bus->post(new ChannelDJFxEvents::AmountChange(0.7f));
    bus->post(new ChannelDJFxEvents::RateChange(124.0f, 0.75f));
    std::vector<float> l(Frames), r(Frames);
    float* io[2] = {l.data(), r.data()};
    float phase = 0.0f;
    auto block = [&] {
        for (int i = 0; i < Frames; ++i, phase += 0.0627f) {
            l[size_t(i)] = 0.3f * std::sin(phase);
            r[size_t(i)] = 0.3f * std::cos(phase);
        }
        if (phase > 6283.0f)
            phase = 0.0f;
        fx->process(2, io, 2, io, Frames, nullptr, nullptr);
    };
    for (int i = 0; i < 2000; ++i)
        block();
    bus->dispatch();
    const long before = bench::heapCalls();
    for (auto _ : state) {
        block();
        benchmark::DoNotOptimize(l.data());
    }
    bench::heapCallsPerIteration(state, before);
    state.counters["budget_pct"] =
        benchmark::Counter(double(state.iterations()) * (Frames / Rate) / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChannelDJFx128)->DenseRange(0, DJFxInterface::FxTypeCount - 1)->Unit(benchmark::kMicrosecond);

} // namespace
