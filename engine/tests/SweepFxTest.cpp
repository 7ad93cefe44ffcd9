#include "core/tests/StateTreeTestSupport.h"
#include "engine/tests/CollectorWait.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/mixer/DualFilterControl.h>
#include <engine/mixer/Mixer.h>
#include <engine/mixer/MixerChannelControl.h>
#include <engine/mixer/MixerControl.h>
#include <engine/mixer/SweepFxControl.h>
#include <engine/mixer/WashControl.h>

#include "core/refcount/WeakHandle.h"
#include "core/statetree/StateValue.h"
#include "engine/sync/SyncGroup.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/MappingTranslators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <vector>

using namespace deckprops;

namespace {

constexpr double Pi = 3.14159265358979323846;

// A sine of settable frequency and amplitude into both channels.
class ToneSource : public vey::Dsp
{
public:
    void process(int, float**, int, float** outputs, int frames, int*, float**) override
    {
        const double step = 2.0 * Pi * frequency.load() / 44100.0;
        const float a = amplitude.load();
        for (int i = 0; i < frames; ++i) {
            const float v = a * float(std::sin(m_phase));
            m_phase = std::fmod(m_phase + step, 2.0 * Pi);
            outputs[0][i] = v;
            outputs[1][i] = v;
        }
    }
    void processEvents() override {}
    void processTempo(int, double) override {}

    std::atomic<double> frequency{1000.0};
    std::atomic<float> amplitude{0.5f};

private:
    double m_phase = 0.0;
};

// One channel with the sweep effects, heard through the internal mix.
struct SweepRig
{
    explicit SweepRig(std::vector<const char*> keys = {"SweepFx", "SweepFx/DualFilter", "SweepFx/Wash"})
    {
        registerMappingTranslators();
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(1, 0, 8));
        keys.push_back("InternalMixerMode");
        for (const char* key : keys)
            map->findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString("true"));
        map->findProperty("/Client/Preferences/CueSolo")
            ->setState(StateValue::makeTwoState(false, false, "Off", "On", false));
        engine = vey::makeRefcounted<StateNode>(nullptr, "Engine", map);
        mixer = vey::makeRefcounted<MixerControl>(engine.get(), map);
        mixer->mixer()->setSampleRate(44100.0, 512);
        mixer->channels()[0]->registerSource(MixerChannelControl::Track, source.get());
        mixer->finishSetUp({});
        at("/Engine/Mixer/InternalMixerMode")->notifyStateObservers();
    }
    ~SweepRig()
    {
        std::vector<vey::WeakHandle<MixerControl>> gone(1);
        vey::makeWeakRef(gone[0], mixer.get());
        mixer = nullptr;
        decktest::waitUntilCollected(gone);
    }
    Property* at(const QByteArray& path) { return map->findProperty(path).get(); }
    MixerChannelControl& channel() { return *mixer->channels()[0]; }
    // As the screen turns the knob.
    void setKnob(float value)
    {
        auto* t = dynamic_cast<ExternalControllerTranslator*>(at(Sweep + "Value")->translator().get());
        ASSERT_TRUE(t);
        t->setValue(value, 0, 0);
    }
    void setType(int type) { setInteger(at(Sweep + "Type"), type); }
    // Renders blocks of the main mix; returns the RMS of the last `measured` blocks.
    float render(int blocks, int measured)
    {
        std::vector<float> left(512), right(512);
        const ChannelPair none{nullptr, nullptr};
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            mixer->mixer()->render({left.data(), right.data()}, nullptr, none, none, none, none, 512);
            if (b >= blocks - measured)
                for (float v : left)
                    sum += double(v) * v;
        }
        return measured ? float(std::sqrt(sum / (512.0 * measured))) : 0.0f;
    }

    const QByteArray Sweep = "/Engine/Mixer/Channel1/SweepFx/";
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<ToneSource> source = vey::makeRefcounted<ToneSource>();
    vey::refptr<StateNode> engine;
    vey::refptr<MixerControl> mixer;
};

