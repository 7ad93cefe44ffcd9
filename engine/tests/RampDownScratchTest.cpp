// Braking after a stop and scratching, on one deck's modifier stack and through the deck as the
// screen drives it.

#include "engine/tests/DeckTestSupport.h"
#include "engine/tests/EngineRig.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/modifiers/MuteGuard.h>
#include <engine/deck/modifiers/PlaybackModifier.h>
#include <engine/deck/modifiers/RampDownModifier.h>
#include <engine/deck/modifiers/ScratchModifier.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace decktest;

namespace {

const double BeatsPerFrame = 120.0 / 60.0 / 44100.0;

// One deck's stack over a reader that plays everywhere, with a ramp time of one second.
class BrakingStackTest : public ::testing::Test
{
protected:
    BrakingStackTest()
    {
        stack->setSampleRate(44100.0);
        StackEvents::Start start;
        start.reader = reader;
        start.beatGrid = constantGrid(120.0);
        bus().sendAudioSide(start);
        setRampTime(1.0);
    }
    void setRampTime(double seconds)
    {
        RampDownEvents::ChangeRampTime change(seconds);
        bus().send(change);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            stack->step();
    }
    void post(Event* e) { deliver(bus(), e); }
    EventManager& bus() { return stack->events(); }
    double position() const { return stack->position(); }
    RampDownModifier& rampDown() const { return stack->rampDownModifier(); }
    void playThenStop(int playedFrames = 4410)
    {
        post(new PlaybackEvents::Play);
        frames(playedFrames);
        post(new PlaybackEvents::Stop);
    }

    vey::refptr<PositionModifierStack> stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
    std::shared_ptr<FakeBeatReader> reader = std::make_shared<FakeBeatReader>();
};

} // namespace

TEST_F(BrakingStackTest, AStopBrakesLinearlyOverTheRampTimeAndReportsItsStartAndEnd)
{
    Heard<RampDownEvents::InRampDown> reported(bus(), true);
    playThenStop();
    const double stoppedAt = position();
    frames(1);
    ASSERT_EQ(reported.count, 1);
    EXPECT_TRUE(reported.values[0].value) << "on the first braking frame";
    frames(44100 - 2);
    EXPECT_EQ(reported.count, 1) << "still braking one frame before the end";
    frames(1);
    ASSERT_EQ(reported.count, 2);
    EXPECT_FALSE(reported.values[1].value);
    // The velocity falls by v / N per frame: (N − 1) / 2 × v in all.
    EXPECT_NEAR(position() - stoppedAt, (44100 - 1) / 2.0 * BeatsPerFrame, 1e-9);
    const double halted = position();
    frames(1000);
    EXPECT_EQ(position(), halted);
}

TEST_F(BrakingStackTest, WithoutARampTimeTheStopFadesOutAndHalts)
{
    // Zero, and times that are no time.
    for (double time : {0.0, -1.0, std::nan("")}) {
        SCOPED_TRACE(time);
        setRampTime(time);
        Heard<RampDownEvents::InRampDown> reported(bus(), true);
        playThenStop();
        const double stoppedAt = position();
        // What moves the deck now is the mute fade-out alone, at the playback speed.
        frames(int(reader->fadeFrames) + 10);
        EXPECT_NEAR(position() - stoppedAt, (reader->fadeFrames - 1) * BeatsPerFrame, 2 * BeatsPerFrame);
        const double halted = position();
        frames(1000);
        EXPECT_EQ(position(), halted);
        EXPECT_EQ(reported.count, 0);
        EXPECT_FALSE(rampDown().isBraking());
    }
}

