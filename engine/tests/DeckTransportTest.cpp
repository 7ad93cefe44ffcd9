// A deck driven as the screen drives it: buttons and pads pressed through their state
// properties, the engine's blocks rendered and their audio checked against the file.

#include "engine/tests/fixtures/AudioFixtures.h"
#include "engine/tests/EngineRig.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/TestTrackData.h"

#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/controls/QuickCueControl.h>
#include <engine/deck/modifiers/PositionModifierStack.h>
#include <engine/deck/modifiers/SlipModeModifier.h>
#include <engine/deck/track/CueData.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>

#include "core/statetree/StringTranslator.h"
#include "core/statetree/Translator.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace deckprops;
namespace M = PlayPauseCueStutterMachine;

namespace {

// The provisional grid of an unanalysed test file: 120 BPM from its first sample.
constexpr double SamplesPerBeat = 22050.0;
constexpr int Frames = 256;

const QColor PadColours[2] = {QColor(200, 10, 20, 255), QColor(10, 200, 20, 255)};

struct TransportRig : enginetest::EngineRig
{
    TransportRig()
        : EngineRig({1, "QM25", {".flac"}, [](StateMap& map) {
                         // The player mixes internally, so the deck is heard on the main output.
                         map.findProperty("/Configuration/InternalMixerMode")
                             ->setState(StateValue::makeString("true"));
                         for (int i = 0; i < 2; ++i)
                             map.findProperty(
                                    QStringLiteral("/Scheme/ActionPanel/PadPalette/Color%1").arg(i + 1))
                                 ->setState(StateValue::makeColor(PadColours[i]));
                     }})
    {
    }

    Property* deckProp(const QString& name) { return at(deck(0, ("Track/" + name).toUtf8().constData())); }
    Property* cue(int n, const char* suffix)
    {
        return deckProp(QStringLiteral("QuickCue%1%2").arg(n).arg(suffix));
    }
    void press(const QString& name)
    {
        setOn(deckProp(name), true);
        setOn(deckProp(name), false);
    }
    TrackDeckControl& control() { return track(0); }
    PlayCueControl& transport() { return control().playCueControl(); }
    int state() { return transport().machine().activeState(); }
    double beat() { return control().trackDeck()->stack().position(); }
    CueData& cueData() { return *control().trackData()->cueData(); }

    // One block and one idle step; the block's loudest sample of the main output.
    float step()
    {
        block(Frames);
        engine->idle();
        float peak = 0.0f;
        for (float v : left())
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            step();
    }
    bool stepUntil(const std::function<bool()>& condition)
    {
        return qm25test::waitUntil([&] {
            step();
            return condition();
        });
    }
    // Parks the stopped deck on a beat of the 8 s test file.
    bool moveTo(double target)
    {
        setUnnormalized(deckProp("SetSongPosition"), float(target * SamplesPerBeat / (8 * 44100.0)));
        return stepUntil([&] { return std::fabs(beat() - target) < 1e-6; });
    }
    bool playing() { return state() == M::PlayingId; }

    // How closely the last block follows the file's left channel from `firstFrame` on: 1 when it
    // plays exactly there, whatever the gain of the mix.
    double likeness(double firstFrame)
    {
        double dot = 0.0, out = 0.0, ref = 0.0;
        const std::vector<float>& mix = left();
        for (size_t i = 0; i < mix.size(); ++i) {
            // The 91 Hz part of the file; the slow one lies under the deck's DC filter.
            const double r = std::sin((firstFrame + double(i)) * 0.013);
            dot += mix[i] * r;
            out += double(mix[i]) * mix[i];
            ref += r * r;
        }
        return out > 0.0 ? dot / std::sqrt(out * ref) : 0.0;
    }
    // The file frame that the last block began with, from where the deck stands after it.
    double blockStart() { return beat() * SamplesPerBeat - Frames; }
};

bool loadTone(TransportRig& rig)
{
    if (!rig.load(0, 8))
        return false;
    // The freshly loaded deck stands on its cue at the track start.
    return rig.stepUntil([&] { return rig.state() == M::PausedOnCuePointId; });
}

} // namespace

