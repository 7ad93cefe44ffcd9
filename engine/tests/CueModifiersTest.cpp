#include "engine/tests/AllocationCounter.h"
#include "engine/tests/DeckTestSupport.h"

#include <engine/deck/modifiers/CueModifiers.h>
#include <engine/deck/modifiers/LoopModifier.h>
#include <engine/deck/modifiers/PlaybackModifier.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <thread>

using namespace decktest;

namespace {

const double BeatsPerFrame = 120.0 / 60.0 / 44100.0;

// One deck's stack over a reader that plays everywhere, with an 882-frame fade-out.
class CueStackTest : public ::testing::Test
{
protected:
    CueStackTest()
    {
        stack->setSampleRate(44100.0);
        StackEvents::Start start;
        start.reader = reader;
        bus().sendAudioSide(start);
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            stack->step();
    }
    void post(Event* e) { deliver(bus(), e); }
    EventManager& bus() { return stack->events(); }
    double position() const { return stack->position(); }
    void jumpTo(double beat) { post(new JumpEvents::Jump(beat)); }
    // Quantizing to whole beats (the analysis switches it on).
    void quantizeToBeats()
    {
        stack->quantizer().setResolution(8.0);
        stack->quantizer().setEnabled(true);
    }
    void play() { post(new PlaybackEvents::Play); }
    // A stop and its whole fade-out.
    void stopAndFade()
    {
        post(new PlaybackEvents::Stop);
        frames(int(reader->fadeFrames) + 1);
    }
    QuickCueModifier& quickCue() const { return stack->quickCueModifier(); }

    vey::refptr<PositionModifierStack> stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
    std::shared_ptr<FakeBeatReader> reader = std::make_shared<FakeBeatReader>();
};

} // namespace

TEST_F(CueStackTest, CueAndQuickCueRequestsAnswerThePlayPositionQuantizedOnlyWhenAsked)
{
    jumpTo(2.4);
    auto* cue = new CueEvents::RequestCue;
    auto* quick = new CueEvents::RequestQuickCue;
    bus().post(cue);
    bus().post(quick);
    bus().tryDispatch();
    EXPECT_DOUBLE_EQ(cue->position, 2.4);
    EXPECT_DOUBLE_EQ(quick->position, 2.4);
    ASSERT_EQ(reader->preBuffers.size(), 1u);
    EXPECT_EQ(reader->preBuffers[0].first, 3);
    EXPECT_DOUBLE_EQ(reader->preBuffers[0].second, 2.4);
    bus().dispatch();

    quantizeToBeats();
    cue = new CueEvents::RequestCue;
    quick = new CueEvents::RequestQuickCue;
    bus().post(cue);
    bus().post(quick);
    bus().tryDispatch();
    EXPECT_DOUBLE_EQ(cue->position, 2.0);
    EXPECT_DOUBLE_EQ(quick->position, 2.0);
    bus().dispatch();
}

namespace {

struct HoldControlSide : Event
{
};

// A control-side handler that stays inside its delivery until the test lets it go, as a slow
// idle pass does.
struct ControlSideHolder
{
    void on(const HoldControlSide&)
    {
        inside.set_value();
        release.get_future().wait();
    }
    std::promise<void> inside;
    std::promise<void> release;
};

} // namespace

