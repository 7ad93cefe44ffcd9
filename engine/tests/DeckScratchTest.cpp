// Scratching a deck as a DJ does: the jog wheel and the waveform drag through their deck
// properties, blocks rendered, and the play position checked against the captured motion.

#include "engine/tests/EngineRig.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/modifiers/PositionModifierStack.h>
#include <engine/deck/modifiers/ScratchModifier.h>
#include <engine/deck/track/BeatAudioReader.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <engine/root/DeckControl.h>
#include <engine/scratch/MotorizedPlatterScratchControl.h>
#include <engine/scratch/ScratchControl.h>
#include <engine/scratch/TouchMoveScratchControl.h>

#include "translators/DeltaActionTranslator.h"
#include "translators/PlatterMidiTranslator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

using namespace deckprops;

namespace {

constexpr int Frames = 256;
// At the unanalysed file's 120 BPM a revolution moves 1.8 s: 3.6 beats.
constexpr double BeatsPerDegree = 3.6 / 360.0;

struct ScratchRig : enginetest::EngineRig
{
    ScratchRig()
        : EngineRig({1, "QM25", {".flac"}, [](StateMap& map) {
                         map.findProperty("/Configuration/InternalMixerMode")
                             ->setState(StateValue::makeString("true"));
                     }})
    {
    }
    Property* deckProp(const char* name) { return at(deck(0, name)); }
    ScratchControl& hub() { return *engine->decks()[0]->scratchControl(); }
    JogWheelScratchControl& jog() { return dynamic_cast<JogWheelScratchControl&>(*hub().controls()[0]); }
    MouseScratchControl& mouse() { return dynamic_cast<MouseScratchControl&>(*hub().controls()[1]); }
    double beat() { return track(0).trackDeck()->stack().position(); }
    void step()
    {
        block(Frames);
        engine->idle();
        rendered += Frames;
        for (float v : left())
            peak = std::max(peak, std::fabs(v));
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            step();
    }
    // A turn of the wheel, in hundredths of a degree, dated in the controller's seconds.
    void turn(float hundredths, double seconds)
    {
        auto t = translatorCast<DeltaActionTranslator>(deckProp("ExternalScratchWheelMove"));
        ASSERT_TRUE(t);
        if (hundredths >= 0.0f)
            t->incValue(hundredths, 1e9f, 0.0f, false, false, seconds);
        else
            t->decValue(-hundredths, 1e9f, 0.0f, false, false, seconds);
    }
    // Turns of `hundredths` every 10 ms for `count` turns, played in step with the blocks.
    void gesture(float hundredths, int count)
    {
        const long start = rendered;
        for (int k = 0; k < count; ++k) {
            turn(hundredths, clock);
            clock += 0.01;
            while (rendered < start + long(k + 1) * 441)
                step();
        }
    }
    long rendered = 0;
    double clock = 100.0;
    // The loudest sample of the main output since the test last cleared it.
    float peak = 0.0f;
};

} // namespace

TEST(DeckScratchTest, AHeldJogWheelMovesAPausedDeckAsTheWheelTurnsAndLetsGoOnRelease)
{
    ScratchRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    rig.steps(2);
    const double start = rig.beat();

    setOn(rig.deckProp("ExternalScratchWheelTouch"), true);
    rig.steps(1);
    EXPECT_EQ(rig.jog().scratchState(), ScratchControlBase::Scratch);
    EXPECT_EQ(rig.hub().holder(), &rig.jog());
    EXPECT_TRUE(rig.track(0).trackDeck()->stack().scratchModifier().isScratching());

    // The file is read ahead around the deck before anything can be heard of it (a busy machine
    // takes its time).
    ASSERT_TRUE(qm25test::waitUntil([&] {
        rig.step();
        const auto& reader = rig.track(0).trackDeck()->stack().reader();
        return reader && reader->canPlayAt(rig.beat() + 0.5);
    }));
    // Held still: silent.
    rig.steps(10);
    rig.peak = 0.0f;
    rig.steps(5);
    EXPECT_LT(rig.peak, 1e-3f);
    // Half a revolution forward, in 36-degree turns, heard as it moves.
    rig.gesture(3600.0f, 5);
    EXPECT_GT(rig.peak, 0.01f) << "the scratch is heard";
    rig.steps(10);
    const double forward = rig.beat() - start;
    EXPECT_GT(forward, 0.0);
    // The deck plays exactly the interpolated angle, which approaches the wheel's.
    EXPECT_NEAR(forward, rig.jog().angle() * BeatsPerDegree, 1e-9);
    EXPECT_GT(rig.jog().angle(), 180.0 * 0.6);
    EXPECT_LT(rig.jog().angle(), 180.0 + 0.3);
    // Mouse input is dropped while the jog holds the deck.
    setOn(rig.deckProp("MouseScratchTouch"), true);
    rig.steps(1);
    EXPECT_FALSE(rig.mouse().touched());
    setOn(rig.deckProp("MouseScratchTouch"), false);

    // And back again: the deck returns with the wheel.
    const double angleBefore = rig.jog().angle();
    rig.gesture(-3600.0f, 5);
    rig.steps(10);
    EXPECT_LT(rig.jog().angle(), angleBefore);
    EXPECT_NEAR(rig.beat() - start, rig.jog().angle() * BeatsPerDegree, 1e-9);

    // Let go at a standstill: the scratch ends and the connection is free.
    rig.steps(20);
    setOn(rig.deckProp("ExternalScratchWheelTouch"), false);
    rig.steps(2);
    EXPECT_EQ(rig.jog().scratchState(), ScratchControlBase::Idle);
    EXPECT_FALSE(rig.hub().holder());
    EXPECT_FALSE(rig.track(0).trackDeck()->stack().scratchModifier().isScratching());
    const double released = rig.beat();
    rig.steps(20);
    EXPECT_EQ(rig.beat(), released) << "a paused deck stays where it was left";
}

