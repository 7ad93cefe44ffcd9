/*
 * Plays the two risers on a mixer's main channel through their screen properties and checks the
 * outcome in the property tree, in the riser part and in the rendered audio. A test sets pads or
 * knobs, renders blocks through the mixer, and calls idle() where it needs the riser's position,
 * activity or a changed key back on the screen. Each scenario gets a mixer of its own, so no pad,
 * tail or setting leaks from one case into the next. The last test runs one script on two such
 * mixers and compares their output sample by sample.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "engine/tests/CollectorWait.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/mixer/Mixer.h>
#include <engine/mixer/MixerControl.h>
#include <engine/mixer/RiserFXControl.h>

#include "core/refcount/WeakHandle.h"
#include "core/statetree/StateValue.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/framework/wzParameterType.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/dj/DJRiser.h"
#include "dsp/units/dj/RiserSynth.h"
#include "engine/sync/SyncGroup.h"
#include "translators/ExternalControllerTranslator.h"
#include "translators/MappingTranslators.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace deckprops;

namespace {

// A mixer with the two risers on its main channel and nothing playing on the decks.
struct RiserRig
{
    explicit RiserRig(const QString& presetFolder = {})
    {
        registerMappingTranslators();
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(1, 0, 8));
        for (const char* key : {"Riser", "InternalMixerMode"})
            map->findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString("true"));
        map->findProperty("/Client/Preferences/CueSolo")
            ->setState(StateValue::makeTwoState(false, false, "Off", "On", false));
        // Without a folder the location is left alone, and the preset list then comes out empty.
        if (!presetFolder.isEmpty())
            map->findProperty("/Client/Locations/RiserPresetPath")
                ->setState(StateValue::makeString(presetFolder));
        engine = vey::makeRefcounted<StateNode>(nullptr, "Engine", map);
        mixer = vey::makeRefcounted<MixerControl>(engine.get(), map);
        // Every render call in these tests uses this block size. One block lasts 512 / 44100 s,
        // about 11.6 ms, so 60 blocks are roughly 0.7 s.
        mixer->mixer()->setSampleRate(44100.0, 512);
        mixer->finishSetUp({});
        // Nothing changes the mode after the mixer is built, so its observers are called by hand
        // once the set-up is finished.
        at("/Engine/Mixer/InternalMixerMode")->notifyStateObservers();
    }
    ~RiserRig()
    {
        // The weak handle has to be taken before the reference is dropped, as it is what the wait
        // watches. The wait ends inside this body, so the engine node and the map outlive the
        // mixer.
        std::vector<vey::WeakHandle<MixerControl>> gone(1);
        vey::makeWeakRef(gone[0], mixer.get());
        mixer = nullptr;
        decktest::waitUntilCollected(gone);
    }
    Property* at(const QByteArray& path) { return map->findProperty(path).get(); }
    // Reaches the first riser only, the one part() belongs to as well.
    Property* pad(const char* name) { return at(QByteArray("/Engine/Mixer/Main/RiserFX1/") + name); }
    DJRiser* part() { return mixer->risers().at(0)->riserPart(); }
    // The peak of the main mix over blocks.
    float render(int blocks)
    {
        // Both channels are cleared before each block, so what an earlier block left behind cannot
        // count again. The peak is taken from the left channel alone.
        std::vector<float> left(512), right(512);
        const ChannelPair none{nullptr, nullptr};
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            mixer->mixer()->render({left.data(), right.data()}, nullptr, none, none, none, none, 512);
            for (float v : left) {
                // Checked separately because std::max(peak, NaN) returns peak: a broken sample
                // would otherwise vanish from the result.
                EXPECT_TRUE(std::isfinite(v));
                peak = std::max(peak, std::fabs(v));
            }
        }
        return peak;
    }
    std::vector<bool> padStates()
    {
        return {isOn(pad("PadState1")), isOn(pad("PadState2")), isOn(pad("PadState3"))};
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<StateNode> engine;
    vey::refptr<MixerControl> mixer;
};

} // namespace

TEST(RiserFXTest, TwoRisersOnTheMainChannelWithTheRiserPatchLoaded)
{
    RiserRig rig;
    ASSERT_EQ(rig.mixer->risers().size(), 2u);
    for (const char* node : {"RiserFX1", "RiserFX2"})
        for (const char* name : {"Active", "Direction", "Toggle1", "Hold3", "PadState2", "PresetList",
                                 "RiserActive", "Position"})
            EXPECT_TRUE(rig.map->hasProperty(QByteArray("/Engine/Mixer/Main/") + node + "/" + name))
                << node << "/" << name;
    for (const auto& riser : rig.mixer->risers()) {
        ASSERT_TRUE(riser->patch());
        ASSERT_TRUE(riser->riserPart());
    }
    // Each riser needs a part of its own, or playing one would move the other.
    EXPECT_NE(rig.mixer->risers()[0]->riserPart(), rig.mixer->risers()[1]->riserPart());
    // No preset folder: an empty list.
    EXPECT_TRUE(entries(rig.pad("PresetList")).isEmpty());
}

TEST(RiserFXTest, PadSequencesKeepOnePadSounding)
{
    struct Step
    {
        const char* pad;
        bool on;
    };
    // A sequence of pad presses, the pad lights expected right after it, and the state the riser
    // should have reached some blocks later.
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<bool> states;
        RiserSynth::State riser;
    };
    const Case cases[] = {
        {"toggle 2 over toggle 1",
         {{"Toggle1", true}, {"Toggle2", true}},
         {false, true, false},
         RiserSynth::Rising},
        {"toggle 1 twice",
         {{"Toggle1", true}, {"Toggle1", true}},
         {false, false, false},
         RiserSynth::Dropping},
        {"hold 3 over toggle 1",
         {{"Toggle1", true}, {"Hold3", true}},
         {false, false, true},
         RiserSynth::Rising},
        {"hold 3 released",
         {{"Toggle1", true}, {"Hold3", true}, {"Hold3", false}},
         {false, false, false},
         RiserSynth::Dropping},
        {"active off", {{"Toggle2", true}, {"Active", false}}, {false, false, false}, RiserSynth::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RiserRig rig;
        // The pads are played with the riser switched on. The last case then switches it off,
        // which clears the pads and leaves the riser Idle, not Dropping.
        setOn(rig.pad("Active"), true);
        for (const Step& s : c.steps) {
            setOn(rig.pad(s.pad), s.on);
            // Gives the audio side two blocks with each step before the next one arrives.
            rig.render(2);
        }
        EXPECT_EQ(rig.padStates(), c.states);
        // The toggle property falls back to off after each press, which is why setting it to true
        // twice counts as two presses. Whether the pad is sounding is kept in PadState1.
        EXPECT_FALSE(isOn(rig.pad("Toggle1")));
        // A released pad lets the riser finish within a quarter beat (11 blocks), then it drops.
        rig.render(30);
        const int state = rig.part()->riser(0)->state();
        // The drop may already be over after 30 blocks, so a released riser passes in any state
        // but Rising.
        if (c.riser == RiserSynth::Dropping)
            EXPECT_NE(state, RiserSynth::Rising);
        else
            EXPECT_EQ(state, c.riser);
    }
}

TEST(RiserFXTest, TheRiserRisesInTheMasterAndIsPublished)
{
    RiserRig rig;
    setOn(rig.pad("Active"), true);
    // Switching the riser on makes no sound by itself; it takes a pad.
    EXPECT_LT(rig.render(10), 1e-6f);
    setOn(rig.pad("Toggle1"), true);
    float early = rig.render(20);
    // RiserActive and Position are read after an idle step, which brings the riser's state to the
    // screen.
    rig.mixer->idle();
    EXPECT_TRUE(isOn(rig.pad("RiserActive")));
    const float first = normalized(rig.pad("Position"));
    EXPECT_GT(first, 0.0f);
    float late = 0.0f;
    // Ten times 40 blocks are about 4.6 s, against 0.23 s for the early peak. That gives the riser
    // time to grow clearly louder and its position time to move on.
    for (int i = 0; i < 10; ++i)
        late = std::max(late, rig.render(40));
    rig.mixer->idle();
    EXPECT_GT(early, 0.0f);
    EXPECT_GT(late, early);
    EXPECT_GT(normalized(rig.pad("Position")), first);

    const X7PartRecord* riserPart = rig.mixer->risers()[0]->patch()->part(0);
    ASSERT_TRUE(riserPart);
    EXPECT_FALSE(riserPart->muted);
    // Off: the pads let go and the riser is reset and muted.
    setOn(rig.pad("Active"), false);
    // The mute takes effect with the switch itself, before another block is rendered.
    EXPECT_TRUE(riserPart->muted);
    // About 2.3 s for whatever still rings to fade before silence is measured.
    rig.render(200);
    EXPECT_LT(rig.render(10), 1e-4f);
    rig.mixer->idle();
    EXPECT_FALSE(isOn(rig.pad("RiserActive")));
}

TEST(RiserFXTest, PresetNamesLoseTheirExtension)
{
    QTemporaryDir dir;
    // The files exist before the rig is built with their folder. "a.tfx.tfx" checks that a doubled
    // extension goes completely and leaves "a".
    for (const char* name : {"Big Rise.tfx", "a.tfx.tfx", "Sweep.tfx"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    // A folder does not count as a preset, even with the right ending.
    QDir(dir.path()).mkdir("folder.tfx");
    RiserRig rig(dir.path());
    // The order ignores case: a case-sensitive sort would put "Big Rise" before "a".
    EXPECT_EQ(entries(rig.pad("PresetList")), (QStringList{"a", "Big Rise", "Sweep"}));
}

namespace {

// The energy of the main mix while pad 1 sounds for a while.
float padEnergy(RiserRig& rig, int blocks)
{
    // The riser is switched on before its pad is pressed. Both stay on when the function returns,
    // so callers can go on reading a riser that is still playing.
    setOn(rig.pad("Active"), true);
    setOn(rig.pad("Toggle1"), true);
    std::vector<float> left(512), right(512);
    const ChannelPair none{nullptr, nullptr};
    // Summed in double because 60 blocks add up 61440 squares, many of them tiny next to the
    // running total.
    double energy = 0.0;
    for (int b = 0; b < blocks; ++b) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        rig.mixer->mixer()->render({left.data(), right.data()}, nullptr, none, none, none, none, 512);
        for (size_t i = 0; i < left.size(); ++i)
            energy += double(left[i]) * left[i] + double(right[i]) * right[i];
    }
    return float(energy);
}

// As a controller turns it, through the property's controller translator.
void setFromController(Property* property, float value)
{
    // Not every translator takes controller input, so the cast is checked. ASSERT_TRUE leaves only
    // this helper; the calling test goes on with the property unchanged.
    auto* t = dynamic_cast<ExternalControllerTranslator*>(property->translator().get());
    ASSERT_TRUE(t) << property->path().toStdString();
    t->setValue(value, 0, 0);
}

} // namespace

TEST(RiserFXTest, EachSettingReachesTheRiserPart)
{
    // Lists are set by entry, as the screen's selectors do; the part gets the step's value.
    struct Case
    {
        const char* name;
        int parameter;
        QString entry;
        // Index into the part's own parameter type, which need not match the row on the screen.
        // Lengths run from long to short: 16 Bars is 0, 4 Bars 2, 1 Bar 4 and 1 Beat 6. Length1
        // stays at step 2, which gives the note checked further down, 24 + 12 * 2 = 48.
        int step;
    };
    const Case lists[] = {
        {"Length1", DJRiser::Speed11, "4 Bars", 2},
        {"Length2", DJRiser::Speed11 + 1, "1 Beat", 6},
        {"Length3", DJRiser::Speed11 + 2, "16 Bars", 0},
        {"PumperRate", DJRiser::PumperRate, "1/16", 11},
        // The screen hides the delay times the riser does not play.
        {"DelayTime", DJRiser::DelayTime, "4/4", 16},
    };
    RiserRig rig;
    EXPECT_EQ(entries(rig.pad("DelayTime")).size(), 17);
    EXPECT_FALSE(entries(rig.pad("DelayTime")).contains("---"));
    for (const Case& c : lists) {
        SCOPED_TRACE(c.name);
        selectText(rig.pad(c.name), c.entry);
        // Makes sure the entry was really selected before the part is compared with it.
        ASSERT_EQ(displayText(rig.pad(c.name)), c.entry);
        const wzParameterType* type = rig.part()->parameterInfo(c.parameter)->type;
        // The part stores a normalized value, so the step is converted by the parameter's own
        // type.
        EXPECT_FLOAT_EQ(rig.part()->getParameterValue(c.parameter), type->fromIndex(c.step));
    }
    // The pad's length picks the riser note's octave.
    EXPECT_EQ(rig.part()->speedNote(0), 24 + 12 * 2);

    const std::pair<const char*, int> knobs[] = {{"Level", DJRiser::Level1},
                                                 {"ReverbLevel", DJRiser::ReverbLevel},
                                                 {"ReverbTime", DJRiser::ReverbTime},
                                                 {"DelayLevel", DJRiser::DelayLevel},
                                                 {"PumperDepth", DJRiser::PumperDepth}};
    for (const auto& [name, parameter] : knobs) {
        SCOPED_TRACE(name);
        // Knobs pass straight through: 0.25 from the controller is 0.25 in the part.
        setFromController(rig.pad(name), 0.25f);
        EXPECT_FLOAT_EQ(rig.part()->getParameterValue(parameter), 0.25f);
    }
    // A length the riser takes from a preset shows on the screen; a level does not follow.
    rig.part()->setParameterValue(DJRiser::Speed11,
                                  rig.part()->parameterInfo(DJRiser::Speed11)->type->fromIndex(4));
    // The list follows the part at once, without a render or an idle step.
    EXPECT_EQ(displayText(rig.pad("Length1")), "1 Bar");
    rig.part()->setParameterValue(DJRiser::Level1, 0.9f);
    // Still the 0.25 from the controller, although the part is now at 0.9.
    EXPECT_FLOAT_EQ(normalized(rig.pad("Level")), 0.25f);
}

TEST(RiserFXTest, TheSettingsAreHeardInTheMix)
{
    // The energy with all settings untouched. The rig lives inside the lambda and is gone before
    // the first case builds its own.
    const float reference = [] {
        RiserRig rig;
        return padEnergy(rig, 60);
    }();
    // With a silent reference the margins below would shrink to nothing.
    ASSERT_GT(reference, 0.0f);
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> knobs;
        // +1 louder, -1 softer, 0 only different (the sends replace part of the dry riser).
        int direction;
    };
    const Case cases[] = {
        {"level down", {{"Level", 0.2f}}, -1},
        {"level up", {{"Level", 1.0f}}, 1},
        {"no reverb and no delay", {{"ReverbLevel", 0.0f}, {"DelayLevel", 0.0f}}, 0},
        {"full reverb and delay", {{"ReverbLevel", 1.0f}, {"DelayLevel", 1.0f}}, 0},
        {"full pumper", {{"PumperDepth", 1.0f}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RiserRig rig;
        // Knobs are set before the pad is pressed, so the whole measurement runs with them.
        for (const auto& [name, value] : c.knobs)
            setFromController(rig.pad(name), value);
        const float energy = padEnergy(rig, 60);
        // A 5% margin keeps small differences from passing as an effect. With a reference of 100,
        // louder means above 105, softer below 95, and different means more than 5 away on either
        // side.
        if (c.direction > 0)
            EXPECT_GT(energy, reference * 1.05f);
        else if (c.direction < 0)
            EXPECT_LT(energy, reference * 0.95f);
        else
            EXPECT_GT(std::fabs(energy - reference), reference * 0.05f);
    }
}

TEST(RiserFXTest, AShorterPadLengthRisesFaster)
{
    const auto positionAfter = [](const char* length) {
        RiserRig rig;
        selectText(rig.pad("Length1"), length);
        // Called only to play pad 1 for 20 blocks; the energy is not needed here.
        padEnergy(rig, 20);
        rig.mixer->idle();
        return normalized(rig.pad("Position"));
    };
    const float bars = positionAfter("16 Bars");
    const float beat = positionAfter("1 Beat");
    // Without this check a position stuck at zero would let the next comparison pass far too
    // easily.
    EXPECT_GT(bars, 0.0f);
    // At four beats to the bar, 16 bars are 64 times as long as one beat. Asking for a factor of
    // four leaves the shape of the rise open.
    EXPECT_GT(beat, 4.0f * bars);
}

TEST(RiserFXTest, ThePatchSitsInSlotZeroAndTheKeyIsShown)
{
    RiserRig rig;
    RiserFXControl* riser = rig.mixer->risers()[0].get();
    // The control and its instance must mean the same patch, the one in the first slot.
    EXPECT_EQ(riser->patch(), riser->instance()->patchAt(0));
    // Presets name their content through the player's locations.
    EXPECT_TRUE(dynamic_cast<X7TesselPathHandler*>(riser->instance()->contentCache()->pathHandler()));
    // The key the riser plays in, as its first riser names it.
    const auto keyLabel = [&] {
        int size = 0;
        const void* label = rig.part()->getChunk(DJRiser::KeyLabelFirst, size);
        // The length comes from getChunk(), so the text is not assumed to end in a zero byte.
        return QString::fromUtf8(static_cast<const char*>(label), size);
    };
    // Checked first, because two empty labels would also compare equal. The key is on the screen
    // straight after set-up, before any block or idle step.
    EXPECT_FALSE(text(rig.pad("CurrentKey")).isEmpty());
    EXPECT_EQ(text(rig.pad("CurrentKey")), keyLabel());
    // A key set on the riser (as a preset does) reaches the screen at the next idle step.
    const QString before = keyLabel();
    DJRiser* part = rig.part();
    part->setParameterValue(DJRiser::TuneMode, part->parameterInfo(DJRiser::TuneMode)->type->fromIndex(1));
    part->setParameterValue(DJRiser::KeyAndScale,
                            part->parameterInfo(DJRiser::KeyAndScale)->type->fromIndex(3));
    // Proves that the key really moved; otherwise the old text on the screen would satisfy the
    // last check.
    ASSERT_NE(keyLabel(), before);
    rig.mixer->idle();
    EXPECT_EQ(text(rig.pad("CurrentKey")), keyLabel());
}

// The key master's key reaches the riser through its instance's render step: two changes
// between blocks are heard once, with the last values, and the screen shows the key.
TEST(RiserFXTest, TheHostKeyIsTakenAtTheNextBlockWithItsLastValue)
{
    RiserRig rig;
    RiserFXControl* riser = rig.mixer->risers()[0].get();
    RiserSynth* synth = rig.part()->riser(0);
    ASSERT_TRUE(synth);
    const double before = synth->keyFactor();
    // Overwritten before a block is rendered, so this key must never be heard. It would give two
    // semitones instead of four.
    riser->instance()->setKeyInfo({3, 2, 1.0});
    riser->instance()->setKeyInfo({5, 1, 1.0}); // E major
    // The flag marks a key that is waiting for the audio side; the next render takes it and clears
    // the flag.
    EXPECT_TRUE(riser->instance()->keyChanged());
    EXPECT_EQ(synth->keyFactor(), before) << "taken on the audio side, not here";
    rig.render(1);
    EXPECT_FALSE(riser->instance()->keyChanged());
    // 1.0594631 is the ratio of one semitone. Keys count from 1 for C, so key 5 lies 5 - 1 = 4
    // semitones above it, which is E.
    EXPECT_NEAR(synth->keyFactor(), std::pow(1.0594631, 4.0), 1e-9);
    EXPECT_STREQ(synth->keyLabel(), "E");
    rig.mixer->idle();
    EXPECT_EQ(text(rig.pad("CurrentKey")), QStringLiteral("E"));

    // A deck playing a semitone up takes the riser with it.
    riser->instance()->setKeyInfo({5, 1, 1.0594631});
    rig.render(1);
    // The third value is the deck's speed ratio, here one semitone. It multiplies the key's
    // factor: 4 + 1 = 5 semitones, so the label moves from E to F.
    EXPECT_NEAR(synth->keyFactor(), std::pow(1.0594631, 5.0), 1e-6);
    EXPECT_STREQ(synth->keyLabel(), "F");
}

// Switched off and silent, both risers stop rendering; whatever happens meanwhile (a setting
// turned, the riser switched on and played, off again) the main mix is, sample for sample,
// that of a mixer whose risers render every block.
TEST(RiserFXTest, AnOffRiserRestsAndPlaysOnAsIfItHadRenderedEveryBlock)
{
    // One part of a script played on a single rig: an action, the blocks rendered after it, and
    // whether both risers are resting once those blocks are done.
    struct Step
    {
        const char* what;
        std::function<void(RiserRig&)> step;
        int blocks;
        bool rests;
    };
    // The steps build on each other, so their order and lengths matter. Three blocks are too few
    // for a woken riser to rest again, while 200 or 300 leave time for the tails to die away. The
    // whole script is 1213 blocks, about 14 s.
    const Step steps[] = {
        // Settings with state that moves: the pumper on the beat, the delay and the reverb.
        {"set up while off",
         [](RiserRig& rig) {
             for (const char* knob : {"PumperDepth", "DelayLevel", "ReverbLevel"})
                 setFromController(rig.pad(knob), 1.0f);
         },
         100, true},
        {"a setting wakes it", [](RiserRig& rig) { setFromController(rig.pad("DelayTime"), 0.3f); }, 3,
         false},
        {"switched on and played",
         [](RiserRig& rig) {
             setOn(rig.pad("Active"), true);
             setOn(rig.pad("Toggle1"), true);
         },
         150, false},
        {"switched off", [](RiserRig& rig) { setOn(rig.pad("Active"), false); }, 300, true},
        {"a setting turned while resting", [](RiserRig& rig) { setFromController(rig.pad("Level"), 0.6f); },
         200, true},
        {"on again with another pad",
         [](RiserRig& rig) {
             setOn(rig.pad("Active"), true);
             setOn(rig.pad("Hold2"), true);
         },
         100, false},
        {"off while it sounds", [](RiserRig& rig) { setOn(rig.pad("Active"), false); }, 300, true},
        {"on once more",
         [](RiserRig& rig) {
             setOn(rig.pad("Active"), true);
             setOn(rig.pad("Toggle3"), true);
         },
         60, false},
    };
    // The complete output of a run and, for each step, whether both risers were resting at its
    // end.
    struct Run
    {
        std::vector<float> mix;
        std::vector<bool> rested;
    };
    // The oscillators draw their start phases from the units' shared random source: each rig
    // runs alone from the same seed.
    auto run = [&](bool restAllowed) {
        Run out;
        RiserRig rig;
        // Set before the first block, so the comparison run never skips one.
        for (const auto& riser : rig.mixer->risers())
            riser->instance()->setRestAllowed(restAllowed);
        // Seeded after the rig is built, so random numbers drawn during set-up cannot shift those
        // the notes get.
        x7RandomSeed(7);
        std::vector<float> left(512), right(512);
        const ChannelPair none{nullptr, nullptr};
        for (const Step& s : steps) {
            s.step(rig);
            for (int block = 0; block < s.blocks; ++block) {
                std::fill(left.begin(), left.end(), 0.0f);
                std::fill(right.begin(), right.end(), 0.0f);
                rig.mixer->mixer()->render({left.data(), right.data()}, nullptr, none, none, none, none, 512);
                // An idle step after each block, in both runs, keeps the screen side moving along
                // with the audio.
                rig.mixer->idle();
                // Each block is stored as 512 left samples followed by 512 right ones. The
                // comparison below relies on these 1024 samples per block.
                out.mix.insert(out.mix.end(), left.begin(), left.end());
                out.mix.insert(out.mix.end(), right.begin(), right.end());
            }
            // One riser that is still rendering is enough to make this false.
            bool both = true;
            for (const auto& riser : rig.mixer->risers())
                both = both && riser->instance()->resting();
            out.rested.push_back(both);
        }
        return out;
    };
    const Run resting = run(true);
    const Run rendering = run(false);
    // The loop below indexes both mixes with the same position, so their lengths must agree first.
    ASSERT_EQ(resting.mix.size(), rendering.mix.size());
    size_t step = 0, at = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The range of this step in the mix. The first one covers 100 * 1024 = 102400 samples, and
        // the second starts there and takes 3072.
        const size_t end = at + size_t(s.blocks) * 1024;
        size_t differing = 0;
        float loudest = 0.0f;
        for (size_t i = at; i < end; ++i) {
            // Compared exactly, without a tolerance: a riser that rests has to come back with the
            // very state it would have had. Each differing sample adds 1.
            differing += resting.mix[i] != rendering.mix[i];
            loudest = std::max(loudest, std::fabs(rendering.mix[i]));
        }
        // The loudest sample helps to judge a failure, as it tells whether the step was audible at
        // all.
        EXPECT_EQ(differing, 0u) << "loudest " << loudest;
        EXPECT_EQ(resting.rested[step], s.rests);
        // If the comparison run ever rested, equal mixes would prove nothing.
        EXPECT_FALSE(rendering.rested[step]);
        at = end;
        ++step;
    }
    // The riser was heard at all.
    EXPECT_GT(*std::max_element(rendering.mix.end() - 60 * 1024, rendering.mix.end()), 0.01f);
}
