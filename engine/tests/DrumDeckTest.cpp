// The drum deck in the engine as the client builds it: its patch instance is the deck's "BPC"
// source, pads load and play their sounds, patterns play through the mixer, and the properties
// the screen writes drive the sequencer and the drum module.

#include "engine/tests/ClipDeckFixtures.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/mixer/Mixer.h>
#include <engine/mixer/MixerChannelControl.h>
#include <dsp/patch/X7PartTable.h>
#include <dsp/patch/X7Patch.h>
#include <engine/sampler/BPCControl.h>
#include <engine/sampler/BPCPadControl.h>
#include <engine/sampler/X7TesselInstance.h>
#include <core/statetree/RedirectProperty.h>
#include <dsp/units/instruments/DrumModule.h>
#include <dsp/units/sequencers/BPCSequencer.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace deckprops;
using enginetest::writeWav;

namespace {

// Frames rendered by one step(). The tests turn musical time into step counts by dividing by this,
// and the division rounds down: six beats of 22050 frames become 516 blocks.
constexpr uint32_t Frames = 256;

// Tests drive the deck as the screen does, by writing properties, then call step() to let the
// audio and idle passes act on them. Results are read back from properties, from the sequencer, or
// from the collected output in `heard`.
struct DrumDeckEngine : enginetest::EngineRig
{
    DrumDeckEngine()
        : EngineRig({1, QStringLiteral("VEYDJ"), {QStringLiteral(".flac")}, [](StateMap& map) {
                         map.findProperty("/Configuration/InternalMixerMode")
                             ->setState(StateValue::makeString("true"));
                     }})
    {
        // Saved sets must land inside the rig's own folder. "Sets" is also created here, before a
        // test saves into it.
        setLocation("DrumDecksPath", folder.filePath("Sets"));
        setLocation("ImportedAudioPath", folder.filePath("Imported"));
        QDir().mkpath(folder.filePath("Sets"));
    }
    void setLocation(const char* key, const QString& path)
    {
        vey::refptr<Property> p = map->findProperty(QStringLiteral("/Client/Locations/%1").arg(key));
        // Handles locations with and without a translator, so callers can pass a plain path for
        // either.
        if (p->translator())
            setText(p.get(), path);
        else
            p->setState(StateValue::makeString(path));
    }
    BPCControl& drums() { return *engine->decks()[0]->drumDeck(); }
    Property* bpc(const char* name) { return at(deck(0, (QByteArray("BPC/") + name).constData())); }
    // Pads count from 1 here, as in the property paths, while the sequencer's parameters and
    // chunks count from 0. Pad 4 is therefore offset 3 in the tests that read the sequencer
    // directly.
    Property* pad(int p, const char* name)
    {
        return at(QStringLiteral("/Engine/Deck1/BPC/Pad%1/%2").arg(p).arg(QLatin1String(name)));
    }
    // Runs an idle pass but no audio block, so `heard` stays empty.
    void useDrumDeck()
    {
        setSelectedIndex(at(deck(0, "Type")), DeckControl::DrumDeckType);
        engine->idle();
    }
    // One block and one idle pass; the main output's left channel is kept in `heard`.
    void step()
    {
        // The audio block comes first so that the idle pass after it can show on the properties
        // what the block has just done. `heard` grows until a test clears it, so positions in it
        // count from the last clear.
        block(Frames);
        engine->idle();
        heard.insert(heard.end(), left().begin(), left().end());
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            step();
    }
    // An empty range gives 0, so a silence check needs more than `from` frames in `heard`. After
    // 100 steps there are 25600 frames, and peak(256 * 90) looks at the last 2560 of them.
    float peak(size_t from = 0) const
    {
        float m = 0.0f;
        for (size_t i = from; i < heard.size(); ++i)
            m = std::max(m, std::fabs(heard[i]));
        return m;
    }
    // Frames where the output turns from silence to sound.
    std::vector<int> onsets() const
    {
        // There is no hold time: a sample above 0.01 that follows one at or below it is an onset.
        // A sound that dips to zero in its middle would therefore count twice. Sound at index 0
        // counts as an onset too.
        std::vector<int> out;
        bool sounding = false;
        for (size_t i = 0; i < heard.size(); ++i) {
            const bool now = std::fabs(heard[i]) > 0.01f;
            if (now && !sounding)
                out.push_back(int(i));
            sounding = now;
        }
        return out;
    }
    // A lane as the screen writes it: 128 cells {flags, velocity}, the given steps on.
    void setLane(int p, int lane, const std::vector<int>& on)
    {
        // Replaces the whole lane: steps not listed are switched off, whatever was there before.
        // For {0, 16}, cells 0 and 16 become {1, 120} and the others {0, 100}. Step numbers are
        // used as array indices unchecked, so they must lie below MaxSteps.
        uint8_t* data = nullptr;
        State value = StateValue::allocate(StateTag::BPCLane, BPCPadControl::LaneBytes, &data);
        BPCSequencer::Cell cells[BPCSequencer::MaxSteps];
        for (auto& c : cells)
            c = {0, 100};
        for (int s : on)
            cells[s] = {1, 120};
        // The buffer holds LaneBytes, so that constant and the size of the cell array have to
        // agree. The bytes are filled in before setState() hands the value to the pad.
        std::memcpy(data, cells, sizeof cells);
        pad(p, ("Lane" + std::to_string(lane)).c_str())->setState(value);
    }
    QString loadPad(int p, const char* name, int frames)
    {
        // The file has to exist before its path is written, since writing "NewSamplePath" is what
        // starts the load. The tests check "SampleLoaded" right after this call, with no step in
        // between.
        const QString wav = writeWav(folder.filePath(QLatin1String(name)), frames, 16384);
        setText(pad(p, "NewSamplePath"), wav);
        return wav;
    }

