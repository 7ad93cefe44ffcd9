// The mixer's audio path against the real-time budget of a 512-frame block at 44.1 kHz
// (11.6 ms). Goals: one settled channel chain under 40 us; the shelving equaliser while its
// gains glide under 5 % of the block; four decks through the internal routine under 10 %.

#include <engine/mixer/ChannelEqualizer.h>
#include <engine/mixer/Mixer.h>
#include <engine/mixer/MixerChannelControl.h>
#include <engine/mixer/MixerControl.h>

#include "dsp/framework/wzStreamInfo.h"
#include "engine/sync/SyncGroup.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include "benchmarks/engine/BenchApplication.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Two benchmarks build a complete four-deck mixer from a state tree and feed each channel a
// synthetic tone; the third runs the equaliser alone. The configuration goes into the map first,
// then the control is built, given its sample rate and its sources, and finally notified, so the
// timed loops only render. One loop calls a single channel's chain directly and the other renders
// the whole mixer, which allows the share of one channel to be compared with the total.
constexpr int Frames = 512;

// Stands in for a deck: a sine of about 440 Hz (0.0627 * 44100 / 2 pi), the same in both channels.
// It ignores its inputs and needs two output channels.
class Tone : public vey::Dsp
{
public:
    void process(int, float**, int, float** outputs, int frames, int*, float**) override
    {
        for (int i = 0; i < frames; ++i) {
            const float v = 0.3f * std::sin(m_phase);
            m_phase += 0.0627f;
            outputs[0][i] = v;
            outputs[1][i] = v;
        }
        // Tested once per block, after roughly a thousand turns or 196 blocks. Without the reset
        // the float would grow until adding 0.0627 lost its precision.
        if (m_phase > 6283.0f)
            m_phase = 0.0f;
    }
    void processEvents() override {}
    void processTempo(int, double) override {}

private:
    float m_phase = 0.0f;
};

// A four-deck mixer with every channel stage, notified once as the tree does after building.
struct FullMixer
{
    FullMixer()
    {
        benchApplication();
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        // The deck count and the stage switches must be in the map before MixerControl is
        // constructed below, so that they are already there for whatever it sets up from them.
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(4, 0, 8));
        for (const char* key : {"Trim", "Equalizer", "SweepFx", "CueChannel", "Meter", "ChannelVolumeControl",
                                "CrossFader", "InternalMixerMode", "Limiter"})
            map->findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString("true"));
        engine = vey::makeRefcounted<StateNode>(nullptr, "Engine", map);
        control = vey::makeRefcounted<MixerControl>(engine.get(), map);
        control->mixer()->setSampleRate(44100.0, Frames);
        for (const auto& channel : control->channels()) {
            // The vector keeps a reference to each tone, because registerSource is handed only a
            // raw pointer.
            sources.push_back(vey::makeRefcounted<Tone>());
            channel->registerSource(MixerChannelControl::Track, sources.back().get());
            // Channel indices start at 0 but tree paths at 1: index 0 is notified under
            // /Engine/Mixer/Channel1.
            const QByteArray path = "/Engine/Mixer/Channel" + QByteArray::number(channel->channelIndex() + 1);
            for (const char* name :
                 {"/Trim/Knob", "/Equalizer/EqHigh", "/Equalizer/EqMid", "/Equalizer/EqLow", "/Volume/Level",
                  "/Crossfader/SendLeft", "/Crossfader/SendRight"})
                map->findProperty(path + name)->notifyStateObservers();
        }
        control->finishSetUp({});
        map->findProperty("/Engine/Mixer/InternalMixerMode")->notifyStateObservers();
    }

    vey::refptr<TesselStateMap> map;
    vey::refptr<StateNode> engine;
    vey::refptr<MixerControl> control;
    std::vector<vey::refptr<Tone>> sources;
};

void BM_ChannelChain512(benchmark::State& state)
{
    FullMixer rig;
    MixerChannel& chain = rig.control->mixer()->channel(0);
    float** out = chain.ownDelegate()->buffer().channels();
    int context = 0;
    // 200 blocks are 102400 frames, about 2.3 s of audio, rendered before timing starts so that
    // the loop measures the steady state.
    for (int i = 0; i < 200; ++i) // the gains settle
        chain.process(0, nullptr, 2, out, Frames, &context, nullptr);
    for (auto _ : state)
        chain.process(0, nullptr, 2, out, Frames, &context, nullptr);
    state.SetLabel("goal 40 us; block 11610 us");
}
BENCHMARK(BM_ChannelChain512)->Unit(benchmark::kMicrosecond);

void BM_ChannelEqualizerNormGliding512(benchmark::State& state)
{
    ChannelEqualizerNorm norm;
    wzStreamInfo info;
    info.setSampleRate(44100.0f);
    info.setBlockSize(Frames);
    norm.setStreamInfo(&info);
    std::vector<float> left(Frames, 0.1f), right(Frames, 0.1f);
    // The same pointers serve as input and output, so each block filters the result of the one
    // before it.
    float* io[2] = {left.data(), right.data()};
    bool up = false;
    for (auto _ : state) {
        // A new target every block keeps all four shelves gliding (recomputed every frame).
        up = !up;
        // All four bands get the same target, 6 on the first block, -15 on the second and so on; a
        // repeated value would let the glide come to rest.
        for (int b = 0; b < 4; ++b)
            norm.setBandGain(b, up ? 6.0f : -15.0f);
        norm.process(2, io, 2, io, Frames, nullptr, nullptr);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetLabel("goal 580 us (5 % of 11610 us)");
}
BENCHMARK(BM_ChannelEqualizerNormGliding512)->Unit(benchmark::kMicrosecond);

void BM_FourDeckInternalRoutine512(benchmark::State& state)
{
    FullMixer rig;
    Mixer& mixer = *rig.control->mixer();
    std::vector<float> left(Frames), right(Frames), hl(Frames), hr(Frames);
    // Null pointers mark the pairs this benchmark does not supply; only the first pair and the
    // hl/hr pair have memory behind them.
    const ChannelPair none{nullptr, nullptr};
    for (auto _ : state)
        mixer.render({left.data(), right.data()}, nullptr, {hl.data(), hr.data()}, none, none, none, Frames);
    state.SetLabel("goal 1161 us (10 % of 11610 us)");
}
// Five repetitions are reduced to mean, median and spread, so a run disturbed by other load shows
// up in the spread.
BENCHMARK(BM_FourDeckInternalRoutine512)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
