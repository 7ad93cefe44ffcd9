// The deck loop on the audio side: the per-frame wrap, the loop requests and their answers,
// jumps into and out of a loop and a grid that changes under it.

#include "engine/tests/AllocationCounter.h"
#include "engine/tests/DeckTestSupport.h"

#include <engine/deck/modifiers/CueModifiers.h>
#include <engine/deck/modifiers/LoopModifier.h>
#include <engine/deck/modifiers/SyncModifier.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace decktest;

namespace {

// At 120 BPM there are 2 beats a second, so one frame is 2 / 44100 = 1/22050 of a beat, and one
// beat is 22050 frames.
constexpr double BeatsPerFrame = 120.0 / 60.0 / 44100.0;

// Drives a real modifier stack frame by frame on a constant 120 BPM grid with a fake beat reader.
// Tests send requests over the event bus, step frames and compare the position in beats.
class LoopModifierTest : public ::testing::Test
{
protected:
    LoopModifierTest()
    {
        stack->setSampleRate(44100.0);
        StackEvents::Start start;
        start.reader = reader;
        start.beatGrid = constantGrid(120.0);
        bus().sendAudioSide(start);
    }
    EventManager& bus() { return stack->events(); }
    LoopModifier& modifier() { return stack->loopModifier(); }
    const veyDj::LoopRegion& loop() { return modifier().deckLoop(); }
    double position() const { return stack->position(); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            stack->step();
    }
    // Sends a request and returns the event of the same type that comes back, which carries the
    // outcome. Exactly one answer is expected. If none arrives, a default event is returned, so
    // the caller's checks fail without reading an empty list.
    template <class E> E answer(E* request)
    {
        Heard<E> heard(bus(), false);
        deliver(bus(), request);
        EXPECT_EQ(heard.count, 1);
        return heard.values.empty() ? E() : heard.values.back();
    }
    void jumpTo(double beat) { deliver(bus(), new JumpEvents::Jump(beat)); }
    void play() { deliver(bus(), new PlaybackEvents::Play); }
    // A loop made at given boundaries, without a jump.
    void makeLoop(double start, double end)
    {
        auto* e = new LoopEvents::CreateLoopAt;
        e->loop.set(start, end);
        answer(e);
    }
    LoopEvents::CreateAutoLoop autoLoop(int index, bool fromStart)
    {
        auto* e = new LoopEvents::CreateAutoLoop;
        // The index and the from-start flag are both called value in their aspects, so the cast
        // picks which one is set. Index 7 asks for 4 beats and index 3 for a quarter beat.
        static_cast<LoopEvents::IndexAspect&>(*e).value = index;
        static_cast<LoopEvents::FromStartAspect&>(*e).value = fromStart;
        return answer(e);
    }
    void quantizeTo(double resolution)
    {
        stack->quantizer().setResolution(resolution);
        stack->quantizer().setEnabled(true);
    }

    vey::refptr<PositionModifierStack> stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
    // Shared with the stack through the start event, so a test that changes reader->last also
    // changes the last beat the running stack sees.
    std::shared_ptr<FakeBeatReader> reader = std::make_shared<FakeBeatReader>();
};

} // namespace