TEST(DeckScratchTest, AMoveOnAPausedDeckMovesItAndEndsAfterThreeHundredMillisecondsWithoutInput)
{
    ScratchRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    rig.steps(2);
    const double start = rig.beat();
    rig.gesture(3600.0f, 3);
    EXPECT_EQ(rig.jog().scratchState(), ScratchControlBase::MovePaused);
    rig.steps(10);
    EXPECT_GT(rig.beat(), start);
    EXPECT_NEAR(rig.beat() - start, rig.jog().angle() * BeatsPerDegree, 1e-9);
    // 300 ms are 52 blocks: the move ends and the deck is free again.
    rig.steps(60);
    EXPECT_EQ(rig.jog().scratchState(), ScratchControlBase::Idle);
    EXPECT_FALSE(rig.hub().holder());
}

TEST(DeckScratchTest, ABlockLongerThanTheAngleBufferStaysInsideIt)
{
    ScratchRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    rig.steps(2);
    setOn(rig.deckProp("ExternalScratchWheelTouch"), true);
    rig.steps(1);
    rig.turn(36000.0f, rig.clock);
    rig.turn(36000.0f, rig.clock + 0.01);
    const int longBlock = ScratchControlBase::AngleBufferFrames * 2;
    for (int i = 0; i < 4; ++i) {
        rig.block(uint32_t(longBlock));
        rig.engine->idle();
    }
    EXPECT_TRUE(std::isfinite(rig.beat()));
    EXPECT_GT(rig.beat(), 0.0);
    EXPECT_GE(ScratchControlBase::AngleBufferFrames, 1024) << "at least the host's largest block";
}

TEST(DeckScratchTest, InterpolationFollowsTheInputRateUpToTheCeiling)
{
    ScratchRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    rig.steps(2);
    setOn(rig.deckProp("ExternalScratchWheelTouch"), true);
    rig.steps(1);
    EXPECT_EQ(rig.jog().interpolationLength(), 1300);
    // Input every 10 ms for a second: 3.5 × 441 = 1543 frames, capped at the wheel's 1300.
    rig.gesture(100.0f, 100);
    EXPECT_EQ(rig.jog().interpolationLength(), 1300);
    // Every 2 ms: 3.5 × 88.2, truncated.
    const long start = rig.rendered;
    for (int k = 0; k < 500; ++k) {
        rig.turn(100.0f, rig.clock);
        rig.clock += 0.002;
        if ((k + 1) % 3 == 0)
            while (rig.rendered < start + long(k + 1) * 882 / 10)
                rig.step();
    }
    EXPECT_NEAR(rig.jog().interpolationLength(), 308, 20);
    EXPECT_EQ(rig.mouse().interpolationCeiling(), 4600);
}