TEST_F(BrakingStackTest, ARampTimeChangedWhileBrakingRecomputesTheDecrementAndZeroStopsIt)
{
    struct Case
    {
        double newTime;
        // Frames from the change until the deck stands.
        int framesToHalt;
    };
    // The new time spreads the removal of the current velocity over itself; zero, and times that
    // are no time, stop the deck at once.
    const Case cases[] = {{2.0, 88200}, {0.5, 22050}, {0.0, 0}, {1e-13, 0}, {-1.0, 0}, {std::nan(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newTime);
        setRampTime(1.0);
        playThenStop();
        frames(22050);
        ASSERT_TRUE(rampDown().isBraking());
        setRampTime(c.newTime);
        frames(1);
        ASSERT_TRUE(std::isfinite(position()));
        const double afterChange = position();
        if (c.framesToHalt == 0) {
            frames(10);
            EXPECT_EQ(position(), afterChange);
            EXPECT_FALSE(rampDown().isInRampDown());
        } else {
            frames(c.framesToHalt - 3);
            EXPECT_TRUE(rampDown().isBraking());
            frames(6);
            EXPECT_FALSE(rampDown().isBraking());
            EXPECT_TRUE(std::isfinite(position()));
        }
    }
}

TEST_F(BrakingStackTest, WhatEndsOrBendsTheBraking)
{
    // A direction change reverses the braking movement.
    playThenStop();
    frames(100);
    double before = position();
    post(new PlaybackEvents::DirectionChange(1));
    frames(100);
    EXPECT_LT(position(), before);
    EXPECT_TRUE(rampDown().isBraking());

    // A loop's jump keeps the braking; a cue's ends it.
    post(new PlaybackEvents::DirectionChange(0));
    playThenStop();
    frames(100);
    double delta = -1.0;
    stack->jumpBy(delta, stack->modifier(ModifierId::Loop));
    frames(10);
    EXPECT_TRUE(rampDown().isBraking());
    delta = -1.0;
    stack->jumpBy(delta, stack->modifier(ModifierId::Cue));
    frames(2);
    before = position();
    frames(100);
    EXPECT_EQ(position(), before);
    EXPECT_FALSE(rampDown().isInRampDown());

    // A scratch start while braking tracks at once, and its stop does not resume the braking.
    playThenStop();
    frames(100);
    post(new ScratchEvents::Start);
    post(new ScratchEvents::Stop);
    before = position();
    frames(100);
    EXPECT_EQ(position(), before);

    // A tempo change to 0 ends it too.
    playThenStop();
    frames(100);
    post(new PlaybackEvents::PlaybackTempoChange(0.0, 120.0));
    frames(1);
    before = position();
    frames(100);
    EXPECT_EQ(position(), before);
}

TEST_F(BrakingStackTest, ScratchingMovesByTheTableAndReportsDirectionChanges)
{
    Heard<ScratchEvents::DirectionChange> directions(bus(), true);
    post(new ScratchEvents::Start);
    // 360 degrees a revolution, 1.8 s of audio at the grid's 120 BPM: 3.6 beats.
    std::vector<double> table(100, 3.6);
    stack->scratchModifier().setScratchTable(table.data(), int(table.size()));
    const double start = position();
    frames(100);
    EXPECT_NEAR(position() - start, 100 * 3.6 / 360.0 * 3.6, 1e-9);
    EXPECT_EQ(directions.count, 0);
    // Exhausted: the deck stands for the rest of the block and nothing is reported.
    frames(50);
    EXPECT_NEAR(position() - start, 100 * 3.6 / 360.0 * 3.6, 1e-9);

    // Backward, then forward again: one report each.
    std::vector<double> back(10, -36.0), forth(10, 36.0);
    stack->scratchModifier().setScratchTable(back.data(), 10);
    frames(10);
    stack->scratchModifier().setScratchTable(forth.data(), 10);
    frames(10);
    ASSERT_EQ(directions.count, 2);
    EXPECT_EQ(directions.values[0].value, 1);
    EXPECT_EQ(directions.values[1].value, 0);

    // After the stop the table is no longer read.
    post(new ScratchEvents::Stop);
    const double stopped = position();
    stack->scratchModifier().setScratchTable(forth.data(), 10);
    frames(10);
    EXPECT_EQ(position(), stopped);
}

TEST_F(BrakingStackTest, ReversePlayIsReportedOnceAtItsFirstFrameAndAJumpIsNoReversal)
{
    Heard<ScratchEvents::DirectionChange> directions(bus(), true);
    post(new PlaybackEvents::Play);
    frames(1000);
    double delta = -1.0;
    stack->jumpBy(delta, stack->modifier(ModifierId::Loop));
    frames(1000);
    EXPECT_EQ(directions.count, 0) << "a loop's jump back is no reversal";
    post(new PlaybackEvents::DirectionChange(1));
    frames(1);
    ASSERT_EQ(directions.count, 1);
    EXPECT_EQ(directions.values[0].value, 1);
    frames(1000);
    EXPECT_EQ(directions.count, 1);
}

namespace {

constexpr int Frames = 256;

struct RampRig : enginetest::EngineRig
{
    RampRig()
        : EngineRig(
              {1, "QM25", {".flac"}, [](StateMap& map) {
                   map.findProperty("/Configuration/InternalMixerMode")
                       ->setState(StateValue::makeString("true"));
                   map.findProperty("/Client/Preferences/RampDownTime")->setState(StateValue::makeDouble());
               }})
    {
    }
    Property* deckProp(const char* name) { return at(deck(0, (std::string("Track/") + name).c_str())); }
    void press(const char* name)
    {
        deckprops::setOn(deckProp(name), true);
        deckprops::setOn(deckProp(name), false);
    }
    double beat() { return track(0).trackDeck()->stack().position(); }
    float step()
    {
        block(Frames);
        engine->idle();
        float peak = 0.0f;
        for (float v : left())
            peak = std::max(peak, std::fabs(v));
        return peak;
    }
};

} // namespace

TEST(DeckRampDownTest, PausingADeckWithARampTimeSlowsItToSilenceInThatTime)
{
    RampRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    deckprops::setDouble(rig.at("/Client/Preferences/RampDownTime"), 1.0);
    rig.press("PlayPause");
    ASSERT_TRUE(qm25test::waitUntil([&] {
        rig.step();
        return rig.beat() > 2.0;
    }));
    rig.step();
    const double before = rig.beat();
    rig.step();
    const double speed = (rig.beat() - before) / Frames;
    ASSERT_NEAR(speed, BeatsPerFrame, 1e-9);

    rig.press("PlayPause");
    const double stoppedAt = rig.beat();
    // A second is 172 blocks and a quarter: audible and slowing over the first of them.
    double last = stoppedAt, lastStep = speed * Frames;
    for (int b = 0; b < 170; ++b) {
        const float peak = rig.step();
        const double moved = rig.beat() - last;
        EXPECT_GT(moved, 0.0) << "block " << b;
        EXPECT_LT(moved, lastStep + 1e-12) << "block " << b;
        if (b < 160)
            EXPECT_GT(peak, 1e-3f) << "heard while braking, block " << b;
        last = rig.beat();
        lastStep = moved;
    }
    for (int b = 0; b < 4; ++b)
        rig.step();
    EXPECT_NEAR(rig.beat() - stoppedAt, 44099 / 2.0 * BeatsPerFrame, 1e-6);
    const double halted = rig.beat();
    // The mute fade-out, and the deck's DC filter settling after it.
    for (int b = 0; b < 40; ++b)
        rig.step();
    float peak = 0.0f;
    for (int b = 0; b < 5; ++b)
        peak = std::max(peak, rig.step());
    EXPECT_EQ(rig.beat(), halted);
    EXPECT_LT(peak, 1e-3f) << "silent once halted";
    EXPECT_TRUE(rig.track(0).trackDeck()->stack().muteGuard().isMuted());
}
