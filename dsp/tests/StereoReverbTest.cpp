// The reverb's building blocks, its guarded switch, and the StereoReverb unit driven as the
// riser patch drives it.

#include "dsp/units/effects/StereoReverb.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/effects/reverb/ReverbLaws.h"
#include "dsp/units/effects/reverb/X7GuardedSwitch.h"
#include "dsp/units/effects/reverb/X7ReverbDelayLines.h"
#include "dsp/units/effects/reverb/X7ReverbTapLine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

using namespace effects;

namespace {

// Leaves the class-wide default as every other test expects it.
struct ClassDefault
{
    ~ClassDefault() { StereoReverb::setFullyWetByDefault(false); }
};

// A 48 kHz reverb whose parameters are set before the stream arrives, so that they are in
// force at once (no ramps).
Unit reverbAt(Stream& stream, std::initializer_list<std::pair<const char*, float>> values)
{
    Unit unit = make("StereoReverb");
    for (const auto& v : values)
        set(*unit, v.first, v.second);
    unit->setStreamInfo(&stream.info);
    return unit;
}

std::vector<int> onsets(const std::vector<float>& s, float threshold)
{
    std::vector<int> at;
    for (int i = 1; i < static_cast<int>(s.size()); ++i)
        if (std::fabs(s[i]) > threshold && std::fabs(s[i - 1]) <= threshold)
            at.push_back(i);
    return at;
}

} // namespace

TEST(ReverbBlocks, TapLineReadsAfterWritingAndHoldsOffsetsInside)
{
    DelayBuffer memory;
    memory.resizeAndClear(10);
    X7ReverbTapLine line;
    line.attach(&memory, 10);
    line.applyTaps();
    EXPECT_EQ(line.process(0.75f), 0.75f); // offset 0: the sample just written

    const int32_t offsets[8] = {3, 0, 0, 0, 0, 0, 0, 40};
    const float gains[8] = {0.5f, 0, 0, 0, 0, 0, 0, 0};
    line.setReflections(offsets, gains, true);
    line.setMainOffset(25);
    EXPECT_EQ(line.position(0), 0); // pending until applied
    line.applyTaps();
    EXPECT_EQ(line.position(0), 9); // L - 1
    EXPECT_EQ(line.position(8), 9);
    EXPECT_TRUE(line.active());
    line.clear();
    float sums[5];
    for (int i = 0; i < 5; ++i) {
        line.process(i == 0 ? 1.0f : 0.0f);
        sums[i] = line.reflectionSum();
    }
    EXPECT_EQ(sums[2], 0.0f);
    EXPECT_EQ(sums[3], 0.5f);
}

TEST(ReverbBlocks, AllpassChainDelayAndDamping)
{
    X7ReverbDelayLines chain;
    chain.resize(64);
    const int delays[6] = {1, 2, 3, 4, 5, 6};
    for (int k = 0; k < 6; ++k)
        chain.setDelay(k, delays[k]);
    std::vector<float> out;
    for (int i = 0; i < 30; ++i)
        out.push_back(chain.process(i == 0 ? 1.0f : 0.0f));
    for (int i = 0; i < 30; ++i)
        EXPECT_NEAR(out[i], i == 21 ? 1.0f : 0.0f, 1e-12f) << i; // g = 0: a plain delay of 21

    X7ReverbDelayLines lossless, damped;
    for (X7ReverbDelayLines* c : {&lossless, &damped}) {
        c->resize(400);
        for (int k = 0; k < 6; ++k) {
            c->setDelay(k, 17 + 31 * k);
            c->setCoefficient(k, 0.7f - 0.1f * k);
        }
    }
    std::srand(5);
    for (int i = 0; i < 2000; ++i) {
        const float x = static_cast<float>(std::rand()) / RAND_MAX - 0.5f;
        ASSERT_EQ(lossless.process(x), damped.processDamped(x, 1.0f)) << i;
        ASSERT_EQ(lossless.tap(), damped.tap());
    }
}