TEST_F(LoopModifierTest, PlayWrapsAtTheLoopEndByExactlyTheLoopLengthUnlessARollOrSeekOwnsThePosition)
{
    Heard<LoopEvents::ActiveChangedEvent> engaged(bus(), true);
    // The jump comes first so that the deck is already inside when the loop is made and the loop
    // engages around it.
    jumpTo(7.9);
    makeLoop(4.0, 8.0);
    ASSERT_EQ(engaged.count, 1);
    EXPECT_TRUE(engaged.values[0].value);
    play();
    // Ten wraps of 4 beats: the position never leaves the loop and keeps its phase exactly.
    const int framesPerLoop = 4 * 22050;
    for (int lap = 1; lap <= 10; ++lap) {
        frames(framesPerLoop);
        ASSERT_GE(position(), 4.0);
        ASSERT_LT(position(), 8.0);
    }
    // (The frame after a jump does not advance.)
    const double unwrapped = 7.9 + (10.0 * framesPerLoop - 1) * BeatsPerFrame;
    // In numbers: 882000 frames less the one that does not advance take 7.9 to just under 47.9.
    // Less 4 that is 43.89995, whose remainder by 4 is 3.89995, so the deck must stand one frame
    // short of 7.9 again.
    EXPECT_NEAR(position(), 4.0 + std::fmod(unwrapped - 4.0, 4.0), 1e-8);

    SeekEvents::SeekStart seekStart;
    SeekEvents::SeekStop seekStop;
    LoopRollEvents::ActiveChanged rollOn(true), rollOff(false);
    // Each pair switches one owner of the position on and off again. From 7.99 the 2205 frames
    // lead to about 8.09, which a loop that still wrapped would have turned into 4.09.
    for (const auto& [on, off] : {std::pair<Event*, Event*>{&seekStart, &seekStop}, {&rollOn, &rollOff}}) {
        jumpTo(7.99);
        ASSERT_TRUE(loop().active) << "a jump inside leaves the loop on";
        bus().sendAudioSide(*on);
        frames(2205); // a tenth of a beat past the end
        EXPECT_GT(position(), 8.0);
        bus().sendAudioSide(*off);
    }
}

TEST_F(LoopModifierTest, JumpsOutOfTheLoopEndItOnlyWhenTheUserJumps)
{
    makeLoop(4.0, 8.0);
    jumpTo(6.0);
    Heard<LoopEvents::ActiveChangedEvent> engaged(bus(), true);
    // From beat 6 this leads to 20, far past the loop end at 8. The same distance is used for both
    // calls, so the different outcome comes from how the move is made and which modifier asks for
    // it.
    double delta = 14.0;
    stack->moveBy(delta, stack->syncModifier()); // sync corrections never end a loop
    EXPECT_TRUE(loop().active);
    EXPECT_EQ(engaged.count, 0);

    jumpTo(6.0);
    delta = 14.0;
    stack->jumpBy(delta, stack->cueModifier());
    EXPECT_FALSE(loop().active);
    ASSERT_EQ(engaged.count, 1);
    EXPECT_FALSE(engaged.values[0].value);
}

TEST_F(LoopModifierTest, AutoLoopsFitThePlayableBeats)
{
    struct Case
    {
        bool fromStart;
        double lastBeat;
        double start, end, position;
    } cases[] = {
        {false, 100.0, 6.3, 10.3, 6.3},  // ends at the position: back by 4 beats
        {true, 100.0, 10.3, 14.3, 10.3}, // starts there: no jump
        {true, 12.0, 10.3, 11.3, 10.3},  // 4 and 2 beats do not fit, 1 does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastBeat);
        // The last playable beat limits the length. From 10.3 with the last beat at 12, 4 beats
        // would end at 14.3 and 2 beats at 12.3, both too far, while 1 beat ends at 11.3 and fits.
        reader->last = c.lastBeat;
        // The loop of the previous case has to go before the jump, or the new case would start
        // with a loop already on.
        deliver(bus(), new LoopEvents::Delete);
        jumpTo(10.3);
        const LoopEvents::CreateAutoLoop answered = autoLoop(7, c.fromStart);
        EXPECT_TRUE(answered.accepted);
        EXPECT_NEAR(answered.loop.start, c.start, 1e-12);
        EXPECT_NEAR(answered.loop.end, c.end, 1e-12);
        EXPECT_TRUE(answered.loop.active);
        EXPECT_NEAR(position(), c.position, 1e-12);
    }
    // Quantized, the loop starts on the grid.
    reader->last = 100.0;
    deliver(bus(), new LoopEvents::Delete);
    quantizeTo(8.0); // one beat
    jumpTo(10.3);
    const LoopEvents::CreateAutoLoop onGrid = autoLoop(7, true);
    // The start moves from 10.3 to beat 10 and the length stays 4 beats. Both values are whole
    // numbers, so they are compared exactly.
    EXPECT_EQ(onGrid.loop.start, 10.0);
    EXPECT_EQ(onGrid.loop.end, 14.0);
}

