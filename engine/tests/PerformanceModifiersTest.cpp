// Loop roll, slip mode and seek on a deck's modifier stack: the events arrive as the deck's
// controls post them, frames are stepped, and the play and slip positions are checked.

#include "engine/tests/DeckTestSupport.h"

#include <engine/deck/modifiers/LoopRollModifier.h>
#include <engine/deck/modifiers/SeekModifier.h>
#include <engine/deck/modifiers/SlicerModifier.h>
#include <engine/deck/modifiers/SlipModeModifier.h>
#include <engine/deck/modifiers/SyncModifier.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace decktest;

namespace {

// At 120 BPM and 44100 Hz one frame covers 2 / 44100 = 1 / 22050 of a beat, so this is the inverse
// of FramesPerBeat. Both also depend on the rate the fixture gives the stack and have to change
// with it.
const double BeatsPerFrame = 120.0 / 60.0 / 44100.0;
const int FramesPerBeat = 22050;

class PerformanceTest : public ::testing::Test
{
protected:
    PerformanceTest()
    {
        // Stack and reader are built by their member initializers before this body runs, so the
        // start event can already carry the reader.
        stack->setSampleRate(44100.0);
        StackEvents::Start s;
        s.reader = reader;
        bus().sendAudioSide(s);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            stack->step();
    }
    void post(Event* e) { deliver(bus(), e); }
    void play() { post(new PlaybackEvents::Play); }
    void jumpTo(double beat)
    {
        // With that frame used up here, the deck stands exactly on the requested beat on return,
        // and the frames a test steps afterwards all count as playback.
        post(new JumpEvents::Jump(beat));
        frames(1); // the jump skips the playback step of the next frame
    }
    // Returns the modifier's answer.
    LoopRollEvents::DividerChange roll(int divider)
    {
        // The answer has the same event type as the request. The listener has to exist before the
        // post, because the answer is read as soon as the post returns.
        Heard<LoopRollEvents::DividerChange> answer(bus(), false);
        post(new LoopRollEvents::DividerChange(divider));
        EXPECT_EQ(answer.count, 1);
        // Without an answer a default event is returned, since back() on an empty vector is
        // undefined. The count check above has recorded the failure by then.
        return answer.values.empty() ? LoopRollEvents::DividerChange() : answer.values.back();
    }
    EventManager& bus() { return stack->events(); }
    double position() const { return stack->position(); }
    SlipModeModifier& slip() { return stack->slipModeModifier(); }

    vey::refptr<PositionModifierStack> stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
    std::shared_ptr<FakeBeatReader> reader = std::make_shared<FakeBeatReader>();
};

} // namespace

