// Audio hot paths of the DSP spine. Each benchmark reports budget_pct: the time of
// one call in per cent of the real-time length of the block it renders at 44.1 kHz
// (the library prints an inverted rate with a spurious "s").
#include <engine/cores/ChannelDualFilterDsp.h>
#include <engine/cores/IsolatorFilter.h>
#include <engine/cores/ShelvingFilter.h>
#include <engine/cores/SpaceReverb.h>
#include <engine/nodes/AudioDelegate.h>
#include <engine/nodes/DspChain.h>
#include <dsp/framework/wzStreamInfo.h>
#include <engine/root/SyncStep.h>
#include <engine/sync/SyncInfo.h>
#include <engine/sync/SyncUpdater.h>
#include <engine/sync/Syncable.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Times six pieces of block work apart from the rest of the engine: a chain of empty nodes, a sync
// step, a reverb, two equalizers and a dual filter. Objects and buffers are built before the timed
// loop, so setup and allocation stay out of the result, and one iteration stands for one block.
// The same input block is fed again on each pass while the processor keeps its state from the pass
// before. reportBudget comes after the loop, with the frame count the loop rendered.
constexpr double Rate = 44100.0;

// Must run after the loop, when state.iterations() holds the final count. The library divides the
// value by the elapsed time and inverts it, leaving 100 * time per call / block length. For 128
// frames the block lasts 2.9025 ms, so 1000 calls of 29.025 us give 0.029025 s / 0.029025 s = 1
// per cent.
void reportBudget(benchmark::State& state, int frames)
{
    const double budget = frames / Rate;
    state.counters["budget_pct"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * budget / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The channel pointers refer to this object's own vectors, so a copy would still point into the
// source's buffers; keep instances in place. Output buffers start with the same test tones as
// inputs, not with silence.
struct Stereo
{
    explicit Stereo(int frames) : left(frames), right(frames)
    {
        // Steps of 0.05 and 0.07 radians a frame are about 351 Hz and 491 Hz at 44.1 kHz, so the
        // two sides carry different signals, at half of full scale.
        for (int i = 0; i < frames; ++i) {
            left[i] = std::sin(i * 0.05f) * 0.5f;
            right[i] = std::cos(i * 0.07f) * 0.5f;
        }
        channels[0] = left.data();
        channels[1] = right.data();
    }
    std::vector<float> left, right;
    float* channels[2];
};

// Empty overrides leave only the cost of the chain's own walk over its nodes.
class TrivialNode : public vey::Dsp
{
public:
    void process(int, float**, int, float**, int, int*, float**) override {}
    void processEvents() override {}
    void processTempo(int, double) override {}
};

class Member : public vey::Syncable, public vey::refcounted
{
public:
    double tempo() override { return 120.0; }
    // Reads info without a null check, so the caller must pass a valid one. Storing the beat gives
    // the call a visible effect.
    void applySync(const vey::refptr<vey::SyncInfo>& info, bool, int) override { beat = info->currentBeat; }
    void provideSync(vey::refptr<vey::SyncInfo>& info) override { info->tempo = 124.0; }
    void resetPhaseTo(const double&) override {}
    double beat = 0.0;
};

} // namespace

static void BM_DspChainProcess(benchmark::State& state)
{
    constexpr int Frames = 128;
    wzStreamInfo stream;
    stream.setBlockSize(Frames);
    auto chain = vey::makeRefcounted<vey::DspChain>();
    chain->setStreamInfo(&stream);
    // Holds a reference to each node through the timed loop, as the chain is handed raw pointers.
    std::vector<vey::refptr<vey::Dsp>> nodes;
    for (unsigned i = 0; i < 16; ++i) {
        nodes.push_back(vey::makeRefcounted<TrivialNode>());
        chain->setNode(nodes.back().get(), i);
    }
    std::vector<vey::refptr<vey::AudioDelegate>> delegates;
    for (int i = 0; i < 4; ++i) {
        delegates.push_back(vey::makeRefcounted<vey::AudioDelegate>());
        chain->addAudioDelegate(delegates.back().get());
    }
    Stereo out(Frames);
    for (auto _ : state) {
        // Inside the timed loop, so the figure covers event handling as well as rendering.
        chain->processEvents();
        chain->process(0, nullptr, 2, out.channels, Frames, nullptr, nullptr);
        // Makes the compiler treat the output as read, so that it cannot drop the writes.
        benchmark::ClobberMemory();
    }
    reportBudget(state, Frames);
}
BENCHMARK(BM_DspChainProcess);

static void BM_SyncStep16x4(benchmark::State& state)
{
    constexpr int Frames = 128;
    auto updater = vey::makeRefcounted<vey::SyncUpdater>();
    std::vector<vey::refptr<Member>> members;
    // 64 members in all: in each of the 16 groups the first is the master and the other three join
    // it.
    for (int g = 0; g < 16; ++g) {
        for (int m = 0; m < 4; ++m) {
            members.push_back(vey::makeRefcounted<Member>());
            if (m == 0)
                updater->setMaster(g, members.back());
            else
                updater->joinGroup(g, members.back());
        }
    }
    // One iteration is one step of the whole updater, so the budget figure is for all 16 groups
    // together, not for one.
    for (auto _ : state)
        benchmark::DoNotOptimize(runSyncStep(*updater, Frames, Rate));
    reportBudget(state, Frames);
}
BENCHMARK(BM_SyncStep16x4);

static void BM_SpaceReverb1024(benchmark::State& state)
{
    constexpr int Frames = 1024;
    auto reverb = std::make_unique<SpaceReverb>();
    reverb->predelay = 4103;
    reverb->directGain = 0.575f;
    reverb->inputDiffusion = 0.46f;
    reverb->sectionDiffusion = 0.55f;
    // Some of these values are tied by arithmetic: c2 = (1 + c1) / 2, c3 = c1 - 1 and c6 = (1 +
    // c4) / 2. Changing c1 or c4 alone breaks those relations.
    reverb->c1 = 0.9958066f;
    reverb->c2 = 0.9979033f;
    reverb->c3 = -0.0041934f;
    reverb->c4 = -0.3458931f;
    reverb->c5 = 0.6713489f;
    reverb->c6 = 0.3270535f;
    reverb->setSampleRate(static_cast<float>(Rate));
    Stereo in(Frames), out(Frames);
    for (auto _ : state) {
        reverb->process(in.channels, out.channels, Frames);
        benchmark::ClobberMemory();
    }
    reportBudget(state, Frames);
}
BENCHMARK(BM_SpaceReverb1024);

// gliding: every band's gain glides for the whole block (a tan and a pow per band
// and frame); otherwise all bands are settled.
static void BM_ShelvingFilter1024(benchmark::State& state)
{
    constexpr int Frames = 1024;
    const bool gliding = state.range(0) != 0;
    ShelvingFilter eq(static_cast<float>(Rate), {360.0f, 360.0f, 2000.0f, 2500.0f});
    Stereo in(Frames), out(Frames);
    bool up = true;
    for (auto _ : state) {
        if (gliding) {
            // Rearming the glide is kept off the clock. It has to happen before every block, or
            // later iterations would measure gains that have already arrived.
            state.PauseTiming();
            for (int b = 0; b < 4; ++b) {
                eq.gain(b).resetTo(up ? -15.0f : 6.0f);
                eq.gain(b).setTarget(up ? 6.0f : -15.0f);
            }
            // Alternates the direction, so rising and falling glides over the same span of 21
            // weigh equally in the mean.
            up = !up;
            state.ResumeTiming();
        }
        eq.process(in.channels, out.channels, Frames);
        benchmark::ClobberMemory();
    }
    reportBudget(state, Frames);
}
BENCHMARK(BM_ShelvingFilter1024)->ArgName("gliding")->Arg(1)->Arg(0);

static void BM_IsolatorFilter1024(benchmark::State& state)
{
    constexpr int Frames = 1024;
    IsolatorFilter iso(static_cast<float>(Rate), 250, 2500);
    for (int b = 0; b < 4; ++b)
        iso.gain(b).resetTo(1.0f);
    Stereo in(Frames), out(Frames);
    for (auto _ : state) {
        iso.process(in.channels, out.channels, Frames);
        benchmark::ClobberMemory();
    }
    reportBudget(state, Frames);
}
BENCHMARK(BM_IsolatorFilter1024);

// transition: the crossfade between the two sections runs for the whole block.
static void BM_DualFilter1024(benchmark::State& state)
{
    constexpr int Frames = 1024;
    const bool transition = state.range(0) != 0;
    ChannelDualFilterDsp f;
    f.prepare(static_cast<float>(Rate));
    f.lowPassSide = 1;
    f.lowPassCutoff = 800;
    f.updateCoefficients();
    // The coefficients are updated once with side 1 and once with side 0, so both settings have
    // been through the update before timing starts.
    f.lowPassSide = 0;
    f.highPassCutoff = 2000;
    f.updateCoefficients();
    Stereo in(Frames), out(Frames);
    for (auto _ : state) {
        if (transition) {
            state.PauseTiming();
            // Puts the blend back to its start for each block; otherwise it would carry on from
            // where the last block left it. The step function is selected last, once the blend has
            // its new target.
            f.blendB.resetTo(0.0f);
            f.blendB.setCoefficient(1.0f / 100000.0f);
            f.blendB.setTarget(1.0f);
            f.selectStepFunction();
            state.ResumeTiming();
        }
        // This filter is called per sample and channel, so one iteration is 2048 calls and their
        // overhead is part of the figure.
        for (int i = 0; i < Frames; ++i) {
            out.left[i] = f.process(0, in.left[i]);
            out.right[i] = f.process(1, in.right[i]);
        }
        benchmark::ClobberMemory();
    }
    reportBudget(state, Frames);
}
BENCHMARK(BM_DualFilter1024)->ArgName("transition")->Arg(0)->Arg(1);
