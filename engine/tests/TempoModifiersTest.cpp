// The sync and time-stretching modifiers of a deck's stack, driven by the events the sync step
// and the controls send them.

#include "engine/tests/DeckTestSupport.h"

#include <engine/deck/modifiers/PlaybackModifier.h>
#include <engine/deck/modifiers/SyncModifier.h>
#include <engine/deck/modifiers/TimeStretchingModifier.h>
#include <engine/deck/track/ElastiqueFader.h>
#include <engine/sync/SyncInfo.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace decktest;

namespace {

// A reader whose stretcher is a fader over a silent track and a kit that does nothing.
class StretchingReader : public FakeBeatReader
{
public:
    StretchingReader()
        : fader(std::make_shared<ElastiqueFader>(
              &m_provider, 2, [](std::unique_ptr<ElastiqueKit>&, int, float, int, float) { return 0; }))
    {
    }
    std::shared_ptr<ElastiqueFader> timeStretchSource() override { return fader; }
    std::shared_ptr<ElastiqueFader> fader;

private:
    struct Silence : ElastiqueSampleProvider
    {
        void readFrames(float**, int, int64_t, int) override {}
        int readFrameAt(int64_t, int, float*) override { return 1; }
        void readInterpolated(int n, float* out, double) override { std::fill(out, out + n, 0.0f); }
        double sampleRate() override { return 44100.0; }
        double lengthInFrames() override { return 1e9; }
        void prefetch(double) override {}
        bool hasSource() override { return true; }
        int numChannels() override { return 2; }
        void setDirection(int, double) override {}
        double forwardPosition(double p) override { return p; }
    } m_provider;
};

class TempoModifiersTest : public ::testing::Test
{
protected:
    TempoModifiersTest() { fresh(); }
    // A new deck with a 120 BPM track, stopped at beat 0.
    void fresh()
    {
        stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
        reader = std::make_shared<StretchingReader>();
        group = vey::makeRefcounted<vey::SyncInfo>();
        stack->setSampleRate(44100.0);
        StackEvents::Start s;
        s.reader = reader;
        s.beatGrid = constantGrid(120.0);
        bus().sendAudioSide(s);
        group->tempo = 120.0;
    }
    EventManager& bus() { return stack->events(); }
    // Handlers write their answers into the event: it is the caller's.
    template <class E> void send(E&& event) { bus().sendAudioSide(event); }
    void play()
    {
        PlaybackEvents::Play play;
        play.force = true;
        send(play);
    }
    // One slave block of 512 frames against the group's beat, in beat mode unless told.
    void slaveBlock(double groupBeat, vey::SyncDefinitions::Mode mode = vey::SyncDefinitions::BeatSync)
    {
        group->setCurrentBeat(groupBeat);
        SyncEvents::SyncAsSlave slave;
        slave.SyncInfoAspect::value = group;
        slave.SyncModeAspect::value = mode;
        slave.NumSamplesAspect::value = 512;
        send(slave);
    }
    void moveTo(double beat) { send(JumpEvents::Jump(beat)); }
    double position() const { return stack->position(); }
    TimeStretchingModifier& stretching() { return stack->timeStretchingModifier(); }

    vey::refptr<PositionModifierStack> stack;
    std::shared_ptr<StretchingReader> reader;
    vey::refptr<vey::SyncInfo> group;
};

} // namespace