TEST(DeckTransportTest, CueWhilePlayingReturnsToTheCuePointAndStops)
{
    TransportRig rig;
    ASSERT_TRUE(loadTone(rig));
    // Cue on a paused deck away from the cue sets a new cue point there.
    ASSERT_TRUE(rig.moveTo(4.0));
    EXPECT_EQ(rig.state(), M::PausedId);
    rig.press("CueAction");
    ASSERT_TRUE(rig.stepUntil([&] { return rig.state() == M::PausedOnCuePointId; }));
    EXPECT_DOUBLE_EQ(doubleValue(rig.deckProp("CuePosition")), 4.0 * SamplesPerBeat);

    rig.press("PlayPause");
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() > 6.0; }));
    EXPECT_GT(rig.likeness(rig.blockStart()), 0.9) << "plays the file on from the cue";

    // Held down: the deck stops at once and stands on the cue, without previewing.
    setOn(rig.deckProp("CueAction"), true);
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() == 4.0; }));
    EXPECT_EQ(rig.state(), M::PausedOnCuePointId);
    EXPECT_FALSE(isOn(rig.deckProp("PlayPauseLEDState")));
    rig.steps(20);
    EXPECT_EQ(rig.beat(), 4.0);
    EXPECT_LT(rig.step(), 1e-4f) << "silent on the cue";
    setOn(rig.deckProp("CueAction"), false);
    rig.steps(5);
    EXPECT_EQ(rig.beat(), 4.0);
    EXPECT_DOUBLE_EQ(doubleValue(rig.deckProp("CuePosition")), 4.0 * SamplesPerBeat) << "the cue stays";
}

TEST(DeckTransportTest, AHeldCueOnAPausedDeckPlaysFromTheCueAndReturnsOnRelease)
{
    TransportRig rig;
    ASSERT_TRUE(loadTone(rig));

    setOn(rig.deckProp("CueAction"), true);
    EXPECT_EQ(rig.state(), M::CueingId);
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() > 1.0; }));
    EXPECT_TRUE(isOn(rig.deckProp("CueLEDState")));
    EXPECT_GT(rig.likeness(rig.blockStart()), 0.9) << "the preview is heard, from the cue on";
    setOn(rig.deckProp("CueAction"), false);
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() == 0.0 && rig.state() == M::PausedOnCuePointId; }));
    rig.steps(20);
    EXPECT_EQ(rig.beat(), 0.0);
    EXPECT_LT(rig.step(), 1e-4f);

    // Play while the cue is held turns the preview into playback; the release keeps it.
    setOn(rig.deckProp("CueAction"), true);
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() > 0.5; }));
    rig.press("PlayPause");
    EXPECT_EQ(rig.state(), M::PlayingId);
    setOn(rig.deckProp("CueAction"), false);
    const double released = rig.beat();
    rig.steps(50);
    EXPECT_EQ(rig.state(), M::PlayingId);
    EXPECT_GT(rig.beat(), released + 0.5);
}

TEST(DeckTransportTest, PlayAndCueAtTheEndOfTheTrackStartFromTheCuePoint)
{
    TransportRig rig;
    ASSERT_TRUE(loadTone(rig));
    ASSERT_TRUE(rig.moveTo(2.0));
    rig.press("CueAction");
    ASSERT_TRUE(rig.stepUntil([&] { return rig.state() == M::PausedOnCuePointId; }));
    const double cue = doubleValue(rig.deckProp("CuePosition"));
    ASSERT_DOUBLE_EQ(cue, 2.0 * SamplesPerBeat);

    const auto runToTheEnd = [&] {
        if (rig.playing()) {
            rig.press("PlayPause");
            rig.steps(10);
        }
        if (!rig.moveTo(15.0))
            return false;
        rig.press("PlayPause");
        return rig.stepUntil(
            [&] { return rig.state() == M::PausedId && isOn(rig.deckProp("TrackEndReached")); });
    };
    ASSERT_TRUE(runToTheEnd());
    EXPECT_DOUBLE_EQ(rig.beat(), 16.0);

    // Play: from the cue point.
    rig.press("PlayPause");
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() > 2.5 && rig.beat() < 3.0; }));
    EXPECT_TRUE(rig.playing());
    EXPECT_FALSE(isOn(rig.deckProp("TrackEndReached")));
    EXPECT_GT(rig.likeness(rig.blockStart()), 0.9);

    // Cue: back to the cue point, which stays where it was.
    ASSERT_TRUE(runToTheEnd());
    rig.press("CueAction");
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() == 2.0; }));
    EXPECT_EQ(rig.state(), M::PausedOnCuePointId);
    EXPECT_DOUBLE_EQ(doubleValue(rig.deckProp("CuePosition")), cue);
    EXPECT_FALSE(isOn(rig.deckProp("TrackEndReached")));
}

