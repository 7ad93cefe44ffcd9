#include "engine/tests/DeckTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/TestSyncable.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/preferences/InstantDoubleControl.h>
#include <engine/root/TesselEngine.h>
#include <engine/root/TesselTimer.h>
#include <engine/sync/SyncUpdater.h>

#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace deckprops;

namespace {

class TesselTimerTest : public ::testing::Test
{
protected:
    TesselTimerTest()
    {
        registerMappingTranslators();
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(2, 0, 8));
        timer = vey::makeRefcounted<TesselTimer>(map);
        engine = vey::makeRefcounted<TesselEngine>();
        engine->setStateMap(map);
        engine->attachTimer(timer);
        TesselAudioInfo info;
        info.sampleRate = 44100;
        info.bufferSize = 512;
        engine->setAudioInfo(info);
    }
    void block(uint32_t frames)
    {
        engine->processBlock(pair, outputs, pair, pair, pair, nullptr, nullptr, frames);
    }
    void setDouble(const char* path, double value)
    {
        Property* p = map->findProperty(path).get();
        if (p->currentValue().type != StateTag::Double)
            p->setState(StateValue::makeDouble());
        deckprops::setDouble(p, value);
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<TesselTimer> timer;
    vey::refptr<TesselEngine> engine;
    float left[8192] = {}, right[8192] = {};
    ChannelPair pair{left, right};
    float* outputs[2] = {left, right};
};

struct Repeats : Tessel::Utils::TimedRepeater
{
    using TimedRepeater::TimedRepeater;
};

} // namespace

TEST_F(TesselTimerTest, BlocksHandTheClockToTheFallbackAndBack)
{
    block(512);
    EXPECT_EQ(timer->time(), 0.0); // not ready: nothing moves
    EXPECT_FALSE(engine->blockStarted());
    engine->setReady(true);

    struct Step
    {
        uint32_t frames;
        bool fallbackRunningBefore;
        bool advances;
        bool requestedAfter;
    };
    const Step steps[] = {
        {512, false, true, false},
        {8192, false, true, true},  // longer than 0.1 s: advances and asks for the fallback
        {8192, true, false, true},  // the fallback drives the clock
        {4410, true, false, false}, // exactly 0.1 s is short: the fallback is let go
        {4410, false, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frames);
        ASSERT_EQ(timer->fallbackRunning(), s.fallbackRunningBefore);
        const double before = timer->time();
        block(s.frames);
        EXPECT_EQ(timer->time() > before, s.advances);
        if (s.advances) {
            EXPECT_NEAR(timer->time() - before, s.frames / 44100.0, 1e-12);
        }
        EXPECT_EQ(timer->fallbackRequested(), s.requestedAfter);
        engine->idle(); // starts or stops the fallback timer
    }
    EXPECT_TRUE(engine->blockStarted());
    EXPECT_EQ(engine->largestBlock(), 8192u);

    // While it runs, the fallback advances the clock by 0.1 s per step.
    block(8192);
    engine->idle();
    ASSERT_TRUE(timer->fallbackRunning());
    const double before = timer->time();
    EXPECT_TRUE(qm25test::waitUntil([&] { return timer->time() >= before + 0.19; }));
    EXPECT_NEAR(std::fmod(timer->time() - before + 1e-9, 0.1), 0.0, 1e-6);
}

