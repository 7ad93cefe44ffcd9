// The riser's delay driven as the patch drives it: created by name, parameters by name,
// blocks rendered and the echoes found in the audio.

#include "dsp/units/effects/VacuumDelay.h"
#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/tests/TableDump.h"
#include "dsp/units/X7MidiPart.h"

#include <dsp/types/UnitParameterTypes.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

namespace {

// The first frame at or after `from` whose sample exceeds the threshold, or -1.
int firstAbove(const std::vector<float>& s, int from, float threshold)
{
    for (int i = from; i < static_cast<int>(s.size()); ++i)
        if (std::fabs(s[i]) > threshold)
            return i;
    return -1;
}

X7MidiEvent controller(uint8_t status, uint8_t number)
{
    X7MidiEvent e{};
    e.bytes[0] = status;
    e.bytes[1] = number;
    return e;
}

} // namespace

TEST(VacuumDelay, DefaultsPingPongDottedEighthAt120)
{
    Stream stream(44100.0f, 64, 120.0);
    Unit unit = make("VacuumDelay");
    auto* delay = as<VacuumDelay>(unit);
    EXPECT_EQ(delay->dryGain(), 1.0f); // stored, not applied yet
    unit->setStreamInfo(&stream.info);
    EXPECT_NEAR(delay->dryGain(), 0.84f, 1e-6f);

    // Let the fade-in of the written signal finish, then one impulse on both inputs.
    const int at = 44100;
    Render r(at + 60000);
    r.left[at] = r.right[at] = 1.0f;
    r.run(*unit, 64);
    EXPECT_NEAR(r.left[at], 0.84f, 1e-5f);
    const int right = firstAbove(r.right, at + 1, 5e-3f);
    const int left = firstAbove(r.left, at + 1, 5e-3f);
    EXPECT_EQ(right - at, 16537);
    EXPECT_EQ(left - at, 33075);
    // Both taps read the same written frame, through filters alike.
    EXPECT_NEAR(r.right[right], r.left[left], 1e-5f);
    // Echoes alternate: the next right one comes a full loop after the first.
    EXPECT_EQ(firstAbove(r.right, right + 2000, 1e-3f) - at, 16537 + 33075);
}

TEST(VacuumDelay, SyncSwitchesTheTimeRowAndHalvesLongLoops)
{
    Unit unit = make("VacuumDelay");
    EXPECT_EQ(unit->parameterInfo(2)->type, &VacuumDelay::Divisions);
    EXPECT_EQ(tabledump::textWithUnit(*unit->parameterInfo(2)->type, unit->getParameterValue(2)), "8D");
    set(*unit, "Sync", 0.0f);
    const wzParameterType* free = unit->parameterInfo(2)->type;
    ASSERT_NE(dynamic_cast<const ParameterInfoDelayTime*>(free), nullptr);
    EXPECT_EQ(tabledump::textWithUnit(*free, unit->getParameterValue(2)), "775 ms");
    set(*unit, "Sync", 1.0f);
    EXPECT_EQ(unit->parameterInfo(2)->type, &VacuumDelay::Divisions);

    // "8/4" at 60 BPM and 48 kHz: 768000 frames do not fit the 8-second ring.
    Stream slow(48000.0f, 128, 60.0);
    unit->setStreamInfo(&slow.info);
    set(*unit, "Time", 1.0f);
    auto* delay = as<VacuumDelay>(unit);
    EXPECT_EQ(delay->bufferLength(), 768000);
    EXPECT_EQ(delay->targetOffsetA() / 2, 384000);
    EXPECT_EQ(delay->targetOffsetB(), 383999);
    // Tap A reads the frame written exactly one ring earlier: the left echo comes 8 s later.
    unit->setStreamInfo(&slow.info);
    const int at = 48000;
    Render r(at + 384000 + 64);
    r.left[at] = r.right[at] = 1.0f;
    r.run(*unit, 128);
    EXPECT_EQ(firstAbove(r.left, at + 1, 5e-3f) - at, 384000);
}

TEST(VacuumDelay, AllSoundOffOnChannelOneOnly)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("VacuumDelay");
    auto* delay = as<VacuumDelay>(unit);
    unit->setStreamInfo(&stream.info);
    Render r(64);
    r.left.assign(64, 0.3f);
    r.run(*unit, 64);
    ASSERT_EQ(delay->tailCountdown(), 9600);

    X7MidiEvent other = controller(0xB1, 0x78);
    EXPECT_TRUE(delay->processMidi(&other, 0));
    EXPECT_EQ(delay->tailCountdown(), 9600);
    X7MidiEvent off = controller(0xB0, 0x78);
    EXPECT_TRUE(delay->processMidi(&off, 0));
    EXPECT_EQ(delay->tailCountdown(), 0);

    // The next silent block stops the unit at once; the stored echoes stay for later.
    r.left.assign(64, 0.0f);
    r.run(*unit, 64, 0, 64, wzDSP::InputSilent);
    EXPECT_TRUE(r.flags & wzDSP::OutputSilent);
}