TEST_F(LoopModifierTest, HalvingAndDoublingSnapToPowersOfTwoOnlyOnceTheGridIsAnalysed)
{
    struct Case
    {
        bool analysed;
        bool halve;
        double length;
        double expected;
    } cases[] = {
        {false, true, 3.0, 1.5},   {true, true, 3.0, 2.0}, {false, false, 48.0, 96.0},
        {true, false, 48.0, 64.0}, {true, true, 4.0, 2.0}, {true, false, 4.0, 8.0},
    };
    // Leaves room for the longest result, 96 beats from beat 10, so that the limit of the playable
    // beats does not shorten it.
    reader->last = 1000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.analysed << c.halve << c.length);
        // Clears the analysed state left by the case before; without it the third case, which
        // expects plain doubling to 96, would still snap to 64.
        stack->loopModifier().reset();
        if (c.analysed)
            deliver(bus(), new BeatGridEvents::Analyzed);
        makeLoop(10.0, 10.0 + c.length);
        veyDj::LoopRegion result;
        if (c.halve)
            result = answer(new LoopEvents::HalveAutoLoop).loop;
        else
            result = answer(new LoopEvents::DoubleAutoLoop).loop;
        // Only the end moves. On an analysed grid 3 beats halve to 2 instead of 1.5 and 48 double
        // to 64 instead of 96, while lengths that are powers of two already, such as 4, give 2 and
        // 8 either way.
        EXPECT_DOUBLE_EQ(result.start, 10.0);
        EXPECT_DOUBLE_EQ(result.length(), c.expected);
    }

    // Below 1/32 beat nothing is halved and nothing comes back accepted.
    makeLoop(10.0, 10.0 + 1.0 / 32);
    // A refused request is still answered, so the sender learns of it from accepted and not from a
    // missing event.
    const LoopEvents::HalveLoop refused = answer(new LoopEvents::HalveLoop);
    EXPECT_FALSE(refused.accepted);
    EXPECT_DOUBLE_EQ(loop().length(), 1.0 / 32);
}

TEST_F(LoopModifierTest, HalvingWhilePlayingInTheSecondHalfKeepsThePlaceInTheBar)
{
    makeLoop(4.0, 8.0);
    jumpTo(7.0);
    play();
    const LoopEvents::HalveLoop halved = answer(new LoopEvents::HalveLoop);
    EXPECT_TRUE(halved.accepted);
    EXPECT_EQ(halved.loop.end, 6.0);
    // The new loop is 4 to 6, so the deck at 7 is outside and goes back by the new length of 2
    // beats to 5. No frames are stepped in this test, so only the requests move the position.
    EXPECT_NEAR(position(), 5.0, 1e-9);

    const LoopEvents::ShiftLeft shifted = answer(new LoopEvents::ShiftLeft);
    EXPECT_EQ(shifted.loop.start, 2.0);
    EXPECT_EQ(shifted.loop.end, 4.0);
    // The loop moves left by its own length, from 4 to 6 to 2 to 4, and takes the deck along from
    // 5 to 3.
    EXPECT_NEAR(position(), 3.0, 1e-9);
}