TEST_F(TesselTimerTest, FlashStatesFollowTheBeat)
{
    setDouble("/Engine/Master/MasterTempo", 120.0);
    setDouble("/Engine/Deck1/CurrentBPM", 120.0);
    map->findProperty("/Engine/Deck1/Track/SongAnalyzed")
        ->setState(StateValue::makeTwoStateValueOn("No", "Yes"));
    map->findProperty("/Engine/Deck1/Track/ButtonFlashState")
        ->setState(StateValue::makeTwoStateValue("Off", "On", false));
    Property* global = map->findProperty("/Engine/Master/GlobalButtonFlashState").get();
    Property* fast = map->findProperty("/Engine/Master/GlobalButtonFlashStateFast").get();
    Property* deck = map->findProperty("/Engine/Deck1/Track/ButtonFlashState").get();
    // Deck 2 is analysed but has reported no tempo: its phase stays where it is.
    map->findProperty("/Engine/Deck2/Track/SongAnalyzed")
        ->setState(StateValue::makeTwoStateValueOn("No", "Yes"));

    // At 120 BPM a beat is 0.5 s: sample in the middle of each eighth of a second.
    timer->advance(0.0625);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const double t = 0.0625 + 0.125 * k;
        const double inBeat = std::fmod(t, 0.5);
        timer->updateFlashProperties();
        EXPECT_EQ(isOn(global), inBeat > 0.25);
        EXPECT_EQ(isOn(deck), inBeat <= 0.25);
        EXPECT_EQ(isOn(fast), k % 2 == 1);
        EXPECT_TRUE(timer->deckFlash(1));
        timer->advance(0.125);
    }

    // The master phase index overrides the beat: odd forces on, even forces off.
    map->findProperty("/Engine/Master/MasterPhase")
        ->setState(StateValue::fromQStringListWithIndex(3, 0, {"0", "1", "2", "3"}, false));
    timer->advance(0.001);
    EXPECT_TRUE(timer->globalFlash());
    setSelectedIndex(map->findProperty("/Engine/Master/MasterPhase").get(), 2);
    timer->advance(0.001);
    EXPECT_FALSE(timer->globalFlash());

    // A deck that is not analysed flashes with the master.
    setOn(map->findProperty("/Engine/Deck1/Track/SongAnalyzed").get(), false);
    timer->advance(0.001);
    EXPECT_EQ(timer->deckFlash(0), timer->globalFlash());
}

// Before any engine starts it, the estimated clock counts from the timer's making: a repeater
// fired then was due a thousandth of the machine's uptime late.
TEST(TesselTimerUnstarted, TheEstimatedClockStartsAtTheTimersMaking)
{
    registerMappingTranslators();
    const auto timer = vey::makeRefcounted<TesselTimer>(statetreetest::makeMap());
    EXPECT_LT(timer->estimatedTime(), 0.001);
}

TEST_F(TesselTimerTest, RepeatersAndReceivers)
{
    engine->setReady(true);
    std::vector<double> fired;
    Repeats repeater(timer, [&](TesselTimer*, double now, double) { fired.push_back(now); });
    repeater.fireOnStart = false;
    // Due from the estimated clock: a thousandth of the wall time since the last advance on top.
    repeater.firstDelay = 9.999;
    repeater.fire();
    EXPECT_GE(repeater.due, 9.999);
    EXPECT_LT(repeater.due, 10.0);
    std::vector<double> dueAfter;
    for (double t : {9.99, 10.0, 10.03, 10.07, 10.11, 10.125}) {
        timer->advance(t - timer->time());
        engine->idle();
        dueAfter.push_back(repeater.due);
    }
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_NEAR(fired[0], 10.0, 1e-9);
    EXPECT_NEAR(dueAfter[1], 10.05, 1e-9);
    EXPECT_NEAR(fired[1], 10.07, 1e-9);    // 10.03 was too early
    EXPECT_NEAR(dueAfter[3], 10.12, 1e-9); // counted from the dispatch, not the old due time
    EXPECT_NEAR(fired[2], 10.125, 1e-9);

    // A receiver added from inside another's onTime takes part from the next dispatch.
    struct Counting : TesselTimer::TimeReceiver
    {
        int calls = 0;
        void onTime(TesselTimer*, double, double) override { ++calls; }
        void attach(TesselTimer* t) { attachTo(t); }
    } late;
    struct Adding : TesselTimer::TimeReceiver
    {
        Counting* other = nullptr;
        void onTime(TesselTimer* t, double, double) override
        {
            if (other)
                other->attach(t);
            other = nullptr;
        }
        void attach(TesselTimer* t) { attachTo(t); }
    } adder;
    adder.other = &late;
    adder.attach(timer.get());
    engine->idle();
    EXPECT_EQ(late.calls, 0);
    engine->idle();
    EXPECT_EQ(late.calls, 1);
    repeater.cancel();
    const size_t before = fired.size();
    timer->advance(1.0);
    engine->idle();
    EXPECT_EQ(fired.size(), before);
}

TEST_F(TesselTimerTest, PostedCallsRunInOrderOnceEnabled)
{
    engine->setReady(true);
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 1000; ++i)
                timer->post([&order, t, i] { order.push_back(t * 1000 + i); });
        });
    for (auto& thread : threads)
        thread.join();
    engine->idle();
    EXPECT_TRUE(order.empty()); // posting is not enabled yet
    timer->setPostingEnabled(true);
    engine->idle();
    ASSERT_EQ(order.size(), 4000u);
    std::vector<int> last(4, -1);
    for (int v : order) {
        EXPECT_GT(v % 1000, last[size_t(v / 1000)]);
        last[size_t(v / 1000)] = v % 1000;
    }

    // Audio-thread calls run in the next block.
    int audio = 0;
    timer->postToAudioThread([&] { ++audio; });
    timer->postToAudioThread([&] { audio *= 10; });
    block(64);
    EXPECT_EQ(audio, 10);
    engine->idle(); // frees the spent nodes
}