TEST(DeckTransportTest, LoadingTheSameFileAgainLoadsItAgain)
{
    TransportRig rig;
    ASSERT_TRUE(loadTone(rig));
    const QString path = text(rig.deckProp("TrackName"));
    // As the library's LOAD TO DECK writes it: through the text translator, which drops a
    // write of the text already there unless the property asks for repeats.
    const auto loadToDeck = [&] {
        if (auto t = translatorCast<StringTranslator>(rig.at(rig.deck(0, "LoadToDeck"))))
            t->setStringValue(path);
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        rig.press("PlayPause");
        ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() > 1.0; }));
        const int requests = rig.factory->requests();
        loadToDeck();
        ASSERT_TRUE(rig.stepUntil([&] {
            return rig.factory->requests() == requests + 1 && isOn(rig.deckProp("SongLoaded")) &&
                   rig.state() == M::PausedOnCuePointId;
        }));
        EXPECT_EQ(rig.beat(), 0.0);
        EXPECT_EQ(text(rig.deckProp("TrackName")), path);
    }
}

TEST(DeckTransportTest, AHotCueIsSetOnAnEmptyPadJumpedToPreviewedDeletedAndKeptWithTheTrack)
{
    TransportRig rig;
    ASSERT_TRUE(loadTone(rig));

    // An empty pad stores a cue where the deck stands.
    ASSERT_TRUE(rig.moveTo(3.0));
    rig.press("QuickCue1");
    ASSERT_TRUE(rig.stepUntil([&] { return isOn(rig.cue(1, "Exists")); }));
    EXPECT_EQ(integer(rig.cue(1, "Position")), int(3.0 * SamplesPerBeat));
    EXPECT_EQ(text(rig.cue(1, "Icon")), QString());
    EXPECT_EQ(text(rig.cue(1, "Name")), QStringLiteral("Cue 1"));
    EXPECT_EQ(color(rig.cue(1, "Color")), PadColours[0]);
    EXPECT_DOUBLE_EQ(rig.cueData().quickCuePosition(0), 3.0 * SamplesPerBeat);
    EXPECT_EQ(rig.cueData().quickCueColor(0), PadColours[0]);
    EXPECT_EQ(rig.cueData().quickCueName(0), QByteArray("Cue 1"));
    EXPECT_EQ(text(rig.cue(2, "Icon")), QStringLiteral("quickcue"));

    // Triggered while playing: the deck jumps back and plays on from the cue.
    rig.press("PlayPause");
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() > 6.0; }));
    rig.press("QuickCue1");
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() < 6.0; }));
    EXPECT_GE(rig.beat(), 3.0);
    EXPECT_LT(rig.beat(), 3.1);
    // Key-locked, the stretcher restarts at the cue and plays from it at once.
    for (int block = 0; block < 4; ++block) {
        rig.step();
        EXPECT_GT(rig.likeness(rig.blockStart()), 0.9) << "heard from the cue, block " << block;
    }
    EXPECT_TRUE(rig.playing());

    // On a stopped deck a held pad previews from the cue and returns there on release.
    rig.press("PlayPause");
    ASSERT_TRUE(rig.stepUntil([&] { return rig.state() == M::PausedId; }));
    setOn(rig.cue(1, ""), true);
    EXPECT_EQ(rig.state(), M::CueingId);
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() > 3.5; }));
    EXPECT_GT(rig.likeness(rig.blockStart()), 0.9);
    setOn(rig.cue(1, ""), false);
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() == 3.0; }));
    EXPECT_EQ(rig.state(), M::PausedId);
    rig.steps(5);
    EXPECT_EQ(rig.beat(), 3.0);

    // A second cue survives an unload and the load of the same track.
    ASSERT_TRUE(rig.moveTo(5.0));
    rig.press("QuickCue2");
    ASSERT_TRUE(rig.stepUntil([&] { return isOn(rig.cue(2, "Exists")); }));
    EXPECT_EQ(color(rig.cue(2, "Color")), PadColours[1]);
    const QString path = text(rig.deckProp("TrackName"));
    const vey::refptr<ITrackData> trackData = rig.control().trackData();
    setOn(rig.deckProp("Unload"), true);
    ASSERT_TRUE(rig.stepUntil([&] { return !isOn(rig.deckProp("SongLoaded")); }));
    for (int n : {1, 2}) {
        EXPECT_FALSE(isOn(rig.cue(n, "Exists")));
        EXPECT_EQ(text(rig.cue(n, "Icon")), QStringLiteral("quickcue"));
        EXPECT_EQ(text(rig.cue(n, "Name")), QString());
    }
    EXPECT_DOUBLE_EQ(trackData->cueData()->quickCuePosition(1), 5.0 * SamplesPerBeat)
        << "unloading leaves the track's cues alone";
    EXPECT_EQ(trackData->cueData()->quickCueName(1), QByteArray("Cue 2"));
    setText(rig.deckProp("TrackName"), path);
    ASSERT_TRUE(
        rig.stepUntil([&] { return isOn(rig.deckProp("SongLoaded")) && isOn(rig.cue(2, "Exists")); }));
    EXPECT_EQ(integer(rig.cue(2, "Position")), int(5.0 * SamplesPerBeat));
    EXPECT_EQ(text(rig.cue(2, "Name")), QStringLiteral("Cue 2"));
    EXPECT_EQ(color(rig.cue(2, "Color")), PadColours[1]) << "the stored colour";
    rig.stepUntil([&] { return rig.state() == M::PausedOnCuePointId; });
    rig.press("QuickCue2");
    rig.press("PlayPause");
    ASSERT_TRUE(rig.stepUntil([&] { return rig.beat() > 5.2; }));
    EXPECT_LT(rig.beat(), 5.5) << "the kept cue is where the deck went";

    // Deleting a cue empties its pad and the track's cue.
    setOn(rig.deckProp("DeleteQuickCue1"), true);
    EXPECT_FALSE(isOn(rig.deckProp("DeleteQuickCue1")));
    EXPECT_FALSE(isOn(rig.cue(1, "Exists")));
    EXPECT_EQ(text(rig.cue(1, "Icon")), QStringLiteral("quickcue"));
    EXPECT_EQ(text(rig.cue(1, "Name")), QString());
    EXPECT_EQ(color(rig.cue(1, "Color")).alpha(), 0);
    EXPECT_EQ(rig.cueData().quickCuePosition(0), -1.0);
    EXPECT_EQ(rig.cueData().quickCueName(0), QByteArray());
    EXPECT_EQ(rig.cueData().quickCueColor(0).alpha(), 0);
}

