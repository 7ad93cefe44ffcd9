/*
 * Tests how the mixer's part of the state tree is built from configuration, and how property
 * writes and player values reach the signal processors. Most tests create a MixerRig, which writes
 * the configuration into a fresh map, builds a MixerControl on it and waits for that object's
 * collection at the end. Audio is driven by hand, through one processor's process() or through
 * Mixer::render(), and the shown values are refreshed by calling idle(). Order matters:
 * configuration comes before construction, sources before finishSetUp(), and notifications before
 * the trim, fader and equaliser gains are expected.
 */
#include "engine/tests/AllocationCounter.h"
#include "engine/tests/CollectorWait.h"
#include "core/tests/StateTreeTestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/mixer/ChannelMetronome.h>
#include <engine/mixer/ChannelSubControls.h>
#include <engine/mixer/CueChannelControl.h>
#include <engine/mixer/CueMix.h>
#include <engine/mixer/FaderCurves.h>
#include <engine/mixer/Mixer.h>
#include <engine/mixer/MixerChannelControl.h>
#include <engine/mixer/MixerControl.h>
#include <engine/mixer/SweepFxControl.h>
#include <engine/preferences/RecorderControl.h>

#include "engine/nodes/SideChainDsp.h"
#include "core/refcount/WeakHandle.h"
#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateValue.h"
#include "engine/sync/SyncGroup.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/MeterTranslator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace deckprops;

namespace {

// Names under "/Configuration/" that switch on optional parts of the mixer. "Recorder", "ZoneOut"
// and "Preview" are not in the list, so the tests that need them set those keys themselves. The
// key is spelled "CrossFader", while the child node it creates is "Crossfader".
const char* const AllKeys[] = {
    "Trim",       "Equalizer", "SweepFx",      "CueChannel",        "Meter",   "ChannelVolumeControl",
    "CrossFader", "Player",    "LockDeckType", "InternalMixerMode", "Limiter", "CueVolume",
    "Metronome",  "DJFx"};

// Writes a constant into both channels, whatever it is given.
class DcSource : public vey::Dsp
{
public:
    explicit DcSource(float value) : m_value(value) {}
    // Fills exactly two output channels, so the caller must pass at least two valid buffers of the
    // given frame count, whatever channel count it states.
    void process(int, float**, int, float** outputs, int frames, int*, float**) override
    {
        for (int c = 0; c < 2; ++c)
            std::fill(outputs[c], outputs[c] + frames, m_value);
    }
    void processEvents() override {}
    void processTempo(int, double) override {}

private:
    float m_value;
};

// Owns a complete mixer on its own state map, so tests share no properties. Everything a test
// wants decided at build time must go in through the constructor arguments, since the nodes and
// slots are chosen while MixerControl is constructed.
struct MixerRig
{
    MixerRig(int decks, const std::vector<const char*>& keys,
             const std::function<void(StateMap&)>& configure = {})
    {
        registerMappingTranslators();
        // The number written here may be larger than what gets built: with 6 decks the limits test
        // expects four channels.
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(decks, 0, 8));
        // Keys that are not listed are left unwritten, so an optional stage counts as absent by
        // default and not by an explicit "false".
        for (const char* key : keys)
            map->findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString("true"));
        map->findProperty("/Client/Preferences/CueSolo")
            ->setState(StateValue::makeTwoState(false, false, "Off", "On", false));
        // Runs after the defaults above and before any node exists, so a test can still replace a
        // default or give a preference the type that the nodes will find.
        if (configure)
            configure(*map);
        // This node is the mixer's parent, which is why the paths in the tests begin with
        // "/Engine/Mixer".
        engine = vey::makeRefcounted<StateNode>(nullptr, "Engine", map);
        mixer = vey::makeRefcounted<MixerControl>(engine.get(), map);
        mixer->mixer()->setSampleRate(44100.0, 512);
    }
    ~MixerRig()
    {
        // The weak handle has to be taken while the mixer pointer is still set. Waiting inside the
        // destructor body keeps the map and the engine node alive until the mixer is gone, because
        // members are destroyed after the body has run.
        std::vector<vey::WeakHandle<MixerControl>> gone(1);
        vey::makeWeakRef(gone[0], mixer.get());
        mixer = nullptr;
        decktest::waitUntilCollected(gone);
    }
    // The returned pointer holds no reference, so it is meant for use while the rig, and with it
    // the map, is alive.
    Property* at(const QByteArray& path) { return map->findProperty(path).get(); }
    QStringList children(const QByteArray& path)
    {
        // The child names live in the translator of the node's "children" property. A property
        // with another kind of translator gives an empty list instead of a failure.
        auto* list = dynamic_cast<ChildListTranslator*>(at(path + "/children")->translator().get());
        return list ? list->children() : QStringList();
    }
    // The index counts from 0 while the paths count from 1, so channel(0) belongs to
    // "/Engine/Mixer/Channel1". It must be below the number of channels that were built.
    MixerChannelControl& channel(int i) { return *mixer->channels()[size_t(i)]; }
    // What the tree does once it is built: every value reaches its observers.
    void broadcast()
    {
        for (size_t i = 0; i < mixer->channels().size(); ++i) {
            const QByteArray ch = "/Engine/Mixer/Channel" + QByteArray::number(int(i) + 1);
            // Optional stages may be absent, so a path is looked up only after hasProperty()
            // confirms it. This lets one broadcast serve rigs with different keys.
            for (const char* name :
                 {"/Trim/Knob", "/Equalizer/EqHigh", "/Equalizer/EqMid", "/Equalizer/EqLow", "/Volume/Level",
                  "/Crossfader/SendLeft", "/Crossfader/SendRight", "/PFL"})
                if (map->hasProperty(ch + name))
                    at(ch + name)->notifyStateObservers();
        }
        // These three are notified without a check because they belong to the mixer node itself
        // and are there even with no optional stage configured. Notifying InternalMixerMode also
        // picks the render routine.
        for (const char* path : {"/Engine/Mixer/CrossfaderPosition", "/Engine/Mixer/InternalMixerMode",
                                 "/Engine/Mixer/EnableXfader"})
            at(path)->notifyStateObservers();
    }

    // Created by its initialiser before the constructor body runs, which writes to it at once.
    // Being declared first, it is also the last of the three members to be destroyed.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<StateNode> engine;
    vey::refptr<MixerControl> mixer;
};