    std::vector<float> heard;
};

} // namespace

TEST(DrumDeckTest, AFreshDeckHostsThePatchWithItsDefaults)
{
    DrumDeckEngine rig;
    BPCControl& drums = rig.drums();
    ASSERT_TRUE(drums.instance());
    ASSERT_TRUE(drums.sequencer());
    ASSERT_TRUE(drums.drumUnit());
    ASSERT_TRUE(drums.renderSequencer());
    ASSERT_TRUE(drums.renderDrumUnit());
    // The count includes the terminating zero, so the text itself is 188 characters long.
    EXPECT_EQ(int(std::strlen(BPCControl::PatchText)) + 1, 189);
    EXPECT_EQ(drums.instance()->patchAt(0)->part(0)->unit, static_cast<wzDSP*>(drums.sequencer()));
    ASSERT_EQ(drums.pads().size(), 8u);

    EXPECT_EQ(displayText(rig.bpc("EditBar")), QStringLiteral("Auto"));
    for (const char* flag : {"EditBar1", "EditBar2", "EditBar3", "EditBar4"})
        EXPECT_FALSE(isOn(rig.bpc(flag))) << flag;
    EXPECT_FALSE(isOn(rig.bpc("PlayState")));
    EXPECT_EQ(text(rig.bpc("SetName")), QStringLiteral("Drum Deck Set 1"));
    EXPECT_NEAR(unnormalized(rig.bpc("BaseTempo")), 120.0f, 0.01f);
    EXPECT_EQ(doubleValue(rig.bpc("RenderTempo")), 120.0);
    // Files longer than thirty seconds are refused by the drum module.
    const QString longFile = writeWav(rig.folder.filePath("long.wav"), 44100 * 31, 1000);
    // 31 seconds are 1367100 frames, one second over the limit. A refusal shows in two ways: the
    // pad stays unloaded and the requested path is cleared. A null QString compares equal to an
    // empty one, so QString() stands for the cleared path.
    setText(rig.pad(1, "NewSamplePath"), longFile);
    EXPECT_FALSE(isOn(rig.pad(1, "SampleLoaded")));
    EXPECT_EQ(text(rig.pad(1, "NewSamplePath")), QString());

    // Fetched before the deck type changes and read after it, so this same channel object has to
    // switch over.
    MixerChannelControl& channel = *rig.engine->decks()[0]->mixerChannel();
    rig.useDrumDeck();
    EXPECT_EQ(channel.dspType(), MixerChannelControl::BPC);
    EXPECT_TRUE(drums.isSource());
}

