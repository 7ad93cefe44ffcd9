/*
 * Drives the deck's position stack with playback, jump, cue and scratch events and checks the
 * position, in beats, that results. A test starts the stack with a fake reader, delivers events,
 * steps it frame by frame and then looks at the position or at the events the stack sends back.
 * The reader's fields set the playable range and whether playing is possible, so tests change them
 * midway to reach the edge cases. Reports such as a changed beat or a reached end appear after
 * `idle()`, not after a step.
 */
#include "engine/tests/DeckTestSupport.h"

#include <engine/deck/modifiers/BeatGridModifier.h>
#include <engine/deck/modifiers/MuteGuard.h>
#include <engine/deck/modifiers/PlaybackModifier.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace decktest;

namespace {

class StackTest : public ::testing::Test
{
protected:
    StackTest() { stack->setSampleRate(44100.0); }
    // Without an argument the grid is a null reference, and the stack then falls back on its
    // placeholder grid. Calling it again restarts the stack at position 0, which some tests use to
    // get a second run.
    void start(const vey::refptr<BeatGrid>& grid = {})
    {
        StackEvents::Start s;
        s.reader = reader;
        s.beatGrid = grid;
        bus().sendAudioSide(s);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            stack->step();
    }
    // The event has taken effect when this returns: tests read the new position right after it,
    // with no step between. `bus().post` only queues, and needs a dispatch afterwards.
    void post(Event* e) { deliver(bus(), e); }
    EventManager& bus() { return stack->events(); }
    double position() const { return stack->position(); }

    vey::refptr<PositionModifierStack> stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
    std::shared_ptr<FakeBeatReader> reader = std::make_shared<FakeBeatReader>();
};

// Two beats per second spread over 44100 frames, about 0.0000454 beats per frame.
const double BeatsPerFrameAt120 = 120.0 / 60.0 / 44100.0;

} // namespace

TEST_F(StackTest, PositionIsIdleBeforeStartWhateverArrives)
{
    // If Play counted, 1000 frames would move the position by about 0.045 beats; if the jump
    // counted, it would stand at 5.
    post(new PlaybackEvents::Play);
    post(new JumpEvents::Jump(5.0));
    frames(1000);
    EXPECT_EQ(position(), 0.0);
    EXPECT_FALSE(stack->isRunning());
}

TEST_F(StackTest, StartPlayStopAndRestart)
{
    start();
    auto* play = new PlaybackEvents::Play;
    // Has to exist before the post, because the answer arrives during it.
    Heard<PlaybackEvents::Play> answered(bus(), false);
    post(play);
    ASSERT_EQ(answered.count, 1);
    EXPECT_TRUE(answered.values[0].accepted);
    // 22050 frames are half a second, which at the placeholder's 120 bpm is exactly one beat.
    frames(22050);
    EXPECT_NEAR(position(), 1.0, 1e-9);

    post(new PlaybackEvents::StopImmediately);
    // The fade-out takes 882 frames at this rate, so 2000 leave a wide margin before the position
    // is sampled.
    frames(2000); // through the fade-out, then still
    const double stopped = position();
    frames(100);
    EXPECT_EQ(position(), stopped);

    bus().sendAudioSide(*std::make_unique<StackEvents::Stop>());
    EXPECT_EQ(position(), stopped) << "Stop keeps the position";
    start();
    EXPECT_EQ(position(), 0.0);
}

TEST_F(StackTest, JumpsAreClampedToThePlayableRange)
{
    start();
    struct Case
    {
        double to;
        double expected;
    };
    // Row order matters: the NaN row expects 42 because that is where the row before it left the
    // position.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A non-finite destination is not passed on.
    for (const Case c : {Case{1000.0, 100.0}, Case{-50.0, -10.0}, Case{42.0, 42.0}, Case{nan, 42.0}}) {
        post(new JumpEvents::Jump(c.to));
        EXPECT_EQ(position(), c.expected) << c.to;
    }
    // Two jumps in one block: each clamped against the range of its time.
    bus().post(new JumpEvents::Jump(500.0));
    // The first jump alone would end at 100, the upper limit; the second then goes to the lower
    // limit, -10.
    bus().post(new JumpEvents::Jump(-500.0));
    bus().tryDispatch();
    bus().dispatch();
    EXPECT_EQ(position(), -10.0);
    EXPECT_EQ(reader->jumps.back(), -500.0) << "the reader hears the target before clamping";
}