// The label of a two-state's current state.
QString label(const Property* p)
{
    // A two-state carries the text for both of its states, so the text is picked by the current
    // state: Label1 when on, Label0 when off.
    const State v = p->currentValue();
    return QString::fromUtf8(
        reinterpret_cast<const char*>(v.bytes(isOn(p) ? TwoStateLayout::Label1 : TwoStateLayout::Label0, 1)));
}

// A zone or preview player as the GUI side would hand it over.
struct FakePlayer : MixerPlayerController, vey::refcounted
{
    FakePlayer(StateMap& map, const QByteArray& node) : node(vey::makeRefcounted<DcSource>(0.0f))
    {
        current = map.findProperty(node + "/CurrentTime");
        current->setState(StateValue::makeTime());
        remaining = map.findProperty(node + "/RemainingTime");
        remaining->setState(StateValue::makeTime());
        percentage = map.findProperty(node + "/PercentageComplete");
        // The position starts at 0.5 and not at 0, so when the time test finds 0 after its first
        // idle(), that value must have been written by idle().
        percentage->setState(StateValue::makeNormalizedFloat("%.0f", 0, 0, 0.5f, 0.0f, 0.0f, 100.0f, -1.0f));
    }
    vey::Dsp* playerNode() const override { return node.get(); }
    double playerSampleRate() const override { return rate; }
    double playerPosition() const override { return position; }
    double playerLength() const override { return length; }
    Property* currentTime() const override { return current.get(); }
    Property* remainingTime() const override { return remaining.get(); }
    Property* percentageComplete() const override { return percentage.get(); }

    vey::refptr<DcSource> node;
    vey::refptr<Property> current, remaining, percentage;
    double rate = 0.0, position = 0.0, length = 0.0;
};

// Seconds and hundredths a Time value shows.
std::pair<int, int> shownTime(Property* p)
{
    // The parts start at zero, so a value whose translator is not a time translator reads as 0
    // seconds and 0 hundredths.
    int h = 0, m = 0, s = 0, hundredths = 0;
    if (auto* t = dynamic_cast<ExternalTimeControllerTranslator*>(p->translator().get()))
        t->time(h, m, s, hundredths);
    // Hours and minutes are folded into the seconds: 1 h 2 min 3 s gives 3723. Comparing a pair
    // keeps the hundredths exact, without floating-point rounding.
    return {h * 3600 + m * 60 + s, hundredths};
}

std::vector<const char*> allKeys()
{
    return {std::begin(AllKeys), std::end(AllKeys)};
}

} // namespace

TEST(MixerControlTest, ConfigurationDecidesTheChannelStagesAndSlots)
{
    // Lists which slots of a channel's chain hold a node and which child nodes the tree shows for
    // a set of keys. The two are listed apart because they differ: the last case fills slots 3, 5
    // and 6 but adds the single child "Volume".
    struct Case
    {
        std::vector<const char*> keys;
        std::vector<unsigned> filled;
        QStringList children;
    } cases[] = {
        {allKeys(),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {"Trim", "Equalizer", "SweepFx", "Meter", "Volume", "Crossfader", "DJFx"}},
        {{}, {}, {}},
        {{"Trim", "CrossFader"}, {1, 7}, {"Trim", "Crossfader"}},
        {{"ChannelVolumeControl", "CueChannel"}, {3, 5, 6}, {"Volume"}},
    };
    for (const Case& c : cases) {
        MixerRig rig(4, c.keys);
        ASSERT_EQ(rig.mixer->channels().size(), 4u);
        for (int ch = 0; ch < 4; ++ch) {
            const auto& nodes = rig.channel(ch).chain().masterNodes();
            for (unsigned slot = 1; slot <= 10; ++slot) {
                const bool expected = std::count(c.filled.begin(), c.filled.end(), slot) > 0;
                // The node list may be shorter than the highest slot, so a slot past its end
                // counts as empty, just like one with a null node.
                const bool present = slot < nodes.size() && nodes[slot].node;
                EXPECT_EQ(present, expected) << "slot " << slot << " with " << c.keys.size() << " keys";
            }
            QStringList children = rig.children("/Engine/Mixer/Channel" + QByteArray::number(ch + 1));
            for (const char* child :
                 {"Trim", "Equalizer", "SweepFx", "Meter", "Volume", "Crossfader", "DJFx"})
                EXPECT_EQ(children.contains(child), c.children.contains(child)) << child;
        }
        // Slot 0 takes a source only when one is registered.
        auto source = vey::makeRefcounted<DcSource>(0.5f);
        rig.channel(0).registerSource(MixerChannelControl::Track, source.get());
        // The source is registered first because finishSetUp() is the step after which slot 0 is
        // expected to hold it.
        rig.mixer->finishSetUp({});
        EXPECT_EQ(rig.channel(0).chain().masterNodes().at(0).node.get(), source.get());
    }
}

