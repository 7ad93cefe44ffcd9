// The per-deck idle work of the engine: jog edits of the grid and of the loop, the phase nudge,
// the channel's player kind and the time display.

#include "engine/tests/DeckTestSupport.h"
#include "engine/tests/EngineRig.h"

#include <engine/deck/controls/LoopControl.h>
#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/controls/PlayPauseCueStutterMachine.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/controls/SpeedSliderControl.h>
#include <engine/deck/controls/TimeDisplayControl.h>
#include <engine/deck/events/DeckEvents.h>
#include <engine/deck/modifiers/PositionModifierStack.h>
#include <engine/deck/track/CueData.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <engine/root/DeckControl.h>
#include <engine/root/EngineControls.h>
#include <engine/root/TesselEngine.h>
#include <engine/root/TesselTimer.h>
#include <engine/sync/BeatGridControl.h>

#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QTemporaryDir>

#include <cmath>

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

constexpr double Rate = 44100.0;
constexpr double SamplesPerBeat = 22050.0; // 120 BPM

struct IdleRig : enginetest::EngineRig
{
    IdleRig()
        : EngineRig({1, "QM25", {".flac"}, [](StateMap& map) {
                         map.findProperty("/Engine/Sync/KeySync/ManualKeyMasterDeck")
                             ->setState(StateValue::fromQStringList({"None", "Deck1", "Deck2"}));
                     }})
    {
    }

    TrackDeckControl& control() { return track(0); }
    BeatGridControl& grid() { return control().beatGridControl(); }
    TimeDisplayControl& display() { return control().timeDisplayControl(); }
    // Enough idle steps that the time display, which works on two of three, has run.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            engine->idle();
    }
    // A track of `seconds` at 120 BPM with beat 0 on its first sample.
    bool loadWithGrid(int seconds)
    {
        if (!load(0, seconds))
            return false;
        control().trackData()->setBeatGrid(BeatGrid::create(Rate, seconds * Rate, 0.0, true, 0.0), false);
        return true;
    }
};

double beatZero(const BeatGridControl& control)
{
    return control.grid()->anchors.samplePositionOfBeat(0.0);
}

} // namespace

TEST(EngineIdleStepTest, AJogTurnShiftsTheGridByOnePointEightSecondsOfBeats)
{
    IdleRig rig;
    rig.engine->setReady(true);
    vey::refptr<BeatGrid> original = BeatGrid::create(Rate, 60 * Rate, 0.0, true, 0.0);
    original->locked = true;
    rig.grid().gridUpdate(original, 4);
    rig.block(); // the installed grid reaches the deck first
    decktest::Heard<BeatGridEvents::BeatGridUpdated> heard(rig.control().trackDeck()->events(), true);

    // 360 degrees at 120 BPM: 3.6 beats, so beat 0 moves 3.6 beats later.
    rig.control().addFirstDelta(360.0);
    rig.engine->idle();
    EXPECT_NEAR(beatZero(rig.grid()), 3.6 * SamplesPerBeat, 1e-6);
    // The edit is made on a copy: the grid the deck had stays as it was, lock included.
    EXPECT_NE(rig.grid().grid(), original);
    EXPECT_EQ(original->anchors.samplePositionOfBeat(0.0), 0.0);
    EXPECT_TRUE(rig.grid().grid()->locked);
    EXPECT_EQ(rig.control().accumulatedDelta(TrackDeckControl::GridShiftDelta), 0.0);

    // Published on the deck's bus as a grid edit (options 2, no edit flag).
    rig.block();
    ASSERT_EQ(heard.count, 1);
    EXPECT_EQ(heard.values[0].options, 2);
    EXPECT_EQ(heard.values[0].newGrid, rig.grid().grid());

    // A grid with inner anchors keeps its beats.
    vey::refptr<BeatGrid> bent = BeatGrid::create(Rate, 60 * Rate, 0.0, true, 0.0);
    ASSERT_TRUE(bent->anchors.insertAnchor(16.0, 0.0));
    rig.grid().gridUpdate(bent, 4);
    rig.control().addFirstDelta(90.0);
    rig.engine->idle();
    EXPECT_EQ(rig.grid().grid(), bent);
}