TEST(DrumDeckTest, APadPressedIsHeardThroughTheMixer)
{
    DrumDeckEngine rig;
    rig.useDrumDeck();
    const QString kick = rig.loadPad(1, "kick.wav", 4410);
    EXPECT_TRUE(isOn(rig.pad(1, "SampleLoaded")));
    EXPECT_EQ(text(rig.pad(1, "SamplePath")), kick);
    EXPECT_EQ(text(rig.pad(1, "Name")), QStringLiteral("kick"));
    rig.steps(2);
    EXPECT_EQ(rig.peak(), 0.0f);

    // Press and release are both written before the next audio block, so the press must not be
    // lost when the release follows at once.
    setInteger(rig.pad(1, "TriggerPad"), 100);
    setInteger(rig.pad(1, "TriggerPad"), 0);
    // A press sounds on the sequencer's next 1/16 (live presses are quantised), and the pad
    // shows it was triggered.
    bool triggered = false;
    // At 120 BPM a 1/16 is 5512.5 frames, and 30 blocks are 7680, so the next 1/16 falls inside
    // the loop. The flag is collected after each step because it may have gone off again by the
    // end.
    for (int i = 0; i < 30; ++i) {
        rig.step();
        triggered = triggered || isOn(rig.pad(1, "SampleTriggered"));
    }
    EXPECT_GT(rig.peak(), 0.05f) << "the pad sounds through the channel";
    EXPECT_TRUE(triggered);
    EXPECT_FALSE(isOn(rig.pad(2, "SampleTriggered")));
    // The click is 0.1 s long: after it (and its short tail) the deck is silent again.
    rig.heard.clear();
    rig.steps(100);
    EXPECT_EQ(rig.peak(size_t(Frames) * 90), 0.0f);

    // A pad without a sample stays silent; "Level" scales what the pad plays.
    rig.heard.clear();
    setInteger(rig.pad(2, "TriggerPad"), 100);
    rig.steps(30);
    EXPECT_EQ(rig.peak(), 0.0f);
    // Sets the level, presses once and returns the peak. The 100 steps after the measurement let
    // the sound die away, so the next call starts from silence. The velocity is the same each time
    // and cancels out when two results are divided.
    auto pressPeak = [&](float level) {
        setUnnormalized(rig.pad(1, "Level"), level);
        rig.heard.clear();
        setInteger(rig.pad(1, "TriggerPad"), 127);
        setInteger(rig.pad(1, "TriggerPad"), 0);
        rig.steps(30);
        const float p = rig.peak();
        rig.steps(100);
        return p;
    };
    const float unity = pressPeak(0.501187f);
    // The output follows the square of the level: half the level gives 0.5 * 0.5 = 0.25 of the
    // peak.
    EXPECT_NEAR(pressPeak(0.501187f * 0.5f) / unity, 0.25f, 0.02f);
}

TEST(DrumDeckTest, APatternPlaysThroughTheDeckAtItsStepTimes)
{
    DrumDeckEngine rig;
    rig.useDrumDeck();
    rig.loadPad(1, "kick.wav", 400);
    rig.loadPad(4, "hat.wav", 400);
    // Pad 1's pattern: lane 1 (the kick) on steps 0 and 16, lane 4 (the hat) on step 8.
    rig.setLane(1, 1, {0, 16});
    rig.setLane(1, 4, {8});
    EXPECT_TRUE(isOn(rig.pad(1, "PatternHasSteps"))) << "the screen sees the pattern at once";
    EXPECT_FALSE(isOn(rig.pad(2, "PatternHasSteps")));
    // Gives the deck one block with the new sounds and pattern, then drops that output, so index 0
    // of `heard` is the first frame after "Play".
    rig.steps(1);
    rig.heard.clear();

    setOn(rig.bpc("Play"), true);
    // Six beats leave ample room for the hits on steps 0, 8 and 16, the last of which comes two
    // beats after the first. More onsets may follow when the pattern comes round again, so the
    // count is checked as a minimum.
    rig.steps(int(6 * 22050 / Frames));
    EXPECT_TRUE(rig.drums().isPlaying());
    EXPECT_TRUE(isOn(rig.bpc("PlayState")));
    const std::vector<int> onsets = rig.onsets();
    ASSERT_GE(onsets.size(), 3u);
    // Eight steps to a beat: at 120 BPM step 8 lies 22050 frames after step 0, step 16 twice that.
    EXPECT_NEAR(onsets[1] - onsets[0], 22050, 2);
    EXPECT_NEAR(onsets[2] - onsets[0], 44100, 2);
    EXPECT_LT(onsets[0], int(Frames) * 2) << "playback starts from beat 0 at once";

    // "Play" again stops; the idle pass shows it.
    setOn(rig.bpc("Play"), true);
    rig.steps(2);
    EXPECT_FALSE(rig.drums().isPlaying());
    EXPECT_FALSE(isOn(rig.bpc("PlayState")));

    // At a set tempo of 90 BPM a beat is 29400 frames.
    setUnnormalized(rig.bpc("BaseTempo"), 90.0f);
    rig.heard.clear();
    setOn(rig.bpc("Play"), true);
    // 344 blocks are 88064 frames, enough for step 8 at 29400 even if the start is a block or two
    // late.
    rig.steps(int(3 * 29400 / Frames));
    const std::vector<int> slower = rig.onsets();
    ASSERT_GE(slower.size(), 2u);
    EXPECT_NEAR(slower[1] - slower[0], 29400, 2);
}