TEST_F(StackTest, EmptyGridUsesThePlaceholderAndReportsNoEnd)
{
    Heard<StackEvents::ReachedEndEvent> reached(bus(), false);
    reader->last = 0.0; // the position is at the end from the start
    start();
    EXPECT_EQ(stack->beatGrid(), stack->defaultBeatGrid());
    EXPECT_DOUBLE_EQ(stack->beatGrid()->bpm(), 120.0);
    stack->idle();
    EXPECT_EQ(reached.count, 0);

    // Same reader and same position as before; only the real grid makes the end count.
    start(constantGrid(120.0));
    stack->idle();
    EXPECT_EQ(reached.count, 1);
    stack->idle();
    EXPECT_EQ(reached.count, 1) << "only changes are reported";
}

TEST_F(StackTest, BeatChangedAndSlipModeEndOnlyOnChange)
{
    Heard<StackEvents::BeatChanged> beat(bus(), false);
    start();
    post(new JumpEvents::Jump(4.0));
    stack->idle();
    stack->idle();
    ASSERT_EQ(beat.count, 1);
    EXPECT_EQ(beat.values[0].value, 4.0);

    reader->last = 4.0;
    frames(1); // the slip position follows the play position
    stack->idle();
    // Nothing dispatches the queue here, so its size shows how many events `idle()` has posted so
    // far.
    EXPECT_EQ(bus().queued(), 1u) << "SlipModeEnd posted";
    stack->idle();
    EXPECT_EQ(bus().queued(), 1u) << "not again";
}

