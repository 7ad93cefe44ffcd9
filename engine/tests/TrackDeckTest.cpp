/*
 * Drives a track deck the way an engine would and compares what comes out with computed values.
 * Events are posted on the deck's bus, taken by tryDispatch on the audio side, heard in the next
 * process call, and finished by the idle pass of processEvents. The fixture does all of this on
 * one thread and reads back the samples, the stack's position and the records the deck writes to
 * two ring buffers. A separate rig feeds several decks the same events to compare block lengths.
 * The last two tests move dispatch and rendering to a second thread while the test thread keeps
 * posting, loading and idling.
 */
#include "engine/tests/AllocationCounter.h"
#include "engine/tests/fixtures/AudioFixtures.h"
#include "engine/tests/DeckTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include <engine/audiofile/veyAudioFormatReader.h>
#include <engine/deck/modifiers/PlaybackModifier.h>
#include <engine/deck/track/DirectAccessSource.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/SampleProviders.h>
#include <dsp/framework/wzStreamInfo.h>
#include <engine/root/TesselTimer.h>
#include <engine/scratch/ScratchControlAudioInterface.h>
#include <engine/sync/DeckSyncControlInjection.h>

#include "core/refcount/GarbageCollection.h"
#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/StateValue.h"
#include "translators/LockFreeRingBufferTranslator.h"
#include "translators/MappingTranslators.h"

#include <QTemporaryDir>

#include <engine/deck/modifiers/LoopRollModifier.h>

#include <engine/deck/modifiers/SlicerModifier.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace decktest;

namespace {

// The fields must keep this order and size, because sampleRecords() copies raw ring bytes straight
// into the struct. Seven doubles take 56 bytes, the three flags and five filler bytes take 8, and
// the time takes the last 8, which makes 72. Positions are in sample frames, not beats: beat 8 at
// 120 BPM reads 8 * 22050 = 176400.
struct SamplePositionRecord
{
    double previous, current, duration, previousSlip, slip, rollStart, rollEnd;
    uint8_t rollActive, slipActive, sliceLoopActive, zero[5];
    double time;
};
static_assert(sizeof(SamplePositionRecord) == 72, "the record the GUI reads");

class TrackDeckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    // Both rings get the same capacity in bytes, so a derived fixture can make them small enough
    // to fill. The fixture and the state map refer to the same two ring objects, which is how a
    // test reads what the deck wrote.
    explicit TrackDeckTest(int32_t ringCapacity = LockFreeRingBuffer::DefaultCapacity)
        : sampleRing(vey::makeRefcounted<LockFreeRingBuffer>(ringCapacity)),
          midiRing(vey::makeRefcounted<LockFreeRingBuffer>(ringCapacity))
    {
        map->findProperty("/Private/Deck1/SamplePosition")->setState(StateValue::makeRingBuffer(sampleRing));
        map->findProperty("/Private/Deck1/MidiSamplePosition")
            ->setState(StateValue::makeRingBuffer(midiRing));
        // Host time is in nanoseconds while the records carry seconds, so 2.5e9 here is expected
        // back as a time of 2.5.
        timer->setHostTime(2.5e9);
        deck = vey::makeRefcounted<TrackDeck>(0, nullptr, map, timer.get(), 2);
        info.setSampleRate(44100.0f);
        deck->setStreamInfo(&info);
        for (auto& channel : output)
            channel.resize(4096);
    }

    // Needs nothing but the fixture, and takes effect only at the next tryDispatch, since the
    // event is just queued. At 120 BPM and 44100 Hz one beat lasts 0.5 s, or 22050 frames, the
    // figure the tests use to turn beats into frames.
    void load()
    {
        reader = std::make_shared<BeatAudioReader>(&provider, false, constantGrid(120.0));
        reader->setSampleRate(44100.0);
        auto* e = new TrackDeckEvents::Load;
        e->reader = reader;
        e->beatGrid = constantGrid(120.0);
        deck->events().post(e);
    }
    void post(Event* e) { deck->events().post(e); }
    // One engine block: the audio pass of the bus, the render, then the idle pass.
    void block(int frames)
    {
        // Dispatching first makes everything posted before the call count from frame 0 of this
        // block. The block may be at most 4096 frames long, the size of the output buffers, and it
        // overwrites them from the start, so earlier blocks can't be inspected afterwards.
        deck->events().tryDispatch();
        float* outs[2] = {output[0].data(), output[1].data()};
        deck->process(0, nullptr, 2, outs, frames, nullptr, nullptr);
        deck->processEvents();
    }
    // Looks at the left channel only, over the half-open range from `from` up to but not including
    // `to`, within the last block rendered.
    float peak(int from, int to) const
    {
        float p = 0;
        for (int f = from; f < to; ++f)
            p = std::max(p, std::fabs(output[0][size_t(f)]));
        return p;
    }
    // Empties the ring as it reads, so each call returns just the records written since the one
    // before.
    std::vector<SamplePositionRecord> sampleRecords()
    {
        std::vector<SamplePositionRecord> records;
        SamplePositionRecord r;
        while (sampleRing->read(&r, sizeof(r)))
            records.push_back(r);
        return records;
    }
    // A MIDI record is six doubles, 48 bytes. The tests rely on index 1 for the current position
    // in frames, index 4 for the block's duration in seconds and index 5 for the host time in
    // seconds. Like sampleRecords(), this drains the ring.
    std::vector<std::array<double, 6>> midiRecords()
    {
        std::vector<std::array<double, 6>> records;
        std::array<double, 6> r;
        while (midiRing->read(r.data(), 48))
            records.push_back(r);
        return records;
    }