// Alone the drum deck starts from beat 0 at once; beside a playing synced deck it keeps its
// clock's phase and starts on that clock's next bar.
TEST(DrumDeckTest, PlayStartsFromTheTopUnlessAnotherDeckPlays)
{
    DrumDeckEngine rig;
    rig.useDrumDeck();
    rig.loadPad(1, "kick.wav", 400);
    rig.setLane(1, 1, {0});
    rig.steps(50); // the deck's clock runs on into its first bar
    bool otherPlays = true;
    // The query holds a reference to a local that is destroyed before the rig, so it is taken out
    // again at the end of the test.
    rig.drums().setOtherDeckPlaysQuery([&otherPlays] { return otherPlays; });
    rig.heard.clear();
    setOn(rig.bpc("Play"), true);
    rig.steps(int(4 * 22050 / Frames));
    ASSERT_FALSE(rig.onsets().empty());
    // A bar is 4 * 22050 = 88200 frames and the clock has already run 50 * 256 = 12800, so the hit
    // is due after 75400 frames, give or take one block. The 344 blocks rendered above reach
    // 88064, past that point.
    EXPECT_NEAR(rig.onsets()[0], 4 * 22050 - 50 * int(Frames), int(Frames)) << "on the clock's next bar";

    setOn(rig.bpc("Play"), true);
    rig.steps(2);
    ASSERT_FALSE(rig.drums().isPlaying());
    // Same deck and same pattern as before; the query's answer is what changes, so it alone
    // decides between waiting for the bar and starting at once.
    otherPlays = false;
    rig.heard.clear();
    setOn(rig.bpc("Play"), true);
    rig.steps(4);
    ASSERT_FALSE(rig.onsets().empty());
    EXPECT_LT(rig.onsets()[0], int(Frames) * 2) << "from the top at once";
    rig.drums().setOtherDeckPlaysQuery(nullptr);
}

// A pad's pattern rendered offline on the render copy: the file lands in the rendered-loops
// folder under the set's and the pattern's names, and its path and tempo reach the screen.
TEST(DrumDeckTest, OfflineRenderOfAPadsPattern)
{
    DrumDeckEngine rig;
    const QString loops = rig.folder.filePath("Loops");
    QDir().mkpath(loops);
    rig.setLocation("RenderedDrumLoopsPath", loops);
    rig.useDrumDeck();
    rig.loadPad(1, "kick.wav", 400);
    // The pattern belongs to pad 2 but its lane 1 plays pad 1's sound, which is why the sample was
    // loaded on pad 1.
    rig.setLane(2, 1, {0, 16});
    setText(rig.bpc("SetName"), QStringLiteral("MySet"));
    setText(rig.pad(2, "PatternName"), QStringLiteral("Kick 1"));
    setOn(rig.pad(2, "OfflineRenderPattern"), true);
    // The request resets at once, before the result is waited for, so it can't be used to tell
    // when the render is done.
    EXPECT_FALSE(isOn(rig.pad(2, "OfflineRenderPattern")));
    // Waits for both the path and full progress, so the file is examined after the render has
    // reported its end. No audio block is run meanwhile; the idle passes are enough to bring the
    // result to the properties.
    ASSERT_TRUE(qm25test::waitUntil([&] {
        rig.engine->idle();
        return !text(rig.bpc("RenderedDrumLoopPath")).isEmpty() &&
               normalized(rig.bpc("RenderProgress")) == 1.0f;
    }));
    const QString file = text(rig.bpc("RenderedDrumLoopPath"));
    EXPECT_EQ(QDir::cleanPath(file), QDir::cleanPath(loops + "/MySet-Kick 1.wav"));
    EXPECT_TRUE(QFileInfo::exists(file));
    // A bar is 88200 frames of 2 channels at 3 bytes, 529200 bytes in all. The file must be larger
    // than that because a WAV header comes on top.
    EXPECT_GT(QFileInfo(file).size(), 88200 * 6) << "a bar of 24-bit stereo at 120 BPM";
    EXPECT_EQ(doubleValue(rig.bpc("RenderTempo")), 120.0);
}