// Checks the values the nodes start with when almost nothing is configured, then how the deck
// count and the mixer mode together select worker threads and a render routine.
TEST(MixerControlTest, NodeDefaultsWorkersAndRoutines)
{
    MixerRig rig(4, {"InternalMixerMode"});
    EXPECT_EQ(integer(rig.at("/Engine/Mixer/CrossfaderPosition")), 64);
    EXPECT_EQ(label(rig.at("/Engine/Mixer/EnableXfader")), "Enabled");
    EXPECT_EQ(label(rig.at("/Engine/Mixer/ChannelLimiterEnabled")), "On");
    EXPECT_EQ(integer(rig.at("/Engine/Mixer/AutoPFLDeckIndex")), -1);
    EXPECT_EQ(label(rig.at("/Engine/Mixer/FxRouting")), "Post Fader");
    EXPECT_EQ(displayText(rig.at("/Engine/Mixer/DualFilterPoles")), "2 Pole");
    // The start state of this property comes from the configuration key: on in this rig, off in
    // the single-deck rig below, which does not set it.
    EXPECT_TRUE(isOn(rig.at("/Engine/Mixer/InternalMixerMode")));
    EXPECT_FALSE(rig.map->hasProperty(QByteArray("/Engine/Mixer/DJFxEnabled")));
    EXPECT_TRUE(rig.children("/Engine/Mixer").contains("HeadphoneChannel"));
    // Four channels give three workers and a single channel gives none, as the second rig below
    // shows. That difference later decides between the threaded and the plain routines.
    EXPECT_EQ(rig.mixer->mixer()->threadCount(), 3u);

    // The headphones hear the cue or the preview.
    const auto& phones = rig.mixer->mixer()->headphone().masterNodes();
    ASSERT_EQ(phones.size(), 2u);
    // Of the two headphone inputs exactly one is bypassed at a time: the first while the preview
    // is on, the second while it is off. The third pass switches back to on, so both directions of
    // the change are covered.
    for (bool preview : {true, false, true}) {
        setOn(rig.at("/Engine/Mixer/HeadphoneChannel/Preview"), preview);
        EXPECT_EQ(phones[0].node->bypassRequested(), preview);
        EXPECT_EQ(phones[1].node->bypassRequested(), !preview);
    }

    // The default routine until the mode is notified, then the mode's.
    Mixer& mixer = *rig.mixer->mixer();
    EXPECT_EQ(mixer.variant(), Mixer::Internal);
    rig.at("/Engine/Mixer/InternalMixerMode")->notifyStateObservers();
    EXPECT_EQ(mixer.variant(), Mixer::InternalThreaded);
    setOn(rig.at("/Engine/Mixer/InternalMixerMode"), false);
    EXPECT_EQ(mixer.variant(), Mixer::ExternalThreaded);

    MixerRig single(1, {});
    EXPECT_EQ(single.mixer->mixer()->threadCount(), 0u);
    EXPECT_FALSE(isOn(single.at("/Engine/Mixer/InternalMixerMode")));
    // The property is already off, so the test notifies its observers directly to have the routine
    // chosen. Without workers the result is the plain External routine.
    single.at("/Engine/Mixer/InternalMixerMode")->notifyStateObservers();
    EXPECT_EQ(single.mixer->mixer()->variant(), Mixer::External);
}

TEST(MixerControlTest, ARecorderNodeHoldsTheMixersRecorderOnlyWhereTheDeviceRecords)
{
    for (bool records : {true, false}) {
        MixerRig rig(2, records ? std::vector<const char*>{"Recorder"} : std::vector<const char*>{});
        auto* recorder = dynamic_cast<RecorderControl*>(rig.mixer->child("Recorder"));
        EXPECT_EQ(recorder != nullptr, records);
        // Covers both cases with one comparison: the same object when the device records, and null
        // on both sides when it does not.
        EXPECT_EQ(rig.mixer->recorder(), recorder);
        EXPECT_EQ(rig.children("/Engine/Mixer").contains("Recorder"), records);
        if (recorder) {
            EXPECT_EQ(recorder->recorder(), &rig.mixer->mixer()->recorder());
        }
    }
}

// Checks both ends of the deck count. Zero decks give no channels even with all the optional keys
// set, and six decks are cut to four channels with three workers.
TEST(MixerControlTest, DeckCountsOutsideTheMixerLimits)
{
    MixerRig none(0, allKeys());
    EXPECT_TRUE(none.mixer->channels().empty());
    EXPECT_EQ(none.mixer->mixer()->channelCount(), 0u);

    MixerRig many(6, {});
    EXPECT_EQ(many.mixer->channels().size(), 4u);
    EXPECT_EQ(many.mixer->mixer()->channelCount(), 4u);
    EXPECT_EQ(many.mixer->mixer()->threadCount(), 3u);
}