    // Declared ahead of the timer because the timer's initializer already uses the map, and
    // members are initialized in the order of their declaration.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<LockFreeRingBuffer> sampleRing;
    vey::refptr<LockFreeRingBuffer> midiRing;
    vey::refptr<TesselTimer> timer = vey::makeRefcounted<TesselTimer>(map);
    wzStreamInfo info;
    vey::refptr<TrackDeck> deck;
    SineProvider provider;
    std::shared_ptr<BeatAudioReader> reader;
    std::vector<float> output[2];
};

} // namespace

TEST_F(TrackDeckTest, SilentAndStillBeforeALoad)
{
    // Play alone must not move the position when no track has been loaded, hence the exact
    // comparisons with zero.
    post(new PlaybackEvents::Play);
    block(512);
    EXPECT_EQ(peak(0, 512), 0.0f);
    EXPECT_EQ(deck->stack().position(), 0.0);
}

TEST_F(TrackDeckTest, PlayGivesTheSineAfterATwentyMillisecondFadeIn)
{
    // The expected value is the formula at the end of this test taken at 44100 Hz: w = 10 * pi /
    // 44100 = 0.00071238, and -sin(pi/4 - w) / sin(pi/4 + w) = -0.9985762. The coefficient depends
    // on the sample rate, so a new stream info has to bring a new one.
    EXPECT_NEAR(deck->dcFilterA1(), -0.9985762, 1e-7);
    load();
    post(new PlaybackEvents::Play);
    // The fade-in is a linear ramp over 882 frames, 20 ms at 44100 Hz. Over the first 100 frames
    // the level can reach about 0.5 * 101 / 882 = 0.057, and the bound adds 0.01 of slack. From
    // frame 882 on the samples are compared with the sine at full level.
    block(2048);
    // Frame f reads sample f + 1: the deck steps before it reads.
    EXPECT_LT(peak(0, 100), 0.5f * 101 / 882 + 0.01f) << "still fading in";
    // The 5 Hz high-pass shifts a 441 Hz sine by well under 0.02 of its 0.5 amplitude.
    for (int f = 882; f < 2048; ++f)
        ASSERT_NEAR(output[0][size_t(f)], SineProvider::expected(f + 1, 0), 0.02) << f;
    EXPECT_NEAR(output[1][1500], SineProvider::expected(1501, 1), 0.02);

    // Setting the stream info again must recompute the filter for the new rate; at 48000 Hz the
    // value moves to about -0.99869.
    info.setSampleRate(48000.0f);
    deck->setStreamInfo(&info);
    const double w = 10.0 * M_PI / 48000.0;
    EXPECT_NEAR(deck->dcFilterA1(), -std::sin(M_PI / 4 - w) / std::sin(M_PI / 4 + w), 1e-7);
}

TEST_F(TrackDeckTest, StopAtRampZeroFadesOutForEightHundredEightyTwoFramesThenFreezes)
{
    load();
    post(new PlaybackEvents::Play);
    block(2048);
    Heard<MuteFadeOutEvents::Stop> fadeEnd(deck->events(), true);
    post(new PlaybackEvents::Stop);
    int announcedAt = 0;
    // Blocks of one frame turn the block count into a frame count, so the end of the fade is
    // located exactly. A value of 0 means not heard yet, and the limit of 1000 ends the loop if
    // the event never comes.
    for (int f = 1; f <= 1000 && announcedAt == 0; ++f) {
        block(1);
        if (fadeEnd.count)
            announcedAt = f;
    }
    EXPECT_EQ(announcedAt, 882);
    const double frozen = deck->stack().position();
    block(512);
    EXPECT_EQ(deck->stack().position(), frozen);
    EXPECT_LT(peak(0, 512), 0.02f) << "faded out";
}