TEST(DrumDeckTest, RecordStartsPlayAndStoppingEndsIt)
{
    DrumDeckEngine rig;
    rig.useDrumDeck();
    setOn(rig.bpc("Record"), true);
    // An idle pass on its own, with playback not yet started, must not take the stopped deck for a
    // finished recording.
    rig.engine->idle();
    EXPECT_TRUE(isOn(rig.bpc("Record"))) << "an idle pass before the audio thread starts keeps it";
    rig.steps(2);
    EXPECT_TRUE(rig.drums().isPlaying()) << "record while stopped starts play";
    setOn(rig.bpc("Play"), true);
    rig.steps(2);
    EXPECT_FALSE(rig.drums().isPlaying());
    EXPECT_FALSE(isOn(rig.bpc("Record"))) << "stopping with Record on ends the recording";

    // Started with "Play" this time, so the "Stop" trigger is tested apart from recording.
    setOn(rig.bpc("Play"), true);
    rig.steps(2);
    ASSERT_TRUE(rig.drums().isPlaying());
    setOn(rig.bpc("Stop"), true);
    rig.steps(2);
    EXPECT_FALSE(rig.drums().isPlaying());
    EXPECT_FALSE(isOn(rig.bpc("Stop"))) << "the trigger resets itself";
}

// Pads pressed while recording land in the current pattern, and the pattern's lane property
// shows the recorded step.
TEST(DrumDeckTest, RecordedHitsShowInTheLanes)
{
    DrumDeckEngine rig;
    rig.useDrumDeck();
    rig.loadPad(2, "snare.wav", 400);
    ASSERT_FALSE(isOn(rig.pad(1, "PatternHasSteps")));
    setOn(rig.bpc("Record"), true);
    // Pressing after 5120 frames and running 30 more blocks ends at 12800 frames, well inside the
    // first bar of 88200, so the pattern has not come round when the lane is read.
    rig.steps(20);
    ASSERT_TRUE(rig.drums().isPlaying());
    setInteger(rig.pad(2, "TriggerPad"), 110);
    setInteger(rig.pad(2, "TriggerPad"), 0);
    rig.steps(30);
    EXPECT_TRUE(isOn(rig.pad(1, "PatternHasSteps"))) << "pattern 1 holds the recorded hit";
    const State lane = rig.pad(1, "Lane2")->currentValue();
    ASSERT_EQ(lane.size, BPCPadControl::LaneBytes);
    int on = 0;
    // Counts bit 0 over the whole lane, so a hit recorded twice fails as well as one not recorded.
    for (int s = 0; s < BPCSequencer::MaxSteps; ++s)
        on += reinterpret_cast<const BPCSequencer::Cell*>(lane.data)[s].flags & 1u;
    EXPECT_EQ(on, 1);
}

TEST(DrumDeckTest, EditBarFlagsAgreeAndFollowThePatternLength)
{
    DrumDeckEngine rig;
    setSelectedIndex(rig.pad(1, "Steps"), 2); // pad 1's pattern: 4 bars
    // Indices 0 to 3 are bars 1 to 4 and index 4 is "Auto", while the flags count from 1: index 2
    // goes with "EditBar3". The pattern was made 4 bars long first, because a bar beyond its end
    // is not accepted.
    setSelectedIndex(rig.bpc("EditBar"), 2);
    EXPECT_TRUE(isOn(rig.bpc("EditBar3")));
    for (const char* other : {"EditBar1", "EditBar2", "EditBar4"})
        EXPECT_FALSE(isOn(rig.bpc(other))) << other;
    // Switching off the flag of the bar being edited selects no other bar but falls back to
    // "Auto".
    setOn(rig.bpc("EditBar3"), false);
    EXPECT_EQ(displayText(rig.bpc("EditBar")), QStringLiteral("Auto"));
    setOn(rig.bpc("EditBar2"), true);
    EXPECT_EQ(selectedIndex(rig.bpc("EditBar")), 1);
    setOn(rig.bpc("EditBar4"), true);
    EXPECT_EQ(selectedIndex(rig.bpc("EditBar")), 3);
    EXPECT_FALSE(isOn(rig.bpc("EditBar2"))) << "one bar at a time";

    // A 1-bar pattern: editing bar 1 first, then bar 2, goes back to bar 1; from "Auto" it
    // stays "Auto".
    setSelectedIndex(rig.pad(1, "Steps"), 0);
    setSelectedIndex(rig.bpc("EditBar"), 0);
    setSelectedIndex(rig.bpc("EditBar"), 1);
    EXPECT_EQ(selectedIndex(rig.bpc("EditBar")), 0);
    EXPECT_TRUE(isOn(rig.bpc("EditBar1")));
    EXPECT_FALSE(isOn(rig.bpc("EditBar2")));
    setSelectedIndex(rig.bpc("EditBar"), 4);
    setSelectedIndex(rig.bpc("EditBar"), 1);
    EXPECT_EQ(displayText(rig.bpc("EditBar")), QStringLiteral("Auto"));
}

