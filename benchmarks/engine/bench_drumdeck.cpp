// The drum deck's patch as the mixer channel renders it, against the real-time budget of one
// block (1024 frames at 44.1 kHz: 23.2 ms): the built-in patch in its instance, its sequencer
// playing a pattern on all eight lanes (a hit every 1/8 beat on each), each pad through three
// insert effects. The heap calls per block must stay 0. Beside it, the drum deck control's idle
// pass over its pads (their lanes, triggers and bound values), against its goal of 30 µs.

#include "benchmarks/common/AllocationCount.h"
#include "benchmarks/engine/BenchWav.h"

#include <engine/deck/controls/SpeedSliderControl.h>
#include <dsp/framework/wzStreamInfo.h>
#include <dsp/patch/X7PartTable.h>
#include <dsp/patch/X7Patch.h>
#include <engine/preferences/LocationControl.h>
#include <engine/root/TesselTimer.h>
#include <engine/sampler/BPCControl.h>
#include <engine/sampler/X7TesselInstance.h>
#include <dsp/units/instruments/DrumModule.h>
#include <dsp/units/sequencers/BPCSequencer.h>

#include <QTemporaryDir>

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Measures the drum deck at two levels. The first benchmark loads the built-in patch into an
// instance, fills its sequencer and drum module directly through chunks and parameters, and
// renders blocks through the instance. The second builds the control with its state map and timer
// and calls only its idle pass, rendering no audio. Both give up with an error if the patch did
// not load, and they share nothing but the constants.
constexpr int Frames = 1024;
constexpr double Budget = Frames / 44100.0;

void BM_HostedDrumDeckPatternPlaying(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("hit.wav");
    // Half a second of a decaying tone, which is one beat at the 120 set below; its envelope has
    // dropped to about 6 % by the last frame.
    writeStereo16Wav(path, 22050, [](int i, qint16& l, qint16& r) {
        l = r = qint16(std::sin(i * 0.07) * std::exp(-i / 8000.0) * 16000.0);
    });
    wzStreamInfo chain;
    chain.setSampleRate(44100.0f);
    chain.setBlockSize(Frames);
    chain.setTempo(120.0);
    vey::refptr<X7TesselInstance> instance = vey::makeRefcounted<X7TesselInstance>();
    X7Patch* patch = instance->loadPatch(BPCControl::PatchText, BPCControl::PatchSize);
    instance->setPatchAt(0, patch);
    instance->setStreamInfo(&chain);
    // The casts tie this to the patch's layout: part 0 must be the sequencer and part 1 the drum
    // module. A null patch or another unit type ends in the skip below.
    auto* sequencer = patch ? dynamic_cast<BPCSequencer*>(patch->part(0)->unit) : nullptr;
    auto* drums = patch ? dynamic_cast<DrumModule*>(patch->part(1)->unit) : nullptr;
    if (!sequencer || !drums) {
        state.SkipWithError("the drum-deck patch did not load");
        return;
    }
    const QByteArray file = path.toUtf8();
    BPCSequencer::Cell cells[BPCSequencer::MaxSteps];
    for (int s = 0; s < BPCSequencer::MaxSteps; ++s)
        cells[s] = {1u, 110};
    for (int p = 0; p < 8; ++p) {
        // The size includes the terminating zero that QByteArray keeps after its data.
        drums->setChunk(uint32_t(DrumModule::textChunk(p, 0, DrumModule::Wave)), file.constData(),
                        file.size() + 1);
        drums->setChunk(uint32_t(DrumModule::textChunk(p, 1, DrumModule::Wave)), file.constData(),
                        file.size() + 1);
        // One entry per slot, so DrumModule::Slots must not exceed three. The parameter takes the
        // type as a fraction of 12: 5 goes in as about 0.417.
        static const int kinds[3] = {5, 8, 3};
        for (int slot = 0; slot < DrumModule::Slots; ++slot)
            drums->setParameterValue(DrumModule::slotTypeRow(p, slot), float(kinds[slot]) / 12.0f);
        // The eight lanes use chunks 79 to 86 and all get the same cells. cells is a true array
        // here, so sizeof covers every step.
        sequencer->setChunk(79 + uint32_t(p), cells, sizeof cells);
    }
    sequencer->setParameterValue(0, 1.0f);
    std::vector<float> left(Frames), right(Frames);
    float* out[2] = {left.data(), right.data()};
    int block = 0;
    // Eight blocks are 8192 frames, about 186 ms, so the first hits and any first-block work are
    // over before the heap count is read.
    for (int i = 0; i < 8; ++i)
        instance->process(2, nullptr, 2, out, Frames, &block, nullptr);
    const long before = bench::allocations();
    for (auto _ : state) {
        instance->process(2, nullptr, 2, out, Frames, &block, nullptr);
        benchmark::DoNotOptimize(left.data());
    }
    bench::allocationsPerIteration(state, before);
    state.counters["voices"] = drums->activeVoices();
    // The inverted rate gives time / (iterations * Budget), a fraction and not per cent: 2.32 ms a
    // block shows as about 0.1.
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * Budget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HostedDrumDeckPatternPlaying)->Unit(benchmark::kMicrosecond);

void BM_DrumDeckIdlePass(benchmark::State& state)
{
    registerMappingTranslators();
    auto map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    map->setIdleThread();
    auto timer = vey::makeRefcounted<TesselTimer>(map);
    auto drums = vey::makeRefcounted<BPCControl>(0, timer, vey::refptr<LocationControl>(), nullptr, map,
                                                 vey::refptr<SpeedSliderControl>());
    if (!drums->sequencer()) {
        state.SkipWithError("the drum-deck patch did not load");
        return;
    }
    // Nothing changes between the calls, so this is the cost of a pass that finds no new work.
    for (auto _ : state)
        drums->idle();
    // Outside the timed loop, and before the references to the control, timer and map are dropped.
    drums->detach(false);
}
BENCHMARK(BM_DrumDeckIdlePass)->Unit(benchmark::kMicrosecond);

} // namespace
