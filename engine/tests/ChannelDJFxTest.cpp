/*
 * Tests the per-channel DJ effect from its properties down to the samples it renders. The control
 * tests write properties in a state map and read back either other properties or the events that
 * reach the effect's bus. The audio tests either render a whole one-deck mixer and compare the
 * result with that of a mixer without the effect, or post events straight to the effect's bus and
 * call process. Posted events are picked up by a later process or render call, so a test has to
 * render some blocks before it looks at the result. The last tests cover the delay ring, its
 * memory and allocation during rendering.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "engine/tests/AllocationCounter.h"
#include "engine/tests/CollectorWait.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/mixer/ChannelDJFx.h>
#include <engine/mixer/DJFxControl.h>
#include <engine/mixer/Mixer.h>
#include <engine/mixer/MixerChannelControl.h>
#include <engine/mixer/MixerControl.h>

#include "core/refcount/WeakHandle.h"
#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateValue.h"
#include "engine/sync/SyncGroup.h"
#include "translators/MappingTranslators.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace deckprops;

namespace {

// Plays a fixed signal on both channels, then silence.
class SignalSource : public vey::Dsp
{
public:
    // The right channel is the left one negated, so a swap or a mix of the two would show. The
    // position carries on from block to block and is not rewound when a test assigns a new signal,
    // so the signal has to be set before the first render to be heard from its start.
    void process(int, float**, int, float** outputs, int frames, int*, float**) override
    {
        for (int i = 0; i < frames; ++i, ++position) {
            const float v = position < signal.size() ? signal[position] : 0.0f;
            outputs[0][i] = v;
            outputs[1][i] = -v;
        }
    }
    void processEvents() override {}
    void processTempo(int, double) override {}

    std::vector<float> signal;
    size_t position = 0;
};

std::vector<float> sine(size_t frames, double hz = 441.0, float level = 0.4f)
{
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = level * float(std::sin(2.0 * M_PI * hz * double(i) / 44100.0));
    return s;
}

// A mixer of one deck whose only channel stage is the DJ effect, with deck 1 at 120 BPM.
struct FxRig
{
    // The configuration is written to the map before MixerControl is built from it. With djfx
    // false the channel has no effect at all and its djfx() is null, which gives the tests their
    // dry reference.
    explicit FxRig(bool djfx = true, const char* model = nullptr)
    {
        registerMappingTranslators();
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(1, 0, 8));
        if (djfx)
            map->findProperty("/Configuration/DJFx")->setState(StateValue::makeString("true"));
        if (model)
            map->findProperty("/Configuration/Name")->setState(StateValue::makeString(model));
        // The normalized value 0.6 on a range of 0 to 200 is 0.6 * 200 = 120 BPM, the tempo that
        // later shows up in RateChange(120,0.75).
        map->findProperty("/Engine/Deck1/CurrentMixerBPM")
            ->setState(StateValue::makeNormalizedFloat("%.1f", 0, 0, 0.6f, 0.6f, 0.0f, 200.0f, -1.0f));
        engine = vey::makeRefcounted<StateNode>(nullptr, "Engine", map);
        mixer = vey::makeRefcounted<MixerControl>(engine.get(), map);
        mixer->mixer()->setSampleRate(44100.0, 512);
        // The rig keeps its own reference to the source, so a test can still set the signal after
        // the mixer has been given it.
        mixer->channels()[0]->registerSource(MixerChannelControl::Track, source.get());
        mixer->finishSetUp({});
    }
    // Drops the mixer and waits until it has really been collected, while the map, the engine node
    // and the source are still alive, since members are destroyed only after this body has run.
    ~FxRig()
    {
        std::vector<vey::WeakHandle<MixerControl>> gone(1);
        // The weak handle has to be taken before the reference is dropped, as afterwards there is
        // no pointer left to make it from.
        vey::makeWeakRef(gone[0], mixer.get());
        mixer = nullptr;
        decktest::waitUntilCollected(gone);
    }
    Property* fx(const char* name)
    {
        return map->findProperty(QByteArray("/Engine/Mixer/Channel1/DJFx/") + name).get();
    }
    // Dereferences djfx(), so it may be used only on a rig that was built with the effect.
    DJFxControl& control() { return *mixer->channels()[0]->djfx(); }
    // Renders frames in blocks of 512; the left channel of the main output.
    std::vector<float> render(size_t frames, std::vector<float>* right = nullptr)
    {
        std::vector<float> out, l(512), r(512);
        const ChannelPair none{nullptr, nullptr};
        while (out.size() < frames) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            mixer->mixer()->render({l.data(), r.data()}, nullptr, none, none, none, none, 512);
            out.insert(out.end(), l.begin(), l.end());
            if (right)
                right->insert(right->end(), r.begin(), r.end());
            // Gives the control side its turn between blocks, outside the render call.
            mixer->idle();
        }
        out.resize(frames);
        return out;
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<StateNode> engine;
    vey::refptr<MixerControl> mixer;
    vey::refptr<SignalSource> source = vey::makeRefcounted<SignalSource>();
};

// Records what the control posts, as the audio side takes it.
struct EventLog
{
    // Subscribes for its whole lifetime and holds the bus by reference. In the tests it is
    // declared after the rig, so it is destroyed and unsubscribed while the rig's effect still
    // exists.
    explicit EventLog(EventManager& bus);
    ~EventLog();
    void effect(const ChannelDJFxEvents::EffectChange& e)
    {
        // QString::arg prints floating point values with up to six significant digits and no
        // trailing zeros, so 0.8f becomes "0.8" and 120 stays "120", as the expected strings spell
        // them.
        names << QString("EffectChange(%1)").arg(e.value);
    }
    void amount(const ChannelDJFxEvents::AmountChange& e)
    {
        names << QString("AmountChange(%1)").arg(e.value);
    }
    void rate(const ChannelDJFxEvents::RateChange& e)
    {
        names << QString("RateChange(%1,%2)").arg(e.tempo).arg(e.beats);
    }
    void mix(const ChannelDJFxEvents::MixChange& e) { names << QString("MixChange(%1)").arg(e.value); }
    void on(const ChannelDJFxEvents::TurnOn&) { names << "TurnOn"; }
    void off(const ChannelDJFxEvents::TurnOff&) { names << "TurnOff"; }
    // Delivers what is pending and empties the log, so each call returns just the events since the
    // one before, in the order they were delivered.
    QStringList take()
    {
        bus.tryDispatch();
        bus.dispatch();
        QStringList out = names;
        names.clear();
        return out;
    }
    EventManager& bus;
    QStringList names;
};

// One list serves both subscribing and unsubscribing, so the two cannot drift apart. Its return
// type is deduced, so it must be defined before the constructor and destructor that call it, which
// is why those are defined after it and outside the struct.
auto eventLogHandlers()
{
    return std::make_tuple(&EventLog::effect, &EventLog::amount, &EventLog::rate, &EventLog::mix,
                           &EventLog::on, &EventLog::off);
}
EventLog::EventLog(EventManager& b) : bus(b)
{
    bus.subscribe(this, eventLogHandlers());
}
EventLog::~EventLog()
{
    bus.unsubscribe(this, eventLogHandlers());
}

} // namespace

TEST(DJFxControlTest, ChannelNodeHoldsTheEffectProperties)
{
    FxRig rig;
    for (const char* name : {"PreselectIndex", "VariantFirstParameter", "VariantSecondParameter", "Selecting",
                             "Select", "SelectPressed", "SelectTouched", "Knob2Target", "Type", "Amount",
                             "Rate", "Mix", "Active", "Assigned"})
        EXPECT_TRUE(rig.map->hasProperty(QByteArray("/Engine/Mixer/Channel1/DJFx/") + name)) << name;
    // The channel lists its effect node.
    auto* list = dynamic_cast<ChildListTranslator*>(
        rig.map->findProperty("/Engine/Mixer/Channel1/children")->translator().get());
    // The cast gives null if the property has another kind of translator, and the next line would
    // dereference it, so the test has to stop here.
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->children().contains("DJFx"));
    // The default of 3/4 beat is the 0.75 that RateChange carries in the next test.
    EXPECT_EQ(displayText(rig.fx("Rate")), "3/4");
    EXPECT_EQ(displayText(rig.fx("Type")), "Echo");
    EXPECT_EQ(text(rig.fx("VariantFirstParameter")), "Beats");
    EXPECT_EQ(text(rig.fx("VariantSecondParameter")), "Feedback");
    EXPECT_FLOAT_EQ(normalized(rig.fx("Amount")), 0.5f);
    EXPECT_FLOAT_EQ(normalized(rig.fx("Mix")), 0.5f);
    EXPECT_FALSE(isOn(rig.fx("Active")));
    EXPECT_TRUE(isOn(rig.fx("Assigned")));

    FxRig without(false);
    EXPECT_EQ(without.mixer->channels()[0]->djfx(), nullptr);
    // The model name alone changes the default: the effect exists here too, but starts unassigned.
    FxRig qm23(true, "QM23");
    EXPECT_FALSE(isOn(qm23.fx("Assigned")));
}

TEST(DJFxControlTest, EffectChangeAndSwitchingOnPostTheirEvents)
{
    FxRig rig;
    EventLog log(rig.control().bus());
    log.take(); // what construction posted
    setOn(rig.fx("Active"), true);
    // Switching on sends the complete set of values after TurnOn, so the audio side does not
    // depend on what it was sent earlier.
    EXPECT_EQ(log.take(),
              QStringList({"TurnOn", "MixChange(0.5)", "AmountChange(0.5)", "RateChange(120,0.75)"}));

    setUnnormalized(rig.fx("Amount"), 80.0f);
    setSelectedIndex(rig.fx("Type"), 8);
    // The first event comes from the Amount write, 80 on a scale of 100. The other three all come
    // from the change of type, which also switches the effect off and puts Amount back to 0.5.
    EXPECT_EQ(log.take(),
              QStringList({"AmountChange(0.8)", "EffectChange(8)", "TurnOff", "AmountChange(0.5)"}));
    EXPECT_TRUE(isOn(rig.fx("Knob2Target")));
    EXPECT_FALSE(isOn(rig.fx("Active")));
    EXPECT_FLOAT_EQ(normalized(rig.fx("Amount")), 0.5f);
    EXPECT_EQ(integer(rig.fx("PreselectIndex")), 8);
    EXPECT_EQ(text(rig.fx("VariantFirstParameter")), "-");
    EXPECT_EQ(text(rig.fx("VariantSecondParameter")), "AVG");

    // Unassigned, the switch turns the effect off; assigning turns it on again.
    setOn(rig.fx("Assigned"), false);
    setOn(rig.fx("Active"), true);
    // One TurnOff comes from taking the assignment away, the other from setting Active while
    // unassigned. Active itself stays on, which is why assigning again is enough to bring TurnOn
    // below.
    EXPECT_EQ(log.take(), QStringList({"TurnOff", "TurnOff"}));
    setOn(rig.fx("Assigned"), true);
    EXPECT_EQ(log.take().first(), "TurnOn");

    // The deck's tempo reaches the effect.
    setUnnormalized(rig.map->findProperty("/Engine/Deck1/CurrentMixerBPM").get(), 128.0f);
    // A tempo change sends the rate alone, with the beat count kept at 0.75.
    EXPECT_EQ(log.take(), QStringList({"RateChange(128,0.75)"}));
}

TEST(DJFxControlTest, KnobTwoTargetFollowsTheEffectsParameters)
{
    // A type that is neither locked on nor free, such as Delay, holds the target at off.
    struct Case
    {
        int type;
        bool lockedOn; // Knob2Target forced to "Amount"
        bool free;     // the user may move it
    } cases[] = {
        {8, true, false},  // Crush
        {12, true, false}, // Reverb
        {1, false, false}, // Delay
        {0, false, true},  // Echo
        {2, false, true},  // Hall
        {3, false, true},  // Ping Pong
        {6, false, true},  // LFO Filter
    };
    FxRig rig;
    for (const Case& c : cases) {
        // No case uses type 5, so selecting the case's type afterwards is a real change each time
        // and the rules for the target are applied anew.
        setSelectedIndex(rig.fx("Type"), 5); // Flanger: Rate only
        setSelectedIndex(rig.fx("Type"), c.type);
        EXPECT_EQ(isOn(rig.fx("Knob2Target")), c.lockedOn) << c.type;
        // Writes the opposite of the locked value. For Crush the write of off must leave it on,
        // for Delay the write of on must leave it off, and for Echo the write of on must stick.
        setOn(rig.fx("Knob2Target"), !c.lockedOn);
        EXPECT_EQ(isOn(rig.fx("Knob2Target")), c.free ? !c.lockedOn : c.lockedOn) << c.type;
        // Puts a target that was moved freely back to off, so that the on left by Echo does not
        // carry over into Hall, which expects to start at off.
        setOn(rig.fx("Knob2Target"), false);
    }
}

TEST(DJFxControlTest, SelectionAndTheMixerWideSwitch)
{
    FxRig rig;
    // Preselecting only marks a candidate: Type stays at 0 until Select is set while Selecting is
    // on, and both switches then fall back to off by themselves.
    setInteger(rig.fx("PreselectIndex"), 4);
    EXPECT_EQ(selectedIndex(rig.fx("Type")), 0);
    setOn(rig.fx("Selecting"), true);
    setOn(rig.fx("Select"), true);
    EXPECT_EQ(selectedIndex(rig.fx("Type")), 4);
    EXPECT_FALSE(isOn(rig.fx("Selecting")));
    EXPECT_FALSE(isOn(rig.fx("Select")));

    // Holding the push button applies the preselection and freezes it until release.
    setInteger(rig.fx("PreselectIndex"), 7);
    setOn(rig.fx("SelectPressed"), true);
    EXPECT_EQ(selectedIndex(rig.fx("Type")), 7);
    setInteger(rig.fx("PreselectIndex"), 2);
    // The write of 2 was dropped, not postponed, so it has to be repeated after the release to
    // take effect.
    EXPECT_EQ(integer(rig.fx("PreselectIndex")), 7);
    setOn(rig.fx("SelectPressed"), false);
    setInteger(rig.fx("PreselectIndex"), 2);
    EXPECT_EQ(integer(rig.fx("PreselectIndex")), 2);

    // DJ effects disabled mixer-wide: the effect's own properties refuse writes; Mix does not.
    setOn(rig.map->findProperty("/Engine/Mixer/DJFxEnabled").get(), false);
    setSelectedIndex(rig.fx("Type"), 1);
    setOn(rig.fx("Active"), true);
    setUnnormalized(rig.fx("Mix"), 90.0f);
    // Still 7 for two reasons: preselecting 2 after the release did not apply it, and the write of
    // 1 was refused while the effects were disabled. The same write goes through once they are
    // enabled again.
    EXPECT_EQ(selectedIndex(rig.fx("Type")), 7);
    EXPECT_FALSE(isOn(rig.fx("Active")));
    EXPECT_FLOAT_EQ(normalized(rig.fx("Mix")), 0.9f);
    setOn(rig.map->findProperty("/Engine/Mixer/DJFxEnabled").get(), true);
    setSelectedIndex(rig.fx("Type"), 1);
    EXPECT_EQ(selectedIndex(rig.fx("Type")), 1);
}

TEST(ChannelDJFxTest, OffAndMixZeroAreBitIdenticalDry)
{
    const std::vector<float> signal = sine(44100);
    FxRig plain(false);
    plain.source->signal = signal;
    // The reference runs through the same mixer without the effect, so whatever else the mixer
    // does to the signal is in both renders and they can be compared bit for bit.
    const std::vector<float> dry = plain.render(signal.size());

    // Never switched on, every type passes the signal untouched.
    FxRig off;
    off.source->signal = signal;
    setSelectedIndex(off.fx("Type"), 2);
    EXPECT_EQ(off.render(signal.size()), dry);

    // Crush on with Mix 0: the blend hears only the dry signal.
    FxRig mix0;
    mix0.source->signal = signal;
    setSelectedIndex(mix0.fx("Type"), 8);
    setUnnormalized(mix0.fx("Mix"), 0.0f);
    setOn(mix0.fx("Active"), true);
    EXPECT_EQ(mix0.render(signal.size()), dry);

    // On and then off again: after the fade the insert effect is out of the path.
    FxRig again;
    again.source->signal = signal;
    setSelectedIndex(again.fx("Type"), 7);
    setUnnormalized(again.fx("Mix"), 100.0f);
    setOn(again.fx("Active"), true);
    // 11264 frames are 22 whole blocks, so the next render continues exactly at dry[11264].
    const std::vector<float> on = again.render(11264);
    // Skips the first 4096 frames, where the wet signal is still fading in.
    EXPECT_NE(std::vector<float>(on.begin() + 4096, on.end()),
              std::vector<float>(dry.begin() + 4096, dry.begin() + 11264));
    setOn(again.fx("Active"), false);
    std::vector<float> rest = again.render(signal.size() - 11264);
    // Leaves 8192 frames for the fade out. From there on the samples must be equal, not just
    // close, which holds only if the effect no longer touches them.
    EXPECT_EQ(std::vector<float>(rest.begin() + 8192, rest.end()),
              std::vector<float>(dry.begin() + 11264 + 8192, dry.end()));
}

// A space effect switched off plays out its tail; once that has died away the channel is the
// dry signal exactly, and switched on again the effect is heard again.
TEST(ChannelDJFxTest, SpaceEffectOffPlaysItsTailAndThenIsExactlyDry)
{
    // Whole blocks of the rig's 512, so that the pieces join.
    const size_t total = 1722 * 512; // 20 s
    // The extra 4 s keep the source sounding through the last render of about 2 s, which starts
    // after total frames.
    const std::vector<float> signal = sine(total + 4 * 44100);
    FxRig plain(false);
    plain.source->signal = signal;
    const std::vector<float> dry = plain.render(total);
    {
        const int type = 0; // Echo
        FxRig rig;
        rig.source->signal = signal;
        setSelectedIndex(rig.fx("Type"), type);
        // The switch of type lands first: it turns the effect off.
        std::vector<float> out = rig.render(4 * 512);
        setUnnormalized(rig.fx("Mix"), 100.0f);
        setOn(rig.fx("Active"), true);
        // About one second from the start, including the four blocks already rendered with the
        // effect off.
        const size_t on = 86 * 512;
        const std::vector<float> heard = rig.render(on - out.size());
        out.insert(out.end(), heard.begin(), heard.end());
        setOn(rig.fx("Active"), false);
        const std::vector<float> rest = rig.render(total - on);
        out.insert(out.end(), rest.begin(), rest.end());
        // Just after the switch the tail is still heard.
        EXPECT_NE(std::vector<float>(out.begin() + long(on), out.begin() + long(on) + 8192),
                  std::vector<float>(dry.begin() + long(on), dry.begin() + long(on) + 8192));
        // The last 2 s of the 20. The echo was switched off after 1 s, so its tail has had about
        // 17 s to die away before the comparison begins.
        const size_t last = 172 * 512;
        EXPECT_EQ(std::vector<float>(out.end() - long(last), out.end()),
                  std::vector<float>(dry.end() - long(last), dry.end()));
        setOn(rig.fx("Active"), true);
        const size_t more = 172 * 512;
        const std::vector<float> again = rig.render(more);
        EXPECT_NE(again,
                  std::vector<float>(signal.begin() + long(total), signal.begin() + long(total + more)));
    }
}

TEST(ChannelDJFxTest, EchoRepeatsAtTheRate)
{
    FxRig rig;
    // Eight whole blocks of silence come first, which gives the mix time to finish its fade before
    // the click arrives.
    const size_t click = 4096;
    rig.source->signal.assign(click + 1, 0.0f);
    rig.source->signal[click] = 0.5f;
    setSelectedIndex(rig.fx("Rate"), 5); // 1/2 beat at 120 BPM: 250 ms
    setUnnormalized(rig.fx("Mix"), 100.0f);
    setOn(rig.fx("Active"), true);
    // Long enough for the third repeat at 4096 + 33075 = 37171 and the sample after it.
    const std::vector<float> out = rig.render(click + 3 * 11025 + 512);
    const size_t length = 11025;
    // The click comes through at full level even with Mix at 100, so the echo is added to the dry
    // signal and does not replace it.
    EXPECT_FLOAT_EQ(out[click], 0.5f);
    for (size_t k = 1; k <= 3; ++k) {
        const size_t at = click + k * length;
        EXPECT_GT(std::abs(out[at]), 0.01f) << k;
        // Silence on both sides shows that a repeat is a single sample at the exact frame, with no
        // smearing by a filter or interpolation.
        EXPECT_EQ(out[at - 1], 0.0f) << k;
        EXPECT_EQ(out[at + 1], 0.0f) << k;
        // Each repeat must be quieter than the one before, so the first has nothing to be compared
        // with: the click itself is the dry signal.
        if (k > 1)
            EXPECT_LT(std::abs(out[at]), std::abs(out[at - length])) << k;
    }
    // Between the repeats there is nothing.
    for (size_t i = click + 1; i < click + length; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(ChannelDJFxTest, CrushHoldsSamplesOverItsWindow)
{
    FxRig rig;
    // A rising saw: every window's mean differs from the last.
    std::vector<float> saw(44100);
    // Climbs by 0.9 / 4410, about 0.0002 a frame, or 0.013 over 65 frames. That is more than three
    // steps of 1/256, so on the ramp neighbouring windows do not round to the same value and their
    // runs cannot merge into a longer one.
    for (size_t i = 0; i < saw.size(); ++i)
        saw[i] = 0.9f * float(i % 4410) / 4410.0f - 0.45f;
    rig.source->signal = saw;
    setSelectedIndex(rig.fx("Type"), 8);
    setUnnormalized(rig.fx("Mix"), 100.0f);
    setOn(rig.fx("Active"), true);
    setUnnormalized(rig.fx("Amount"), 100.0f); // window 64
    const std::vector<float> out = rig.render(32768);
    FxRig plain(false);
    plain.source->signal = saw;
    const std::vector<float> dry = plain.render(32768);
    EXPECT_NE(out, dry);
    // Runs of 65 equal samples: 64 accumulated, then the one that publishes the mean.
    size_t run = 1, longest = 0;
    // Leaves out the first 16384 frames, in which the fades still change the output. The run found
    // first may be cut short by this, which does no harm as only the longest counts.
    for (size_t i = 16385; i < out.size(); ++i) {
        run = out[i] == out[i - 1] ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    EXPECT_EQ(longest, 65u);
    for (size_t i = 16384; i < out.size(); ++i)
        ASSERT_LE(std::abs(out[i]), 0.5f);
}

TEST(ChannelDJFxTest, CrushClipsLoudInputAtHalfScale)
{
    auto bus = std::make_shared<EventManager>();
    auto fx = vey::makeRefcounted<ChannelDJFx>(bus);
    bus->post(new ChannelDJFxEvents::EffectChange(DJFxInterface::BitCrush));
    bus->post(new ChannelDJFxEvents::TurnOn);
    bus->post(new ChannelDJFxEvents::MixChange(1.0f));
    bus->post(new ChannelDJFxEvents::AmountChange(1.0f));
    std::vector<float> l(512), r(512);
    float* io[2] = {l.data(), r.data()};
    for (int b = 0; b < 40; ++b) {
        // Input and output are the same buffers, so they hold the crushed block after each call
        // and must be filled again, or the effect would be fed its own output.
        std::fill(l.begin(), l.end(), 0.9f);
        std::fill(r.begin(), r.end(), -0.9f);
        fx->process(2, io, 2, io, 512, nullptr, nullptr);
    }
    // Eight bits kept of the saturated fixed point: 127/256 above, -128/256 below.
    EXPECT_FLOAT_EQ(l[511], 127.0f / 256.0f);
    // The negative side reaches a full half while the positive side stops one step short, as a
    // signed integer has one more value below zero than above.
    EXPECT_FLOAT_EQ(r[511], -0.5f);
    bus->dispatch();
}

TEST(ChannelDJFxTest, TypeSwitchWaitsForTheWetFadeAndPicksTheProcessor)
{
    auto bus = std::make_shared<EventManager>();
    auto fx = vey::makeRefcounted<ChannelDJFx>(bus);
    // Asks for blocks of 256, but the capacity read further down is 1024, so a small request does
    // not shrink the buffers to its size.
    fx->prepare(44100.0f, 256);
    std::vector<float> l(256, 0.1f), r(256, 0.1f);
    float* io[2] = {l.data(), r.data()};
    auto block = [&](int frames) { fx->process(2, io, 2, io, frames, nullptr, nullptr); };

    bus->post(new ChannelDJFxEvents::EffectChange(DJFxInterface::Echo));
    block(256);
    // Comparing addresses tells which of the two processors is in use, as current() refers to one
    // of them.
    EXPECT_EQ(&fx->current(), &fx->space());
    EXPECT_EQ(fx->current().operations().type, DJFxInterface::Echo);

    bus->post(new ChannelDJFxEvents::TurnOn);
    bus->post(new ChannelDJFxEvents::MixChange(1.0f));
    for (int i = 0; i < 20; ++i)
        block(256);
    // The following steps need a fully faded-in wet signal. If the ramp were still moving, the
    // length of the fade out would not be the one under test.
    ASSERT_TRUE(fx->current().mixRamp().isSettled());

    // Echo to Hall stays on the space processor, after the fade.
    bus->post(new ChannelDJFxEvents::EffectChange(DJFxInterface::HallEcho));
    // A block of only 16 frames ends before the fade does, so the state in the middle of a switch
    // can be seen: the switch is pending and the old type is still the one playing.
    block(16);
    EXPECT_TRUE(fx->switching());
    EXPECT_EQ(fx->current().operations().type, DJFxInterface::Echo);
    // The bound makes a switch that does not finish fail the check below instead of hanging the
    // test.
    for (int i = 0; i < 20 && fx->switching(); ++i)
        block(256);
    EXPECT_FALSE(fx->switching());
    EXPECT_EQ(&fx->current(), &fx->space());
    EXPECT_EQ(fx->current().operations().type, DJFxInterface::HallEcho);
    // The new type comes up idle and needs a TurnOn of its own, which matches the TurnOff the
    // control posts with a change of type.
    EXPECT_EQ(fx->current().mode(), DJFxProcessor::Idle);

    // Echo to Delay moves to the blend processor.
    bus->post(new ChannelDJFxEvents::EffectChange(DJFxInterface::Delay));
    // One block is enough this time, because the processor is idle and there is no wet signal to
    // fade out first.
    block(256);
    EXPECT_EQ(&fx->current(), &fx->blend());
    EXPECT_EQ(fx->current().operations().type, DJFxInterface::Delay);

    // Blocks longer than the send buffers are taken in pieces; prepare grows them.
    std::vector<float> bl(4096, 0.1f), br(4096, 0.1f);
    float* big[2] = {bl.data(), br.data()};
    fx->process(2, big, 2, big, 4096, nullptr, nullptr);
    // Processing 4096 frames left the capacity at 1024: process splits a long block into pieces,
    // and only prepare makes the buffers larger.
    EXPECT_EQ(fx->blend().blockCapacity(), 1024);
    fx->prepare(44100.0f, 8192);
    EXPECT_EQ(fx->blend().blockCapacity(), 8192);
    EXPECT_EQ(fx->space().blockCapacity(), 8192);
    bus->dispatch();
}

TEST(ChannelDJFxTest, AutoGateFollowsTheBeat)
{
    auto bus = std::make_shared<EventManager>();
    auto fx = vey::makeRefcounted<ChannelDJFx>(bus);
    fx->prepare(44100.0f, 512);
    bus->post(new ChannelDJFxEvents::EffectChange(DJFxInterface::AutoGate));
    std::vector<float> l(44100, 1.0f), r(44100, 1.0f);
    float* warm[2] = {l.data(), r.data()};
    // Lets the change of type take effect in a block of its own, before the gate is given its rate
    // and switched on. The call works in place, hence the buffers are filled again below.
    fx->process(2, warm, 2, warm, 512, nullptr, nullptr);
    bus->post(new ChannelDJFxEvents::RateChange(120.0f, 1.0f)); // a period of 22050 frames
    bus->post(new ChannelDJFxEvents::TurnOn);
    bus->post(new ChannelDJFxEvents::MixChange(1.0f));
    std::fill(l.begin(), l.end(), 1.0f);
    std::fill(r.begin(), r.end(), 1.0f);
    float* io[2] = {l.data(), r.data()};
    // Two whole periods in a single call, far more than the 512 frames prepared for.
    fx->process(2, io, 2, io, 44100, nullptr, nullptr);
    // Second period: open for half, closed until 0.975, then opening again.
    const size_t p = 22050;
    EXPECT_NEAR(l[p + 100], 1.0f, 1e-4);
    EXPECT_NEAR(l[p + 11000], 1.0f, 1e-4);
    // The phase is 11300 / 22050 = 0.5125, a little past the half. The gate falls from 1 at phase
    // 0.5 to 0 at 0.525, so the level here is (0.525 - 0.5125) * 40, about 0.5.
    EXPECT_NEAR(l[p + 11300], (0.525f - 11300.0f / 22050.0f) * 40.0f, 0.01f); // the closing slope
    EXPECT_NEAR(l[p + 12000], 0.0f, 1e-4);
    // Phase 0.9705, just before the gate starts to open at 0.975. Frame 22000 below is at 0.998,
    // near the end of the opening.
    EXPECT_NEAR(l[p + 21400], 0.0f, 1e-4);
    EXPECT_GT(l[p + 22000], 0.5f);
    bus->dispatch();
}

TEST(ChannelDJFxTest, FlangerDelayStaysWithinItsSweep)
{
    auto bus = std::make_shared<EventManager>();
    auto fx = vey::makeRefcounted<ChannelDJFx>(bus);
    fx->prepare(44100.0f, 64);
    bus->post(new ChannelDJFxEvents::EffectChange(DJFxInterface::Flanger));
    bus->post(new ChannelDJFxEvents::RateChange(120.0f, 0.25f));
    bus->post(new ChannelDJFxEvents::TurnOn);
    bus->post(new ChannelDJFxEvents::MixChange(1.0f));
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    // Both start outside the expected range on the wrong side, so the first reading replaces them.
    int lowest = 1000, highest = 0;
    // 2000 blocks of 64 are 128000 frames or 2.9 s, against 0.125 s for a quarter beat at 120 BPM,
    // so the readings cover many rounds of the rate.
    for (int b = 0; b < 2000; ++b) {
        for (int i = 0; i < 64; ++i)
            l[size_t(i)] = r[size_t(i)] = 0.3f * std::sin(0.05f * float(b * 64 + i));
        fx->process(2, io, 2, io, 64, nullptr, nullptr);
        if (b > 0) {
            lowest = std::min(lowest, fx->blend().flangerDelay());
            highest = std::max(highest, fx->blend().flangerDelay());
        }
        for (float v : l)
            ASSERT_TRUE(std::isfinite(v));
    }
    EXPECT_GE(lowest, 22);
    EXPECT_LE(highest, 106);
    // The outer limits alone would also accept a delay that stands still. These two make sure the
    // sweep really comes close to both ends. They leave some room because the delay is read only
    // once a block and may miss the extremes.
    EXPECT_LE(lowest, 24);
    EXPECT_GE(highest, 100);
    bus->dispatch();
}

namespace {
// Resident pages of this process, in bytes.
long residentBytes()
{
    long size = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

// Pages of [data, data + bytes) that are not resident.
size_t absentPages(const void* data, size_t bytes)
{
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(data), bytes, resident.data()) != 0)
        return resident.size();
    // Only the lowest bit of each byte tells whether the page is resident; the others are to be
    // ignored.
    return size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return !(r & 1); }));
}
} // namespace

TEST(ChannelDJFxTest, RingsAreResidentWhenMadeAndPlayingCostsNoMoreMemory)
{
    // Filled frame by frame on the audio thread: no page may be met there for the first time.
    DJFxRing ring;
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ(absentPages(ring.channel(c), size_t(DJFxRing::Frames) * sizeof(float)), 0u) << c;

    auto bus = std::make_shared<EventManager>();
    auto fx = vey::makeRefcounted<ChannelDJFx>(bus);
    fx->prepare(44100.0f, 512);
    // Measured after construction and prepare, so only what processing adds is counted. The limit
    // of 4 MB is less than one ring channel, which takes 1536100 * 4 bytes, about 6.1 MB.
    const long before = residentBytes();
    std::vector<float> l(512, 0.1f), r(512, 0.1f);
    float* io[2] = {l.data(), r.data()};
    for (int b = 0; b < 100; ++b)
        fx->process(2, io, 2, io, 512, nullptr, nullptr);
    EXPECT_LT(residentBytes() - before, 4L * 1024 * 1024);
    bus->dispatch();
}

TEST(ChannelDJFxTest, RingIndicesWrap)
{
    // The ring has 1536100 frames, so valid indices end at 1536099. An index one past the end
    // comes back to 0, and one before the start goes to the last frame.
    EXPECT_EQ(DJFxRing::wrap(1536099), 1536099);
    EXPECT_EQ(DJFxRing::wrap(1536100), 0);
    EXPECT_EQ(DJFxRing::wrap(-1), 1536099);
    DJFxRing ring;
    // One write short of a full round, so that the next one fills the last slot and takes the
    // index back to 0. The index thus names the slot to be written next.
    for (int i = 0; i < DJFxRing::Frames - 1; ++i)
        ring.write(0.0f, 0.0f);
    EXPECT_EQ(ring.writeIndex(), 1536099);
    ring.write(1.0f, 2.0f);
    EXPECT_EQ(ring.writeIndex(), 0);
    EXPECT_EQ(ring.read(1, 1536099), 2.0f);
    // The old sample must be gone after clear, and the write that follows lands at 0, where the
    // index already stood.
    ring.clear();
    EXPECT_EQ(ring.read(1, 1536099), 0.0f);
    ring.write(3.0f, 4.0f);
    EXPECT_EQ(ring.read(1, 0), 4.0f);
    EXPECT_EQ(ring.read(1, 1536099), 0.0f);
}

TEST(ChannelDJFxTest, EveryTypeRendersAndSwitchesWithoutAllocating)
{
    FxRig rig;
    // Four seconds are 176400 frames. The test uses 1024 + 13 * 16 * 512 = 107520 of them, so no
    // type is tested on silence because the source ran out.
    rig.source->signal = sine(44100 * 4);
    setUnnormalized(rig.fx("Mix"), 70.0f);
    // Gets the first blocks out of the way before anything is counted.
    rig.render(1024);
    std::vector<float> l(512), r(512);
    const ChannelPair none{nullptr, nullptr};
    for (int type = 0; type < 13; ++type) {
        setSelectedIndex(rig.fx("Type"), type);
        // Has to be repeated for each type, since changing the type switches the effect off.
        setOn(rig.fx("Active"), true);
        long allocations = 0, frees = 0;
        {
            alloccount::Scope scope;
            // Calls the mixer directly, because the rig's render grows vectors and runs idle,
            // whose allocations would be counted as well. The counts are copied out and checked
            // after the scope has ended, which keeps the test's own allocations out of them.
            for (int b = 0; b < 16; ++b)
                rig.mixer->mixer()->render({l.data(), r.data()}, nullptr, none, none, none, none, 512);
            allocations = scope.allocations();
            frees = scope.frees();
        }
        EXPECT_EQ(allocations, 0) << type;
        EXPECT_EQ(frees, 0) << type;
        for (float v : l)
            ASSERT_TRUE(std::isfinite(v)) << type;
        rig.mixer->idle();
        // The 8192 frames rendered must be enough for the switch of type and the switching on to
        // have finished, otherwise the old type would still be reported here.
        EXPECT_EQ(rig.control().dsp().current().operations().type, type);
        EXPECT_EQ(rig.control().dsp().current().mode(), DJFxProcessor::Active) << type;
    }
}