TEST_F(LoopModifierTest, LoopOutAfterLoopIn)
{
    struct Case
    {
        bool smart;
        double out;
        // In smart mode the 0.3 beats between in and out become 1/4. The 3/16 of the second case
        // lie midway between 1/8 and 1/4 and give the shorter one. Without smart mode the 1.5
        // beats stay as they are.
        double length;
    } cases[] = {{true, 4.3, 0.25}, {true, 4.0 + 3.0 / 16, 0.125}, {false, 5.5, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        deliver(bus(), new LoopEvents::Delete);
        jumpTo(4.0);
        ASSERT_TRUE(answer(new LoopEvents::SetLoopIn).accepted);
        EXPECT_FALSE(loop().hasEnd);
        jumpTo(c.out);
        auto* out = new LoopEvents::SetLoopOut;
        static_cast<LoopEvents::SmartModeAspect&>(*out).value = c.smart;
        const LoopEvents::SetLoopOut answered = answer(out);
        EXPECT_TRUE(answered.accepted);
        EXPECT_DOUBLE_EQ(answered.loop.length(), c.length);
        // In the first case the deck at 4.3 is past the new end at 4.25 and goes back to 4.05; in
        // the last it stands exactly on the end at 5.5 and goes back to 4.
        EXPECT_TRUE(answered.loop.active);
        // At or past the new end the deck goes back by the loop's length.
        EXPECT_LT(position(), answered.loop.end);
    }
}

TEST_F(LoopModifierTest, DeleteAnswersWithTheLoopThatWentAndReloopJumpsToTheStart)
{
    makeLoop(4.0, 8.0);
    jumpTo(6.0);
    const LoopEvents::Reloop relooped = answer(new LoopEvents::Reloop);
    EXPECT_TRUE(relooped.accepted);
    EXPECT_EQ(position(), 4.0);

    // Listens only from here on, so the change heard below belongs to the delete and not to the
    // loop made above.
    Heard<LoopEvents::LoopChanged> changed(bus(), true);
    const LoopEvents::Delete deleted = answer(new LoopEvents::Delete);
    EXPECT_EQ(deleted.loop.start, 4.0);
    EXPECT_EQ(deleted.loop.end, 8.0);
    ASSERT_FALSE(changed.values.empty());
    // The change event, like the answer, still carries the old boundaries, while the modifier's
    // own loop is already empty. Code that needs the deleted loop has to take it from an event.
    EXPECT_EQ(changed.values.back().loop.end, 8.0);
    EXPECT_FALSE(loop().hasStart);
    EXPECT_FALSE(loop().hasEnd);
}

TEST_F(LoopModifierTest, EnableClosestPrefersTheLoopThePositionIsInThenTheNearestAhead)
{
    auto region = [](double start, double end) {
        veyDj::LoopRegion r;
        r.set(start, end);
        return r;
    };
    struct Case
    {
        // The deck stands at beat 10 in each case. With 8 to 12 and 9 to 11 both around it, the
        // one that starts later wins; with none around it, the nearest start ahead wins, whether
        // that loop is saved or the deck's own.
        std::vector<veyDj::LoopRegion> saved;
        bool current;
        double currentStart, currentEnd;
        double start, end;
    } cases[] = {
        {{region(12, 16), region(11, 13)}, false, 0, 0, 11, 13},
        {{region(8, 12), region(9, 11)}, false, 0, 0, 9, 11},
        {{region(12, 13)}, true, 14, 18, 12, 13},
        {{region(12, 13)}, true, 11, 12, 11, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end);
        deliver(bus(), new LoopEvents::Delete);
        if (c.current) {
            makeLoop(c.currentStart, c.currentEnd);
            // Disabling keeps the boundaries, unlike Delete, so the deck's own loop stays a
            // candidate beside the saved ones.
            deliver(bus(), new LoopEvents::Disable);
        }
        jumpTo(10.0);
        auto* e = new LoopEvents::EnableClosest;
        e->savedLoops = c.saved;
        const LoopEvents::EnableClosest answered = answer(e);
        EXPECT_TRUE(answered.accepted);
        EXPECT_EQ(loop().start, c.start);
        EXPECT_EQ(loop().end, c.end);
        EXPECT_TRUE(loop().active);
    }
}

TEST_F(LoopModifierTest, AJumpIntoANewLoopKeepsThePhaseOfTheQuantizeGrid)
{
    auto createWithJump = [&](double start, double end) {
        auto* e = new LoopEvents::CreateLoopAt;
        e->loop.set(start, end);
        // Asks for the deck to be moved into the new loop; without it the position would stay at
        // 20, far outside.
        static_cast<LoopEvents::JumpAspect&>(*e).value = true;
        answer(e);
    };
    // Stopped: at once.
    jumpTo(20.0);
    createWithJump(4.0, 8.0);
    EXPECT_EQ(position(), 4.0);

    // Playing a quarter beat into a beat: the jump lands a quarter beat into the loop.
    quantizeTo(8.0);
    deliver(bus(), new LoopEvents::Delete);
    jumpTo(20.25);
    play();
    createWithJump(4.0, 8.0);
    // While the deck plays, the request only arms the jump. It is carried out by stepping frames,
    // not by the answer to the request.
    EXPECT_TRUE(modifier().isPending());
    frames(1); // the frame after a jump does not advance
    EXPECT_FALSE(modifier().isPending());
    EXPECT_NEAR(position(), 4.25, 1e-12);

    // Three quarters in: it waits for the next beat and lands on the loop start.
    deliver(bus(), new LoopEvents::Delete);
    jumpTo(20.75);
    createWithJump(4.0, 8.0);
    // A quarter beat is 5512.5 frames. The first frame after the jump stands still, so 5512 frames
    // advance 5511 and stop just before beat 21; two more cross it, and the deck lands within two
    // frames of the loop start.
    frames(5512);
    EXPECT_TRUE(modifier().isPending());
    EXPECT_GT(position(), 20.99);
    frames(2);
    EXPECT_FALSE(modifier().isPending());
    EXPECT_NEAR(position(), 4.0, 2 * BeatsPerFrame);

    // A stop drops a waiting jump, and the loop with it.
    deliver(bus(), new LoopEvents::Delete);
    jumpTo(20.75);
    createWithJump(4.0, 8.0);
    ASSERT_TRUE(modifier().isPending());
    deliver(bus(), new PlaybackEvents::StopImmediately);
    EXPECT_FALSE(modifier().isPending());
    EXPECT_FALSE(loop().active);
}

TEST_F(LoopModifierTest, AGridChangeKeepsTheLoopOnTheSameSamples)
{
    makeLoop(4.0, 8.0); // samples 88200 to 176400 at 120 BPM
    stack->setBeatGrid(constantGrid(100.0));
    // The samples stay and the beat numbers change: a beat is now 26460 samples instead of 22050,
    // so the loop from 4 to 8 becomes about 3.333 to 6.667.
    const double samplesPerBeat = 60.0 / 100.0 * 44100.0;
    EXPECT_NEAR(loop().start * samplesPerBeat, 88200.0, 1e-6);
    EXPECT_NEAR(loop().end * samplesPerBeat, 176400.0, 1e-6);
    EXPECT_TRUE(loop().active);
}

TEST_F(LoopModifierTest, LoopRequestsAndWrapsAllocateAndFreeNothingOnTheAudioSide)
{
    reader->last = 1000.0;
    play();
    jumpTo(10.0);
    // Posted (allocated) here; the audio pass below only handles them.
    auto* create = new LoopEvents::CreateAutoLoop;
    static_cast<LoopEvents::IndexAspect&>(*create).value = 3; // 1/4 beat
    static_cast<LoopEvents::FromStartAspect&>(*create).value = true;
    bus().post(create);
    bus().post(new LoopEvents::DoubleAutoLoop);
    bus().post(new LoopEvents::HalveAutoLoop);
    bus().post(new LoopEvents::ShiftRight);
    bus().post(new LoopEvents::Reloop);
    auto* closest = new LoopEvents::EnableClosest;
    closest->savedLoops = {loop()};
    bus().post(closest);
    // Reserved before counting starts, because a growing vector in the fake reader would otherwise
    // be counted as an allocation of the audio side.
    reader->jumps.reserve(1000); // the fake reader's own record of the wraps
    {
        // Counts only inside this block. The requests were allocated before it, and the dispatch
        // after it lies outside the count, so whatever that allocates or frees does not matter
        // here.
        alloccount::Scope count;
        bus().tryDispatch();
        // Doubling and then halving leaves the quarter-beat loop at its length, and one second is
        // 2 beats, so the loop end is crossed about eight times while allocations are counted.
        frames(44100); // eight wraps a second
        EXPECT_EQ(count.allocations(), 0);
        EXPECT_EQ(count.frees(), 0);
    }
    bus().dispatch();
    EXPECT_TRUE(loop().active);
    EXPECT_GE(position(), loop().start);
    EXPECT_LT(position(), loop().end);
}