TEST(DeckTransportTest, QuickCuePadsFollowTheCueDataAndOnlyActOnTheTrackChannel)
{
    TransportRig rig;
    ASSERT_TRUE(loadTone(rig));
    CueData& cues = rig.cueData();

    // A cue from the track keeps its own colour; positions show rounded to samples.
    cues.setQuickCueColor(4, QColor(1, 2, 3, 255));
    cues.setQuickCuePosition(4, 1234.5);
    EXPECT_TRUE(isOn(rig.cue(5, "Exists")));
    EXPECT_EQ(integer(rig.cue(5, "Position")), 1235);
    EXPECT_EQ(color(rig.cue(5, "Color")), QColor(1, 2, 3, 255));
    EXPECT_EQ(text(rig.cue(5, "Icon")), QString());
    setInteger(rig.cue(5, "SetPosition"), 44100);
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(4), 44100.0);
    setText(rig.cue(5, "Name"), QStringLiteral("Drop"));
    EXPECT_EQ(cues.quickCueName(4), QByteArray("Drop"));

    // Another player on the channel: the pads are dead.
    Property* type = rig.at("/Engine/Mixer/Channel1/DSPType");
    ASSERT_EQ(selectedIndex(type), 0);
    setSelectedIndex(type, 1);
    rig.press("QuickCue1");
    rig.steps(3);
    EXPECT_FALSE(isOn(rig.cue(1, "Exists")));
    setSelectedIndex(type, 0);

    // A controller's script presses pads on its own thread; the press is carried out here.
    std::thread controller([&] { rig.press("QuickCue3"); });
    controller.join();
    EXPECT_FALSE(isOn(rig.cue(3, "Exists")));
    ASSERT_TRUE(rig.stepUntil([&] { return isOn(rig.cue(3, "Exists")); }));
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(2), 0.0);

    // A pad pressed while another is held is not released by the other one's release.
    setOn(rig.cue(5, ""), true);
    EXPECT_EQ(rig.state(), M::CueingId);
    EXPECT_EQ(rig.control().quickCueControl().heldCue(), 4);
    setOn(rig.cue(1, ""), false);
    EXPECT_EQ(rig.state(), M::CueingId);
    setOn(rig.cue(5, ""), false);
    EXPECT_EQ(rig.state(), M::PausedId);

    // Moving cue 5 onto the empty pad 2, then onto the set pad 5 again: moved, then exchanged.
    const auto move = [&](int from, int to) {
        setInteger(rig.deckProp("QuickCueMoveSource"), from - 1);
        setInteger(rig.deckProp("QuickCueMoveDestination"), to - 1);
        setOn(rig.deckProp("QuickCueMove"), true);
        EXPECT_FALSE(isOn(rig.deckProp("QuickCueMove")));
    };
    move(5, 2);
    EXPECT_TRUE(isOn(rig.cue(2, "Exists")));
    EXPECT_FALSE(isOn(rig.cue(5, "Exists")));
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(1), 44100.0);
    EXPECT_EQ(cues.quickCueName(1), QByteArray("Drop"));
    EXPECT_EQ(cues.quickCueColor(1), QColor(1, 2, 3, 255));
    EXPECT_EQ(cues.quickCuePosition(4), -1.0);
    cues.setQuickCuePosition(4, 2000.0);
    cues.setQuickCueName(4, "Intro");
    move(2, 5);
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(4), 44100.0);
    EXPECT_EQ(cues.quickCueName(4), QByteArray("Drop"));
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(1), 2000.0);
    EXPECT_EQ(cues.quickCueName(1), QByteArray("Intro"));
    EXPECT_EQ(text(rig.cue(2, "Name")), QStringLiteral("Intro"));

    // Reset shows every pad empty and clears the names only.
    setOn(rig.deckProp("ResetQuickCues"), true);
    for (int n = 1; n <= 8; ++n) {
        EXPECT_FALSE(isOn(rig.cue(n, "Exists"))) << n;
        EXPECT_EQ(text(rig.cue(n, "Icon")), QStringLiteral("quickcue")) << n;
    }
    EXPECT_EQ(cues.quickCueName(4), QByteArray());
    EXPECT_DOUBLE_EQ(cues.quickCuePosition(4), 44100.0);
}