TEST(EngineIdleStepTest, JogLoopEdgesMoveTheLoopAndStopShortOfEachOther)
{
    IdleRig rig;
    rig.engine->setReady(true);
    veyDj::LoopRegion loop;
    loop.set(4.0, 8.0);
    loop.active = true;
    rig.control().loopControl().onLoopChanged(loop);
    decktest::Heard<LoopEvents::ChangeAutoLoop> heard(rig.control().trackDeck()->events(), true);

    struct Case
    {
        int delta;
        double degrees;
        double start, end;
    } cases[] = {
        {TrackDeckControl::LoopInDelta, 100.0, 5.0, 8.0},            // 100 degrees: one beat
        {TrackDeckControl::LoopInDelta, 720.0, 8.0 - 1.0 / 64, 8.0}, // across the end
        {TrackDeckControl::LoopOutDelta, -150.0, 4.0, 6.5},
        {TrackDeckControl::LoopOutDelta, -720.0, 4.0, 4.0 + 1.0 / 64}, // across the start
    };
    for (const Case& c : cases) {
        // Each turn starts from the same loop: the deck's answer to the last one is taken first.
        rig.engine->idle();
        rig.control().loopControl().onLoopChanged(loop);
        heard.values.clear();
        if (c.delta == TrackDeckControl::LoopInDelta)
            rig.control().addSecondDelta(c.degrees);
        else
            rig.control().addThirdDelta(c.degrees);
        rig.engine->idle();
        rig.block();
        ASSERT_EQ(heard.values.size(), 1u) << c.degrees;
        EXPECT_DOUBLE_EQ(heard.values[0].loop.start, c.start) << c.degrees;
        EXPECT_DOUBLE_EQ(heard.values[0].loop.end, c.end) << c.degrees;
        EXPECT_EQ(rig.control().accumulatedDelta(c.delta), 0.0);
    }

    // Without a loop the turn is used up and nothing is asked.
    rig.control().loopControl().onLoopChanged(veyDj::LoopRegion());
    heard.values.clear();
    rig.control().addSecondDelta(90.0);
    rig.engine->idle();
    rig.block();
    EXPECT_TRUE(heard.values.empty());
    EXPECT_EQ(rig.control().accumulatedDelta(TrackDeckControl::LoopInDelta), 0.0);
}

TEST(EngineIdleStepTest, AHeldNudgeSlidesTheGridWithTheEngineClock)
{
    IdleRig rig;
    rig.engine->setReady(true);
    setUnnormalized(rig.at("/Engine/Master/WaveformZoom"), 32.0f); // the longest zoom
    rig.grid().gridUpdate(BeatGrid::create(Rate, 60 * Rate, 0.0, true, 0.0), 4);
    const double before = beatZero(rig.grid());

    setOn(rig.at("/Engine/Deck1/Track/NudgePhaseForward"), true);
    EXPECT_DOUBLE_EQ(rig.grid().offsetStep(), 0.6);
    rig.timer->advance(0.5);
    rig.engine->idle();
    // Half a second of engine time at 0.6 s a second; the estimate adds a thousandth of the wall
    // time since the advance.
    const double slid = beatZero(rig.grid()) - before;
    EXPECT_NEAR(slid, 0.5 * 0.6 * Rate, 0.01 * Rate);

    setOn(rig.at("/Engine/Deck1/Track/NudgePhaseForward"), false);
    EXPECT_EQ(rig.grid().offsetStep(), 0.0);
    rig.timer->advance(0.5);
    rig.engine->idle();
    EXPECT_DOUBLE_EQ(beatZero(rig.grid()) - before, slid);

    // With inner anchors the second anchor stops at the track's first sample.
    vey::refptr<BeatGrid> bent = BeatGrid::create(Rate, 60 * Rate, 0.0, true, 0.0);
    ASSERT_TRUE(bent->anchors.insertAnchor(2.0, 0.0));
    rig.grid().gridUpdate(bent, 4);
    const double second = bent->anchors.anchors[1].samplePosition;
    ASSERT_GT(second, 0.0);
    setOn(rig.at("/Engine/Deck1/Track/NudgePhaseBackward"), true);
    rig.timer->advance(10.0);
    rig.engine->idle();
    EXPECT_DOUBLE_EQ(rig.grid().grid()->anchors.anchors[1].samplePosition, 0.0);
}