TEST(BeatQuantizer, RoundsHalfAwayFromZero)
{
    BeatQuantizer q;
    q.setEnabled(true);
    struct Case
    {
        double value;
        double resolution;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The rows fit a step of resolution / 8 beats: at 8, 2.5 rounds to 3; at 1, 0.3 is 2.4 steps,
    // rounded to 2, giving 0.25. Resolution 0 and infinity return the value as it came.
    for (const Case c : {Case{2.5, 8, 3}, Case{-2.5, 8, -3}, Case{2.4999, 8, 2}, Case{0.3, 8, 0},
                         Case{0.3, 1, 0.25}, Case{2.5, 0, 2.5}, Case{inf, 8, inf}})
        EXPECT_EQ(q.quantize(c.value, c.resolution), c.expected) << c.value << " at " << c.resolution;
    EXPECT_TRUE(std::isnan(q.quantize(std::nan(""), 8)));
    q.setEnabled(false);
    EXPECT_EQ(q.quantize(2.5, 8), 2.5);
}

TEST_F(StackTest, PlayStateChangedOnlyOnChange)
{
    Heard<PlaybackEvents::PlayStateChanged> changed(bus(), true);
    start();
    // The deck is already stopped, so this must not count; neither must the second Play below.
    post(new PlaybackEvents::Stop);
    post(new PlaybackEvents::Play);
    post(new PlaybackEvents::Play);
    ASSERT_EQ(changed.count, 1);
    EXPECT_TRUE(changed.values[0].value);
    post(new PlaybackEvents::Stop);
    EXPECT_EQ(changed.count, 2);
}

TEST_F(StackTest, APlayingDeckThatStandsStillIsMuted)
{
    start();
    post(new PlaybackEvents::Play);
    MuteGuard& guard = stack->muteGuard();
    // The argument is a position, not a distance: the guard mutes when it equals the one before,
    // which is why 0.001 is audible the first time and muted the second.
    guard.testMotion(0.0);
    EXPECT_TRUE(guard.isMuted());
    guard.testMotion(0.001);
    EXPECT_FALSE(guard.isMuted());
    guard.testMotion(0.001);
    EXPECT_TRUE(guard.isMuted());
    // Below the speed threshold only a scratch or a ramp-down keeps it audible.
    guard.testMotion(0.002);
    EXPECT_FALSE(guard.isMuted());
    TimeStretchingEvents::BelowSpeedThresholdChanged slow(true);
    bus().sendAudioSide(slow);
    // The event alone switches the mute; no further `testMotion` call is needed.
    EXPECT_TRUE(guard.isMuted());
    ScratchEvents::Start scratch;
    bus().sendAudioSide(scratch);
    EXPECT_FALSE(guard.isMuted());
}

TEST_F(StackTest, StopTable)
{
    enum Stop
    {
        Plain,
        Immediately
    };
    struct Case
    {
        const char* name;
        double rampTime;
        bool motorOn;
        Stop stop;
        bool quickCueDuringFade;
        int framesMoving; // after the stop; -1: until the fade-out ends
    };
    const Case cases[] = {
        {"ramp 0, motor off", 0.0, false, Plain, false, -1},
        {"motor on", 0.0, true, Plain, false, 0},
        // No fade-out: the ramp-down brakes the deck over the half second, beyond the frames
        // counted here.
        {"ramp above 0", 0.5, false, Plain, false, 2000},
        {"StopImmediately, motor on", 0.0, true, Immediately, false, -1},
        // The tap lands on its cue before frame 11 and the fade-out movement ends with it.
        {"quick cue tapped during the fade", 0.0, false, Plain, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new stack so that no ramp time, motor state or running fade carries
        // over. `bus()` follows the pointer, so the listener below must be made after this line.
        stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
        stack->setSampleRate(44100.0);
        start();
        RampDownEvents::ChangeRampTime ramp(c.rampTime);
        bus().send(ramp);
        MotorStateChangeEvent motor(c.motorOn);
        bus().sendAudioSide(motor);
        post(new PlaybackEvents::Play);
        frames(100);
        Heard<MuteFadeOutEvents::Stop> fadeEnd(bus(), true);
        if (c.stop == Plain)
            post(new PlaybackEvents::Stop);
        else
            post(new PlaybackEvents::StopImmediately);

        int moving = 0;
        // Frames count from 1, so 0 can stand for a fade end that was never announced.
        int announcedAt = 0;
        for (int f = 1; f <= 2000; ++f) {
            if (c.quickCueDuringFade && f == 11) {
                post(new CueEvents::TriggerQuickCue(0.0));
                post(new CueEvents::ReleaseQuickCue(0.0));
            }
            // Read after the cue events, so a jump they cause isn't counted as movement; only what
            // the step itself does is.
            const double before = position();
            frames(1);
            if (fadeEnd.count == 1 && announcedAt == 0)
                announcedAt = f;
            if (position() != before)
                moving = f;
        }
        if (c.framesMoving < 0) {
            // 882 frames are 20 ms at 44100 Hz.
            EXPECT_EQ(announcedAt, 882) << "the 882nd frame after the stop";
            EXPECT_EQ(moving, 881) << "the announcing frame no longer moves";
        } else {
            EXPECT_EQ(moving, c.framesMoving);
        }
        EXPECT_LE(fadeEnd.count, 1);
    }
}

TEST_F(StackTest, PlayRefusedUntilTheReaderCanPlay)
{
    start();
    reader->playable = false;
    Heard<PlaybackEvents::Play> answered(bus(), false);
    post(new PlaybackEvents::Play);
    ASSERT_EQ(answered.count, 1);
    EXPECT_FALSE(answered.values[0].accepted);
    frames(10);
    EXPECT_EQ(position(), 0.0);
    // The refused Play stays pending: once the reader can play, the next frame moves without a
    // second Play event.
    reader->playable = true;
    frames(1);
    EXPECT_DOUBLE_EQ(position(), BeatsPerFrameAt120);

    // Forced play does not wait.
    start();
    reader->playable = false;
    auto* forced = new PlaybackEvents::Play;
    forced->force = true;
    post(forced);
    frames(1);
    EXPECT_DOUBLE_EQ(position(), BeatsPerFrameAt120);
}

TEST_F(StackTest, ReverseSpeedStaysInsideTheRange)
{
    start();
    // A value of 1 selects reverse, as the negative speed below confirms.
    post(new PlaybackEvents::DirectionChange(1));
    post(new PlaybackEvents::Play);
    EXPECT_LT(stack->playbackModifier().speed(), 0.0);
    reader->first = -0.001;
    stack->updatePlayableRange(); // as the track deck does before each block
    // At about 0.0000454 beats per frame the limit is reached near frame 23; the remaining frames
    // check that the position stays exactly on it.
    frames(1000);
    EXPECT_EQ(position(), -0.001);
}
