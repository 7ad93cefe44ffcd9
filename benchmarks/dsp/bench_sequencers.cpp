// The pattern sequencers' audio path at 180 BPM in 128-frame blocks, as a share of the block
// budget (2.9 ms), with the heap calls per block: a poly step sequencer with twelve active
// lanes of thirty-second steps, a mono step sequencer with every step of its eight lanes on
// (chords in the note lane), and a loop automator with twelve gliding lanes.

#include "AllocationCount.h"

#include "patch/X7PartTable.h"
#include "patch/X7Patch.h"
#include "units/X7MidiPart.h"
#include "units/sequencers/LoopAutomator.h"
#include "units/sequencers/MonoStepSequencer.h"
#include "units/sequencers/PolyStepSequencer.h"

#include <dsp/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kBlockBudget = 128.0 / 44100.0;

void budgetShare(benchmark::State& state)
{
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every step of every lane on: the densest pattern the unit can hold.
std::vector<uint8_t> denseImage()
{
    std::vector<uint8_t> out(50, 0);
    const float length = 8.0f;
    std::memcpy(out.data(), &length, 4);
    for (int l = 0; l < PolyStepSequencer::NumLanes; ++l) {
        const float stepLength = 0.125f;
        const int32_t header[5] = {64, 0, 64, 1, 1};
        const std::size_t at = out.size();
        out.resize(at + 24);
        std::memcpy(out.data() + at, &stepLength, 4);
        std::memcpy(out.data() + at + 4, header, 20);
        for (int g = 0; g < 16; ++g) {
            out.push_back(0xFF);
            for (int k = 0; k < 8; ++k) {
                PolyStepSequencer::PolyStep s = PolyStepSequencer::DefaultStep;
                s.flags = 1;
                s.velocity = 100;
                const std::size_t p = out.size();
                out.resize(p + 32);
                std::memcpy(out.data() + p, &s, 32);
            }
        }
    }
    return out;
}

void BM_PolyStepSequencerDense(benchmark::State& state)
{
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setTempo(180.0);
    auto patch = std::make_unique<X7Patch>(nullptr, &stream);
    const std::string document = "<X7Patch><X7Part Type=\"PolyStepSequencer\" Name=\"Seq\"/></X7Patch>";
    patch->setChunk(x7Tag("chnk"), document.data(), static_cast<int>(document.size()));
    patch->setStreamInfo(&stream);
    patch->commitPendingParts();
    const auto image = denseImage();
    X7PartRecord* record = patch->newestTable()->elements[0].record;
    auto* seq = record ? dynamic_cast<PolyStepSequencer*>(record->unit) : nullptr;
    if (!seq) {
        state.SkipWithError("no sequencer");
        return;
    }
    seq->setChunk(83, image.data(), static_cast<int>(image.size()));
    const uint8_t pad[3] = {0x90, 36, 100};
    patch->midiEvent(pad);
    std::vector<float> left(128), right(128);
    float* outputs[2] = {left.data(), right.data()};
    const long before = bench::allocations();
    for (auto _ : state) {
        patch->process(nullptr, outputs, 128, nullptr, 0);
        stream.advance(128);
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_PolyStepSequencerDense);

template <typename Unit>
Unit* loadUnit(std::unique_ptr<X7Patch>& patch, wzStreamInfo& stream, const char* type)
{
    stream.setSampleRate(44100.0f);
    stream.setTempo(180.0);
    patch = std::make_unique<X7Patch>(nullptr, &stream);
    const std::string document =
        std::string("<X7Patch><X7Part Type=\"") + type + "\" Name=\"Seq\"/></X7Patch>";
    patch->setChunk(x7Tag("chnk"), document.data(), static_cast<int>(document.size()));
    patch->setStreamInfo(&stream);
    patch->commitPendingParts();
    X7PartRecord* record = patch->newestTable()->elements[0].record;
    return record ? dynamic_cast<Unit*>(record->unit) : nullptr;
}

void runBlocks(benchmark::State& state, X7Patch& patch, wzStreamInfo& stream)
{
    std::vector<float> left(128), right(128);
    float* outputs[2] = {left.data(), right.data()};
    const long before = bench::allocations();
    for (auto _ : state) {
        patch.process(nullptr, outputs, 128, nullptr, 0);
        stream.advance(128);
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}

void BM_MonoStepSequencerDense(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* seq = loadUnit<MonoStepSequencer>(patch, stream, "MonoStepSequencer");
    if (!seq) {
        state.SkipWithError("no sequencer");
        return;
    }
    MonoStepSequencer::MonoPattern p = seq->pattern(0);
    for (int n = 0; n < MonoStepSequencer::NumLanes; ++n) {
        auto& lane = p.lanes[n];
        lane.hasSteps = 1;
        lane.rate = 0; // 1/32
        lane.loopEnd = 64;
        for (auto& s : lane.steps) {
            s.flags = 1;
            s.chord = n == 0 ? 1 : 0;
            s.value = 0.5f;
        }
    }
    seq->setChunk(26, &p, sizeof p);
    const uint8_t pad[3] = {0x90, 36, 100};
    patch->midiEvent(pad);
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_MonoStepSequencerDense);

void BM_LoopAutomatorGliding(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* automator = loadUnit<LoopAutomator>(patch, stream, "LoopAutomator");
    if (!automator) {
        state.SkipWithError("no automator");
        return;
    }
    LoopAutomator::Pattern p = automator->pattern();
    for (auto& lane : p.lanes) {
        lane.hasPoints = 1;
        lane.rate = 0;
        lane.glide = 1;
        lane.loopEnd = 32;
        for (int k = 0; k < LoopAutomator::NumPoints; k += 2)
            lane.points[k] = {1, k % 4 ? 100.0f : -100.0f};
    }
    automator->setChunk(40, &p, sizeof p);
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_LoopAutomatorGliding);

} // namespace