// Records what the selector asks of an effect.
class CapturingEffect : public SweepFxControlBase
{
public:
    CapturingEffect(vey::INode* parent, const char* name, const vey::refptr<StateMap>& map)
        : SweepFxControlBase(parent, name, map)
    {
    }
    void setValue(float knob) override { calls.push_back(knob); }
    std::vector<float> calls;
};

} // namespace

TEST(SweepFxTest, ChannelBuildsTheConfiguredEffectsBypassed)
{
    SweepRig rig;
    ChannelSweepFx& sweep = rig.channel().sweep()->sweep();
    ASSERT_TRUE(rig.channel().dualFilter());
    ASSERT_TRUE(rig.channel().wash());
    EXPECT_EQ(sweep.effect(1), &rig.channel().dualFilter()->dsp());
    EXPECT_EQ(sweep.effect(2), &rig.channel().wash()->wash());
    EXPECT_EQ(sweep.wash(), &rig.channel().wash()->wash());
    EXPECT_TRUE(sweep.effect(1)->bypassRequested());
    EXPECT_TRUE(sweep.effect(2)->bypassRequested());
    EXPECT_EQ(integer(rig.at(rig.Sweep + "Type")), 0);

    SweepRig plain({"SweepFx"});
    EXPECT_FALSE(plain.channel().dualFilter());
    EXPECT_FALSE(plain.channel().wash());
    EXPECT_EQ(plain.channel().sweep()->sweep().effect(1), nullptr);
}

TEST(SweepFxTest, TypeSequencesMoveKnobsAndBypassBytes)
{
    auto map = statetreetest::makeMap();
    registerMappingTranslators();
    auto root = vey::makeRefcounted<StateNode>(nullptr, "Channel1", map);
    auto control = vey::makeRefcounted<SweepFxControl>(root.get(), map, 0);
    auto filter = vey::makeRefcounted<CapturingEffect>(root.get(), "DualFilter", map);
    auto washFx = vey::makeRefcounted<CapturingEffect>(root.get(), "Wash", map);
    // Listed by their parent, as the channel lists its effects: the parent can go before the
    // control that holds them, and its end then clears their pointer to it.
    root->addChild(filter.get());
    root->addChild(washFx.get());
    auto filterNode = vey::makeRefcounted<ChannelDualFilter>();
    auto washNode = vey::makeRefcounted<ChannelWash>();
    control->registerEffect(1, filter);
    control->registerEffect(2, washFx);
    control->sweep().addEffect(1, filterNode.get());
    control->sweep().addEffect(2, washNode.get());
    control->sweep().setWash(washNode.get());
    Property* value = map->findProperty("/Channel1/SweepFx/Value").get();
    Property* type = map->findProperty("/Channel1/SweepFx/Type").get();
    auto knob = [&](float v) {
        dynamic_cast<ExternalControllerTranslator*>(value->translator().get())->setValue(v, 0, 0);
    };

    // With no effect the knob is only stored; selecting applies it at once.
    knob(0.8f);
    EXPECT_TRUE(filter->calls.empty());
    EXPECT_TRUE(washFx->calls.empty());
    setInteger(type, 2);
    EXPECT_EQ(washFx->calls, std::vector<float>{0.8f});
    EXPECT_FALSE(washNode->bypassRequested());
    EXPECT_TRUE(filterNode->bypassRequested());

    // Wash to dual filter: the wash goes neutral, the filter takes the knob.
    setInteger(type, 1);
    EXPECT_EQ(washFx->calls.back(), 0.5f);
    EXPECT_EQ(filter->calls, std::vector<float>{0.8f});
    EXPECT_TRUE(washNode->bypassRequested());
    EXPECT_FALSE(filterNode->bypassRequested());

    // A value with nothing behind it keeps the running effect.
    const size_t before = filter->calls.size() + washFx->calls.size();
    setInteger(type, 7);
    EXPECT_EQ(filter->calls.size() + washFx->calls.size(), before);
    EXPECT_FALSE(filterNode->bypassRequested());
    EXPECT_EQ(control->selectedIndex(), 1);
    knob(0.3f);
    EXPECT_EQ(filter->calls.back(), 0.3f);
    // A controller's bookkeeping (an LED flashing) is not a turn of the knob.
    const size_t turned = filter->calls.size();
    setFlashing(value, true);
    EXPECT_EQ(filter->calls.size(), turned);

    // Off: the last effect goes neutral and is bypassed.
    setInteger(type, 0);
    EXPECT_EQ(filter->calls.back(), 0.5f);
    EXPECT_TRUE(filterNode->bypassRequested());
    EXPECT_TRUE(washNode->bypassRequested());
    knob(0.6f);
    EXPECT_EQ(filter->calls.back(), 0.5f);

    control->detach(false);
    // All of it goes before the next test, in the order the collector takes it: the channel
    // node may go before the control that holds the effects under it.
    std::vector<vey::WeakHandle<StateNode>> gone(3);
    vey::makeWeakRef(gone[0], root.get());
    vey::makeWeakRef(gone[1], static_cast<StateNode*>(filter.get()));
    vey::makeWeakRef(gone[2], static_cast<StateNode*>(washFx.get()));
    filterNode = nullptr;
    washNode = nullptr;
    filter = nullptr;
    washFx = nullptr;
    control = nullptr;
    root = nullptr;
    EXPECT_TRUE(decktest::waitUntilCollected(gone));
}