TEST(DrumDeckTest, CurrentPatternRedirectsKeyAndCopy)
{
    DrumDeckEngine rig;
    setSelectedIndex(rig.bpc("CurrentPattern"), 3);
    auto* steps = dynamic_cast<RedirectProperty*>(rig.bpc("CurrentPatternSteps"));
    auto* clear = dynamic_cast<RedirectProperty*>(rig.bpc("ClearCurrentPattern"));
    auto* resolution = dynamic_cast<RedirectProperty*>(rig.bpc("CurrentPatternResolution"));
    // A dynamic_cast gives null when the property is not a redirect, so this has to hold before
    // the targets are read.
    ASSERT_TRUE(steps && clear && resolution);
    EXPECT_EQ(steps->target()->path(), QStringLiteral("/Engine/Deck1/BPC/Pad4/Steps"));
    EXPECT_EQ(clear->target()->path(), QStringLiteral("/Engine/Deck1/BPC/Pad4/ClearPattern"));
    EXPECT_EQ(resolution->target()->path(), QStringLiteral("/Engine/Deck1/BPC/StraightResolution"));
    // The resolution redirect depends on the pattern's length choice as well as on which pattern
    // is current: the same property now leads to the triplet list.
    setSelectedIndex(rig.pad(4, "Steps"), 4); // 2 bars of triplets
    EXPECT_EQ(resolution->target()->path(), QStringLiteral("/Engine/Deck1/BPC/TripletResolution"));
    // Pattern index 3 out of 0 to 7, scaled to the range 0 to 1, is 3/7.
    EXPECT_NEAR(rig.drums().sequencer()->getParameterValue(3), 3.0f / 7.0f, 1e-6f);

    struct KeyCase
    {
        int index, key, mode;
    };
    // The cases fit a list where 0 is no key, 1 to 12 are keys 1 to 12 in mode 1, and 13 to 24 are
    // the same keys in mode 2. Index 14 thus gives key 14 - 12 = 2 in mode 2.
    for (const KeyCase& c : {KeyCase{14, 2, 2}, KeyCase{0, 0, 0}, KeyCase{1, 1, 1}, KeyCase{24, 12, 2}}) {
        setSelectedIndex(rig.bpc("Key"), c.index);
        EXPECT_EQ(rig.drums().key(), c.key) << c.index;
        EXPECT_EQ(rig.drums().mode(), c.mode) << c.index;
        EXPECT_EQ(rig.drums().instance()->keyInfo().key, c.key) << c.index;
    }

    // Copying pad 2's pattern onto pad 5: its steps, lanes and step flag.
    setSelectedIndex(rig.pad(2, "Steps"), 1);
    rig.setLane(2, 3, {0, 4});
    // Source and destination are given as property paths and must be in place before "CopyPattern"
    // is set, since that write does the copy at once.
    setText(rig.bpc("CopyPatternSource"), QStringLiteral("/Engine/Deck1/BPC/Pad2"));
    setText(rig.bpc("CopyPatternDestination"), QStringLiteral("/Engine/Deck1/BPC/Pad5"));
    setOn(rig.bpc("CopyPattern"), true);
    EXPECT_FALSE(isOn(rig.bpc("CopyPattern")));
    EXPECT_EQ(selectedIndex(rig.pad(5, "Steps")), 1);
    EXPECT_TRUE(isOn(rig.pad(5, "PatternHasSteps")));
    int size = 0;
    // Lane chunks are numbered pattern by pattern, eight lanes each, counted from 0: pad 5, lane 3
    // is 8 * 4 + 2 = 34 past the first. Reading the sequencer shows that the copy reached it and
    // not just the properties. The size is checked before the cells are read.
    const auto* cells = static_cast<const BPCSequencer::Cell*>(
        rig.drums().sequencer()->getChunk(BPCPadControl::FirstLaneChunk + 8 * 4 + 2, size));
    ASSERT_EQ(size, BPCPadControl::LaneBytes);
    EXPECT_EQ(cells[0].flags & 1u, 1u);
    EXPECT_EQ(cells[4].flags & 1u, 1u);
    EXPECT_EQ(cells[1].flags & 1u, 0u);
}