TEST(MixerControlTest, BeforeAndAfterTheInitialBroadcast)
{
    MixerRig rig(4, allKeys());
    MixerChannelControl& first = rig.channel(0);
    // Until the properties are notified the gains stand at 0 and the crossfader applies no gain
    // stage, although the properties already hold their start values.
    EXPECT_EQ(first.trim()->fader().smoother().value(), 0.0f);
    EXPECT_EQ(first.equalizer()->equalizer().iso().pendingBandGain(0), 0.0f);
    EXPECT_FALSE(first.crossfader()->crossfader().gainStage());

    rig.broadcast();
    // The gain of the trim knob's start position, about -13.9 dB. The fader's gain below is read
    // from the same curve table the control uses, so the test does not repeat a number from it.
    EXPECT_NEAR(first.trim()->fader().targetGain(), 0.200966f, 1e-6);
    EXPECT_EQ(first.volume()->fader().targetGain(), djfx::channelFaderCurves().gain(10, 102));
    EXPECT_EQ(first.equalizer()->equalizer().iso().pendingBandGain(0), 1.0f);

    // At position 0 the left side is at full gain and the right side is silent. Even indexes,
    // which are channels 1 and 3, start on the left, and odd indexes start on the right.
    setInteger(rig.at("/Engine/Mixer/CrossfaderPosition"), 0);
    for (int ch = 0; ch < 4; ++ch) {
        const ChannelCrossfader& x = rig.channel(ch).crossfader()->crossfader();
        EXPECT_TRUE(x.gainStage());
        EXPECT_EQ(x.targetGain(), ch % 2 == 0 ? 1.0f : 0.0f) << ch;
        const float shown = unnormalized(
            rig.at("/Engine/Mixer/Channel" + QByteArray::number(ch + 1) + "/Crossfader/PostCrossfadeLevel"));
        const float position =
            rig.at("/Engine/Mixer/Channel" + QByteArray::number(ch + 1) + "/Crossfader/PostCrossfadeLevel")
                ->currentValue()
                .readOr<float>(NormalizedFloatLayout::Value, -1.0f);
        // The level shown after the crossfader is the fader gain times the crossfader gain, so
        // channels 2 and 4 show 0 here however far up their faders are.
        EXPECT_FLOAT_EQ(position, rig.channel(ch).volume()->fader().targetGain() * x.targetGain()) << shown;
    }

    // Moving channel 1 to the right side gives it the right side's gain at once.
    setOn(rig.at("/Engine/Mixer/Channel1/Crossfader/SendLeft"), false);
    setOn(rig.at("/Engine/Mixer/Channel1/Crossfader/SendRight"), true);
    EXPECT_EQ(first.crossfader()->crossfader().targetGain(), 0.0f);
    // On neither side the channel passes unchanged.
    setOn(rig.at("/Engine/Mixer/Channel1/Crossfader/SendRight"), false);
    EXPECT_FALSE(first.crossfader()->crossfader().gainStage());

    setOn(rig.at("/Engine/Mixer/EnableXfader"), false);
    // Looks at channel 3 because channel 1 was just taken off both sides, while channel 3 is still
    // assigned to the left.
    EXPECT_TRUE(rig.channel(2).crossfader()->crossfader().bypassRequested());
    setOn(rig.at("/Engine/Mixer/EnableXfader"), true);
    EXPECT_FALSE(rig.channel(2).crossfader()->crossfader().bypassRequested());
}

TEST(MixerControlTest, PflCueSoloAndAutomaticPfl)
{
    MixerRig rig(4, allKeys());
    // Takes the channel number as it appears in the path, from 1 to 4, unlike rig.channel(), which
    // counts from 0. PFL 4 therefore belongs to rig.channel(3).
    auto pfl = [&](int ch) { return rig.at("/Engine/Mixer/Channel" + QByteArray::number(ch) + "/PFL"); };
    for (int ch = 1; ch <= 4; ++ch)
        setOn(pfl(ch), true);
    EXPECT_EQ(rig.channel(3).cueSend()->isRamping(), true);

    // The preference is passed on to the mixer's CueExclusive property. All four PFLs were
    // switched on above; after channel 2 is written on again under cue solo, it is the one left
    // on.
    setOn(rig.at("/Client/Preferences/CueSolo"), true);
    EXPECT_TRUE(isOn(rig.at("/Engine/Mixer/CueExclusive")));
    setOn(pfl(2), true);
    for (int ch = 1; ch <= 4; ++ch)
        EXPECT_EQ(isOn(pfl(ch)), ch == 2) << ch;

    // This index counts from 0, so 3 switches on the PFL of channel 4 and clears the others.
    // Writing -1 ends the automatic choice and leaves every PFL off.
    setInteger(rig.at("/Engine/Mixer/AutoPFLDeckIndex"), 3);
    for (int ch = 1; ch <= 4; ++ch)
        EXPECT_EQ(isOn(pfl(ch)), ch == 4) << ch;
    setInteger(rig.at("/Engine/Mixer/AutoPFLDeckIndex"), -1);
    for (int ch = 1; ch <= 4; ++ch)
        EXPECT_FALSE(isOn(pfl(ch))) << ch;

    // The send of a channel ramps towards its PFL state.
    wzStreamInfo stream;
    stream.setBlockSize(256);
    vey::SideChainSenderDsp& send = *rig.channel(1).cueSend();
    send.setStreamInfo(&stream);
    std::vector<float> l(256, 1.0f), r(256, 1.0f);
    float* in[2] = {l.data(), r.data()};
    setOn(pfl(2), true);
    // The limit of 400 blocks keeps the test from hanging if the ramp does not finish. In that
    // case the gain check after the loop fails instead.
    for (int i = 0; i < 400 && send.isRamping(); ++i) {
        send.process(2, in, 2, in, 256, nullptr, nullptr);
        // No mixer render runs in this loop, so the test itself empties this input of the cue mix
        // between blocks.
        rig.mixer->cueChannel()->cueMix().mix().input(1).clear();
    }
    EXPECT_EQ(send.currentGain(), 1.0f);
    setOn(pfl(2), false);
    for (int i = 0; i < 400 && send.isRamping(); ++i)
        send.process(2, in, 2, in, 256, nullptr, nullptr);
    EXPECT_EQ(send.currentGain(), 0.0f);
}