TEST(EngineIdleStepTest, OffsetPhaseMovesTheDownbeatByOneBeat)
{
    IdleRig rig;
    rig.grid().gridUpdate(BeatGrid::create(Rate, 60 * Rate, 0.0, true, 0.0), 4);
    setOn(rig.at("/Engine/Deck1/Track/OffsetPhaseForward"), true);
    EXPECT_NEAR(beatZero(rig.grid()), SamplesPerBeat, 1e-6);
    setOn(rig.at("/Engine/Deck1/Track/OffsetPhaseBackward"), true);
    EXPECT_NEAR(beatZero(rig.grid()), 0.0, 1e-6);
}

TEST(EngineIdleStepTest, ADeckBackOnItsTrackGivesUpTheManualKeyMaster)
{
    // Two decks whose tracks have keys: a manual choice of a deck without one goes back to Auto.
    enginetest::EngineRig rig({2, "QM25", {".flac"}, {}});
    rig.factory->keyForNewTracks = 7;
    ASSERT_TRUE(rig.load(0, 4));
    ASSERT_TRUE(rig.load(1, 5));
    rig.engine->setReady(true);
    Property* type = rig.at("/Engine/Mixer/Channel1/DSPType");
    Property* master = rig.at("/Engine/Sync/KeySync/ManualKeyMasterDeck");
    setSelectedIndex(master, 1);
    rig.engine->idle();
    setSelectedIndex(type, 1);
    rig.engine->idle();
    EXPECT_EQ(selectedIndex(master), 1);
    setSelectedIndex(type, 0);
    rig.engine->idle();
    EXPECT_EQ(selectedIndex(master), 0);

    // Another deck's key master stays.
    setSelectedIndex(master, 2);
    setSelectedIndex(type, 1);
    rig.engine->idle();
    setSelectedIndex(type, 0);
    rig.engine->idle();
    EXPECT_EQ(selectedIndex(master), 2);
}

TEST(EngineIdleStepTest, TimeValuesKeepTheirSignInEveryField)
{
    IdleRig rig;
    Property* time = rig.at("/Engine/Deck1/Track/RemainingTime");
    for (double seconds : {10.25, -59.75, 3725.5, 0.0}) {
        setTimeSeconds(time, seconds);
        EXPECT_DOUBLE_EQ(timeSeconds(time), seconds);
    }
}