TEST(ReverbBlocks, CoefficientLaws)
{
    EXPECT_EQ(reverb::mixLaw(0.0f), 1.0f);
    EXPECT_NEAR(reverb::mixLaw(0.5f), 0.70625f, 1e-6f);
    EXPECT_NEAR(reverb::mixLaw(1.0f), 0.0f, 3e-8f);
    struct
    {
        float x, e, d;
    } widths[] = {{0.0f, 0.5082f, 0.4918f}, {0.5f, 0.8716f, 0.0013f}, {1.0f, 1.1912f, -0.5956f}};
    for (const auto& w : widths) {
        const reverb::Width m = reverb::widthMatrix(w.x);
        EXPECT_NEAR(m.e, w.e, 1e-4f) << w.x;
        EXPECT_NEAR(m.d, w.d, 1e-4f) << w.x;
    }
    const reverb::Decay even = reverb::decaySplit(0.5f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(even.main, 0.35f);
    EXPECT_EQ(even.low, 0.0f);
    const reverb::Decay lifted = reverb::decaySplit(0.0f, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(lifted.main + lifted.low, 0.7f);
    EXPECT_FLOAT_EQ(lifted.high, 0.0f);
    EXPECT_FLOAT_EQ(reverb::lowPass(1.0f, 48000.0f).q, 0.00062790513f);
    EXPECT_FLOAT_EQ(reverb::highPass(24000.0f, 48000.0f).q, 0.0015682876f);
}

TEST(ReverbBlocks, GuardedSwitchFadesSwitchesAndWaitsWhileBusy)
{
    X7GuardedSwitch s;
    s.configure(48000.0f, {0.0f, 1.0f}, {1.0f, -1.0f});
    s.setInitialised(true);
    EXPECT_FALSE(s.endBlock());
    s.beginChange();
    EXPECT_FALSE(s.endBlock()); // busy: no fade starts
    EXPECT_FALSE(s.fading());
    s.endChange();
    EXPECT_FALSE(s.endBlock());
    ASSERT_TRUE(s.fading());
    int samples = 0;
    while (s.rampValue() > 0.0f && samples < 5000) {
        s.step();
        ++samples;
    }
    EXPECT_EQ(samples, 962);   // about 20 ms
    EXPECT_EQ(s.step(), 0.0f); // held at the bottom: silence for this section

    s.beginChange(); // a change during the fade-out joins the switch, once written
    EXPECT_FALSE(s.endBlock());
    s.endChange();
    ASSERT_TRUE(s.endBlock());
    s.switched();
    EXPECT_EQ(s.appliedCount(), s.changeCount());
    EXPECT_FALSE(s.switchPending());
    const float gain = s.step();
    EXPECT_FLOAT_EQ(gain, 1.0f - s.rampValue()); // fading in
    while (s.rampValue() > 0.0f)
        s.step();
    EXPECT_FALSE(s.endBlock());
    EXPECT_FALSE(s.fading());
    EXPECT_FALSE(s.moving());
}

// The control side retypes the room while the audio side renders: every tap set in force is
// one whole preset, never a mix of two.
TEST(ReverbBlocks, GuardedSwitchUnderARacingControlThread)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("StereoReverb");
    unit->setStreamInfo(&stream.info);
    auto* reverb = as<StereoReverb>(unit);
    std::vector<std::vector<int>> presets(16);
    for (int type = 0; type < 16; ++type) {
        float times[8], gains[8];
        presets[type].assign(8, 0);
        if (StereoReverbCore::preset(type, 0, times, gains))
            for (int k = 0; k < 8; ++k)
                presets[type][k] = reverb::reflectionOffset(48000.0f, times[k], 1.0f);
    }
    std::atomic<bool> done{false};
    std::thread control([&] {
        for (int i = 0; !done.load(); ++i)
            set(*unit, "ERType", entry(*unit, "ERType", 1 + i % 15));
    });
    Render r(64);
    int checked = 0, switches = 0;
    int32_t lastApplied = 0;
    int tornAt = -1;
    // A loaded machine may hardly schedule the control thread in the first blocks, so the loop
    // runs on until enough switches were seen (bounded, so a guard that never applies still fails).
    for (int block = 0; (block < 4000 || switches <= 10) && block < 400000 && tornAt < 0; ++block) {
        r.left.assign(64, 0.1f);
        r.run(*unit, 64);
        const X7GuardedSwitch& g = reverb->core().guard();
        if (g.switchPending())
            continue;
        switches += g.appliedCount() != lastApplied;
        lastApplied = g.appliedCount();
        std::vector<int> inForce(8);
        for (int k = 0; k < 8; ++k)
            inForce[k] = reverb->core().left().position(k + 1);
        bool whole = false;
        for (const auto& p : presets)
            whole = whole || p == inForce;
        if (!whole)
            tornAt = block;
        ++checked;
    }
    done = true;
    control.join();
    EXPECT_EQ(tornAt, -1) << "a block ran with reflections of two rooms";
    EXPECT_GT(checked, 0);
    EXPECT_GT(switches, 10);
}

TEST(StereoReverb, BoothReflectionsAndPreDelay)
{
    Stream stream(48000.0f, 2048);
    Unit unit =
        reverbAt(stream, {{"ERType", 1.0f / 15.0f}, {"ERSpread", 1.0f}, {"ERGain", 0.0f}, {"Mix", 1.0f}});
    const X7ReverbTapLine& left = as<StereoReverb>(unit)->core().left();
    const int expected[8] = {560, 580, 681, 796, 949, 1101, 1178, 1632};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(left.position(k + 1), expected[k]) << k;
    // Reflections only, fully wet: an impulse comes back at the taps and nowhere else.
    Render r(2048);
    r.left[0] = 1.0f;
    r.run(*unit, 2048);
    EXPECT_EQ(onsets(r.left, 0.05f), std::vector<int>(expected, expected + 8));

    Unit off = reverbAt(stream, {{"ERType", 0.0f}, {"ERGain", 0.0f}, {"Mix", 1.0f}});
    EXPECT_FALSE(as<StereoReverb>(off)->core().tapsActive());
    Render quiet(2048);
    quiet.left[0] = 1.0f;
    quiet.run(*off, 2048);
    for (float s : quiet.left)
        ASSERT_LT(std::fabs(s), 1e-6f);

    // Pre-delay 1 is 0.249 s, and the late network hears nothing before it.
    Stream longBlocks(48000.0f, 16384);
    Unit delayed = reverbAt(longBlocks, {{"PreDelay", 1.0f}, {"Mix", 1.0f}});
    EXPECT_EQ(as<StereoReverb>(delayed)->core().left().position(0), 11952);
    Render late(16384);
    late.left[0] = 1.0f;
    late.run(*delayed, 16384);
    EXPECT_EQ(onsets(late.left, 1e-6f).front(), 11952);
}

TEST(StereoReverb, RatesBelow32kComputeAt32k)
{
    Stream slow(22050.0f, 512);
    Unit unit = reverbAt(slow, {{"PreDelay", 1.0f}});
    EXPECT_EQ(as<StereoReverb>(unit)->core().rate(), 32000.0f);
    EXPECT_EQ(as<StereoReverb>(unit)->core().left().position(0), static_cast<int>(32000.0f * 0.249f));
    EXPECT_EQ(as<StereoReverb>(unit)->diffuser().chain(3).length(), 3454);
}

TEST(StereoReverb, Messages)
{
    ClassDefault restore;
    Stream stream(48000.0f, 128);
    Unit unit = reverbAt(stream, {{"RTimeMain", 1.0f}, {"RTimeLow", 1.0f}, {"RTimeHigh", 0.2f}});
    auto* reverb = as<StereoReverb>(unit);

    EXPECT_TRUE(unit->setChunk(x7Tag("X7zz"), nullptr, 0));
    const reverb::Decay limited = reverb->diffuser().decay();
    const reverb::Decay expected = reverb::decaySplit(0.7f, 0.5f, 0.2f);
    EXPECT_FLOAT_EQ(limited.main, expected.main);
    EXPECT_FLOAT_EQ(limited.low, expected.low);
    EXPECT_FLOAT_EQ(limited.high, expected.high);
    EXPECT_EQ(unit->getParameterValue(3), 1.0f); // stored value kept
    set(*unit, "RTimeMain", 1.0f);
    EXPECT_FLOAT_EQ(reverb->diffuser().decay().main, 0.7f); // the next setting lifts the limit

    Render r(128 * 20);
    r.left[0] = 1.0f;
    r.run(*unit, 128);
    EXPECT_FALSE(unit->setChunk(x7Tag("rset"), nullptr, 0));
    Render after(256);
    after.run(*unit, 128);
    for (int i = 128; i < 256; ++i)
        ASSERT_LT(std::fabs(after.left[i]), 1e-9f) << i;

    EXPECT_FALSE(unit->setChunk(x7Tag("what"), nullptr, 0));
    EXPECT_FALSE(unit->setChunk(7, nullptr, 0));

    EXPECT_EQ(make("StereoReverb")->getParameterValue(7), 0.5f);
    EXPECT_TRUE(unit->setChunk(x7Tag("PTCC"), nullptr, 0));
    EXPECT_EQ(unit->getParameterValue(7), 1.0f);
    Unit later = make("StereoReverb");
    EXPECT_EQ(later->getParameterValue(7), 1.0f);
    EXPECT_EQ(later->parameterInfo(7)->defaultValue, 1.0f);
    EXPECT_STREQ(later->parameterInfo(7)->name, "Mix");
}

// A room change while audio runs: the section fades out over about 20 ms, switches at a block
// boundary and fades back in.
TEST(StereoReverb, GuardedSwitchOfRoomAndReflections)
{
    Stream stream(48000.0f, 64);
    Unit unit = reverbAt(stream, {{"ERType", 1.0f / 15.0f}});
    auto* reverb = as<StereoReverb>(unit);
    Render r(1);
    r.left[0] = 0.2f;
    struct
    {
        const char* parameter;
        float value;
        const X7GuardedSwitch* guard;
    } changes[] = {
        {"ERType", 5.0f / 15.0f, &reverb->core().guard()},
        {"RoomSize", 0.2f, &reverb->diffuser().guard()},
        {"Density", 0.4f, &reverb->diffuser().guard()},
    };
    for (const auto& c : changes) {
        const int32_t before = c.guard->appliedCount();
        set(*unit, c.parameter, c.value);
        r.run(*unit, 1); // the block after the change starts the fade-out
        ASSERT_TRUE(c.guard->fading()) << c.parameter;
        int faded = 0;
        while (c.guard->switchPending() && faded < 5000) {
            r.run(*unit, 1);
            ++faded;
        }
        EXPECT_EQ(faded, 962) << c.parameter; // one-frame blocks: the switch follows t = 0
        EXPECT_EQ(c.guard->appliedCount(), before + 1);
        while (c.guard->fading())
            r.run(*unit, 1);
    }
    // Room Size 0.2 at 48 kHz: stage delays follow (0.99 s + 0.01) x B + 1.
    EXPECT_EQ(reverb->diffuser().chain(0).delay(0), static_cast<int>(0.208f * 487.0f) + 1);
    EXPECT_FLOAT_EQ(reverb->diffuser().chain(0).coefficient(0), 0.4f * 0.7f);

    // A block longer than the scratch memory: silence, not an overrun.
    Render big(128);
    big.left.assign(128, 1.0f);
    big.run(*unit, 128);
    for (float s : big.left)
        ASSERT_EQ(s, 0.0f);
}

TEST(StereoReverb, TailRunsWhileAudibleThenStops)
{
    Stream stream(48000.0f, 128);
    Unit unit = reverbAt(stream, {{"Mix", 1.0f}});
    Render r(128);
    r.left[0] = 1.0f;
    r.run(*unit, 128);
    int blocks = 0, lastLoud = 0;
    for (; blocks < 100000; ++blocks) {
        r.left.assign(128, 0.0f);
        r.right.assign(128, 0.0f);
        r.run(*unit, 128, 0, 128, wzDSP::InputSilent);
        if (r.flags & wzDSP::OutputSilent)
            break;
        for (int i = 0; i < 128; ++i)
            if (std::fabs(r.left[i]) > 1e-6f || std::fabs(r.right[i]) > 1e-6f)
                lastLoud = blocks;
    }
    ASSERT_LT(blocks, 100000);
    EXPECT_GT(lastLoud * 128, 48000 / 2);         // a 1.9 s decay is heard for well over half a second
    EXPECT_EQ(blocks - lastLoud - 1, 9600 / 128); // stops 200 ms after falling below 1e-6

    // A switch pending during silence keeps it running until the fade has ended.
    set(*unit, "Density", 0.5f);
    r.run(*unit, 128, 0, 128, wzDSP::InputSilent);
    EXPECT_FALSE(r.flags & wzDSP::OutputSilent);
}

// Turning the reflections back on must not replay what the reflection buffers held when they
// were turned off: the block of the switch mixes only reflections it rendered itself.
TEST(StereoReverb, ReflectionsSwitchedBackOnStartFromSilence)
{
    Stream stream(48000.0f, 2048);
    Unit unit = reverbAt(stream, {{"ERType", 1.0f / 15.0f}, {"ERGain", 0.0f}, {"Mix", 1.0f}});
    Render r(2048);
    for (int i = 0; i < 2048; ++i)
        r.left[i] = r.right[i] = (i % 37) / 37.0f - 0.5f;
    r.run(*unit, 2048);
    set(*unit, "ERType", 0.0f); // fades out, switches and fades in within 2048-frame blocks
    for (int b = 0; b < 3; ++b) {
        for (int i = 0; i < 2048; ++i)
            r.left[i] = r.right[i] = b == 0 ? (i % 37) / 37.0f - 0.5f : 0.0f;
        r.run(*unit, 2048);
    }
    ASSERT_FALSE(as<StereoReverb>(unit)->core().tapsActive());
    set(*unit, "ERType", 1.0f / 15.0f);
    // The first block starts the fade-out, the second reaches its bottom and switches.
    for (int b = 0; b < 2; ++b) {
        r.left.assign(2048, 0.0f);
        r.right.assign(2048, 0.0f);
        r.run(*unit, 2048);
        for (float s : r.left)
            ASSERT_LT(std::fabs(s), 1e-6f) << b;
    }
    ASSERT_TRUE(as<StereoReverb>(unit)->core().tapsActive());
}
