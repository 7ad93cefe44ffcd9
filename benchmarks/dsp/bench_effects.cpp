// The riser's effect pair per block: VacuumDelay then StereoReverb on a 128-frame stereo
// block at 48 kHz, the reverb alone, and the skip of a silent block. Each reports its share
// of the block's real-time budget (2.67 ms) as "of_budget".

#include "benchmarks/common/AllocationCount.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/units/X7PatchServices.h"
#include "dsp/units/effects/ConvolutionLeslie.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 128;
constexpr float kRate = 48000.0f;
constexpr double kBlockBudget = kFrames / static_cast<double>(kRate); // seconds

// The library prints an inverted rate with an "s" suffix: "26.7us" reads 0.0100, that is 1 %.
void budgetShare(benchmark::State& state)
{
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Released
{
    void operator()(wzDSP* d) const { d->release(); }
};
using Unit = std::unique_ptr<wzDSP, Released>;

struct Rig
{
    Rig()
    {
        stream.setSampleRate(kRate);
        stream.setBlockSize(kFrames);
        stream.setTempo(120.0);
        // A riser-like signal: noise, so that every tap and chain carries sound.
        std::srand(1);
        for (auto* ch : {&left, &right}) {
            ch->resize(kFrames);
            for (float& s : *ch)
                s = (static_cast<float>(std::rand()) / RAND_MAX - 0.5f) * 0.5f;
        }
    }
    Unit make(const char* type)
    {
        Unit unit(x7CreateUnit(type, nullptr, &stream));
        unit->setStreamInfo(&stream);
        return unit;
    }
    void render(wzDSP& unit, int extraFlags = 0)
    {
        float* channels[2] = {work[0].data(), work[1].data()};
        flags = extraFlags;
        unit.process(channels, channels, kFrames, &flags, 0);
    }
    void refill()
    {
        work[0] = left;
        work[1] = right;
    }

    wzStreamInfo stream;
    std::vector<float> left, right;
    std::vector<float> work[2] = {std::vector<float>(kFrames), std::vector<float>(kFrames)};
    int flags = 0;
};

// Goal: under 3 % of the budget (about 80 us) for the pair.
void BM_RiserPairBlock(benchmark::State& state)
{
    Rig rig;
    Unit delay = rig.make("VacuumDelay");
    Unit reverb = rig.make("StereoReverb");
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.refill();
        rig.render(*delay);
        rig.render(*reverb);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_RiserPairBlock);

void BM_StereoReverbBlock(benchmark::State& state)
{
    Rig rig;
    Unit reverb = rig.make("StereoReverb");
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.refill();
        rig.render(*reverb);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_StereoReverbBlock);

void BM_VacuumDelayBlock(benchmark::State& state)
{
    Rig rig;
    Unit delay = rig.make("VacuumDelay");
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.refill();
        rig.render(*delay);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_VacuumDelayBlock);

// The baseline of the per-block cost: copying the block in, as every case above does.
void BM_BlockCopyBaseline(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state) {
        rig.refill();
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    budgetShare(state);
}
BENCHMARK(BM_BlockCopyBaseline);

// Both units after their tails have run out: a silent block must cost no per-sample work.
void BM_RiserPairSilentSkip(benchmark::State& state)
{
    Rig rig;
    Unit delay = rig.make("VacuumDelay");
    Unit reverb = rig.make("StereoReverb");
    rig.left.assign(kFrames, 0.0f);
    rig.right.assign(kFrames, 0.0f);
    for (int i = 0; i < 20000 && !(rig.flags & wzDSP::OutputSilent && i > 1000); ++i) {
        rig.refill();
        rig.render(*delay, wzDSP::InputSilent);
        rig.render(*reverb, wzDSP::InputSilent);
    }
    if (!(rig.flags & wzDSP::OutputSilent))
        state.SkipWithError("the units never went silent");
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.render(*delay, wzDSP::InputSilent);
        rig.render(*reverb, wzDSP::InputSilent);
        benchmark::DoNotOptimize(rig.flags);
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_RiserPairSilentSkip);

// The dynamics units, equalisers and the vintage filter, one block each with every stage in
// use. Goal: each at most 2 % of the block's budget.
const char* const kEffectUnits[] = {"Compressor", "Dyn3Compressor", "Gate",         "DeEsser",
                                    "Maximizer",  "SafetyLimiter",  "ParametricEQ", "ThreeBandEQ",
                                    "GraphicEQ",  "KillEQ",         "VintageFilter"};

void setByName(wzDSP& unit, const char* name, float value)
{
    unit.setParameterValue(unit.findParameter(name, 0), value);
}

void BM_EffectUnitBlock(benchmark::State& state)
{
    Rig rig;
    const char* type = kEffectUnits[state.range(0)];
    Unit unit(x7CreateUnit(type, nullptr, &rig.stream));
    // Settings that keep the optional stages running: key filter, tilt, look-ahead, all bands.
    for (const char* in : {"LowCutIn", "HighCutIn"})
        setByName(*unit, in, 1.0f);
    for (const char* gain : {"LowGain", "LowMidGain", "HighMidGain", "HighGain", "MidGain", "Band1k"})
        setByName(*unit, gain, 0.7f);
    setByName(*unit, "KeyFilter", 0.5f);
    setByName(*unit, "LowSens", 0.8f);
    setByName(*unit, "LookAhead", 0.5f);
    setByName(*unit, "LfoDepth", 0.5f);
    unit->setStreamInfo(&rig.stream);
    state.SetLabel(type);
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.refill();
        rig.render(*unit);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_EffectUnitBlock)->DenseRange(0, 10);

// The equaliser with every band inactive: the sections must cost nothing beyond the copy.
void BM_ParametricEQInactive(benchmark::State& state)
{
    Rig rig;
    Unit unit = rig.make("ParametricEQ");
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.refill();
        rig.render(*unit);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_ParametricEQInactive);

// The 512-point response curve the screen asks for, on the control side. Goal: under 1 ms.
void BM_ParametricEQResponse(benchmark::State& state)
{
    Rig rig;
    Unit unit = rig.make("ParametricEQ");
    for (const char* in : {"LowCutIn", "HighCutIn"})
        setByName(*unit, in, 1.0f);
    for (const char* gain : {"LowGain", "LowMidGain", "HighMidGain", "HighGain"})
        setByName(*unit, gain, 0.7f);
    int size = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(unit->getChunk(27, size));
}
BENCHMARK(BM_ParametricEQResponse)->Unit(benchmark::kMicrosecond);

// One block of each utility and drive unit on eight channels of noise, by name. Goal: each at
// most 2 % of the block's budget.
const char* const kUtilityDriveUnits[] = {
    "StereoPanTrim", "StereoWidth",    "SurroundPan",   "StereoSurroundPan", "SurroundDownmix",
    "ChannelRouter", "SurroundTester", "AudioRecorder", "Oscilloscope",      "TuningReference",
    "Metronome",     "Enhancer",       "Pumper",        "AmpSimulator",      "Distortion",
    "TubeDrive",     "FuzzWah",        "ChordDisplay",
};

void BM_UtilityDriveUnitBlock(benchmark::State& state)
{
    const char* name = kUtilityDriveUnits[state.range(0)];
    state.SetLabel(name);
    Rig rig;
    Unit unit = rig.make(name);
    // Sound everywhere: the tone, the click and the stages that are off by default are on.
    for (const char* on : {"On", "Fuzz"}) {
        const int index = unit->findParameter(on, 0);
        if (index >= 0)
            unit->setParameterValue(index, 1.0f);
    }
    std::vector<float> channels[8];
    for (auto& c : channels)
        c = rig.left;
    float* pointers[8];
    const long before = bench::allocations();
    for (auto _ : state) {
        for (int c = 0; c < 8; ++c) {
            std::copy(rig.left.begin(), rig.left.end(), channels[c].begin());
            pointers[c] = channels[c].data();
        }
        rig.flags = 0x700000;
        unit->process(pointers, pointers, kFrames, &rig.flags, 0);
        benchmark::DoNotOptimize(pointers[0]);
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_UtilityDriveUnitBlock)
    ->DenseRange(0, sizeof kUtilityDriveUnits / sizeof *kUtilityDriveUnits - 1);

// The baseline of the case above: copying eight channels in.
void BM_EightChannelCopyBaseline(benchmark::State& state)
{
    Rig rig;
    std::vector<float> channels[8];
    for (auto& c : channels)
        c = rig.left;
    for (auto _ : state) {
        for (auto& c : channels)
            std::copy(rig.left.begin(), rig.left.end(), c.begin());
        benchmark::DoNotOptimize(channels[0].data());
    }
    budgetShare(state);
}
BENCHMARK(BM_EightChannelCopyBaseline);

// The modulation, rhythm and shifter units, one block of noise each with their sweeps and
// feedback running. Goal: each under 2 % of the block's budget.
const char* const kModulationUnits[] = {
    "Chorus",        "Flanger",    "Phaser",      "VintageTremolo", "FrequencyShifter",
    "TranceGate",    "Ensemble",   "MultiChorus", "VintageChorus",  "VintageFlanger",
    "VintagePhaser", "BeatCutter", "Spectral"};

void BM_ModulationUnitBlock(benchmark::State& state)
{
    const char* name = kModulationUnits[state.range(0)];
    state.SetLabel(name);
    Rig rig;
    Unit unit(x7CreateUnit(name, nullptr, &rig.stream));
    for (const char* row : {"Feedback", "Depth", "Mix", "LfoWave"}) {
        const int index = unit->findParameter(row, 0);
        if (index >= 0)
            unit->setParameterValue(index, 0.8f);
    }
    unit->setStreamInfo(&rig.stream);
    const long before = bench::allocations();
    // The song moves on, so that the grid units keep starting steps.
    double beat = 0.0;
    for (auto _ : state) {
        beat += kFrames * rig.stream.beatsPerSample();
        rig.stream.setBeatPosition(beat);
        rig.refill();
        rig.render(*unit);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_ModulationUnitBlock)->DenseRange(0, sizeof kModulationUnits / sizeof *kModulationUnits - 1);

// The voice effects on a 128-frame stereo block at 48 kHz: the talk box with its LFO moving the
// vowel, the vocoder in each engine with a tone modulating noise. Goal: each under 2 % of the
// block's budget; the digital engine's frame analysis lands in every 360th decimated sample,
// so its figure is the amortised one.
void BM_VoiceEffectBlock(benchmark::State& state)
{
    static const char* const labels[] = {"TalkBox", "Vocoder Digital", "Vocoder Analog"};
    state.SetLabel(labels[state.range(0)]);
    Rig rig;
    const bool vocoder = state.range(0) > 0;
    Unit unit(x7CreateUnit(vocoder ? "Vocoder" : "TalkBox", nullptr, &rig.stream));
    if (vocoder) {
        unit->setParameterValue(unit->findParameter("Mode", 0), state.range(0) == 1 ? 0.0f : 1.0f);
        unit->setParameterValue(unit->findParameter("Bands", 0), 1.0f);
        for (int i = 0; i < kFrames; ++i)
            rig.left[i] = 0.4f * static_cast<float>(std::sin(0.04 * i));
    } else {
        unit->setParameterValue(unit->findParameter("LfoDepth", 0), 1.0f);
        unit->setParameterValue(unit->findParameter("LfoRate", 0), 1.0f);
    }
    unit->setStreamInfo(&rig.stream);
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.refill();
        rig.render(*unit);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_VoiceEffectBlock)->DenseRange(0, 2);

} // namespace

// The delays, reverbs and the granular delay, one 128-frame stereo block each with every
// stage sounding. Goal: each under 2 % of the block's budget; GrainCloud with eight voices.
const char* const kDelayReverbUnits[] = {"Delay",         "DynamicDelay",    "TapeDelay",
                                         "MultiTapDelay", "NonLinearReverb", "EconomyReverb",
                                         "SpringReverb",  "GrainCloud",      "FilterTapDelay"};

void BM_DelayReverbBlock(benchmark::State& state)
{
    Rig rig;
    const char* type = kDelayReverbUnits[state.range(0)];
    Unit unit(x7CreateUnit(type, nullptr, &rig.stream));
    for (const char* on : {"On1", "On2", "On3"})
        setByName(*unit, on, 1.0f);
    setByName(*unit, "Shape", 1.0f); // the longer reverse chain
    // Grains: 100 Hz, eight clock periods long, so that all eight voices overlap.
    setByName(*unit, "Rate", 1.0f);
    setByName(*unit, "Length", 1.0f);
    setByName(*unit, "Probability", 1.0f);
    setByName(*unit, "RandomPitch", 0.5f);
    setByName(*unit, "ModMode", 0.2f); // a modulated pre-line ("Sine")
    unit->setStreamInfo(&rig.stream);
    // Past the fade-ins, so that every path carries sound.
    for (int i = 0; i < 400; ++i) {
        rig.refill();
        rig.render(*unit);
    }
    state.SetLabel(type);
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.refill();
        rig.render(*unit);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_DelayReverbBlock)->DenseRange(0, 8);

// The rotary speakers and the surround reverb. Goals: RotarySpeaker (either model) under 3 %,
// ConvolutionLeslie with a 760-sample response set under 2 %, SurroundReverb on five channels
// under 4 % of the block's budget.
namespace {

// A patch stand-in whose content cache already holds a response set, as the device's does.
struct ResponsePatch : wzDSP, X7PatchServices
{
    ResponsePatch() : wzDSP(nullptr, nullptr), cache(new DefaultX7PathHandler)
    {
        constexpr int length = 760, rows = 32;
        auto* sample = new Sample(ConvolutionLeslie::ResponsePath);
        sample->channels = 1;
        sample->bitDepth = 32;
        sample->frames = length * rows;
        sample->loopLength = length;
        sample->loopEnd = length;
        auto* bytes = new uint8_t[sizeof(float) * length * rows];
        auto* values = reinterpret_cast<float*>(bytes);
        for (int i = 0; i < length * rows; ++i)
            values[i] = 0.5f * std::exp(-0.01f * static_cast<float>(i % length)) * ((i * 7) % 3 - 1.0f);
        sample->setData(bytes, static_cast<int32_t>(sizeof(float) * length * rows));
        X7ContentItem::release(cache.registerItem(sample, true, true));
    }
    X7RenderContext* renderContext() override { return nullptr; }
    veyPlugin::IDSPInterface* playTarget() override { return nullptr; }
    X7ContentCache* contentCache() override { return &cache; }
    X7ContentCache cache;
};

} // namespace

void BM_RotarySpeakerBlock(benchmark::State& state)
{
    Rig rig;
    Unit unit(x7CreateUnit("RotarySpeaker", nullptr, &rig.stream));
    setByName(*unit, "Model", state.range(0) ? 1.0f : 0.0f);
    setByName(*unit, "Drive", 0.8f);
    unit->setStreamInfo(&rig.stream);
    state.SetLabel(state.range(0) ? "model B" : "model A");
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.refill();
        rig.render(*unit);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_RotarySpeakerBlock)->DenseRange(0, 1);

void BM_ConvolutionLeslieBlock(benchmark::State& state)
{
    Rig rig;
    ResponsePatch patch;
    Unit unit(x7CreateUnit("ConvolutionLeslie", &patch, &rig.stream));
    unit->setStreamInfo(&rig.stream);
    if (!dynamic_cast<ConvolutionLeslie*>(unit.get())->hasResponses())
        state.SkipWithError("no response set");
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.refill();
        rig.render(*unit);
        benchmark::DoNotOptimize(rig.work[0].data());
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_ConvolutionLeslieBlock);

void BM_SurroundReverbBlock(benchmark::State& state)
{
    Rig rig;
    Unit unit(x7CreateUnit("SurroundReverb", nullptr, &rig.stream));
    setByName(*unit, "ERType", 13.0f / 15.0f); // reflections on every line
    unit->setStreamInfo(&rig.stream);
    std::vector<float> channels[5];
    float* pointers[5];
    auto fill = [&] {
        for (int c = 0; c < 5; ++c) {
            channels[c] = c % 2 ? rig.right : rig.left;
            pointers[c] = channels[c].data();
        }
    };
    for (int i = 0; i < 40; ++i) {
        fill();
        rig.flags = 0;
        unit->process(pointers, pointers, kFrames, &rig.flags, 0);
    }
    const long before = bench::allocations();
    for (auto _ : state) {
        for (int c = 0; c < 5; ++c)
            std::copy(c % 2 ? rig.right.begin() : rig.left.begin(), c % 2 ? rig.right.end() : rig.left.end(),
                      channels[c].begin());
        rig.flags = 0;
        unit->process(pointers, pointers, kFrames, &rig.flags, 0);
        benchmark::DoNotOptimize(pointers[0]);
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_SurroundReverbBlock);