TEST(DrumDeckTest, PadRepeatModesAndClear)
{
    DrumDeckEngine rig;
    BPCSequencer& seq = *rig.drums().sequencer();
    struct RepeatCase
    {
        int value;
        float shift;
    };
    // The values 63 and 64 lie on either side of the point where shift switches on. The repeat
    // parameter carries the value itself: 64 / 127 is about 0.504.
    for (const RepeatCase& c : {RepeatCase{64, 1.0f}, RepeatCase{63, 0.0f}, RepeatCase{0, 0.0f}}) {
        setInteger(rig.pad(4, "ShiftRepeat"), c.value);
        EXPECT_EQ(seq.getParameterValue(BPCPadControl::ShiftRepeatParameter + 3), c.shift) << c.value;
        EXPECT_NEAR(seq.getParameterValue(BPCPadControl::RepeatParameter + 3), float(c.value) / 127.0f, 0.01f)
            << c.value;
    }

    auto* trigger = dynamic_cast<RedirectProperty*>(rig.pad(4, "CombinedPadTrigger"));
    auto* shift = dynamic_cast<RedirectProperty*>(rig.pad(4, "CombinedShiftPadTrigger"));
    ASSERT_TRUE(trigger && shift);
    EXPECT_EQ(trigger->target()->path(), QStringLiteral("/Engine/Deck1/BPC/Pad4/TriggerPad"));
    setSelectedIndex(rig.bpc("PadMode"), 2);
    EXPECT_EQ(trigger->target()->path(), QStringLiteral("/Engine/Deck1/BPC/Pad4/Repeat"));
    EXPECT_EQ(shift->target()->path(), QStringLiteral("/Engine/Deck1/BPC/Pad4/ShiftRepeat"));
    // Both are set above zero so that leaving the mode has something to let go of. A repeat left
    // on would have no pad to end it, as the combined trigger then leads elsewhere.
    setInteger(rig.pad(4, "Repeat"), 90);
    setInteger(rig.pad(4, "ShiftRepeat"), 90);
    setSelectedIndex(rig.bpc("PadMode"), 0);
    EXPECT_EQ(integer(rig.pad(4, "Repeat")), 0) << "leaving Repeat mode lets go of the repeat";
    EXPECT_EQ(integer(rig.pad(4, "ShiftRepeat")), 0);
    EXPECT_EQ(seq.getParameterValue(BPCPadControl::RepeatParameter + 3), 0.0f);
    EXPECT_EQ(trigger->target()->path(), QStringLiteral("/Engine/Deck1/BPC/Pad4/TriggerPad"));
    EXPECT_EQ(shift->target()->path(), QStringLiteral("/Engine/Deck1/BPC/Pad4/ClearLane"));

    // "ClearPattern" empties the pad's pattern; "Eject" drops the sound and keeps the lanes.
    rig.setLane(3, 1, {2});
    // A name other than the default, so that the return to "Pattern 3" can be seen.
    setText(rig.pad(3, "PatternName"), QStringLiteral("Groove"));
    setOn(rig.pad(3, "ClearPattern"), true);
    EXPECT_FALSE(isOn(rig.pad(3, "PatternHasSteps")));
    EXPECT_EQ(text(rig.pad(3, "PatternName")), QStringLiteral("Pattern 3"));
    const State cleared = rig.pad(3, "Lane1")->currentValue();
    ASSERT_EQ(cleared.size, BPCPadControl::LaneBytes);
    EXPECT_EQ(reinterpret_cast<const BPCSequencer::Cell*>(cleared.data)[2].flags & 1u, 0u);

    rig.loadPad(3, "snare.wav", 400);
    // The lane was emptied by "ClearPattern" above, so it is filled again to give "Eject" a
    // pattern to keep.
    rig.setLane(3, 1, {2});
    ASSERT_TRUE(isOn(rig.pad(3, "SampleLoaded")));
    setOn(rig.pad(3, "Eject"), true);
    rig.steps(1);
    EXPECT_FALSE(isOn(rig.pad(3, "Eject")));
    EXPECT_EQ(text(rig.pad(3, "Name")), QStringLiteral("Pad 3"));
    EXPECT_TRUE(isOn(rig.pad(3, "PatternHasSteps"))) << "eject keeps the pattern";
}

