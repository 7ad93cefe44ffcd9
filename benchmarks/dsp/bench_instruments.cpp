// The remaining instruments against the real-time budget of 1024 frames at 44.1 kHz (23.2 ms),
// with the allocations per iteration (goal 0). Organ goal: under 0.3 ms per 1024 frames, key
// clicks included; electric piano with sixteen voices: under 1.5 ms; vocal tract: under 0.3 ms.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/content/X7ContentItem.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/instruments/ElectricPianoModel.h"
#include "dsp/units/instruments/TonewheelOrgan.h"
#include "dsp/units/instruments/VocalSynth.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Twelve tables of eight wheels, 4410 frames each, filled with sines.
X7ContentItem* organWheels()
{
    const size_t perClass = 4410 * 8, header = 112;
    const size_t bytes = header + 12 * perClass * 2;
    auto* data = new uint8_t[bytes]();
    for (int c = 0; c < 12; ++c) {
        const int32_t start = int32_t(header / 2 + size_t(c) * perClass), length = int32_t(perClass);
        std::memcpy(data + 16 + 4 * c, &start, 4);
        std::memcpy(data + 64 + 4 * c, &length, 4);
    }
    auto* s = reinterpret_cast<int16_t*>(data + header);
    for (size_t i = 0; i < 12 * perClass; ++i)
        s[i] = int16_t(8000.0 * std::sin(0.01 * double(i)));
    auto* item = new X7ContentItem("bench-wheels.bin");
    item->setData(data, int32_t(bytes));
    return item;
}

// An organ with its wheels loaded and the first `pulled` parameters at full: the drawbars,
// then leakage, then the key click.
struct Stereo1024
{
    Stereo1024()
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(1024);
        stream.setOutputChannels(2);
    }
    wzStreamInfo stream;
};

// The stream is set up before the organ is made from it.
struct BenchOrgan : Stereo1024
{
    explicit BenchOrgan(int pulled)
    {
        organ.setStreamInfo(&stream);
        organ.installContent(organWheels(), "bench-wheels.bin");
        for (int d = 0; d < pulled; ++d)
            organ.setParameterValue(d, 1.0f);
    }
    TonewheelOrgan organ{nullptr, &stream};
};

} // namespace

// A full chord on all nine drawbars with leakage: every wheel is mixed.
static void BM_TonewheelOrganChord1024(benchmark::State& state)
{
    BenchOrgan rig(10);
    TonewheelOrgan& organ = rig.organ;
    for (int n : {48, 52, 55, 60, 64, 67, 72}) {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, 0x90, uint8_t(n), 100);
        organ.midiEvent(&e, 0);
    }
    std::vector<float> l(1024), r(1024);
    float* out[2] = {l.data(), r.data()};
    const long before = bench::allocations();
    for (auto _ : state) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        int flags = wzDSP::OutputSilent;
        organ.process(nullptr, out, 1024, &flags, 0);
        benchmark::DoNotOptimize(l.data());
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_TonewheelOrganChord1024)->Unit(benchmark::kMicrosecond);

// "Key Click" on and a key pressed and released every block, so every block starts a click.
static void BM_TonewheelOrganKeyClick1024(benchmark::State& state)
{
    BenchOrgan rig(11);
    TonewheelOrgan& organ = rig.organ;
    std::vector<float> l(1024), r(1024);
    float* out[2] = {l.data(), r.data()};
    X7MidiEvent on{}, off{};
    NoteEvent::make(on.bytes, 0x90, 60, 100);
    NoteEvent::make(off.bytes, 0x80, 60, 0);
    const long before = bench::allocations();
    for (auto _ : state) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        organ.midiEvent(&on, 0);
        int flags = wzDSP::OutputSilent;
        organ.process(nullptr, out, 1024, &flags, 0);
        organ.midiEvent(&off, 0);
        benchmark::DoNotOptimize(l.data());
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_TonewheelOrganKeyClick1024)->Unit(benchmark::kMicrosecond);

// Sixteen sounding notes with bell and noise on.
static void BM_ElectricPiano16Voices1024(benchmark::State& state)
{
    auto manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    patch.pool = manager.get();
    Stereo1024 stereo;
    wzStreamInfo& stream = stereo.stream;
    ElectricPianoModel piano(nullptr, &stream);
    piano.attachToPatch(&patch);
    piano.setStreamInfo(&stream);
    piano.setParameterValue(piano.findParameter("Polyphony", 0), 1.0f);
    piano.setParameterValue(piano.findParameter("BellMix", 0), 0.8f);
    piano.setParameterValue(piano.findParameter("NoiseMix", 0), 0.8f);
    piano.setParameterValue(piano.findParameter("Decay", 0), 1.0f);
    std::vector<float> l(1024), r(1024);
    float* out[2] = {l.data(), r.data()};
    int flags = 0;
    piano.process(out, out, 1024, &flags, 0);
    for (int n = 0; n < 16; ++n) {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, 0x90, uint8_t(60 + 2 * n), 100);
        piano.midiEvent(&e, 0);
    }
    const long before = bench::allocations();
    for (auto _ : state) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        flags = wzDSP::OutputSilent;
        piano.process(out, out, 1024, &flags, 0);
        benchmark::DoNotOptimize(l.data());
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_ElectricPiano16Voices1024)->Unit(benchmark::kMicrosecond);

// The tract alone (no children), gliding through phonemes.
static void BM_VocalSynthTract1024(benchmark::State& state)
{
    Stereo1024 stereo;
    wzStreamInfo& stream = stereo.stream;
    VocalSynth voice(nullptr, &stream);
    voice.setStreamInfo(&stream);
    voice.setParameterValue(0, 1.0f); // both lattices
    uint8_t note[36] = {0x90, 60, 100};
    voice.midiEvent(note);
    std::vector<float> l(1024), r(1024);
    float* out[2] = {l.data(), r.data()};
    int n = 0;
    const long before = bench::allocations();
    for (auto _ : state) {
        uint8_t phoneme[36] = {0x90, uint8_t(80 + n++ % 19), 100};
        voice.midiEvent(phoneme);
        int flags = wzDSP::OutputSilent;
        voice.process(nullptr, out, 1024, &flags, 0);
        benchmark::DoNotOptimize(l.data());
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_VocalSynthTract1024)->Unit(benchmark::kMicrosecond);