// Blocks on an audio thread of their own while the idle pass and the buttons run here, as on
// the player: what the two sides share must cross threads soundly (the race checker's build
// sees it), and the idle pass ends on the position the last block left.
TEST(DeckTransportTest, BlocksOnTheirOwnThreadWhileTheDeckIsPlayedAndCued)
{
    TransportRig rig;
    ASSERT_TRUE(loadTone(rig));
    constexpr int Blocks = 400;
    std::thread audio([&] {
        for (int i = 0; i < Blocks; ++i)
            rig.block(Frames);
    });
    for (int i = 0; i < Blocks; ++i) {
        rig.engine->idle();
        if (i % 50 == 10)
            rig.press("PlayPause");
        if (i % 50 == 35)
            rig.press("CueAction");
    }
    audio.join();
    rig.engine->idle();
    const PositionModifierStack& stack = rig.control().trackDeck()->stack();
    EXPECT_DOUBLE_EQ(stack.sharedPosition(), rig.beat());
    EXPECT_DOUBLE_EQ(stack.sharedSlipPosition(), stack.slipModeModifier().slipPosition());
}

// The tempo fader moved on the control side while the blocks run on a thread of their own: the
// fader's change reads the deck's position the audio side publishes, never its block record.
TEST(DeckTransportTest, TheTempoFaderMovesWhileTheBlocksRunOnTheirOwnThread)
{
    TransportRig rig;
    ASSERT_TRUE(loadTone(rig));
    rig.press("PlayPause");
    constexpr int Blocks = 400;
    std::thread audio([&] {
        for (int i = 0; i < Blocks; ++i)
            rig.block(Frames);
    });
    for (int i = 0; i < Blocks; ++i) {
        rig.engine->idle();
        setUnnormalized(rig.at(rig.deck(0, "Speed")), (i & 1) ? 0.45f : 0.55f);
    }
    audio.join();
    rig.engine->idle();
    EXPECT_GT(rig.control().trackDeck()->stack().sharedPosition(), 0.0) << "the deck played on";
}