TEST(DeckScratchTest, ScratchingAPlayingDeckHoldsItUnderTheHandAndAMoveNudgesIt)
{
    ScratchRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    setOn(rig.deckProp("ExternalScratchWheelScratchEnable"), true);
    setOn(rig.deckProp("Track/PlayPause"), true);
    setOn(rig.deckProp("Track/PlayPause"), false);
    ASSERT_TRUE(qm25test::waitUntil([&] {
        rig.step();
        return rig.beat() > 1.0;
    }));
    rig.steps(1);

    // Held still, the record stands under the hand.
    setOn(rig.deckProp("ExternalScratchWheelTouch"), true);
    rig.steps(2);
    EXPECT_EQ(rig.jog().scratchState(), ScratchControlBase::Scratch);
    const double held = rig.beat();
    rig.steps(10);
    EXPECT_EQ(rig.beat(), held);
    // Let go at a standstill: it plays on.
    setOn(rig.deckProp("ExternalScratchWheelTouch"), false);
    rig.steps(2);
    EXPECT_EQ(rig.jog().scratchState(), ScratchControlBase::Idle);
    const double released = rig.beat();
    rig.steps(10);
    EXPECT_GT(rig.beat(), released);

    // Turning the wheel's edge while playing: the first move only arms the nudge, the next
    // nudges.
    rig.turn(500.0f, rig.clock);
    rig.steps(1);
    EXPECT_EQ(rig.jog().scratchState(), ScratchControlBase::Idle);
    rig.turn(500.0f, rig.clock + 0.01);
    rig.steps(2);
    EXPECT_EQ(rig.jog().scratchState(), ScratchControlBase::Nudge);
    // Without input for 300 ms the nudge ends.
    rig.steps(60);
    EXPECT_EQ(rig.jog().scratchState(), ScratchControlBase::Idle);
    EXPECT_FALSE(rig.hub().holder());
}

namespace {

double monotonicMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

} // namespace

namespace {

struct PlatterRig : enginetest::EngineRig
{
    PlatterRig()
        : EngineRig({1, "QM25", {".flac"}, [](StateMap& map) {
                         map.findProperty("/Configuration/MotorizedPlatters")
                             ->setState(StateValue::makeString("true"));
                         map.findProperty("/Configuration/InternalMixerMode")
                             ->setState(StateValue::makeString("true"));
                         map.findProperty("/GUI/TrackDeckEditBPM1")
                             ->setState(StateValue::makeTwoStateValue("Off", "On", false));
                     }})
    {
    }
};

// A hand turns the platter at 90 degrees a second, reported every 2 ms, for a second.
void turnPlatter(enginetest::EngineRig& rig)
{
    auto reading = translatorCast<PlatterMidiTranslator>(rig.at("/Engine/Deck1/MotorizedPlatterMove"));
    ASSERT_TRUE(reading);
    long rendered = 0;
    for (int k = 0; k < 500; ++k) {
        reading->setValue(0.18, monotonicMs(), 2.0);
        while (rendered + Frames <= long(k + 1) * 882 / 10) {
            rig.block(Frames);
            rig.engine->idle();
            rendered += Frames;
        }
    }
}

} // namespace

TEST(DeckScratchTest, WithEditBpmOnTheScratchedPlatterMovesThePhaseInstead)
{
    PlatterRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    MotorizedPlatterScratchControl& platter = *rig.engine->decks()[0]->scratchControl()->platter();
    setOn(rig.at("/Engine/Deck1/ExternalPlatterLayerActive"), true);
    setOn(rig.at("/GUI/TrackDeckEditBPM1"), true);
    EXPECT_FALSE(platter.motorEngaged()) << "an edit mode holds the motor";
    const double before = rig.track(0).trackDeck()->stack().position();
    turnPlatter(rig);
    // The grid moves under the standing deck by the platter's turn: 90 degrees, 0.9 beats.
    EXPECT_NEAR(rig.track(0).trackDeck()->stack().position() - before, -0.9, 0.1);
    EXPECT_EQ(platter.latestPlatterState(), 7);
    EXPECT_EQ(platter.scratchState(), ScratchControlBase::PhaseMove);
    EXPECT_FALSE(rig.track(0).trackDeck()->stack().scratchModifier().isScratching());
}