TEST(SweepFxTest, DualFilterKnobAndPreferenceMapping)
{
    SweepRig rig;
    DualFilterControl& control = *rig.channel().dualFilter();
    struct Row
    {
        float knob;
        float wet;
        bool lowPass;
        uint32_t cutoff;
        bool farEnd;
    };
    const Row rows[] = {
        {0.5f, 0.0f, true, 60, false},       {0.49f, 1.0f, true, 16641, false},
        {0.0f, 1.0f, true, 60, false},       {0.995f, 1.0f, false, 17414, true},
        {0.992f, 1.0f, false, 17414, false}, {0.75f, 1.0f, false, 1094, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.knob);
        control.setValue(r.knob);
        const ChannelDualFilter::Settings s = control.dsp().settings();
        EXPECT_EQ(s.wet, r.wet);
        if (r.wet == 0.0f)
            continue;
        EXPECT_EQ(s.lowPass, r.lowPass);
        EXPECT_EQ(r.lowPass ? s.lowPassCutoff : s.highPassCutoff, r.cutoff);
        EXPECT_EQ(s.farEnd, r.farEnd);
    }

    Property* res = rig.at("/Client/Preferences/DualFilterRes");
    for (auto [v, expected] : {std::pair{0.0f, 0.7f}, std::pair{1.0f, 3.0f}}) {
        res->setState(StateValue::makeNormalizedFloat("%.0f", 0, 0, v, v, 0.0f, 15.0f, 1.0f));
        EXPECT_FLOAT_EQ(control.dsp().settings().resonance, expected);
    }
    rig.at("/Client/Preferences/FilterExtremeType")
        ->setState(StateValue::makeTwoState(true, false, "Kill", "Bleed", false));
    EXPECT_TRUE(control.dsp().settings().bleed);
}

TEST(SweepFxTest, DualFilterFiltersTheChannelInTheMix)
{
    SweepRig rig;
    rig.setType(1);
    struct Row
    {
        double frequency;
        float knob;
        float minRatio, maxRatio;
    };
    // Output RMS over the source's RMS (0.5 / sqrt 2).
    const Row rows[] = {
        {8000.0, 0.5f, 0.95f, 1.05f},                               // centre: untouched
        {8000.0, 0.2f, 0.0f, 0.05f},                                // low-pass near 800 Hz takes the highs
        {100.0, 0.2f, 0.9f, 1.2f},                                  // ... and keeps the lows
        {100.0, 0.8f, 0.0f, 0.05f},                                 // high-pass near 2.2 kHz takes the lows
        {8000.0, 0.8f, 0.9f, 1.2f},   {1000.0, 0.0f, 0.0f, 0.001f}, // Kill at the closed end
    };
    const float sourceRms = 0.5f / std::sqrt(2.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.frequency << " Hz at " << r.knob);
        rig.source->frequency = r.frequency;
        rig.setKnob(r.knob);
        const float ratio = rig.render(60, 20) / sourceRms;
        EXPECT_GE(ratio, r.minRatio);
        EXPECT_LE(ratio, r.maxRatio);
    }
}