TEST_F(TempoModifiersTest, ASlaveClosesSmallPhaseErrorsByTempoAndLargeOnesByAJump)
{
    // 512-frame blocks at 44100 Hz: a window of 9 blocks, 4608 frames; 22050 frames a beat.
    struct Case
    {
        const char* name;
        double deck;
        double group;
        vey::SyncDefinitions::Mode mode;
        double correction; // 0: a jump by the error instead
        double jump;
    };
    const Case cases[] = {
        {"+0.3 beats: the correction is held at 10 %", 8.0, 8.3, vey::SyncDefinitions::BeatSync, 1.1, 0.0},
        {"+0.01 beats", 8.0, 8.01, vey::SyncDefinitions::BeatSync, (220.5 + 4608.0) / 4608.0, 0.0},
        {"-0.01 beats", 8.0, 7.99, vey::SyncDefinitions::BeatSync, (-220.5 + 4608.0) / 4608.0, 0.0},
        {"2e-4 beats is in phase", 8.0, 8.0002, vey::SyncDefinitions::BeatSync, 1.0, 0.0},
        {"above half a beat (bar mode): jumped", 8.0, 8.6, vey::SyncDefinitions::BarSync, 0.0, 0.6},
        {"a whole beat apart is in phase in beat mode", 8.0, 9.0, vey::SyncDefinitions::BeatSync, 1.0, 0.0},
        {"bar mode: 7.9 against 4.0 is -0.1 beats, held at -10 %", 4.0, 7.9, vey::SyncDefinitions::BarSync,
         0.9, 0.0},
        {"tempo mode takes no phase", 8.0, 8.3, vey::SyncDefinitions::TempoSync, 1.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        play();
        moveTo(c.deck);
        slaveBlock(c.deck, c.mode); // in phase: the deck counts as running from here
        moveTo(c.deck);
        Heard<PlaybackEvents::TempoCorrection> corrections(bus(), true);
        slaveBlock(c.group, c.mode);
        if (c.correction == 0.0) {
            EXPECT_NEAR(position(), c.deck + c.jump, 1e-9);
            EXPECT_EQ(corrections.count, 0);
        } else {
            EXPECT_NEAR(position(), c.deck, 1e-9);
            EXPECT_NEAR(stack->syncModifier().tempoCorrection(), c.correction, 1e-9);
            EXPECT_EQ(corrections.count, c.correction == 1.0 ? 0 : 1);
        }
        // Back in phase, the correction ends.
        moveTo(c.deck);
        slaveBlock(c.deck, c.mode);
        EXPECT_EQ(stack->syncModifier().tempoCorrection(), 1.0);
    }
}

TEST_F(TempoModifiersTest, ADeckThatJustStartedIsPutInPhaseAtOnceAndTakesTheGroupsTempo)
{
    play();
    moveTo(3.0);
    group->tempo = 126.0;
    Heard<PlaybackEvents::PlaybackTempoChange> tempo(bus(), true);
    slaveBlock(6.25);
    EXPECT_NEAR(position(), 3.25, 1e-9);
    ASSERT_EQ(tempo.count, 1);
    EXPECT_EQ(stack->playbackModifier().tempo(), 126.0);
    EXPECT_EQ(stack->syncModifier().syncInfo()->tempo, 126.0);
    // A stopped slave takes nothing.
    send(PlaybackEvents::StopImmediately());
    group->tempo = 110.0;
    slaveBlock(9.5);
    EXPECT_EQ(stack->playbackModifier().tempo(), 126.0);
}

TEST_F(TempoModifiersTest, TheMasterFillsInTheGroupsTempoAndBeatWhileItRuns)
{
    send(PlaybackEvents::PlaybackTempoChange(123.5, 120.0));
    moveTo(5.5);
    SyncEvents::RequestMasterSyncInfo request;
    request.SyncInfoAspect::value = group;
    send(request);
    EXPECT_EQ(group->tempo, 123.5);
    EXPECT_EQ(group->currentBeat, 5.5);
    EXPECT_TRUE(request.beatProvided);

    // Stopped: the tempo only, the group's clock runs on by itself.
    SyncEvents::RequestMasterSyncInfo stopped;
    stopped.SyncInfoAspect::value = group;
    stopped.MasterPhaseStoppedAspect::value = true;
    moveTo(7.0);
    send(stopped);
    EXPECT_EQ(group->currentBeat, 5.5);
    EXPECT_FALSE(stopped.beatProvided);
}

TEST_F(TempoModifiersTest, TheStretchRatioFollowsTempoNudgeAndCorrection)
{
    send(BeatGridEvents::OriginalTempoChanged(120.0));
    send(PlaybackEvents::PlaybackTempoChange(126.0, 120.0));
    EXPECT_NEAR(stretching().stretchRatio(), 1.05, 1e-12);
    send(NudgeEvents::Nudge(1.02));
    EXPECT_NEAR(stretching().stretchRatio(), 1.05 * 1.02, 1e-12);
    send(NudgeEvents::Stop());
    send(PlaybackEvents::TempoCorrection(0.95));
    EXPECT_NEAR(stretching().stretchRatio(), 1.05 * 0.95, 1e-12);
    double position = 0.0;
    stretching().process(position);
    EXPECT_NEAR(reader->fader->requestedRatio, 1.05 * 0.95, 1e-12) << "handed over on the next frame";

    // A standing deck: once below the threshold, and the ratio held at its floor.
    Heard<TimeStretchingEvents::BelowSpeedThresholdChanged> below(bus(), true);
    send(PlaybackEvents::PlaybackTempoChange(0.0, 120.0));
    send(PlaybackEvents::PlaybackTempoChange(0.0, 120.0));
    ASSERT_EQ(below.count, 1);
    EXPECT_TRUE(below.values[0].value);
    EXPECT_EQ(stretching().stretchRatio(), 0.001);
}

TEST_F(TempoModifiersTest, KeyLockChoosesTheStretchedPathAndScratchingTheHold)
{
    ElastiqueFader& fader = *reader->fader;
    const auto keyLock = [&](bool on) {
        TimeStretchingEvents::KeyLockActive event;
        event.keyLockActive = on;
        send(event);
    };
    keyLock(false);
    EXPECT_TRUE(fader.bypass);
    EXPECT_TRUE(fader.plainRequested);
    send(PlaybackEvents::PlayStateChanged(true));
    EXPECT_FALSE(fader.stretchedRequested) << "without key lock the deck plays plain";
    keyLock(true);
    EXPECT_FALSE(fader.bypass);
    EXPECT_TRUE(fader.stretchedRequested);

    send(ScratchEvents::Start());
    EXPECT_TRUE(fader.bypass);
    EXPECT_TRUE(fader.holdRequested);
    fader.stretchedRequested = false;
    send(ScratchEvents::Stop());
    EXPECT_FALSE(fader.bypass);
    EXPECT_TRUE(fader.stretchedRequested) << "back to the stretcher when the scratch ends";

    // Without a fader a key-lock change is not taken.
    StackEvents::Start empty;
    empty.reader = std::make_shared<FakeBeatReader>();
    send(empty);
    keyLock(false);
    EXPECT_TRUE(stretching().keyLock());
}