// The engine released after two decks played, synced: the collector may end a track's cue data
// before the deck controls that follow it, and the player's quit unloads the decks on the way.
TEST(DeckTransportTest, TheEngineReleasedAfterTwoSyncedDecksPlayedEndsCleanly)
{
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "unloaded first, as at the player's quit" : "released as it is");
        enginetest::EngineRig rig({2, "QM25", {".flac"}, {}});
        std::unique_ptr<CueData> cues[2];
        for (int i = 0; i < 2; ++i) {
            const QString path = rig.folder.path() + QStringLiteral("/deck%1.flac").arg(i + 1);
            ASSERT_TRUE(fixtures::writeFlac(path, 2, 4 * 44100));
            const vey::refptr<ITrackData> data = rig.factory->createTrackData(path);
            ASSERT_TRUE(data);
            cues[i] = std::make_unique<CueData>();
            rig.factory->track(path)->cues = cues[i].get();
            setText(rig.at(rig.deck(i, "Track/TrackName")), path);
            ASSERT_TRUE(qm25test::waitUntil([&] {
                rig.engine->idle();
                rig.block(Frames);
                return isOn(rig.at(rig.deck(i, "Track/SongLoaded")));
            }));
            ASSERT_EQ(rig.track(i).quickCueControl().trackData(), data.get());
        }
        for (int i = 0; i < 2; ++i)
            setOn(rig.at(rig.deck(i, "Play")), true);
        for (int b = 0; b < 40; ++b) {
            rig.block(Frames);
            rig.engine->idle();
        }
        setOn(rig.at(rig.deck(1, "Sync")), true);
        for (int b = 0; b < 40; ++b) {
            rig.block(Frames);
            rig.engine->idle();
        }
        ASSERT_TRUE(isOn(rig.at(rig.deck(1, "Sync"))));
        for (auto& c : cues)
            c.reset();
        if (quit) {
            for (int i = 0; i < 2; ++i)
                setOn(rig.at(rig.deck(i, "Track/Unload")), true);
            rig.engine->idle();
            EXPECT_EQ(rig.track(0).quickCueControl().trackData(), nullptr);
        }
        std::vector<vey::WeakHandle<QuickCueControl>> quickCues(2);
        for (int i = 0; i < 2; ++i)
            vey::makeWeakRef(quickCues[size_t(i)], &rig.track(i).quickCueControl());
        EXPECT_TRUE(decktest::releaseEngine(rig.engine));
        EXPECT_TRUE(decktest::waitUntilCollected(quickCues));
        // Ended on the collector's thread, a control is deleted later on its own.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The track data may outlive the rig on the collector: no later pass finds the cues.
        for (int i = 0; i < 2; ++i)
            rig.factory->track(rig.folder.path() + QStringLiteral("/deck%1.flac").arg(i + 1))->cues = nullptr;
    }
}