TEST(DeckScratchTest, TurningTheMotorisedPlatterOfAPausedDeckScratchesItAsItTurns)
{
    PlatterRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    const vey::refptr<ScratchControl>& hub = rig.engine->decks()[0]->scratchControl();
    ASSERT_TRUE(hub->platter());
    MotorizedPlatterScratchControl& platter = *hub->platter();
    Property* layer = rig.at("/Engine/Deck1/ExternalPlatterLayerActive");
    setOn(layer, true);
    auto beat = [&] { return rig.track(0).trackDeck()->stack().position(); };
    auto blocks = [&](int n) {
        for (int i = 0; i < n; ++i) {
            rig.block(Frames);
            rig.engine->idle();
        }
    };
    blocks(4);
    const double start = beat();
    EXPECT_EQ(platter.latestPlatterState(), 0);

    turnPlatter(rig);
    EXPECT_EQ(platter.latestPlatterState(), 7) << "scratched";
    EXPECT_EQ(platter.scratchState(), ScratchControlBase::Scratch);
    EXPECT_TRUE(isOn(rig.at("/Engine/Deck1/MotorizedPlatterScratch")));
    const double moved = beat() - start;
    // Within a few frames: the motion is summed frame by frame in float precision, and a slow
    // (sanitizer) build interpolates the last reading over more frames.
    EXPECT_NEAR(moved, platter.angle() * BeatsPerDegree, 1e-4) << "the deck plays the platter's motion";
    EXPECT_NEAR(platter.angle(), 90.0, 9.0);

    // Let go: the platter stands, the scratch ends and the deck stays where it was left.
    blocks(100);
    EXPECT_EQ(platter.latestPlatterState(), 0);
    EXPECT_EQ(platter.scratchState(), ScratchControlBase::Idle);
    EXPECT_FALSE(isOn(rig.at("/Engine/Deck1/MotorizedPlatterScratch")));
    const double left = beat();
    blocks(20);
    EXPECT_EQ(beat(), left);

    // Speed factors beyond 1.5 disengage the motor.
    for (const auto& [factor, outOfRange] : std::vector<std::pair<double, bool>>{{1.6, true}, {1.5, false}}) {
        hub->setSpeedFactor(factor);
        rig.engine->idle();
        EXPECT_EQ(isOn(rig.at("/Engine/Deck1/ExternalPlatterSpeedOutOfRange")), outOfRange) << factor;
        EXPECT_EQ(platter.motorEngaged(), !outOfRange) << factor;
    }
}

namespace {

// The motor turning the platter under the surface's sensor: readings every 2 ms of a speed in
// degrees a second that `speed` gives for the elapsed milliseconds, played in step with blocks.
template <class Speed, class Each>
void spinPlatter(enginetest::EngineRig& rig, int milliseconds, Speed speed, Each each)
{
    auto reading = translatorCast<PlatterMidiTranslator>(rig.at("/Engine/Deck1/MotorizedPlatterMove"));
    ASSERT_TRUE(reading);
    long rendered = 0;
    for (int k = 0; k < milliseconds / 2; ++k) {
        reading->setValue(speed(2.0 * k) * 0.002, monotonicMs(), 2.0);
        while (rendered + Frames <= long(k + 1) * 882 / 10) {
            rig.block(Frames);
            rig.engine->idle();
            rendered += Frames;
            each();
        }
    }
}

} // namespace

// The motorised platter follows the transport: Play starts its motor, the motor's speed goes to
// the surface, a tempo jump is the motor catching up and no scratch, and Cue on a playing deck
// tells the surface to stop the motor at once.
TEST(DeckScratchTest, TheMotorisedPlatterFollowsPlayTempoJumpsAndAStopAtOnce)
{
    PlatterRig rig;
    ASSERT_TRUE(rig.load(0, 8));
    const vey::refptr<ScratchControl>& hub = rig.engine->decks()[0]->scratchControl();
    MotorizedPlatterScratchControl& platter = *hub->platter();
    setOn(rig.at("/Engine/Deck1/ExternalPlatterLayerActive"), true);
    Property* motorSpeed = rig.at("/Engine/Deck1/ExternalPlatterMotorSpeed");
    Property* stopAtOnce = rig.at("/Engine/Deck1/ExternalPlatterStopImmediately");
    auto nothing = [] {};
    spinPlatter(
        rig, 40, [](double) { return 0.0; }, nothing);
    EXPECT_EQ(platter.latestPlatterState(), 0);
    EXPECT_FLOAT_EQ(unnormalized(motorSpeed), 0.5f) << "normal speed, shown halved";

    // Play: the motor ramps the platter up to 33 1/3 rpm, 200 degrees a second.
    setOn(rig.at("/Engine/Deck1/Track/PlayPause"), true);
    setOn(rig.at("/Engine/Deck1/Track/PlayPause"), false);
    std::vector<int> states;
    auto record = [&] {
        if (states.empty() || states.back() != platter.latestPlatterState())
            states.push_back(platter.latestPlatterState());
    };
    spinPlatter(
        rig, 600, [](double ms) { return std::min(200.0, ms); }, record);
    // Playing: at speed, or nudged where the readings arrive unevenly (a busy machine stamps
    // them late).
    auto playing = [&] { return platter.latestPlatterState() == 1 || platter.latestPlatterState() == 2; };
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[0], 6) << "ramping up";
    EXPECT_TRUE(playing()) << platter.latestPlatterState();
    EXPECT_TRUE(platter.motorEngaged());

    // The tempo fader jumps by a fifth: the motor takes a quarter second to get there.
    states.clear();
    hub->setSpeedFactor(1.2);
    spinPlatter(
        rig, 800, [](double ms) { return 200.0 + 40.0 * std::min(1.0, ms / 250.0); }, record);
    EXPECT_EQ(std::count(states.begin(), states.end(), 7), 0) << "never taken for a scratch";
    EXPECT_TRUE(playing()) << platter.latestPlatterState();
    EXPECT_NEAR(unnormalized(motorSpeed), 0.6f, 0.6f * 0.015f + 1e-4f) << "held within 1.5% of the new speed";
    EXPECT_FALSE(isOn(rig.at("/Engine/Deck1/MotorizedPlatterScratch")));

    // Cue while playing: the deck stops at once and so must the motor.
    EXPECT_FALSE(isOn(stopAtOnce));
    setOn(rig.at("/Engine/Deck1/Track/CueAction"), true);
    setOn(rig.at("/Engine/Deck1/Track/CueAction"), false);
    bool told = false;
    spinPlatter(
        rig, 40, [](double) { return 0.0; }, [&] { told = told || isOn(stopAtOnce); });
    EXPECT_TRUE(told);
    EXPECT_NE(platter.latestPlatterState(), 1) << "the platter no longer plays";
}