// The idle pass may be inside a control-side delivery (and post from there) while a block
// answers a cue request: the block must neither wait for it nor take the bus's control lock.
TEST_F(CueStackTest, ACueRequestInTheBlockDoesNotWaitForAControlSideDelivery)
{
    jumpTo(2.4);
    ControlSideHolder holder;
    bus().subscribe(&holder, &ControlSideHolder::on);
    bus().post(new HoldControlSide);
    bus().tryDispatch();
    std::thread idle([&] { bus().dispatch(); });
    ASSERT_EQ(holder.inside.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    auto* cue = new CueEvents::RequestCue;
    bus().post(cue);
    std::promise<void> blockDone;
    std::thread block([&] {
        bus().tryDispatch();
        blockDone.set_value();
    });
    const bool answered =
        blockDone.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the block waited for the idle pass";
    // Read while the idle pass still holds the event back from deletion.
    if (answered)
        EXPECT_DOUBLE_EQ(cue->position, 2.4);
    holder.release.set_value();
    block.join();
    idle.join();
    bus().unsubscribe(&holder, &ControlSideHolder::on);
    ASSERT_EQ(reader->preBuffers.size(), 1u);
    EXPECT_DOUBLE_EQ(reader->preBuffers[0].second, 2.4);
}

TEST_F(CueStackTest, ACueTriggerJumpsOnlyOnceTheDeckIsSilent)
{
    // Stopped and silent: at once.
    post(new CueEvents::TriggerCue(4.0));
    EXPECT_DOUBLE_EQ(position(), 4.0);

    // Playing, as the transport does it: stop first, then the trigger, which waits for the
    // fade-out while the deck still moves.
    play();
    frames(1000);
    const double stoppedAt = position();
    post(new PlaybackEvents::StopImmediately);
    post(new CueEvents::TriggerCue(4.0));
    EXPECT_TRUE(stack->cueModifier().isCueJumpPending());
    // A request while the jump is pending answers the pending cue and prepares nothing new.
    reader->preBuffers.clear();
    auto* request = new CueEvents::RequestCue;
    bus().post(request);
    bus().tryDispatch();
    EXPECT_DOUBLE_EQ(request->position, 4.0);
    EXPECT_TRUE(reader->preBuffers.empty());
    bus().dispatch();
    // A second trigger meanwhile is ignored.
    post(new CueEvents::TriggerCue(9.0));
    frames(100);
    EXPECT_GT(position(), stoppedAt);
    frames(int(reader->fadeFrames));
    EXPECT_DOUBLE_EQ(position(), 4.0);
    frames(500);
    EXPECT_DOUBLE_EQ(position(), 4.0) << "stopped on the cue";

    // A stutter jumps at once, playing or not.
    play();
    frames(10);
    post(new CueEvents::PlayStutter(1.5));
    EXPECT_DOUBLE_EQ(position(), 1.5);
    frames(10);
    EXPECT_NEAR(position(), 1.5 + 9 * BeatsPerFrame, 1e-12) << "the jump frame does not advance";

    // A trigger that arrives while the deck plays is dropped by the stop that follows it.
    post(new CueEvents::TriggerCue(6.0));
    stopAndFade();
    EXPECT_NE(position(), 6.0);
}

TEST_F(CueStackTest, AHeldQuickCuePreviewsAStoppedDeckAndReturnsAfterItsFadeOut)
{
    Heard<CueEvents::StateChanged> states(bus(), true);
    jumpTo(1.0);
    post(new CueEvents::TriggerQuickCue(12.0));
    EXPECT_DOUBLE_EQ(position(), 12.0);
    ASSERT_EQ(states.count, 1);
    EXPECT_TRUE(states.values[0].value);
    frames(4410);
    EXPECT_NEAR(position(), 12.0 + 4410 * BeatsPerFrame, 1e-9) << "moving at playback speed";

    // The transport releases with a stop at once, then the release.
    post(new PlaybackEvents::StopImmediately);
    post(new CueEvents::ReleaseQuickCue(12.0));
    ASSERT_EQ(states.count, 2);
    EXPECT_FALSE(states.values[1].value);
    EXPECT_TRUE(quickCue().isReturnPending());
    const double released = position();
    frames(int(reader->fadeFrames) - 1);
    EXPECT_DOUBLE_EQ(position(), released) << "standing through the fade-out";
    frames(2);
    EXPECT_DOUBLE_EQ(position(), 12.0);
    EXPECT_FALSE(quickCue().isReturnPending());

    // Play during a preview turns it into playback: no return.
    post(new CueEvents::TriggerQuickCue(20.0));
    frames(100);
    play();
    EXPECT_FALSE(quickCue().isPreviewing());
    EXPECT_FALSE(states.values.back().value);
    post(new CueEvents::ReleaseQuickCue(20.0));
    frames(2000);
    // A preview moves from its first frame on, and playback carries on from there.
    EXPECT_NEAR(position(), 20.0 + 2100 * BeatsPerFrame, 1e-9);
}

TEST_F(CueStackTest, QuickCuesOnAPlayingDeckKeepTheBeatPhase)
{
    struct Case
    {
        const char* name;
        double destination;
        int wait;       // frames until the jump
        double shift;   // whole beats between where the deck lands and where it would have been
        double landing; // where it lands, give or take the overshoot of the jump's frame
    };
    // The deck plays from beat 10.0; a grid step of one beat, divisor 2.
    const int quarter = int(std::ceil(0.25 / BeatsPerFrame));
    const Case cases[] = {
        {"a quarter beat ahead waits a quarter beat and lands on it", 20.25, quarter, 10.0, 20.25},
        {"three quarters ahead lands a quarter beat later at once", 20.75, 1, 11.0, 21.0},
        {"on the phase jumps at the next frame", 20.0, 1, 10.0, 20.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
        stack->setSampleRate(44100.0);
        StackEvents::Start start;
        start.reader = reader;
        bus().sendAudioSide(start);
        quantizeToBeats();
        jumpTo(10.0);
        play();
        frames(1);
        ASSERT_DOUBLE_EQ(position(), 10.0) << "the jump's frame stands";
        post(new CueEvents::TriggerQuickCue(c.destination));
        ASSERT_TRUE(quickCue().isPending());
        int waited = 0;
        while (quickCue().isPending() && waited < 44100) {
            frames(1);
            ++waited;
        }
        EXPECT_EQ(waited, c.wait);
        EXPECT_NEAR(position() - (10.0 + waited * BeatsPerFrame), c.shift, 1e-9);
        EXPECT_NEAR(position(), c.landing, 2 * BeatsPerFrame);
        post(new CueEvents::ReleaseQuickCue(c.destination));
    }
}

TEST_F(CueStackTest, DeferredQuickCueJumpsAndWhatStopsThem)
{
    // Without quantization a playing deck jumps at once.
    play();
    frames(10);
    post(new CueEvents::TriggerQuickCue(30.0));
    EXPECT_FALSE(quickCue().isPending());
    EXPECT_DOUBLE_EQ(position(), 30.0);
    post(new CueEvents::ReleaseQuickCue(30.0));

    quantizeToBeats();
    // A loop wrap carries the pending jump along; another jump cancels it.
    jumpTo(10.0);
    frames(1);
    post(new CueEvents::TriggerQuickCue(40.25));
    ASSERT_TRUE(quickCue().isPending());
    const double at = quickCue().jumpAt();
    double wrap = -4.0;
    stack->moveBy(wrap, stack->loopModifier());
    EXPECT_DOUBLE_EQ(quickCue().jumpAt(), at - 4.0);
    jumpTo(50.0);
    EXPECT_FALSE(quickCue().isPending());
    post(new CueEvents::ReleaseQuickCue(40.25));

    // A stop, and a scratch, drop it too; no jump is armed while scratching.
    post(new CueEvents::TriggerQuickCue(60.25));
    ASSERT_TRUE(quickCue().isPending());
    post(new ScratchEvents::Start);
    EXPECT_FALSE(quickCue().isPending());
    post(new CueEvents::TriggerQuickCue(60.25));
    EXPECT_FALSE(quickCue().isPending());
    EXPECT_DOUBLE_EQ(position(), 60.25);
    post(new CueEvents::ReleaseQuickCue(60.25));
    post(new ScratchEvents::Stop);

    // The grid point ahead lies beyond the track: no waiting for it.
    reader->last = 99.7;
    stack->updatePlayableRange();
    jumpTo(99.5);
    frames(1);
    post(new CueEvents::TriggerQuickCue(5.25));
    EXPECT_FALSE(quickCue().isPending());
    EXPECT_DOUBLE_EQ(position(), 5.25);
}

TEST_F(CueStackTest, CueWorkOnTheAudioSideNeitherAllocatesNorFrees)
{
    quantizeToBeats();
    play();
    frames(10);
    // Posted beforehand, as the control side does; the audio side's block handles them.
    std::vector<Event*> events{new CueEvents::RequestCue,
                               new CueEvents::RequestQuickCue,
                               new CueEvents::TriggerQuickCue(20.25),
                               new CueEvents::ReleaseQuickCue(20.25),
                               new PlaybackEvents::StopImmediately,
                               new CueEvents::TriggerCue(2.0),
                               new CueEvents::TriggerQuickCue(8.0),
                               new CueEvents::ReleaseQuickCue(8.0)};
    for (Event* e : events)
        bus().post(e);
    // The recorders of the control side and of the fake reader keep copies: room first.
    reader->preBuffers.reserve(4);
    reader->jumps.reserve(reader->jumps.size() + 16);
    {
        alloccount::Scope scope;
        bus().tryDispatch();
        frames(20000);
        EXPECT_EQ(scope.allocations(), 0);
        EXPECT_EQ(scope.frees(), 0);
    }
    bus().dispatch();
    EXPECT_EQ(reader->preBuffers.size(), 1u);
}