TEST_F(TrackDeckTest, APausedDeckFallsExactlySilentAndResumesWhereItStoppedWithoutAClick)
{
    load();
    post(new PlaybackEvents::Play);
    for (int b = 0; b < 16; ++b)
        block(128);
    // Stop starts a fade-out of 882 frames, after which just the filter's tail is left. The 700
    // blocks that follow make 89600 frames, a little over two seconds. The check after them is
    // against exact zero on both channels, so a tail that settled on a tiny residue would fail it.
    post(new PlaybackEvents::Stop);
    // Two seconds paused in the player's blocks: the fade-out, then the high-pass filter's tail.
    for (int b = 0; b < 700; ++b)
        block(128);
    const double frozen = deck->stack().position();
    block(128);
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 128; ++f)
            ASSERT_EQ(output[size_t(c)][size_t(f)], 0.0f) << "channel " << c << " frame " << f;
    EXPECT_EQ(deck->stack().position(), frozen);

    post(new PlaybackEvents::Play);
    // `last` is carried over from block to block, so a step at a block border counts as much as
    // one inside a block. It starts at zero because the block before was checked to be silent.
    float last = 0.0f, steepest = 0.0f;
    for (int b = 0; b < 8; ++b) {
        block(128);
        for (int f = 0; f < 128; ++f) {
            steepest = std::max(steepest, std::fabs(output[0][size_t(f)] - last));
            last = output[0][size_t(f)];
        }
    }
    // A 441 Hz sine of amplitude 0.5 moves by at most 0.0315 a frame; its fade-in adds 0.0006.
    EXPECT_LT(steepest, 0.035f);
    // The buffer now holds the eighth block, frames 896 to 1023 after Play, which lies past the
    // 882 frames of the fade-in. The 441 Hz sine repeats every 100 frames, so 128 frames are sure
    // to contain its peak.
    EXPECT_GT(peak(0, 128), 0.45f) << "back at full level";
    // The position advances during the fade-in as well: 1024 frames are 1024 / 22050 = 0.0464
    // beats, counted from the first frame after Play.
    EXPECT_NEAR(deck->stack().position() - frozen, 8 * 128 / 22050.0, 1e-6) << "on from where it stopped";
}

TEST_F(TrackDeckTest, UnLoadGivesSilence)
{
    load();
    post(new PlaybackEvents::Play);
    block(2048);
    // The unload event brings the reader that takes the track's place, so the deck is never
    // without one. Unloading also has to stop the transport and put the default beat grid back,
    // which the last checks confirm.
    auto* unload = new TrackDeckEvents::UnLoad;
    unload->reader = dummyBeatAudioReader();
    post(unload);
    block(512);
    // Only the high-pass filter's tail is left, and it dies away.
    EXPECT_LT(peak(0, 512), 0.02f);
    block(4096);
    EXPECT_LT(peak(3584, 4096), 1e-3f);
    EXPECT_EQ(deck->reader(), dummyBeatAudioReader());
    EXPECT_FALSE(deck->stack().isRunning());
    EXPECT_EQ(deck->stack().beatGrid(), deck->stack().defaultBeatGrid());
}

TEST_F(TrackDeckTest, SamplePositionOnlyOnChangeAndMidiSamplePositionEveryBlock)
{
    int notices = 0;
    auto translator =
        translatorAs<LockFreeRingBufferTranslator>(map->findProperty("/Private/Deck1/SamplePosition"));
    ASSERT_TRUE(translator);
    QObject::connect(translator.get(), &LockFreeRingBufferTranslator::changed, [&] { ++notices; });
    load();
    // The first block after a load writes a record although nothing moves, because the position is
    // new to the reader of the ring. The second block finds it unchanged and writes none, while
    // the MIDI ring gets a record for both.
    block(1000);
    block(1000);
    auto records = sampleRecords();
    ASSERT_EQ(records.size(), 1u) << "a deck standing still writes no new record";
    EXPECT_EQ(notices, 1);
    EXPECT_DOUBLE_EQ(records[0].duration, 1000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(records[0].time, 2.5);
    auto midi = midiRecords();
    ASSERT_EQ(midi.size(), 2u);
    EXPECT_DOUBLE_EQ(midi[1][4], 1000.0 / 44100.0);
    EXPECT_DOUBLE_EQ(midi[1][5], 2.5);

    // A jump must not look like movement. The previous position is set to the destination as well,
    // 176400 for both, so whoever reads the record sees no span from the old place to the new one.
    post(new JumpEvents::Jump(8.0));
    block(512);
    records = sampleRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_DOUBLE_EQ(records[0].current, 8 * 22050.0);
    EXPECT_EQ(records[0].previous, records[0].current) << "after a jump";
    EXPECT_EQ(records[0].previousSlip, records[0].slip);
    EXPECT_EQ(records[0].slipActive, 0);

    post(new PlaybackEvents::Play);
    block(512);
    block(512);
    records = sampleRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].previous, records[0].current);
    EXPECT_NEAR(records[1].current - records[1].previous, 512.0, 1e-6);
    // The MIDI ring was last drained before the jump, so it holds three records: the jump's block
    // and the two playing ones. Index 2 therefore belongs to the same block as records[1].
    midi = midiRecords();
    ASSERT_EQ(midi.size(), 3u);
    EXPECT_DOUBLE_EQ(midi[2][1], records[1].current);
}

