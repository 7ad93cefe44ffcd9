// The engine's own bookkeeping per block and its idle step, with four empty decks (goals: under
// 5 % of a 128-frame block's 2.9 ms, and under 0.5 ms per idle step).

#include "TestTrackData.h"

#include <mixer/Mixer.h>
#include <root/EngineControls.h>
#include <root/TesselEngine.h>
#include <root/TesselTimer.h>

#include "statetree/StateMap.h"
#include "statetree/StateValue.h"
#include "statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include "BenchApplication.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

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

// Goal: the hand-over of three channels to their threads and back, under 100 µs (median).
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

} // namespace
