// The two pool synthesisers against the real-time budget of 1024 frames at 44.1 kHz (23.2 ms;
// goal for sixteen analogue voices: 1.5 ms): sixteen held notes rendered per block, and a
// block of notes started and let go, with the allocations per iteration (goal 0).

#include "benchmarks/common/AllocationCount.h"
#include "benchmarks/dsp/PoolSynthHost.h"

#include "dsp/content/X7ContentItem.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/instruments/Sampler.h"
#include "dsp/units/instruments/SuperAnalog.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Host = PoolSynthHost<1024>;

Sample* loopedSine()
{
    auto* s = new Sample("bench.wav");
    std::vector<float> frames(44100);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = 0.5f * std::sin(0.0628f * float(i));
    auto* bytes = new uint8_t[frames.size() * 4];
    std::memcpy(bytes, frames.data(), frames.size() * 4);
    s->setData(bytes, int32_t(frames.size() * 4));
    s->channels = 1;
    s->bitDepth = 32;
    s->frames = int32_t(frames.size());
    s->loopEnd = s->frames;
    s->loopLength = s->frames;
    return s;
}

} // namespace

static void BM_SuperAnalog16Voices1024(benchmark::State& state)
{
    Host host;
    SuperAnalog synth(nullptr, &host.stream);
    synth.attachToPatch(&host.patch);
    synth.setParameterValue(X7Synth::unitIndex(29), 0.5f);
    for (int n = 0; n < 16; ++n)
        host.send(synth, 0x90, uint8_t(40 + 2 * n), 100);
    host.block(synth);
    const long before = bench::allocations();
    for (auto _ : state)
        host.block(synth);
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_SuperAnalog16Voices1024)->Unit(benchmark::kMicrosecond);

static void BM_Sampler16Voices1024(benchmark::State& state)
{
    Host host;
    Sampler sampler(nullptr, &host.stream);
    sampler.attachToPatch(&host.patch);
    sampler.installContent(loopedSine(), "bench");
    for (int n = 0; n < 16; ++n)
        host.send(sampler, 0x90, uint8_t(40 + 2 * n), 100);
    host.block(sampler);
    const long before = bench::allocations();
    for (auto _ : state)
        host.block(sampler);
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_Sampler16Voices1024)->Unit(benchmark::kMicrosecond);

// The function modifiers of a full matrix: 64 voices of 16 rows each, every shape kind in
// turn, as one control tick evaluates them (goal: under 1% of a 1024-frame block, 232 us).
static void BM_ModulationShapes64Voices16Rows(benchmark::State& state)
{
    Host host;
    SuperAnalog synth(nullptr, &host.stream);
    constexpr int Voices = 64, Rows = 16;
    std::vector<X7Synth::VoiceCore::FunctionState> states(Voices * Rows);
    for (size_t i = 0; i < states.size(); ++i)
        states[i] = {X7Synth::FirstFunction + int(i % 18), 0.0f, 0.0f};
    float s = -1.0f;
    const long before = bench::allocations();
    for (auto _ : state) {
        float sum = 0.0f;
        for (X7Synth::VoiceCore::FunctionState& st : states) {
            sum += synth.shape(st.function, s, 0.37f, st);
            s = s > 1.0f ? -1.0f : s + 0.013f;
        }
        benchmark::DoNotOptimize(sum);
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_ModulationShapes64Voices16Rows)->Unit(benchmark::kMicrosecond);

// Notes in and out every block: the MIDI path and voice start take nothing from the heap.
static void BM_SuperAnalogNoteOnOff(benchmark::State& state)
{
    Host host;
    SuperAnalog synth(nullptr, &host.stream);
    synth.attachToPatch(&host.patch);
    const long before = bench::allocations();
    int note = 40;
    for (auto _ : state) {
        host.send(synth, 0x90, uint8_t(note), 100);
        host.send(synth, 0x80, uint8_t(note), 0);
        note = note == 90 ? 40 : note + 1;
        host.block(synth);
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_SuperAnalogNoteOnOff)->Unit(benchmark::kMicrosecond);

// A 1 MB format-0 file of notes with running status (goal: parsed under 20 ms).
static void BM_MidiFileParse1MB(benchmark::State& state)
{
    std::vector<uint8_t> image = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                                  1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
    image.push_back(0x00);
    image.push_back(0x90);
    image.push_back(60);
    image.push_back(100);
    while (image.size() < 1024 * 1024) {
        const uint8_t tail[] = {0x60, 62, 0, 0x00, 64, 100};
        image.insert(image.end(), tail, tail + sizeof tail);
    }
    const uint32_t length = uint32_t(image.size() - 22);
    for (int i = 0; i < 4; ++i)
        image[size_t(18 + i)] = uint8_t(length >> (24 - 8 * i));
    for (auto _ : state) {
        X7MidiFile file(image.data(), int(image.size()));
        benchmark::DoNotOptimize(file.trackCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_MidiFileParse1MB)->Unit(benchmark::kMillisecond);