TEST(SweepFxTest, WashTailsAfterTheMusicStopsAndTypeOffClearsIt)
{
    SweepRig rig;
    rig.setType(2);
    rig.setKnob(0.9f);
    EXPECT_GT(rig.render(100, 20), 0.1f);
    // The music stops: the echo keeps sounding.
    rig.source->amplitude = 0.0f;
    const float tail = rig.render(10, 5);
    EXPECT_GT(tail, 0.02f);
    EXPECT_EQ(rig.channel().wash()->wash().delayFrames(), 22050); // one beat at 120 BPM

    // Back to the centre while selected: the wash fades out, the node stays in and records on.
    // Off and on again instead: nothing of the old tail comes back.
    rig.setType(0);
    rig.render(4, 0);
    rig.setType(2);
    EXPECT_LT(rig.render(20, 20), 1e-6f);

    // Wash to filter keeps the tail in the buffer: back on the wash it is still there.
    rig.source->amplitude = 0.5f;
    rig.render(100, 0);
    rig.source->amplitude = 0.0f;
    rig.setType(1);
    rig.render(4, 0);
    rig.setType(2);
    EXPECT_GT(rig.render(10, 5), 0.005f);
}

TEST(SweepFxTest, WashBackAtTheCentreFadesOutToExactlyTheDrySignalAndRecordsOn)
{
    // The same music through a wash turned up and back to the centre, and through none.
    SweepRig washed, dry;
    washed.setType(2);
    washed.setKnob(0.9f);
    washed.render(100, 0);
    dry.render(100, 0);
    washed.setKnob(0.5f);
    washed.render(20, 0);
    dry.render(20, 0);
    std::vector<float> heard[2][2];
    for (int r = 0; r < 2; ++r) {
        SweepRig& rig = r == 0 ? washed : dry;
        std::vector<float> left(512), right(512);
        const ChannelPair none{nullptr, nullptr};
        for (int b = 0; b < 4; ++b) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            rig.mixer->mixer()->render({left.data(), right.data()}, nullptr, none, none, none, none, 512);
            heard[r][0].insert(heard[r][0].end(), left.begin(), left.end());
            heard[r][1].insert(heard[r][1].end(), right.begin(), right.end());
        }
    }
    for (int c = 0; c < 2; ++c)
        for (size_t f = 0; f < heard[0][c].size(); ++f)
            ASSERT_EQ(heard[0][c][f], heard[1][c][f]) << "channel " << c << " frame " << f;

    // It went on recording at the centre: turned up again after the music stops, it echoes.
    washed.source->amplitude = 0.0f;
    washed.setKnob(0.9f);
    EXPECT_GT(washed.render(10, 5), 0.005f);
}

TEST(SweepFxTest, WashFollowsItsDeckTempoAndIgnoresBadTempi)
{
    SweepRig rig;
    ChannelWash& wash = rig.channel().wash()->wash();
    rig.setType(2);
    Property* tempo = rig.at("/Engine/Deck1/CurrentMixerBPM");
    auto setBpm = [&](float bpm) {
        const float v = (bpm - 60.0f) / 240.0f;
        tempo->setState(StateValue::makeNormalizedFloat("%.1f", 0, 0, v, v, 60.0f, 300.0f, -1.0f));
    };
    struct Row
    {
        float bpm, knob;
        int frames;
    };
    const Row rows[] = {
        {120.0f, 0.9f, 22050}, {120.0f, 0.1f, 11025}, {150.0f, 0.9f, 17640}, {60.0f, 0.2f, 22050}};
    for (const Row& r : rows) {
        setBpm(r.bpm);
        rig.setKnob(r.knob);
        rig.render(1, 0);
        EXPECT_EQ(wash.delayFrames(), r.frames) << r.bpm << " " << r.knob;
    }
    wash.setTempo(0.0);
    wash.setTempo(-5.0);
    wash.setTempo(std::nan(""));
    EXPECT_EQ(wash.tempo(), 60.0);
}