// The pads view of the screen and the deck's two mode lists mirror each other while the
// channel runs the drum deck: view 0 is "TriggerSample", 1 "Patterns", 2 "Mute", 3 "Repeat".
TEST(DrumDeckTest, PadViewAndModesFollowEachOther)
{
    DrumDeckEngine rig;
    Property* view = rig.at(rig.deck(0, "Pads/View"));
    // The view gets its list of entries here, before the tests select by index in it.
    view->setState(
        StateValue::fromQStringListWithIndex(0, 0, {"Trigger", "Patterns", "Mute", "Repeat"}, false));
    rig.useDrumDeck();
    // The pad mode list has no "Patterns" entry, so views 0, 2 and 3 are pad modes 0, 1 and 2.
    // View 1 goes to "PadPatternMode" and leaves the pad mode as it was, which is how the later
    // return to view 3 works.
    setSelectedIndex(view, 3);
    EXPECT_EQ(selectedIndex(rig.bpc("PadMode")), 2);
    EXPECT_EQ(selectedIndex(rig.bpc("PadPatternMode")), 0);
    setSelectedIndex(view, 1);
    EXPECT_EQ(selectedIndex(rig.bpc("PadPatternMode")), 1);
    setSelectedIndex(rig.bpc("PadPatternMode"), 0);
    EXPECT_EQ(selectedIndex(view), 3) << "back to the view of the pad mode (Repeat)";
    setSelectedIndex(rig.bpc("PadMode"), 1);
    EXPECT_EQ(selectedIndex(view), 2);
}

TEST(DrumDeckTest, SetsSaveByNameAndLockWhilePlaying)
{
    DrumDeckEngine rig;
    rig.useDrumDeck();
    rig.loadPad(1, "kick.wav", 400);
    rig.setLane(3, 2, {4});
    // The set's name and the file's name differ on purpose: after loading, "Kit A" must come from
    // the contents, not from "MySet". "SaveAll" takes a bare name; the folder and extension are
    // added to it.
    setText(rig.bpc("SetName"), QStringLiteral("Kit A"));
    setText(rig.bpc("SaveAll"), QStringLiteral("MySet"));
    const QString expected = QDir::cleanPath(rig.folder.filePath("Sets/MySet.jdrumset"));
    EXPECT_EQ(text(rig.bpc("BPCFilename")), expected);
    EXPECT_TRUE(QFileInfo::exists(expected));
    EXPECT_NE(text(rig.bpc("UniqueStateID")), QStringLiteral("0"));
    // An export writes a drum set bundle and the request clears itself.
    const QString bundle = rig.folder.filePath("Out.drumset");
    setText(rig.bpc("ExportDrumDeck"), bundle);
    EXPECT_EQ(text(rig.bpc("ExportDrumDeck")), QString());
    QFile exported(bundle);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.read(8), QByteArray::fromHex("6472646b0000000e"));

    // While the deck plays with "LockPlayingDeck" on, neither a load nor a clear happens.
    vey::refptr<Property> lock =
        rig.map->findProperty("/Client/Preferences/Profile/Application/LockPlayingDeck");
    lock->setState(StateValue::fromQStringListWithIndex(1, 0, {"Off", "On"}, false));
    setOn(rig.bpc("Play"), true);
    rig.steps(2);
    ASSERT_TRUE(rig.drums().isPlaying());
    setOn(rig.bpc("ClearDeck"), true);
    EXPECT_TRUE(isOn(rig.pad(1, "SampleLoaded")));
    // A new name makes an unwanted load visible, because loading the set would bring back "Kit A".
    setText(rig.bpc("SetName"), QStringLiteral("Other"));
    setText(rig.bpc("LoadAll"), expected);
    EXPECT_EQ(text(rig.bpc("SetName")), QStringLiteral("Other"));

    // Stopped, "ClearDeck" empties the deck and names it anew.
    setOn(rig.bpc("Play"), true);
    rig.steps(2);
    ASSERT_FALSE(rig.drums().isPlaying());
    setOn(rig.bpc("ClearDeck"), true);
    EXPECT_FALSE(isOn(rig.pad(1, "SampleLoaded")));
    EXPECT_FALSE(isOn(rig.pad(3, "PatternHasSteps"))) << "clearing the deck empties the lanes";
    EXPECT_EQ(text(rig.bpc("SetName")), QStringLiteral("Drum Deck Set 1"));
    // And the saved set brings the pad back.
    setText(rig.bpc("LoadAll"), expected);
    EXPECT_TRUE(isOn(rig.pad(1, "SampleLoaded")));
    EXPECT_EQ(text(rig.bpc("SetName")), QStringLiteral("Kit A"));
    EXPECT_TRUE(isOn(rig.pad(3, "PatternHasSteps"))) << "the set carries the patterns";
    int size = 0;
    // Pad 3, lane 2 is chunk 8 * 2 + 1 = 17 past the first, and cell 4 is the step set before
    // saving.
    const auto* cells = static_cast<const BPCSequencer::Cell*>(
        rig.drums().sequencer()->getChunk(BPCPadControl::FirstLaneChunk + 8 * 2 + 1, size));
    ASSERT_EQ(size, BPCPadControl::LaneBytes);
    EXPECT_EQ(cells[4].flags & 1u, 1u);
}