// With LockDeckType set, the channel follows its DSPType property. Index 0 is the track and 1 the
// looper, and a change swaps the node in slot 0, switches on the deck's Unload and tells the
// observers.
TEST(MixerControlTest, DspTypeSwitchingWithALockedDeckType)
{
    MixerRig rig(2, {"LockDeckType"});
    Property* type = rig.at("/Engine/Mixer/Channel1/DSPType");
    Property* unload = rig.at("/Engine/Deck1/Track/Unload");
    // The rig contains no deck, so the test gives Unload its two-state type itself. It starts off,
    // which makes a later "on" visible as the channel's work.
    unload->setState(StateValue::makeTwoState(false, false, "Off", "On", false));
    auto track = vey::makeRefcounted<DcSource>(0.1f);
    auto looper = vey::makeRefcounted<DcSource>(0.2f);
    MixerChannelControl& channel = rig.channel(0);
    channel.registerSource(MixerChannelControl::Track, track.get());
    channel.registerSource(MixerChannelControl::SuperLooper, looper.get());
    channel.registerSource(MixerChannelControl::Track, looper.get()); // the first one stays
    rig.mixer->finishSetUp({});
    EXPECT_EQ(channel.chain().masterNodes().at(0).node.get(), track.get());
    EXPECT_FALSE(isOn(unload));

    // Records the reported types in order, so the check at the end also shows that neither the
    // refused change nor the repeated one was reported.
    struct Observer : MixerChannelControl::Observer
    {
        void dspTypeChanged(int type) override { seen.push_back(type); }
        std::vector<int> seen;
    } observer;
    channel.addObserver(&observer);

    // A type without a registered source is refused: the property goes back to 0 and the loaded
    // track is not unloaded.
    setSelectedIndex(type, 2); // no drum deck registered
    EXPECT_EQ(selectedIndex(type), 0);
    EXPECT_FALSE(isOn(unload));
    setSelectedIndex(type, 1);
    EXPECT_TRUE(isOn(unload));
    EXPECT_EQ(channel.chain().masterNodes().at(0).node.get(), looper.get());
    setSelectedIndex(type, 1); // already active
    EXPECT_EQ(observer.seen, std::vector<int>{1});
    // The observer is declared after the rig and so is destroyed before it. Removing it here keeps
    // the channel from holding a pointer to a dead object.
    channel.removeObserver(&observer);

    // Without the lock the channel does not follow the property.
    MixerRig free(1, {});
    auto source = vey::makeRefcounted<DcSource>(0.1f);
    free.channel(0).registerSource(MixerChannelControl::Track, source.get());
    free.mixer->finishSetUp({});
    // The write goes to the property, but the channel's own type stays at 0 and its source remains
    // in place.
    setSelectedIndex(free.at("/Engine/Mixer/Channel1/DSPType"), 1);
    EXPECT_EQ(free.channel(0).dspType(), 0);
}