TEST_F(TrackDeckTest, NothingIsPublishedWithoutALiveEngineTimer)
{
    load();
    post(new PlaybackEvents::Play);
    // Drops the fixture's reference to the timer while the deck lives on. The deck must notice
    // that the timer is gone and skip both rings, yet keep rendering.
    timer = nullptr; // the engine is going away
    block(512);
    EXPECT_EQ(sampleRing->filled(), 0);
    EXPECT_EQ(midiRing->filled(), 0);
    EXPECT_GT(deck->stack().position(), 0.0) << "rendering goes on";
}

namespace {
// With 100 bytes a ring holds one sample record of 72, since two would need 144, or two MIDI
// records of 48, since three would need 144 as well. Records go in whole or not at all.
struct SmallRingTrackDeckTest : TrackDeckTest
{
    SmallRingTrackDeckTest() : TrackDeckTest(100) {}
};
} // namespace

TEST_F(SmallRingTrackDeckTest, FullRingsRefuseOrDropRecords)
{
    load();
    post(new PlaybackEvents::Play);
    for (int i = 0; i < 3; ++i)
        block(64);
    EXPECT_EQ(sampleRing->filled(), 72) << "a full ring refuses the record";
    EXPECT_EQ(midiRing->filled(), 96) << "the third MIDI record is dropped";
    EXPECT_EQ(sampleRecords().size(), 1u);
    // Only the sample ring was drained just before, so this block has room for one record of 72
    // bytes again. A refused record must not keep later changes from being written.
    block(64);
    EXPECT_EQ(sampleRing->filled(), 72) << "room again: the next change is written";
}

TEST_F(TrackDeckTest, BeatJumpWaitsForTheDestinationToBePreBuffered)
{
    load();
    block(64);
    // While the provider reports the destination as not pre-buffered, the requests are held and
    // the position stays at 0. The second request arrives while the first is pending, and both are
    // carried out as one jump of 4 + 2 = 6 beats. The last block shows that the sum is used up and
    // not applied again. The deck isn't playing, so the position can be compared exactly.
    provider.preBuffered = false;
    post(new JumpEvents::JumpByBeats(4.0));
    block(64);
    post(new JumpEvents::JumpByBeats(2.0));
    block(64);
    EXPECT_EQ(deck->stack().position(), 0.0);
    provider.preBuffered = true;
    block(64);
    EXPECT_EQ(deck->stack().position(), 6.0) << "the requests add up into one jump";
    block(64);
    EXPECT_EQ(deck->stack().position(), 6.0);
}

TEST_F(TrackDeckTest, ANullScratchHubFallsBackToThePlaceholder)
{
    deck->setScratchInterface(nullptr);
    load();
    block(64);
    EXPECT_DOUBLE_EQ(deck->scratchInterface().rate(), 120.0);
}

namespace {
// Writes the calls of interest into one string, so a single comparison covers which calls were
// made, with which argument and in what order. T stands for a tempo sync request, R1 and R0 for a
// master release with early true or false.
struct RecordingSyncControl : DeckSyncControlInjection, vey::refcounted
{
    void requestTempoSync() override { requests += "T"; }
    void requestTempoSyncUnlessMaster() override {}
    void requestMasterRelease(bool early) override { requests += early ? "R1" : "R0"; }
    void requestMasterReleaseAndTempoSync() override {}
    bool isSynced() override { return true; }
    bool isMaster() override { return false; }
    void scratchStarted(bool) override {}
    void refreshSyncState() override {}
    std::string requests;
};
} // namespace

TEST_F(TrackDeckTest, SyncRequestsReachTheSyncControl)
{
    auto sync = vey::makeRefcounted<RecordingSyncControl>();
    deck->setSyncControl(sync, true);
    // The first R0 in the expected string is recorded before any release event is sent, so it
    // comes from handing over the control or from handling this tempo request. T follows, then the
    // R0 of the release sent while the deck is master. The same release after setSyncMaster(false)
    // adds nothing, and the early one adds R1.
    SyncEvents::RequestSwitchToTempoSync toTempo;
    deck->events().sendAudioSide(toTempo);
    SyncEvents::RequestDisableMaster release(false);
    deck->events().sendAudioSide(release);
    deck->setSyncMaster(false);
    deck->events().sendAudioSide(release); // a deck that is not master passes only true
    SyncEvents::RequestDisableMaster releaseEarly(true);
    deck->events().sendAudioSide(releaseEarly);
    EXPECT_EQ(sync->requests, "R0TR0R1");

    SyncEvents::TransportRunningChanged running(false);
    deck->events().sendAudioSide(running);
    EXPECT_TRUE(deck->isTransportStopped());
}