TEST(DeckScratchTest, PlatterReadingsLandOnTheFrameOfTheirTimeStamp)
{
    struct Case
    {
        double ageMs;
        int frame;
    };
    // A reading 5 ms old is 220.5 frames before the block's end, truncated after the offset.
    const Case cases[] = {{5.0, 291}, {20.0, 0}, {-3.0, 512}, {0.0, 512}, {11.61, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MotorizedPlatterScratchControl::readingFrame(44100.0, 1000.0 - c.ageMs, 1000.0, 512),
                  c.frame)
            << c.ageMs;
}

namespace {

// Counts what leaving and entering scratch states asks of the deck.
struct CountingReceiver : vey::refcounted, ScratchReceiver
{
    int scratchStarts = 0, scratchStops = 0, others = 0;
    void scratchStart() override { ++scratchStarts; }
    int setScratchSamples(const double*, int count) override { return count; }
    void scratchStop() override { ++scratchStops; }
    void rampUpStart() override { ++others; }
    void rampUpStop() override { ++others; }
    void rampDownStart() override { ++others; }
    void rampDownStop() override { ++others; }
    void nudgeStart() override { ++others; }
    void nudgeStop() override { ++others; }
    void nudge(double) override {}
    void movePausedStop() override { ++others; }
    void movePausedStart() override { ++others; }
    void addFirstDelta(double) override {}
    void addSecondDelta(double) override {}
    void addThirdDelta(double) override {}
    void forwardToAudioInterface(double) override {}
    void setAudioInterface(ScratchControlAudioInterface*) override {}
};

} // namespace

TEST(DeckScratchTest, AScratchOnlyEndsThroughIdleAndTheJogHistoryFollowsTheRate)
{
    ScratchRig rig;
    JogWheelScratchControl& jog = rig.jog();
    auto receiver = vey::makeRefcounted<CountingReceiver>();
    jog.setConnection(receiver);
    jog.setScratchState(ScratchControlBase::Scratch);
    ASSERT_EQ(receiver->scratchStarts, 1);
    // A move cannot take over a scratch.
    jog.setScratchState(ScratchControlBase::PhaseMove);
    EXPECT_EQ(jog.scratchState(), ScratchControlBase::Scratch);
    EXPECT_EQ(receiver->scratchStops, 0);
    jog.setScratchState(ScratchControlBase::Idle);
    EXPECT_EQ(receiver->scratchStops, 1);
    EXPECT_FALSE(jog.connection()) << "idle gives the connection back";
    jog.setConnection(receiver);
    jog.setScratchState(ScratchControlBase::PhaseMove);
    EXPECT_EQ(jog.scratchState(), ScratchControlBase::PhaseMove);
    jog.setScratchState(ScratchControlBase::Idle);

    // A rate change ends a nudge with its stop, and gives the connection back.
    jog.setConnection(receiver);
    jog.setScratchState(ScratchControlBase::Nudge);
    const int before = receiver->others;
    jog.setSampleRate(48000.0f);
    EXPECT_EQ(receiver->others, before + 1) << "the nudge's stop";
    EXPECT_EQ(jog.scratchState(), ScratchControlBase::Idle);
    EXPECT_FALSE(jog.connection());
    EXPECT_EQ(jog.interpolationCeiling(), 1414);
    jog.setSampleRate(44100.0f);
    EXPECT_EQ(jog.interpolationCeiling(), 1300);
}