TEST_F(PerformanceTest, ARollStartsOnTheQuarterBeatGridAndResizesFromItsFixedEdge)
{
    struct Case
    {
        const char* name;
        int direction;
        double at;
        int divider;
        double start, end;
    };
    // The roll lasts 4 / divider beats, so 8 gives 0.5 and 64 gives 0.0625. Its fixed edge is the
    // nearest quarter beat: 12.10 goes to 12.0 and 12.20 to 12.25, ahead of the deck. For divider
    // 64 a roll from 12.0 would end at 12.0625, already behind 12.10, so the next quarter, 12.25,
    // is expected. In reverse the fixed edge is the end: 20.05 goes to 20.0 and the beat reaches
    // back to 19.0.
    const Case cases[] = {
        {"half beat inside", 0, 12.10, 8, 12.0, 12.5},
        {"eighth ahead", 0, 12.20, 32, 12.25, 12.375},
        {"sixteenth behind shifts", 0, 12.10, 64, 12.25, 12.3125},
        {"reverse beat", 1, 20.05, 4, 19.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the roll of the previous case. A divider change during a running roll counts as a
        // resize, and rollStarted would then be false.
        roll(0);
        post(new PlaybackEvents::DirectionChange(c.direction));
        jumpTo(c.at);
        stack->quantizer().setEnabled(true);
        const auto answer = roll(c.divider);
        EXPECT_TRUE(answer.accepted);
        EXPECT_TRUE(answer.active);
        EXPECT_TRUE(answer.rollStarted);
        EXPECT_DOUBLE_EQ(answer.start, c.start);
        EXPECT_DOUBLE_EQ(answer.end, c.end);
    }
    roll(0);
    // The last case left the deck in reverse, where the end would be the edge that stays.
    post(new PlaybackEvents::DirectionChange(0));
    jumpTo(12.0);
    roll(8);
    // Going from 8 to 16 while the roll runs keeps the start at 12.0 and pulls the end in from
    // 12.5 to 12.25.
    const auto resized = roll(16);
    EXPECT_FALSE(resized.rollStarted);
    EXPECT_DOUBLE_EQ(resized.start, 12.0);
    EXPECT_DOUBLE_EQ(resized.end, 12.25);

    stack->quantizer().setEnabled(false);
    // The roll has to end here too, or the next divider would resize it from 12.0 and not pick a
    // new start at 12.1.
    roll(0);
    jumpTo(12.1);
    const auto unquantized = roll(8);
    EXPECT_DOUBLE_EQ(unquantized.start, 12.1) << "quantize off: the roll begins where the deck is";
}

TEST_F(PerformanceTest, EndingARollThatDoesNotRunStillReportsItAndNegativeDividersAreRefused)
{
    // Listening starts before the divider 0 is posted, so the report of a roll that was not
    // running is caught as well.
    Heard<LoopRollEvents::ActiveChanged> active(bus(), true);
    const auto answer = roll(0);
    EXPECT_TRUE(answer.accepted);
    EXPECT_FALSE(answer.active);
    ASSERT_EQ(active.count, 1);
    EXPECT_FALSE(active.values[0].value);

    const auto refused = roll(-4);
    EXPECT_FALSE(refused.active);
    // The divider still reads 0 from the call before, so the -4 was not stored.
    EXPECT_EQ(stack->loopRollModifier().divider(), 0);
}

// Slip mode off: a roll held for three beats of playback gives the deck back three beats
// after where it began, because the roll is an action whatever the slip switch says.
TEST_F(PerformanceTest, ARollReturnsToWhereThePlayPositionWouldHaveBeen)
{
    stack->quantizer().setEnabled(true);
    jumpTo(12.10);
    play();
    // Taken before any frame has run, this is 12.10, not the 12.0 at which the quantized roll
    // starts. The slip position counts on from the deck's own position, so it should reach 15.10.
    const double began = position();
    roll(8);
    EXPECT_TRUE(slip().isInAction());
    // Both start beyond any position the deck can have here, so the first frame replaces them.
    double lowest = 1e9, highest = -1e9;
    for (int f = 0; f < 3 * FramesPerBeat; ++f) {
        stack->step();
        lowest = std::min(lowest, position());
        highest = std::max(highest, position());
    }
    // The start belongs to the loop and the end does not: the deck may stand on 12.0 but has to
    // wrap before 12.5 is seen after a step.
    EXPECT_GE(lowest, 12.0);
    EXPECT_LT(highest, 12.5);
    EXPECT_NEAR(slip().slipPosition(), began + 3.0, 2 * BeatsPerFrame);

    roll(0);
    EXPECT_FALSE(slip().isInAction());
    // No frame is stepped after the roll ends, so the return to the slip position has to happen
    // while the event is handled.
    EXPECT_NEAR(position(), began + 3.0, 2 * BeatsPerFrame);
    frames(FramesPerBeat);
    EXPECT_NEAR(position(), began + 4.0, 3 * BeatsPerFrame) << "and plays on from there";
}

TEST_F(PerformanceTest, ASlipPauseKeepsTheTrackRunningUntilPlayResumes)
{
    Heard<SlipModeEvents::SlipModePause> pause(bus(), true);
    post(new SlipModeEvents::ActiveChangeEvent(true));
    jumpTo(10.0);
    play();
    frames(FramesPerBeat);
    post(new PlaybackEvents::StopImmediately);
    // Has to be fatal, because back() is read right below and again after playback resumes.
    ASSERT_FALSE(pause.values.empty());
    EXPECT_TRUE(pause.values.back().value);
    EXPECT_TRUE(slip().isInAction());
    frames(2 * FramesPerBeat);
    const double stoppedAt = position();
    // The deck had played one beat from 10.0 when it was stopped, so it stands near 11. The slip
    // position runs on through the two further beats to 13.
    EXPECT_LT(stoppedAt, 11.1) << "the deck itself stands";
    EXPECT_NEAR(slip().slipPosition(), 13.0, 3 * BeatsPerFrame);

    play();
    // The pause is reported as over and the deck moved within the play event itself; no frame lies
    // between.
    EXPECT_FALSE(pause.values.back().value);
    EXPECT_FALSE(slip().isInAction());
    EXPECT_NEAR(position(), 13.0, 3 * BeatsPerFrame) << "the deck jumps to where the track got to";
}

// The slip position starts at 5, reaches 8 after three beats, wraps by -4 to 4 and is at 5 again
// after the fourth. That makes exactly one wrap report, and the deck stays at 5 throughout because
// no scratch movement is fed in.
TEST_F(PerformanceTest, AScratchInSlipModeReturnsToTheSlipPositionWhichLoopsWithTheDeckLoop)
{
    post(new SlipModeEvents::ActiveChangeEvent(true));
    jumpTo(5.0);
    play();
    // The deck loop as the loop modifier reports it.
    auto* loop = new LoopEvents::LoopChanged;
    loop->loop.set(4.0, 8.0);
    loop->loop.active = true;
    post(loop);
    Heard<SlipModeEvents::LoopJumpEvent> wraps(bus(), true);

    post(new ScratchEvents::Start);
    EXPECT_TRUE(slip().isInAction());
    frames(4 * FramesPerBeat); // 2 s at 120 BPM
    const double held = position();
    EXPECT_NEAR(held, 5.0, 1e-9) << "the scratch alone moves the deck";
    ASSERT_EQ(wraps.count, 1);
    EXPECT_NEAR(wraps.values[0].distance, -4.0, 1e-9);
    EXPECT_NEAR(slip().slipPosition(), 5.0, 2 * BeatsPerFrame);

    // A move by the sync modifier shifts the slip position too; one by the seek does not.
    double nudge = 0.25;
    // The modifier passed along decides whether the slip position follows: the sync's 0.25 takes
    // it from 5 to 5.25, and the seek's whole beat leaves it there. The stop below must therefore
    // land on 5.25, dropping the seek's beat.
    stack->moveBy(nudge, stack->syncModifier());
    EXPECT_NEAR(slip().slipPosition(), 5.25, 2 * BeatsPerFrame);
    double skip = 1.0;
    stack->moveBy(skip, stack->seekModifier());
    EXPECT_NEAR(slip().slipPosition(), 5.25, 2 * BeatsPerFrame);

    post(new ScratchEvents::Stop);
    EXPECT_FALSE(slip().isInAction());
    EXPECT_NEAR(position(), 5.25, 2 * BeatsPerFrame);
}

TEST_F(PerformanceTest, SlipModeOffFollowsTheDeckExactly)
{
    jumpTo(3.0);
    play();
    post(new ScratchEvents::Start);
    EXPECT_FALSE(slip().isInAction()) << "a scratch is an action in slip mode only";
    post(new ScratchEvents::Stop);
    frames(1000);
    // Compared exactly, without a tolerance: a slip position counted separately could drift from
    // the deck by rounding.
    EXPECT_EQ(slip().slipPosition(), position());
    Heard<SlipModeEvents::BeatChanged> published(bus(), false);
    // No frame runs between the two idle calls, so the second finds the position unchanged and has
    // nothing to publish.
    stack->idle();
    stack->idle();
    ASSERT_EQ(published.count, 1) << "published on change only";
    EXPECT_EQ(published.values[0].value, position());
}

// At 44100 Hz 50 ms are 2205 frames, so the skips fall on frames 1 and 2206 of the hold. While
// paused, each held frame also moves the deck by one normal frame, which is why the expected
// positions carry a multiple of BeatsPerFrame.
TEST_F(PerformanceTest, HoldingSeekWhilePausedSkipsABeatEvery50MsAndCreepsInThePlayDirection)
{
    Heard<SeekEvents::SeekStart> starts(bus(), true);
    jumpTo(10.0);
    post(new SeekEvents::ForwardStart);
    frames(1);
    EXPECT_NEAR(position(), 11.0 + BeatsPerFrame, 1e-9) << "the first skip on the first frame";
    // This brings the hold to 2205 frames, still with the single skip from the first one.
    frames(2204);
    EXPECT_NEAR(position(), 11.0 + 2205 * BeatsPerFrame, 1e-9);
    frames(1);
    EXPECT_NEAR(position(), 12.0 + 2206 * BeatsPerFrame, 1e-9) << "the next 2205 frames later";
    post(new SeekEvents::ForwardStart);
    EXPECT_EQ(starts.count, 2) << "every start is reported";
    post(new SeekEvents::ForwardStop);
    const double stopped = position();
    frames(3000);
    EXPECT_EQ(position(), stopped);

    // The creep takes its sign from the play direction and not from the seek, so a backward skip
    // of one beat is followed by a frame forwards.
    post(new SeekEvents::BackwardStart);
    frames(1);
    EXPECT_NEAR(position(), stopped - 1.0 + BeatsPerFrame, 1e-9) << "skips back, creeps forwards";
    post(new SeekEvents::BackwardStop);

    // Playing, the seek only skips: the playback modifier moves the deck.
    play();
    const double playing = position();
    post(new SeekEvents::ForwardStart);
    // 2206 frames contain two skips. If the seek crept here as well, the frame part would come out
    // twice as large.
    frames(2206);
    EXPECT_NEAR(position(), playing + 2.0 + 2206 * BeatsPerFrame, 1e-9);
    post(new SeekEvents::ForwardStop);
}

namespace {

// Plays frames until the position passes `beat` (forward), at most `limit` frames.
void playUntil(PositionModifierStack& stack, double beat, int limit = 20 * FramesPerBeat)
{
    // The limit ends the loop when the beat cannot be reached, for instance while a slice repeats
    // below it. The position can end up past the beat, by part of a frame or by a jump.
    for (int i = 0; i < limit && stack.position() < beat; ++i)
        stack.step();
}

} // namespace

TEST_F(PerformanceTest, TheSlicerWindowIsLaidAtTheBarAndRefusedWhereItDoesNotFit)
{
    struct Case
    {
        const char* name;
        bool playing;
        int direction;
        double at;
        bool accepted;
        double start;
    };
    // A window is 8 beats long and bars have 4. Playing forwards it starts at the nearest bar:
    // 13.5 gives 12, 15.2 gives 16. Stopped, it starts at the bar the deck is in, so 15.2 gives
    // 12. In reverse the nearest bar is the window's end: 12.5 gives 4 to 12, 14.5 gives 8 to 16.
    // The start of a refused case is not looked at.
    const Case cases[] = {
        {"forward early in the bar", true, 0, 13.5, true, 12.0},
        {"forward late in the bar", true, 0, 15.2, true, 16.0},
        {"stopped", false, 0, 15.2, true, 12.0},
        {"reverse early", true, 1, 12.5, true, 4.0},
        {"reverse late", true, 1, 14.5, true, 8.0},
        {"past the track end", true, 0, 95.5, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Slicer and playback left over from the previous case are ended before the jump, and
        // playback begins after it, so the deck is exactly at the case's position when the slicer
        // is switched on.
        post(new SlicerEvents::Deactivate);
        post(new PlaybackEvents::StopImmediately);
        post(new PlaybackEvents::DirectionChange(c.direction));
        jumpTo(c.at);
        if (c.playing)
            play();
        Heard<SlicerEvents::Activate> answer(bus(), false);
        Heard<SlicerEvents::LoopChanged> window(bus(), true);
        post(new SlicerEvents::Activate);
        ASSERT_EQ(answer.count, 1);
        EXPECT_EQ(answer.values[0].accepted, c.accepted);
        EXPECT_EQ(stack->slicerModifier().isOn(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(window.count, 0) << "nothing sent";
            // No window was reported, so values[0] below would read past the end of an empty
            // vector.
            continue;
        }
        ASSERT_EQ(window.count, 1);
        EXPECT_DOUBLE_EQ(window.values[0].loop.start, c.start);
        EXPECT_DOUBLE_EQ(window.values[0].loop.end, c.start + 8.0);
    }
}

// A held slice loops its beat while the track runs on underneath; released, the slice ends at
// its boundary and the deck is back where the track got to.
TEST_F(PerformanceTest, AHeldSliceLoopsAndTheReleaseGivesTheDeckBackToTheTrack)
{
    jumpTo(13.4);
    play();
    post(new SlicerEvents::Activate);
    ASSERT_TRUE(stack->slicerModifier().isOn());
    Heard<SlicerEvents::ActiveSliceChanged> shown(bus(), false);
    // The active slice is published from idle. Its number counts from 1: 13.4 lies 1.4 beats into
    // the window, which is slice 2, and 0 means none.
    stack->idle();
    ASSERT_EQ(shown.count, 1);
    EXPECT_EQ(shown.values[0].value, 2u) << "13.4 is in the second slice of 12 to 20";

    const double pressedAt = position();
    // Slices are requested counting from 0, unlike the published number, so 3 is the beat from 15
    // to 16. The request waits for the next boundary at 14, and until then the slice from 13 is in
    // use.
    post(new SlicerEvents::PlaySlice(3));
    EXPECT_DOUBLE_EQ(stack->slicerModifier().sliceLoop().start, 13.0) << "the cell around the position first";
    playUntil(*stack, 14.0);
    frames(10);
    EXPECT_NEAR(position(), 15.0, 0.001) << "then the requested slice, 12 + 3";
    double highest = 0.0;
    for (int f = 0; f < 2 * FramesPerBeat; ++f) {
        stack->step();
        EXPECT_GE(position(), 15.0);
        highest = std::max(highest, position());
    }
    EXPECT_LT(highest, 16.0) << "it loops 15 to 16";

    // Halved twice while slicing: at the next boundary the slice is a quarter beat; no finer
    // than an eighth.
    for (int i = 0; i < 2; ++i)
        post(new SlicerEvents::Halve);
    // A whole beat of frames is sure to cross a slice boundary, where the requested length is
    // taken over: 1.0 halved twice is 0.25.
    frames(FramesPerBeat);
    EXPECT_DOUBLE_EQ(stack->slicerModifier().sliceLength(), 0.25);
    EXPECT_GE(position(), 15.0);
    EXPECT_LT(position(), 15.25);
    for (int i = 0; i < 3; ++i)
        post(new SlicerEvents::Halve);
    // The requested length changes with the event, without waiting for a boundary. The first of
    // the three halvings reaches 0.125 and the other two have no effect; of the four doublings the
    // last one stops at 1.0.
    EXPECT_DOUBLE_EQ(stack->slicerModifier().requestedSliceLength(), 0.125);
    for (int i = 0; i < 4; ++i)
        post(new SlicerEvents::Double);
    EXPECT_DOUBLE_EQ(stack->slicerModifier().requestedSliceLength(), 1.0);

    EXPECT_TRUE(slip().isInAction()) << "a held slice is an action";
    post(new SlicerEvents::StopSlicing);
    frames(FramesPerBeat); // past the next slice boundary
    EXPECT_FALSE(slip().isInAction());
    EXPECT_NEAR(position(), slip().slipPosition(), 1e-9);
    // Between press and release about 4.6 beats have run, so the deck should be near 18, still
    // inside the window that ends at 20.
    EXPECT_GT(position(), pressedAt + 3.0) << "the track ran on under the slice";
}

TEST_F(PerformanceTest, FixedWindowsLoopAndMovingWindowsMoveOn)
{
    jumpTo(12.5);
    play();
    post(new SlicerEvents::Activate);
    post(new SlicerEvents::Fixed(true));
    playUntil(*stack, 19.9);
    // Half a beat past 19.9 would be 20.4 without the loop. Wrapped by 8 beats it is about 12.4.
    frames(FramesPerBeat / 2);
    EXPECT_GE(position(), 12.0);
    EXPECT_LT(position(), 13.0) << "fixed: back to the window start";

    post(new SlicerEvents::Fixed(false));
    Heard<SlicerEvents::LoopChanged> moved(bus(), true);
    // The deck is back near 12.4 and needs about 8 beats to get here, well within the default
    // limit of 20. Crossing 20 lays the next window there.
    playUntil(*stack, 20.5);
    ASSERT_GE(moved.count, 1);
    EXPECT_DOUBLE_EQ(moved.values.back().loop.start, 20.0);
    EXPECT_DOUBLE_EQ(stack->slicerModifier().window().start, 20.0);

    Heard<SlicerEvents::ActiveSliceChanged> shown(bus(), false);
    stack->idle();
    ASSERT_FALSE(shown.values.empty());
    EXPECT_EQ(shown.values.back().value, 1u);
    post(new PlaybackEvents::Stop);
    // The stop shows up at the next idle without a frame in between.
    stack->idle();
    EXPECT_EQ(shown.values.back().value, 0u) << "stopped: no active slice";
}