TEST(MixerControlTest, ConfigurationDecidesTheCueChannelsSlotsAndNodes)
{
    // The last case sets the Limiter key yet expects no limiter, because the
    // "/Constants/LimiterActive" text overrides the key. Comparing it with the first case shows
    // that Meter alone accounts for slot 5.
    struct Case
    {
        const char* name;
        std::vector<const char*> keys;
        const char* limiterActive; // the "/Constants/LimiterActive" text, or none
        std::vector<unsigned> filled;
        QStringList children;
    } cases[] = {
        {"nothing optional", {"CueChannel"}, nullptr, {0, 1}, {"CueMix"}},
        {"everything",
         {"CueChannel", "Metronome", "CueVolume", "Limiter", "Meter"},
         "True",
         {0, 1, 2, 3, 4, 5},
         {"CueMix", "Volume", "Metronome", "Limiter", "Meter"}},
        {"limiter switched off", {"CueChannel", "Limiter", "Meter"}, "false", {0, 1, 5}, {"CueMix", "Meter"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixerRig rig(2, c.keys, [&](StateMap& map) {
            // The constant has to be in the map before the nodes are built, so it is written
            // through the rig's configure callback and not after construction.
            if (c.limiterActive)
                map.findProperty("/Constants/LimiterActive")
                    ->setState(StateValue::makeString(c.limiterActive));
        });
        ASSERT_TRUE(rig.mixer->cueChannel());
        const auto& nodes = rig.mixer->cueChannel()->chain().masterNodes();
        for (unsigned slot = 0; slot <= 5; ++slot) {
            const bool expected = std::count(c.filled.begin(), c.filled.end(), slot) > 0;
            EXPECT_EQ(slot < nodes.size() && nodes[slot].node, expected) << "slot " << slot;
        }
        // Compares the complete list, so here an extra child or a different order fails as well.
        EXPECT_EQ(rig.children("/Engine/Mixer/Cue"), c.children);
        for (const char* name : {"Split", "InvertSplit", "Blend"})
            EXPECT_TRUE(rig.map->hasProperty(QByteArray("/Engine/Mixer/Cue/CueMix/") + name)) << name;
    }

    // The metronome's start values at 44.1 kHz, once the tree has told it its properties.
    MixerRig rig(0, {"CueChannel", "Metronome"});
    for (const char* name : {"On", "Level", "Decay", "Pitch", "AccentPitch", "Accent"})
        rig.at(QByteArray("/Engine/Mixer/Cue/Metronome/") + name)->notifyStateObservers();
    ChannelMetronome& metronome = rig.mixer->cueChannel()->metronome()->metronome();
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    // The periods and the decay depend on the sample rate, so they are checked after the format is
    // set. A period is in samples: 44.1 at 44100 Hz is a 1000 Hz tone, and 22.05 is 2000 Hz for
    // the accent.
    metronome.setStreamInfo(&stream);
    EXPECT_FALSE(metronome.on());
    EXPECT_FLOAT_EQ(metronome.levelGain(), 0.25f);
    EXPECT_NEAR(metronome.basePeriod(), 44.1f, 1e-3);
    EXPECT_NEAR(metronome.accentPeriod(), 22.05f, 1e-3);
    EXPECT_FLOAT_EQ(metronome.accentAmount(), 0.14f);
    // Follows exp(-exp(7 - 2.25) / rate), the formula used in the handler test below: exp(4.75) is
    // about 115.58, divided by 44100 gives 0.002621, and exp(-0.002621) is about 0.997382.
    EXPECT_NEAR(metronome.decayCoefficient(), 0.997382, 1e-6);
}

TEST(MixerControlTest, CueMixAndMetronomeHandlers)
{
    MixerRig rig(2, {"CueChannel", "Metronome"});
    CueChannelControl& cue = *rig.mixer->cueChannel();
    EXPECT_EQ(cue.chain().masterNodes().at(0).node.get(), &cue.cueMix().mix());
    ChannelMetronome& metronome = cue.metronome()->metronome();
    // Before any notification the metronome keeps its own start values.
    EXPECT_TRUE(metronome.on());
    EXPECT_EQ(metronome.levelGain(), 0.5f);
    for (const char* name : {"On", "Level", "Decay", "Pitch", "AccentPitch", "Accent"})
        rig.at(QByteArray("/Engine/Mixer/Cue/Metronome/") + name)->notifyStateObservers();
    EXPECT_FALSE(metronome.on());
    EXPECT_FLOAT_EQ(metronome.levelGain(), 0.25f);
    EXPECT_FLOAT_EQ(metronome.accentAmount(), 0.14f);
    // Without a stream format only the positions are kept.
    ChannelMetronome fresh;
    fresh.setPitchPosition(0.5f);
    EXPECT_EQ(fresh.basePeriod(), 0.0f);
    EXPECT_EQ(fresh.pitchPosition(), 0.5f);

    wzStreamInfo stream;
    stream.setSampleRate(48000.0f);
    metronome.setStreamInfo(&stream);
    EXPECT_NEAR(metronome.basePeriod(), 48.0f, 1e-3);
    EXPECT_NEAR(metronome.decayCoefficient(), std::exp(-std::exp(7.0 - 2.25) / 48000.0), 1e-7);
    // Replaces the whole state with the position at its top, 1.0. The expected 12 samples at 48000
    // Hz correspond to a 4000 Hz accent tone.
    rig.at("/Engine/Mixer/Cue/Metronome/AccentPitch")
        ->setState(StateValue::makeNormalizedFloat("%.2f %%", 0, 0, 1.0f, 0.5f, 0.0f, 100.0f, -1.0f));
    EXPECT_NEAR(metronome.accentPeriod(), 12.0f, 1e-2);

    CueMix& mix = cue.cueMix().mix();
    setOn(rig.at("/Engine/Mixer/Cue/CueMix/Split"), true);
    EXPECT_TRUE(mix.split());
    // The blend at its start is the cue alone: split, it is on the left ear only.
    EXPECT_EQ(mix.target(CueMix::CueLeft), 1.0f);
    EXPECT_EQ(mix.target(CueMix::CueRight), 0.0f);
    EXPECT_EQ(mix.target(CueMix::MainRight), 0.0f);
}

TEST(MixerControlTest, IdleDisplaysAndRecordingTime)
{
    int tenths = -1;
    // The position is given in samples and divided by the rate, here 7387.46 s. The tenths are cut
    // off and not rounded, so .46 gives 4.
    EXPECT_EQ(MixerControl::recordingTime((2 * 3600 + 3 * 60 + 7.46) * 44100.0, 44100.0, tenths), "02:03:07");
    EXPECT_EQ(tenths, 4);
    // The hours are not limited to two digits and do not wrap: 100 hours are written out in full.
    EXPECT_EQ(MixerControl::recordingTime(100.0 * 3600 * 48000.0, 48000.0, tenths), "100:00:00");
    // Rates that give no usable time show zeros: zero, negative and NaN, and also 1e-320, which is
    // positive but so small that 1000 divided by it overflows to infinity.
    for (double rate : {0.0, -1.0, std::nan(""), 1e-320})
        EXPECT_EQ(MixerControl::recordingTime(1000.0, rate, tenths), "00:00:00");
    EXPECT_EQ(tenths, 0);

    MixerRig rig(2, {"Limiter", "Meter"});
    LimiterControl& limiter = *rig.mixer->outputChannel()->limiter();
    // A full 8 dB reduction shows 1 at once, then falls by 0.08 per step.
    auto stream = std::make_unique<wzStreamInfo>();
    stream->setBlockSize(256);
    limiter.limiter().setStreamInfo(stream.get());
    limiter.limiter().setThreshold(-20.0f);
    limiter.limiter().markParametersChanged();
    std::vector<float> l(256, 1.0f), r(256, 1.0f);
    float* io[2] = {l.data(), r.data()};
    // The limiter works in place, so the buffers are refilled with full-scale samples before each
    // block. Forty blocks against a -20 dB threshold leave far more than 8 dB of reduction, which
    // is shown as 1.
    for (int i = 0; i < 40; ++i) {
        std::fill(l.begin(), l.end(), 1.0f);
        std::fill(r.begin(), r.end(), 1.0f);
        limiter.limiter().process(2, io, 2, io, 256, nullptr, nullptr);
    }
    rig.mixer->idle();
    EXPECT_EQ(limiter.shownGainReduction(), 1.0f);
    limiter.limiter().setThreshold(0.0f);
    // Stops the reduction, and the 400 blocks that follow give it time to fade out. From then on
    // the display can only fall, by its own steps.
    limiter.limiter().setActive(false);
    limiter.limiter().markParametersChanged();
    for (int i = 0; i < 400; ++i)
        limiter.limiter().process(2, io, 2, io, 256, nullptr, nullptr);
    int steps = 0;
    // Counts idle() calls until the display reaches 0. Starting at 1 with steps of 0.08 gives 1 /
    // 0.08 = 12.5, so 0.04 is left after twelve calls and the thirteenth ends at 0. The limit of
    // 100 stops a display that does not fall.
    while (limiter.shownGainReduction() > 0.0f && steps < 100) {
        rig.mixer->idle();
        ++steps;
    }
    EXPECT_EQ(steps, 13);

    // Meters show their window peaks through the meter value.
    rig.mixer->idle();
    EXPECT_EQ(rig.at("/Engine/Mixer/Output/Meter/Volume")->currentValue().type, StateTag::Meter);
}

TEST(MixerControlTest, RecordingFileNumbering)
{
    QTemporaryDir dir;
    QFileInfo fresh(dir.filePath("A.wav"));
    // A free name is left as it is; a number is added only when the file exists. The result
    // replaces the QFileInfo passed in.
    MixerControl::uniqueNumberedFileName(fresh, 0, '_');
    EXPECT_EQ(fresh.fileName(), "A.wav");
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. A new QFileInfo is made afterwards because QFileInfo caches what it knows
    // about a file.
    QFile(dir.filePath("A.wav")).open(QIODevice::WriteOnly);
    QFileInfo taken(dir.filePath("A.wav"));
    MixerControl::uniqueNumberedFileName(taken, 0, '_');
    EXPECT_EQ(taken.fileName(), "A_1.wav");
    QFile(dir.filePath("A-0001.wav")).open(QIODevice::WriteOnly);
    QFileInfo numbered(dir.filePath("A.wav"));
    // The width of 4 pads the number with zeros, where the width of 0 above gave a bare "1". Since
    // "A-0001.wav" is taken as well, the search goes on to 0002.
    MixerControl::uniqueNumberedFileName(numbered, 4, '-');
    EXPECT_EQ(numbered.fileName(), "A-0002.wav");
}

TEST(MixerControlTest, DcOnFourDecksThroughTheInternalRoutineMatchesTheSettledGains)
{
    MixerRig rig(4, {"Trim", "Equalizer", "CueChannel", "Meter", "ChannelVolumeControl", "CrossFader",
                     "InternalMixerMode"});
    // The levels add up to 0.5, and they differ so that a channel that is missing or mixed in
    // twice changes the sum.
    const float dc[4] = {0.1f, 0.2f, 0.05f, 0.15f};
    std::vector<vey::refptr<DcSource>> sources;
    for (int ch = 0; ch < 4; ++ch) {
        sources.push_back(vey::makeRefcounted<DcSource>(dc[ch]));
        rig.channel(ch).registerSource(MixerChannelControl::Track, sources.back().get());
    }
    rig.mixer->finishSetUp({});
    rig.broadcast();
    Mixer& mixer = *rig.mixer->mixer();
    // The rig's key sets the mode, but the threaded routine is chosen only once broadcast() has
    // notified it. The test stops here if another routine would be measured.
    ASSERT_EQ(mixer.variant(), Mixer::InternalThreaded);

    const float channelGain = 0.200966f * djfx::channelFaderCurves().gain(10, 102);
    float expected = 0.0f;
    // There is no crossfader or equaliser factor in the sum, so the check also shows that both
    // pass the signal unchanged at their start positions.
    for (float v : dc)
        expected += v * channelGain;
    std::vector<float> left(512), right(512);
    const ChannelPair none{nullptr, nullptr};
    // 200 blocks of 512 frames are 102400 frames, about 2.3 s at 44.1 kHz, enough for the smoothed
    // gains to climb from 0 to their targets.
    for (int block = 0; block < 200; ++block) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        mixer.render({left.data(), right.data()}, nullptr, none, none, none, none, 512);
    }
    EXPECT_NEAR(left[511], expected, 1e-4);
    EXPECT_NEAR(right[0], expected, 1e-4);

    // The meter sits after trim and equaliser, before the fader.
    rig.mixer->idle();
    auto* meter =
        dynamic_cast<MeterTranslator*>(rig.at("/Engine/Mixer/Channel2/Meter/Volume")->translator().get());
    ASSERT_TRUE(meter);
    // Channel 2 carries 0.2, and after the trim that is about 0.0402, or -27.9 dB. A meter placed
    // after the fader would also include the fader's gain.
    EXPECT_NEAR(meter->value(), 20.0 * std::log10(0.2 * 0.200966), 0.05);
}

TEST(MixerControlTest, EveryStageRendersWithoutAllocatingOnTheAudioThread)
{
    MixerRig rig(4, allKeys());
    std::vector<vey::refptr<DcSource>> sources;
    for (int ch = 0; ch < 4; ++ch) {
        sources.push_back(vey::makeRefcounted<DcSource>(0.1f));
        rig.channel(ch).registerSource(MixerChannelControl::Track, sources.back().get());
    }
    rig.mixer->finishSetUp({});
    rig.broadcast();
    // Switches on the cue sends and the metronome, so that their processing is part of the
    // measured blocks too.
    for (int ch = 1; ch <= 4; ++ch)
        setOn(rig.at("/Engine/Mixer/Channel" + QByteArray::number(ch) + "/PFL"), true);
    setOn(rig.at("/Engine/Mixer/Cue/Metronome/On"), true);
    setSelectedIndex(rig.at("/Engine/Mixer/Channel1/DSPType"), 0);
    Mixer& mixer = *rig.mixer->mixer();
    // Blocks longer than the chains' buffers (and the equaliser's 512 frames) come in pieces.
    std::vector<float> left(2048), right(2048), hl(2048), hr(2048);
    const ChannelPair none{nullptr, nullptr};
    auto block = [&](unsigned frames) {
        mixer.render({left.data(), right.data()}, nullptr, {hl.data(), hr.data()}, none, none, none, frames);
    };
    // One block runs before counting starts, so that any work done just once on the first render
    // is not counted.
    block(512);
    alloccount::Scope scope;
    // Cycles through 2048, 512 and 300 frames, so the block size changes on each call and covers
    // long, full and uneven blocks.
    for (int i = 0; i < 50; ++i)
        block(i % 3 == 0 ? 2048 : i % 3 == 1 ? 512 : 300);
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(scope.frees(), 0);
    // The last call renders 512 frames, so index 0 comes from that block, while 1500 and 2047
    // still hold samples of the last 2048-frame block.
    for (size_t f : {size_t(0), size_t(1500), size_t(2047)}) {
        EXPECT_TRUE(std::isfinite(left[f]));
        EXPECT_TRUE(std::isfinite(hl[f]));
    }
}

TEST(MixerControlTest, ZoneAndPreviewTimes)
{
    // Built by hand because MixerRig passes no players to MixerControl. The players are created
    // first, as they give their time properties a type before the mixer takes them.
    registerMappingTranslators();
    auto map = statetreetest::makeMap();
    map->findProperty("/Configuration/NumberOfDecks")->setState(StateValue::makeIntegerWithDefault(1, 0, 8));
    for (const char* key : {"/Configuration/ZoneOut", "/Configuration/Preview"})
        map->findProperty(key)->setState(StateValue::makeString("true"));
    auto zone = vey::makeRefcounted<FakePlayer>(*map, "/Client/Zone");
    auto preview = vey::makeRefcounted<FakePlayer>(*map, "/Client/Preview");
    auto engine = vey::makeRefcounted<StateNode>(nullptr, "Engine", map);
    auto mixer = vey::makeRefcounted<MixerControl>(engine.get(), map, zone, preview);
    EXPECT_EQ(mixer->mixer()->zone().masterNodes().at(0).node.get(), zone->node.get());
    EXPECT_EQ(mixer->mixer()->preview().masterNodes().at(0).node.get(), preview->node.get());

    // A player without a rate shows zeros.
    for (FakePlayer* p : {zone.get(), preview.get()}) {
        p->position = 1000.0;
        p->length = 5000.0;
    }
    mixer->idle();
    EXPECT_EQ(shownTime(zone->current.get()), std::make_pair(0, 0));
    EXPECT_EQ(shownTime(zone->remaining.get()), std::make_pair(0, 0));
    EXPECT_EQ(shownTime(preview->current.get()), std::make_pair(0, 0));
    EXPECT_EQ(preview->percentage->currentValue().readOr<float>(NormalizedFloatLayout::Value, -1.0f), 0.0f);

    // At 100 samples per second, 250 samples are 2.5 s and 1000 are 10 s. That leaves 7.5 s
    // remaining and a completed share of 250 / 1000 = 0.25.
    for (FakePlayer* p : {zone.get(), preview.get()}) {
        p->rate = 100.0;
        p->position = 250.0; // 2.5 s
        p->length = 1000.0;  // 10 s
    }
    mixer->idle();
    EXPECT_EQ(shownTime(zone->current.get()), std::make_pair(2, 50));
    EXPECT_EQ(shownTime(zone->remaining.get()), std::make_pair(7, 50));
    EXPECT_EQ(shownTime(preview->current.get()), std::make_pair(2, 50));
    EXPECT_NEAR(preview->percentage->currentValue().readOr<float>(NormalizedFloatLayout::Value, -1.0f), 0.25f,
                1e-6);

    // Zone off skips the zone player.
    setOn(map->findProperty("/Engine/Mixer/Zone/Active").get(), true);
    EXPECT_TRUE(zone->node->isActive());
    setOn(map->findProperty("/Engine/Mixer/Zone/Active").get(), false);
    EXPECT_FALSE(zone->node->isActive());

    // The same teardown as in MixerRig: the weak handle is taken first, then the reference is
    // dropped, and the map, engine node and players stay alive until the mixer is collected.
    std::vector<vey::WeakHandle<MixerControl>> gone(1);
    vey::makeWeakRef(gone[0], mixer.get());
    mixer = nullptr;
    decktest::waitUntilCollected(gone);
}

TEST(MixerControlTest, LimiterPositionsOutsideTheRangeAreClamped)
{
    MixerRig rig(1, {"Limiter"});
    LimiterControl& limiter = *rig.mixer->outputChannel()->limiter();
    // The defaults reached the limiter at construction.
    EXPECT_NEAR(limiter.limiter().thresholdTarget(), -0.1f, 1e-4);
    EXPECT_NEAR(limiter.limiter().kneeTarget(), 1.6f, 1e-4);
    EXPECT_NEAR(limiter.limiter().releaseTime(), 30.0f, 1e-3);
    EXPECT_TRUE(limiter.limiter().active());
    // Writes a complete state with the given position, which may lie outside 0 to 1, so the
    // clamping has to happen on the way to the limiter.
    auto write = [&](const char* name, float position) {
        rig.at(QByteArray("/Engine/Mixer/Output/Limiter/") + name)
            ->setState(StateValue::makeNormalizedFloat("%.1f", 0, 0, position, 0.5f, 0.0f, 1.0f, 0.0f));
    };
    // 1.7 acts like the top of the range, a threshold of 0 dB, and -3 below acts like the bottom,
    // the shortest release. No audio runs here, so the changed mark set by the writes is still
    // pending at the end.
    write("Threshold", 1.7f);
    EXPECT_EQ(limiter.limiter().thresholdTarget(), 0.0f);
    write("Release", -3.0f);
    EXPECT_NEAR(limiter.limiter().releaseTime(), 0.001f, 1e-6);
    EXPECT_TRUE(limiter.limiter().parametersChanged());
}

TEST(MixerControlTest, AutoGainSetsTheTrimKnob)
{
    // AutoGain gets its two-state type before the mixer is built and starts off, so the first call
    // below must leave the knob at its start position.
    MixerRig rig(2, {"Trim"}, [](StateMap& map) {
        map.findProperty("/Client/Preferences/AutoGain")
            ->setState(StateValue::makeTwoState(false, false, "Off", "On", false));
    });
    Property* knob = rig.at("/Engine/Mixer/Channel1/Trim/Knob");
    Property* preference = rig.at("/Client/Preferences/AutoGain");
    rig.channel(0).applyAutoGain(1.0);
    EXPECT_EQ(integer(knob), 64); // preference off
    setOn(preference, true);
    struct Case
    {
        double level;
        int knob;
    } cases[] = {{1.0, 84}, {0.01, 127}, {0.0, 127}, {-1.0, 127}, {1000.0, 9}, {1e6, 0}};
    for (const Case& c : cases) {
        rig.channel(0).applyAutoGain(c.level);
        EXPECT_EQ(integer(knob), c.knob) << c.level;
    }
    // Without the Trim key the channel has no trim control, so the call must return without
    // touching the tree or creating the knob property.
    MixerRig untrimmed(1, {});
    untrimmed.channel(0).applyAutoGain(1.0); // no trim: nothing to set
    EXPECT_FALSE(untrimmed.map->hasProperty(QByteArray("/Engine/Mixer/Channel1/Trim/Knob")));
}
