// The engine's own bookkeeping per block and its idle step, with four empty decks (goals: under
// 5 % of a 128-frame block's 2.9 ms, and under 0.5 ms per idle step).

#include "engine/tests/TestTrackData.h"

#include <engine/mixer/Mixer.h>
#include <engine/root/EngineControls.h>
#include <engine/root/TesselEngine.h>
#include <engine/root/TesselTimer.h>

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include "benchmarks/engine/BenchApplication.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct FourDecks
{
    FourDecks()
    {
        benchApplication();
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(4, 0, 8));
        map->findProperty("/Client/SupportedFileTypes")->setState(StateValue::fromQStringList({".flac"}));
        map->findProperty("/Configuration/InternalMixerMode")->setState(StateValue::makeString("true"));
        timer = vey::makeRefcounted<TesselTimer>(map);
        engine = vey::makeRefcounted<TesselEngine>(map, timer);
        EngineControls::create(*engine, vey::makeRefcounted<decktest::TestTrackDataFactory>());
    }

    vey::refptr<TesselStateMap> map;
    vey::refptr<TesselTimer> timer;
    vey::refptr<TesselEngine> engine;
};

void BM_EngineBlockFourDecks(benchmark::State& state)
{
    FourDecks rig;
    std::vector<float> left(128), right(128);
    float* outs[2] = {left.data(), right.data()};
    for (auto _ : state)
        rig.engine->processBlock({left.data(), right.data()}, outs, {}, {}, {}, nullptr, nullptr, 128);
    state.SetLabel("budget 128 frames = 2902 us");
}
BENCHMARK(BM_EngineBlockFourDecks)->Unit(benchmark::kMicrosecond);

void BM_EngineIdleFourDecks(benchmark::State& state)
{
    FourDecks rig;
    for (auto _ : state)
        rig.engine->idle();
}
BENCHMARK(BM_EngineIdleFourDecks)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Goal: the hand-over of three channels to their threads and back, under 100 µs (median). Empty
// channels cost less than a hand-over: the audio thread renders them itself.
void BM_MixerThreadedRoundTrip(benchmark::State& state)
{
    auto mixer = vey::makeRefcounted<Mixer>(4);
    mixer->setSampleRate(44100.0, 128);
    mixer->setVariant(Mixer::InternalThreaded);
    std::vector<float> left(128), right(128);
    const ChannelPair none{nullptr, nullptr};
    for (auto _ : state)
        mixer->render({left.data(), right.data()}, nullptr, none, none, none, none, 128);
}
BENCHMARK(BM_MixerThreadedRoundTrip)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A channel that takes its time: 150 us of work each block.
class BusyChannel : public vey::Dsp
{
public:
    void process(int, float**, int, float** outputs, int frames, int*, float**) override
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(150);
        while (std::chrono::steady_clock::now() < until) {
        }
        for (int c = 0; c < 2; ++c)
            std::fill(outputs[c], outputs[c] + frames, 0.01f);
    }
    void processEvents() override {}
    void processTempo(int, double) override {}
};

// Four channels of 150 us each, as four key-locked decks: the hand-over renders them side by
// side; "parallel" is the wall time of a block against the 600 us of rendering them in turn.
void BM_MixerThreadedBusyChannels(benchmark::State& state)
{
    auto mixer = vey::makeRefcounted<Mixer>(4);
    mixer->setSampleRate(44100.0, 128);
    mixer->setVariant(Mixer::InternalThreaded);
    std::vector<vey::refptr<BusyChannel>> nodes;
    for (unsigned i = 0; i < 4; ++i) {
        nodes.push_back(vey::makeRefcounted<BusyChannel>());
        mixer->channel(i).setNode(nodes.back().get(), 0);
    }
    std::vector<float> left(128), right(128);
    const ChannelPair none{nullptr, nullptr};
    // Paced as a card paces the blocks, so that the channel threads sleep between them.
    const auto period = std::chrono::microseconds(2902);
    auto next = std::chrono::steady_clock::now();
    double wall = 0.0;
    for (auto _ : state) {
        next += period;
        std::this_thread::sleep_until(next);
        const auto start = std::chrono::steady_clock::now();
        mixer->render({left.data(), right.data()}, nullptr, none, none, none, none, 128);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        wall += took;
        state.SetIterationTime(took);
    }
    state.counters["parallel"] = wall / double(state.iterations()) / 600e-6;
    state.SetLabel("serial 600 us");
}
BENCHMARK(BM_MixerThreadedBusyChannels)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

} // namespace