TEST_F(TesselTimerTest, SyncGroupsStepEveryBlockAndAThrowStaysOnTheAudioThread)
{
    engine->setReady(true);
    auto member = vey::makeRefcounted<enginetest::TestSyncable>(128.0);
    engine->syncUpdater().setMaster(0, member);
    block(441);
    EXPECT_EQ(member->applied.load(), 1);
    EXPECT_EQ(member->lastFrames, 441);
    EXPECT_TRUE(member->lastWasMaster);
    EXPECT_DOUBLE_EQ(member->lastTempo, 128.0);
    EXPECT_NEAR(member->lastBeat, 441 * 128.0 / (44100.0 * 60.0), 1e-9);

    member->throwOnApply = true;
    const double before = timer->time();
    block(441);
    EXPECT_EQ(engine->failedBlocks(), 1);
    EXPECT_GT(timer->time(), before); // the rest of the block still ran
    engine->idle();                   // reports it off the audio thread
}

namespace {

struct FixedSource : BeatRecordSource
{
    double position = 0.0;
    BeatRecord beatRecord() override { return {0.0, 0.5, 120.0, position}; }
};

} // namespace

TEST_F(TesselTimerTest, InstantDoubleJumpsWhenTheTargetIsKnown)
{
    decktest::SineProvider provider;
    auto deck = vey::makeRefcounted<TrackDeck>(0, nullptr, map, timer.get(), 2);
    auto reader = std::make_shared<BeatAudioReader>(&provider, false, decktest::constantGrid(120.0));
    auto* load = new TrackDeckEvents::Load;
    load->reader = reader;
    load->beatGrid = decktest::constantGrid(120.0);
    decktest::deliver(deck->events(), load);
    auto request = vey::makeRefcounted<InstantDoubleControl>();
    FixedSource source;
    request->setLiveSources({&source});
    engine->addTrackDeck(deck, request);
    engine->setReady(true);
    decktest::Heard<InstantDoubleEvents::Jump> jumps(deck->events(), true);
    decktest::Heard<PlaybackEvents::Play> plays(deck->events(), true);

    // 22050 samples are one beat at 120 BPM.
    struct Case
    {
        int copyStep, sourceDeck;
        double target, loopStart, loopEnd, margin;
        bool jumps;
        double beat;
    };
    const Case cases[] = {
        {2, 1, 88200.0, 0, 0, 0, true, 4.0},
        {2, 0, 88200.0, 0, 0, 0, false, 0},         // no source 0: waits
        {2, 2, 88200.0, 0, 0, 0, false, 0},         // beyond the sources: waits
        {2, 1, 0.0, 0, 0, 0, false, 0},             // no position yet: waits
        {2, 1, 110250.0, 0, 88200.0, 0, true, 1.0}, // wraps into the loop
        {2, 1, 88000.0, 0, 88200.0, 500, false, 0}, // inside the margin: retried
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const int before = jumps.count;
        source.position = c.target;
        request->copiedLoopIn.store(c.loopStart);
        request->copiedLoopOut.store(c.loopEnd);
        request->margin.store(c.margin);
        request->sourceDeck.store(c.sourceDeck);
        request->play.store(true);
        request->copyStep.store(c.copyStep);
        block(64);
        EXPECT_EQ(jumps.count - before, c.jumps ? 1 : 0);
        EXPECT_EQ(request->copyStep.load(), c.jumps ? 0 : c.copyStep);
        if (c.jumps) {
            EXPECT_NEAR(jumps.values.back().value, c.beat, 1e-9);
        }
        request->copyStep.store(0);
    }
    EXPECT_EQ(plays.count, 2);

    // From a stored record, moved on by the time since it was taken.
    request->setStoredRecords({{0.0, 0.5, 120.0, 44100.0}}, 1'000'000'000);
    request->sourceClockOffset.store(500'000'000);
    request->copiedLoopOut.store(0.0);
    request->margin.store(0.0);
    timer->setHostTime(2.5e9); // one second after the record
    request->sourceDeck.store(1);
    request->copyStep.store(1);
    block(64);
    ASSERT_EQ(request->copyStep.load(), 0);
    EXPECT_NEAR(jumps.values.back().value, 4.0, 1e-9);
}