TEST_F(TrackDeckTest, RenderingAPlayingDeckAllocatesAndFreesNothing)
{
    load();
    post(new PlaybackEvents::Play);
    // Eight blocks through the complete path, idle pass included, come before the counting, so the
    // load, the 882-frame fade-in and first-use work lie outside it. The counted loop leaves out
    // processEvents, which belongs to the control side.
    for (int i = 0; i < 8; ++i)
        block(512);
    float* outs[2] = {output[0].data(), output[1].data()};
    alloccount::Scope count;
    for (int i = 0; i < 16; ++i) {
        deck->events().tryDispatch();
        deck->process(0, nullptr, 2, outs, 512, nullptr, nullptr);
    }
    EXPECT_EQ(count.allocations(), 0);
    EXPECT_EQ(count.frees(), 0);
    // Shows that the counted blocks really played: the eight warm-up blocks alone give no more
    // than 8 * 512 / 22050 = 0.186 beats.
    EXPECT_GT(deck->stack().position(), 8 * 512 / 22050.0);
}

// A roll, slip mode and a held slice running and ending inside the blocks: the wraps, the slip
// position's returns and the events they send stay on the stack.
TEST_F(TrackDeckTest, PerformanceActionsAllocateAndFreeNothing)
{
    load();
    post(new PlaybackEvents::Play);
    post(new SlipModeEvents::ActiveChangeEvent(true));
    for (int i = 0; i < 8; ++i)
        block(512);
    float* outs[2] = {output[0].data(), output[1].data()};
    EventManager& bus = deck->events();
    // Posted before counting: posting is the control side's allocation, not the audio thread's.
    const std::vector<Event*> actions = {new LoopRollEvents::DividerChange(32),
                                         new LoopRollEvents::DividerChange(0),
                                         new SlicerEvents::Activate,
                                         new SlicerEvents::PlaySlice(3),
                                         new SlicerEvents::StopSlicing,
                                         new ScratchEvents::Start,
                                         new ScratchEvents::Stop};
    long allocations = 0, frees = 0;
    for (Event* action : actions) {
        // Posting hands the event over to the bus, so the pointer in the list must not be used
        // again afterwards. Each action then gets eight blocks, 4096 frames, to take effect before
        // the next one is posted.
        bus.post(action);
        {
            alloccount::Scope count;
            for (int i = 0; i < 8; ++i) {
                bus.tryDispatch();
                deck->process(0, nullptr, 2, outs, 512, nullptr, nullptr);
            }
            allocations += count.allocations();
            frees += count.frees();
        }
        // The control side takes the answered event back, outside the audio thread.
        bus.dispatch();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    // The divider of 0 has ended the roll. StopSlicing ends the held slice but leaves the slicer
    // itself switched on.
    EXPECT_FALSE(deck->stack().loopRollModifier().isActive());
    EXPECT_TRUE(deck->stack().slicerModifier().isOn());
}

namespace {

// Decks over one file-backed track, each rendered in blocks of its own length, driven by the same
// events at the same frames: what a deck plays must not depend on how long its blocks are.
struct BlockLengthRig
{
    // 882000 frames are 20 s, exactly the 40 beats of 22050 frames that the grid below is given.
    static constexpr int Frames = 20 * 44100;
    // A frame count that is a whole number of blocks of every length below.
    static constexpr int Step = 9600;

    BlockLengthRig()
    {
        registerMappingTranslators();
        const QString path = folder.path() + "/tone.flac";
        // A tone that is not a multiple of the block, and a click on every beat at 120 BPM.
        EXPECT_TRUE(fixtures::writeFlac(path, 2, Frames,
                                        [](int channel, int64_t frame) {
                                            const double t = double(frame) / 44100.0;
                                            // The channel number shifts the phase, so left and
                                            // right differ and swapped channels would show up. The
                                            // sum stays below 0.7, and 0.7 * 20000 = 14000 fits 16
                                            // bits.
                                            double v = 0.4 * std::sin(2.0 * M_PI * 331.0 * t + channel);
                                            if (frame % 22050 < 300)
                                                v += 0.3 * std::sin(2.0 * M_PI * 2000.0 * t);
                                            return int16_t(std::lround(20000.0 * v));
                                        },
                                        {}));
        info.setSampleRate(44100.0f);
        // The length of 1 has to stay first, because the comparison takes decks[0] as its
        // reference. Step must divide by every length: 9600 is 75 blocks of 128 and 32 blocks of
        // 300.
        for (int length : {1, 128, 300}) {
            Deck d;
            d.length = length;
            d.source = std::make_unique<DeckDirectAccessSource>(createAudioReader(formats, path));
            d.deck = vey::makeRefcounted<TrackDeck>(0, nullptr, map, nullptr, 1);
            d.deck->setStreamInfo(&info);
            // With time stretching, as the decks are made: plain playback goes through the fader.
            auto reader = std::make_shared<BeatAudioReader>(d.source.get(), true, constantGrid(120.0, 40));
            reader->setSampleRate(44100.0);
            auto* load = new TrackDeckEvents::Load;
            load->reader = reader;
            load->beatGrid = constantGrid(120.0, 40);
            d.deck->events().post(load);
            // The reader keeps a plain pointer to the source. Moving the deck into the vector
            // moves the unique_ptr but not the source it owns, so that pointer stays valid.
            decks.push_back(std::move(d));
        }
    }
    ~BlockLengthRig()
    {
        // All decks are let go first and the pending garbage is processed next, while the sources
        // still exist. The readers refer to those sources by plain pointer, so the sources must
        // outlive whatever the decks leave behind.
        for (Deck& d : decks)
            d.deck = nullptr;
        vey::GarbageCollection::instance()->processPending(false);
    }

    // Every deck needs an event object of its own because its bus takes the event over. The
    // arguments are passed by value and copied into each one.
    template <class E, class... A> void post(A... args)
    {
        for (Deck& d : decks)
            d.deck->events().post(new E(args...));
    }
    // For events whose fields are set after construction. The caller has to pass a real
    // std::function: a bare lambda would match the variadic overload better, which would then try
    // to construct E from the lambda.
    template <class E> void post(std::function<void(E&)> fill)
    {
        for (Deck& d : decks) {
            auto* e = new E;
            fill(*e);
            d.deck->events().post(e);
        }
    }

    // `steps` times Step frames; false when the audio a deck needs was not decoded in time.
    bool render(int steps)
    {
        for (int s = 0; s < steps; ++s) {
            for (Deck& d : decks) {
                // Decoding runs apart from rendering, so audio that came late would make the decks
                // differ by chance. Waiting for the current position and for 30000 frames ahead
                // covers the step: at +6 % it uses 9600 * 1.06 = 10176 frames. Positions outside
                // the track are not waited for, as they could never become playable.
                const double at = d.deck->reader()->currentSamplePosition();
                for (double frame : {at, at + 30000.0})
                    if (frame >= 0.0 && frame < Frames - 1.0 &&
                        !qm25test::waitUntil([&] { return d.source->canPlayAt(int64_t(frame)); }))
                        return false;
                // Dispatching once per step, not once per block, makes an event take effect at the
                // same frame in every deck, whatever its block length.
                d.deck->events().tryDispatch();
                std::vector<float> left(static_cast<size_t>(Step)), right(static_cast<size_t>(Step));
                for (int f = 0; f < Step; f += d.length) {
                    float* outs[2] = {left.data() + f, right.data() + f};
                    d.deck->process(0, nullptr, 2, outs, d.length, nullptr, nullptr);
                }
                d.deck->processEvents();
                d.left.insert(d.left.end(), left.begin(), left.end());
                d.right.insert(d.right.end(), right.begin(), right.end());
            }
        }
        return true;
    }

    struct Deck
    {
        int length = 0;
        std::unique_ptr<DeckDirectAccessSource> source;
        vey::refptr<TrackDeck> deck;
        std::vector<float> left, right;
    };
    QTemporaryDir folder;
    veyFileFormats formats;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    wzStreamInfo info;
    std::vector<Deck> decks;
};

} // namespace

TEST(TrackDeckBlocks, LongBlocksPlayWhatFrameByFramePlays)
{
    BlockLengthRig rig;
    ASSERT_TRUE(rig.render(1));
    rig.post<PlaybackEvents::Play>();
    ASSERT_TRUE(rig.render(4)); // the fade-in, then plain playback at the track's tempo
    rig.post<PlaybackEvents::PlaybackTempoChange>(127.2, 120.0);
    ASSERT_TRUE(rig.render(8)); // +6 %: between the frames
    // A loop whose edges fall inside blocks, wrapped many times, then let go of.
    const double at = rig.decks[0].deck->stack().position();
    // The loop is 0.5774 beats, about 12732 track frames, long. Twelve steps at +6 % cover about
    // 122112 track frames, so it wraps about nine times. The start comes from decks[0] and is used
    // for all decks, so they get identical edges.
    rig.post<LoopEvents::CreateLoopAt>(std::function<void(LoopEvents::CreateLoopAt&)>(
        [at](LoopEvents::CreateLoopAt& e) { e.loop.set(at + 0.3137, at + 0.8911); }));
    ASSERT_TRUE(rig.render(12));
    rig.post<LoopEvents::Disable>();
    ASSERT_TRUE(rig.render(3));
    // A stop fades out and stands; play again; then on to the track's end, where it stands too.
    rig.post<PlaybackEvents::Stop>();
    ASSERT_TRUE(rig.render(3));
    rig.post<PlaybackEvents::Play>();
    ASSERT_TRUE(rig.render(3));
    // The destination decoded first, as a beat jump would wait for it.
    for (auto& d : rig.decks)
        for (int64_t frame : {int64_t(38.9 * 22050.0), int64_t(38.9 * 22050.0) + 20000})
            ASSERT_TRUE(qm25test::waitUntil([&] { return d.source->canPlayAt(frame); }));
    // Beat 38.9 leaves 1.1 beats, or 24255 frames, before the track's end. Six steps are 57600
    // frames, so the decks run well past it and the last sample must be silent.
    rig.post<JumpEvents::Jump>(38.9);
    ASSERT_TRUE(rig.render(6));

    const auto& frameByFrame = rig.decks[0];
    // Without this check, decks that were all silent would agree with each other and pass.
    EXPECT_GT(*std::max_element(frameByFrame.left.begin(), frameByFrame.left.end()), 0.3f);
    EXPECT_LT(std::fabs(frameByFrame.left.back()), 1e-6f) << "past the end";
    for (size_t d = 1; d < rig.decks.size(); ++d) {
        SCOPED_TRACE(testing::Message() << "blocks of " << rig.decks[d].length);
        ASSERT_EQ(rig.decks[d].left.size(), frameByFrame.left.size());
        for (size_t i = 0; i < frameByFrame.left.size(); ++i) {
            // Compared for exact equality, without a tolerance. The first difference ends the
            // test, since every later frame would probably differ too.
            ASSERT_EQ(rig.decks[d].left[i], frameByFrame.left[i]) << "frame " << i;
            ASSERT_EQ(rig.decks[d].right[i], frameByFrame.right[i]) << "frame " << i;
        }
    }
}

namespace {

// The sine, also readable by the stretcher; counts the pre-buffer requests that reach it.
struct StretchableSine : SineProvider, ElastiqueSampleProvider
{
    // Atomic because requests can come from the audio thread as well as from the test's own.
    std::atomic<int> preBuffers{0};
    void createPreBufferAt(int64_t, int) override { preBuffers.fetch_add(1); }
    void readFrames(float** channels, int count, int64_t first, int frames) override
    {
        for (int c = 0; c < count; ++c)
            for (int i = 0; i < frames; ++i)
                channels[c][i] = float(expected(double(first + i), c));
    }
    int readFrameAt(int64_t frame, int n, float* out) override
    {
        readInterpolated(n, out, double(frame));
        return 1;
    }
    void readInterpolated(int n, float* out, double position) override
    {
        // The base is named explicitly, here and in the forwards below, because an unqualified
        // call would come back to this override and never end.
        SineProvider::readInterpolated(n, out, position);
    }
    double sampleRate() override { return SineProvider::sampleRate(); }
    double lengthInFrames() override { return SineProvider::lengthInFrames(); }
    int numChannels() override { return SineProvider::numChannels(); }
    void prefetch(double) override {}
    bool hasSource() override { return true; }
    void setDirection(int, double) override {}
    double forwardPosition(double p) override { return p; }
};

// A stretch kit whose every processing step fails, so that the key-locked deck falls back to
// plain playback as soon as it plays.
class FailingKit : public ElastiqueKit
{
public:
    int framesPerBlock() const override { return 64; }
    void setFactors(float, float) override {}
    int inputFramesNeeded() override { return 64; }
    int preFramesNeeded() override { return 0; }
    int preProcess(const float* const*, int, float* const*, int) override { return 0; }
    int processData(const float* const*, int) override { return 0; }
    int processingSteps() override { return 1; }
    // This is the step that fails; the other calls report zero. Together with a creator that
    // returns 0, the kit looks usable until the deck first processes audio with it.
    int processStep() override { return -7; }
    int processedOutput(float* const*, int) override { return 0; }
    int64_t consumedInput() const override { return 0; }
    void reset() override {}
};

} // namespace

// Tracks load and unload on the control side while the audio side plays each one key-locked
// through a stretcher that fails, in slip mode: the idle pass tells of the fall-back from the
// stretcher each load hands over, and it and the controls pre-buffer through the reader the load
// handed over, never through the audio side's own references, which each load replaces.
TEST_F(TrackDeckTest, TheIdlePassReportsAndPreBuffersThroughWhatEachLoadHandsOver)
{
    StretchableSine sine;
    const ElastiqueKitCreator failing = [](std::unique_ptr<ElastiqueKit>& kit, int, float, int, float) {
        kit = std::make_unique<FailingKit>();
        return 0;
    };
    qm25test::MessageCapture log;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // This splits the work of block() between two threads: dispatch and rendering here, posting
    // and the idle pass on the test's thread. The output buffers belong to this thread until it is
    // joined.
    std::thread audio([&] {
        float* outs[2] = {output[0].data(), output[1].data()};
        while (!stop.load()) {
            deck->events().tryDispatch();
            deck->process(0, nullptr, 2, outs, 256, nullptr, nullptr);
            blocks.fetch_add(1);
        }
    });
    const auto idleUntil = [&](const std::function<bool()>& done) {
        return qm25test::waitUntil(
            [&] {
                // Each poll runs an idle pass, so waiting also does the control side's share of
                // the work that the condition depends on.
                deck->processEvents();
                return done();
            },
            std::chrono::seconds(20));
    };
    post(new SlipModeEvents::ActiveChangeEvent(true));
    const int loads = 12;
    for (int i = 0; i < loads; ++i) {
        auto stretching = std::make_shared<BeatAudioReader>(&sine, true, constantGrid(120.0), failing);
        stretching->setSampleRate(44100.0);
        auto* e = new TrackDeckEvents::Load;
        e->reader = std::move(stretching);
        e->beatGrid = constantGrid(120.0);
        post(e);
        post(new PlaybackEvents::Play);
        // Every fourth round queues an unload right behind Play, so the audio side may take load,
        // play and unload in one dispatch.
        if (i % 4 == 3) {
            auto* unload = new TrackDeckEvents::UnLoad;
            unload->reader = dummyBeatAudioReader();
            post(unload);
        }
        // A cue control's request right after the load, before the audio side took it.
        TimeStretchingEvents::CreatePreBufferAt request;
        request.beatPosition = 8.0;
        request.purpose = 2;
        deck->events().send(request);
        // An empty queue alone doesn't show that the deck has rendered with the new reader, so at
        // least five more blocks must finish as well.
        const int from = blocks.load();
        ASSERT_TRUE(idleUntil([&] { return deck->events().queued() == 0 && blocks.load() > from + 4; }));
    }
    const bool told = idleUntil([&] { return log.contains("Playing without time stretching"); });
    stop = true;
    audio.join();
    deck->processEvents();
    EXPECT_TRUE(told);
    // The message may appear at most once per load, however many blocks and idle passes follow the
    // failure.
    EXPECT_LE(log.count("Playing without time stretching"), loads);
    EXPECT_GT(sine.preBuffers.load(), 0);
}

namespace {

// The sine, keeping the frame of the last pre-buffer a cue control asks of it.
struct PreBufferedSine : SineProvider
{
    static constexpr int CuePurpose = 2;
    std::atomic<int64_t> lastCueFrame{-1};
    void createPreBufferAt(int64_t frame, int purpose) override
    {
        // Other purposes are ignored, because the slip position's own pre-buffers on the idle pass
        // would otherwise overwrite the frame that the test wants to read. A value of -1 means
        // that no cue request has arrived.
        if (purpose == CuePurpose)
            lastCueFrame.store(frame);
    }
};

} // namespace

// The control side pre-buffers (a cue control's requests, the slip position on the idle pass)
// while the audio side plays and installs one grid update after another: it reads each beat
// through the grid the update handed over, never through the reader's own, which the audio side
// replaces meanwhile; once an update is taken, a request lands where that grid puts the beat.
TEST_F(TrackDeckTest, ControlSidePreBuffersReadTheGridEachUpdateHandsOver)
{
    PreBufferedSine sine;
    auto played = std::make_shared<BeatAudioReader>(&sine, false, constantGrid(120.0));
    played->setSampleRate(44100.0);
    post(new StackEvents::SetDeckIndex(0));
    auto* load = new TrackDeckEvents::Load;
    load->reader = std::move(played);
    load->beatGrid = constantGrid(120.0);
    post(load);
    post(new SlipModeEvents::ActiveChangeEvent(true));
    post(new PlaybackEvents::Play);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        float* outs[2] = {output[0].data(), output[1].data()};
        while (!stop.load()) {
            deck->events().tryDispatch();
            deck->process(0, nullptr, 2, outs, 256, nullptr, nullptr);
            blocks.fetch_add(1);
        }
    });
    const auto cueRequest = [&](double beat) {
        TimeStretchingEvents::CreatePreBufferAt request;
        request.beatPosition = beat;
        request.purpose = PreBufferedSine::CuePurpose;
        deck->events().send(request);
    };
    const auto idleUntil = [&](const std::function<bool()>& done) {
        return qm25test::waitUntil(
            [&] {
                // Every poll sends a request for beat 8, so requests keep coming while the audio
                // thread is swapping grids. The checks use beat 16 so that these can't be mistaken
                // for the one being checked.
                cueRequest(8.0);
                deck->processEvents();
                return done();
            },
            std::chrono::seconds(20));
    };
    ASSERT_TRUE(idleUntil([&] { return deck->events().queued() == 0; }));
    // The request is handled before send returns, so the frame can be read on the next line.
    cueRequest(16.0);
    EXPECT_EQ(sine.lastCueFrame.load(), 16 * 22050) << "through the grid the load handed over";
    double bpm = 120.0;
    for (int i = 0; i < 24; ++i) {
        // The tempo runs from 100 to 130 BPM in steps of 5 and starts over, so neighbouring
        // updates always differ and a stale grid gives a wrong frame. At i = 3 it is 115 BPM,
        // which puts beat 16 at 16 * 60 / 115 * 44100, or frame 368139 once truncated; the 110 BPM
        // grid before it would give 384872.
        bpm = 100.0 + 5.0 * (i % 7);
        auto* update = new BeatGridEvents::BeatGridUpdated;
        update->newGrid = constantGrid(bpm);
        update->originalTempo = bpm;
        update->deckIndex = 0;
        post(update);
        cueRequest(8.0);
        const int from = blocks.load();
        ASSERT_TRUE(idleUntil([&] { return deck->events().queued() == 0 && blocks.load() > from + 2; }));
        cueRequest(16.0);
        EXPECT_EQ(sine.lastCueFrame.load(), int64_t(16.0 * 60.0 / bpm * 44100.0)) << bpm << " BPM";
    }
    stop = true;
    audio.join();
    deck->processEvents();
}