TEST(VacuumDelay, FreeTimeAndModeChangesCrossfadeWithoutAllocating)
{
    Stream stream(48000.0f, 128);
    Unit delay = make("VacuumDelay", &stream.info);
    Unit reverb = make("StereoReverb", &stream.info);
    delay->setStreamInfo(&stream.info);
    reverb->setStreamInfo(&stream.info);
    Render r(128 * 200);
    for (int i = 0; i < 128 * 200; i += 997)
        r.left[i] = 1.0f;
    long allocations = 0;
    {
        alloccount::Scope scope;
        r.run(*delay, 128, 0, 128 * 50);
        r.run(*reverb, 128, 0, 128 * 50);
        set(*delay, "Sync", 0.0f);
        set(*delay, "Mode", 0.0f);
        set(*reverb, "ERType", entry(*reverb, "ERType", 3));
        set(*reverb, "RoomSize", 0.3f);
        r.run(*delay, 128, 128 * 50);
        r.run(*reverb, 128, 128 * 50);
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
    for (float s : r.left)
        ASSERT_TRUE(std::isfinite(s));
    // Free time, no ping-pong: the loop is 1 + 7999 x^2 ms, the taps an odd number apart.
    auto* d = as<VacuumDelay>(delay);
    const int frames = static_cast<int>((1.0 + 7999.0 * 0.44 * 0.44) * 0.001 * 48000.0);
    EXPECT_EQ(d->targetOffsetA(), 2 * (frames / 2) - 1);
}

namespace {
struct Recorder : wzObserver
{
    void notify(wzDSP*, int event, int index, float, int, int) override
    {
        if (event == 2)
            retyped.push_back(index);
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return true; }
    std::vector<int> retyped;
};
} // namespace

TEST(VacuumDelay, TempoFollowsAndTheRowTypeChangeIsAnnounced)
{
    Stream stream(48000.0f, 128, 120.0);
    Unit unit = make("VacuumDelay");
    unit->setStreamInfo(&stream.info);
    auto* delay = as<VacuumDelay>(unit);
    const int at120 = delay->targetOffsetA();
    stream.info.setTempo(60.0);
    unit->tempoChanged(wzDSP::TempoChange);
    EXPECT_EQ(delay->targetOffsetA(), 2 * at120);

    auto* recorder = new Recorder;
    ASSERT_TRUE(unit->setObserver(recorder));
    set(*unit, "Sync", 0.0f);
    set(*unit, "Sync", 0.0f); // no flip, no announcement
    set(*unit, "Sync", 1.0f);
    EXPECT_EQ(recorder->retyped, (std::vector<int>{2, 2}));
}

// Values from patch data outside 0..1, NaN included, never push a tap outside its line.
TEST(VacuumDelay, OutOfRangeValuesKeepBothUnitsInsideTheirLines)
{
    Stream stream(44100.0f, 256, 300.0);
    for (const char* type : {"VacuumDelay", "StereoReverb"}) {
        Unit unit = make(type);
        unit->setStreamInfo(&stream.info);
        Render r(256 * 40);
        for (int i = 0; i < 256 * 40; ++i)
            r.left[i] = r.right[i] = (i % 101) / 101.0f - 0.5f;
        const float bad[] = {-3.0f, 7.0f, std::nanf(""), 1.0f, 0.0f};
        for (int pass = 0; pass < 5; ++pass) {
            for (int p = 0; p < unit->parameterCount(true); ++p)
                unit->setParameterValue(p, bad[(pass + p) % 5]);
            r.run(*unit, 256, pass * 256 * 8, 256 * 8);
        }
        for (float s : r.left)
            ASSERT_TRUE(std::isfinite(s)) << type;
        if (auto* delay = as<VacuumDelay>(unit)) {
            EXPECT_GE(delay->targetOffsetB(), 1);
            EXPECT_LE(delay->targetOffsetA(), delay->bufferLength());
        }
    }
}

// A delay that never got its set-up call sets itself up in its first block from the stream it
// was created with, without allocating there: the ring was sized when the unit was built.
TEST(VacuumDelay, FirstBlockSetsUpFromTheCreationStream)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("VacuumDelay", &stream.info);
    auto* delay = as<VacuumDelay>(unit);
    EXPECT_EQ(delay->dryGain(), 1.0f);
    Render r(64);
    long allocations = 0;
    {
        alloccount::Scope scope;
        r.run(*unit, 64);
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_NEAR(delay->dryGain(), 0.84f, 1e-6f);
    EXPECT_EQ(delay->bufferLength(), 768000);
}

// Without ping-pong the channels stay apart but change sides on every pass: the left input
// comes back on the right after half a loop, and on the left after a whole one.
TEST(VacuumDelay, StereoModeChangesSidesEveryPass)
{
    Stream stream(44100.0f, 64, 120.0);
    Unit unit = make("VacuumDelay");
    set(*unit, "Mode", 0.0f);
    unit->setStreamInfo(&stream.info);
    const int at = 44100;
    Render r(at + 40000);
    r.left[at] = 1.0f;
    r.run(*unit, 64);
    EXPECT_EQ(firstAbove(r.right, 0, 1e-3f) - at, 16536);
    EXPECT_EQ(firstAbove(r.left, at + 1, 1e-3f) - at, 33073);
}