TEST(EngineIdleStepTest, TheTimeDisplayShowsTimesAndBarsOfTheLoadedTrack)
{
    IdleRig rig;
    ASSERT_TRUE(rig.loadWithGrid(4));
    TimeDisplayControl& display = rig.display();
    auto* cues = new CueData;
    cues->mainCuePosition = 6.0 * SamplesPerBeat;
    static_cast<decktest::TestTrackData*>(rig.control().trackData().get())->cues = cues;

    display.setCurrentBeat(2.0);
    rig.settle();
    EXPECT_FLOAT_EQ(unnormalized(rig.at("/Engine/Deck1/Track/SongPosition")), 0.25f);
    EXPECT_DOUBLE_EQ(timeSeconds(rig.at("/Engine/Deck1/Track/ElapsedTime")), 1.0);
    EXPECT_DOUBLE_EQ(timeSeconds(rig.at("/Engine/Deck1/Track/RemainingTime")), -3.0);
    EXPECT_EQ(integer(rig.at("/Engine/Deck1/Track/BarsRemaining")), 2);

    // Bars count from the bar that holds the main cue (beat 6: the bar from beat 4); no bar 0.
    for (const auto& [beat, bars] :
         std::vector<std::pair<double, int>>{{4.0, 1}, {3.5, -1}, {8.0, 2}, {0.5, -1}}) {
        display.setCurrentBeat(beat);
        rig.settle();
        EXPECT_EQ(integer(rig.at("/Engine/Deck1/Track/BarsElapsed")), bars) << beat;
    }

    // "Dynamic" times follow the speed, at least 0.0025 of it.
    rig.at("/Client/Preferences/Profile/Application/TimeDisplayMode")
        ->setState(StateValue::makeTwoStateValue("Dynamic", "Static", false));
    rig.engine->decks()[0]->speedSlider()->setSpeed(false, 0.0);
    display.setCurrentBeat(2.0);
    rig.settle();
    EXPECT_NEAR(timeSeconds(rig.at("/Engine/Deck1/Track/ElapsedTime")), 400.0, 1e-9);
    setOn(rig.at("/Client/Preferences/Profile/Application/TimeDisplayMode"), true);
    rig.settle();
    EXPECT_DOUBLE_EQ(timeSeconds(rig.at("/Engine/Deck1/Track/ElapsedTime")), 1.0);

    // Each deck's display works on two of every three idle steps.
    int updates = 0;
    for (int i = 1; i <= 6; ++i) {
        display.setCurrentBeat(2.0 + 0.5 * i);
        rig.engine->idle();
        updates += timeSeconds(rig.at("/Engine/Deck1/Track/ElapsedTime")) == (2.0 + 0.5 * i) / 2.0;
    }
    EXPECT_EQ(updates, 4);
    delete cues;
    static_cast<decktest::TestTrackData*>(rig.control().trackData().get())->cues = nullptr;
}

TEST(EngineIdleStepTest, TheTrackEndWarningFlashesOnlyWhilePlayingNearTheEnd)
{
    IdleRig rig;
    ASSERT_TRUE(rig.loadWithGrid(4));
    rig.engine->setReady(true);
    Property* warning = rig.at("/Client/Preferences/Profile/Application/TrackEndWarningTime");
    warning->setState(StateValue::makeDouble());
    setDouble(warning, 1.7); // whole seconds: 1
    EXPECT_EQ(rig.display().warningTime(), 1);
    Property* elapsed = rig.at("/Engine/Deck1/Track/ElapsedTime");

    // Stopped near the end: no warning.
    rig.display().setCurrentBeat(7.5);
    rig.settle();
    EXPECT_FALSE(flashing(elapsed));

    rig.control().playCueControl().processEventOnStateMachine(PlayPauseCueStutterMachine::PlayPause{});
    ASSERT_TRUE(rig.control().playCueStateQuery());
    // The warning is weighed again when the time moves on.
    rig.display().setCurrentBeat(7.4);
    rig.settle();
    EXPECT_TRUE(flashing(elapsed));
    EXPECT_TRUE(flashing(rig.at("/Engine/Deck1/Track/RemainingTime")));
    EXPECT_TRUE(flashing(rig.at("/Engine/Deck1/Track/SongPosition")));

    // A warning time of 0 switches it off at once.
    setDouble(warning, 0.0);
    EXPECT_FALSE(flashing(elapsed));
    EXPECT_FALSE(flashing(rig.at("/Engine/Deck1/Track/SongPosition")));
}

TEST(EngineIdleStepTest, ADeferredSwitchOnWaitsForTheNextIdleStep)
{
    IdleRig rig;
    const vey::refptr<Property> target = rig.map->findProperty("/Engine/Deck1/Track/SlipMode");
    ASSERT_FALSE(isOn(target.get()));
    rig.control().switchOnLater(target);
    EXPECT_FALSE(isOn(target.get()));
    rig.engine->idle();
    EXPECT_TRUE(isOn(target.get()));

    // Once done it is forgotten: a target switched off again stays off.
    setOn(target.get(), false);
    rig.engine->idle();
    EXPECT_FALSE(isOn(target.get()));
}
