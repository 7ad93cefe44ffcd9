// The granular delay driven as the patch drives it: grains started by the clock, their start
// positions and lengths checked on the voices, the echo heard at the set delay.

#include "dsp/units/effects/GrainCloud.h"
#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/units/blocks/X7Random.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

namespace {

Unit cloud(Stream& stream)
{
    Unit unit = make("GrainCloud", &stream.info);
    unit->setStreamInfo(&stream.info);
    return unit;
}

} // namespace

TEST(GrainCloud, ProbabilityGatesGrainsAndDelayZeroStartsOneFrameBack)
{
    Stream stream(44100.0f, 64);
    Unit none = cloud(stream);
    set(*none, "Probability", 0.0f);
    Render r(44100);
    for (float& s : r.left)
        s = 0.5f;
    r.run(*none, 64);
    EXPECT_EQ(as<GrainCloud>(none)->activeVoices(), 0);
    for (float s : r.left)
        ASSERT_NEAR(s, 0.0f, 1e-6f); // Mix 1: dry 0, and no grain

    // Probability 1: the first tick, at the first frame, starts voice 0 one frame behind the
    // frame just written.
    Unit unit = cloud(stream);
    auto* g = as<GrainCloud>(unit);
    EXPECT_FLOAT_EQ(g->delaySamples(), 1.0f);
    EXPECT_EQ(g->feedbackDelay(), 2);
    Render one(1);
    one.run(*unit, 1);
    ASSERT_EQ(g->activeVoices(), 1);
    const int L = g->historyLength();
    // Two forward sub-steps at unity moved the read index one frame towards the newer end.
    EXPECT_EQ(g->voice(0).read, (g->writeIndex() + 2 - 2 + L) % L);
    EXPECT_FLOAT_EQ(g->voice(0).speed, -0.5f);
}

TEST(GrainCloud, GrainLengthFollowsLengthAndRateWithATwoSampleFloor)
{
    Stream stream(44100.0f, 64);
    struct Case
    {
        float length;
        int sounding; // samples a grain stays active
    } cases[] = {{0.0f, 1}, {0.5f, 44100}};
    for (const auto& c : cases) {
        Unit unit = cloud(stream);
        set(*unit, "Rate", 0.0f); // 1 Hz: one tick per second
        set(*unit, "Length", c.length);
        auto* g = as<GrainCloud>(unit);
        Render r(44100);
        int active = 0;
        for (int i = 0; i < 44100; ++i) {
            r.run(*unit, 1, i, 1);
            active += g->activeVoices();
        }
        if (c.length == 0.0f) {
            EXPECT_FLOAT_EQ(g->grainLength(), 0.0f);
            EXPECT_EQ(active, c.sounding);
        } else {
            // k = 8 * 0.25 = 2 periods of the 1 Hz clock: longer than the second rendered.
            EXPECT_FLOAT_EQ(g->grainLength(), 2.0f * 44100.0f);
            EXPECT_EQ(active, c.sounding);
        }
    }
    Unit unit = cloud(stream);
    set(*unit, "Length", 1.0f);
    set(*unit, "Feedback", 1.0f);
    EXPECT_FLOAT_EQ(as<GrainCloud>(unit)->feedbackGain(), -0.99f * 2.0f / 8.0f);
}

TEST(GrainCloud, EchoArrivesAtTheDelayAndUpwardGrainsStartEarlier)
{
    Stream stream(44100.0f, 128);
    Unit unit = cloud(stream);
    set(*unit, "Rate", 1.0f);              // 100 Hz
    set(*unit, "Length", 1.0f);            // eight periods: grains overlap
    set(*unit, "Delay", std::sqrt(0.25f)); // 1000 ms
    const int at = 1000, D = 44100;
    Render r(at + D + 2000);
    r.left[at] = 1.0f;
    long allocations = 0;
    {
        alloccount::Scope scope;
        r.run(*unit, 128);
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
    int first = -1;
    for (int i = 0; i < static_cast<int>(r.left.size()); ++i)
        if (std::fabs(r.left[i]) > 1e-4f) {
            first = i;
            break;
        }
    EXPECT_GE(first, at + D - 1);
    EXPECT_LE(first, at + D + 1);

    // Pitch +12 forwards: speed -1, and the start moves back by one grain length.
    Unit up = cloud(stream);
    set(*up, "Pitch", 1.0f);
    set(*up, "Length", 0.25f); // half a clock period
    auto* g = as<GrainCloud>(up);
    Render one(1);
    one.run(*up, 1);
    ASSERT_EQ(g->activeVoices(), 1);
    const int L = g->historyLength();
    const int expected = static_cast<int>(1 + std::floor(g->grainLength()));
    // Two sub-steps at speed -1 moved it two frames forwards.
    EXPECT_EQ(g->voice(0).read, (g->writeIndex() + 2 * expected - 4 + L) % L);
}

TEST(GrainCloud, QuantiseScales)
{
    struct Case
    {
        int scale;
        float in;
        int out;
    } cases[] = {{1, 3.4f, 3},    {2, 1.0f, 0},   {2, -11.0f, -10}, {3, 6.0f, 5},
                 {4, 3.0f, 3},    {5, 3.0f, 0},   {5, 10.0f, 12},   {6, -4.0f, 0},
                 {6, -5.0f, -12}, {3, 12.4f, 12}, {3, -20.0f, -12}};
    for (const auto& c : cases)
        EXPECT_EQ(GrainCloud::quantise(c.scale, c.in), c.out) << c.scale << " " << c.in;
}

TEST(GrainCloud, ParameterExtremesStayFiniteAndBounded)
{
    x7RandomSeed(7);
    for (float rate : {22050.0f, 96000.0f})
        for (float v : {0.0f, 1.0f}) {
            Stream stream(rate, 1024);
            Unit unit = cloud(stream);
            for (int i = 0; i < unit->parameterCount(true); ++i)
                unit->setParameterValue(i, v);
            set(*unit, "Probability", 1.0f);
            Render r(static_cast<int>(rate) / 2);
            for (std::size_t i = 0; i < r.left.size(); ++i)
                r.left[i] = r.right[i] = (i % 64) < 32 ? 1.0f : -1.0f;
            r.run(*unit, 1024);
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << rate << v;
                ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 200.0f) << rate << v;
            }
        }
}

TEST(GrainCloud, RandomSourceStaysInRange)
{
    x7RandomSeed(12345);
    for (int i = 0; i < 100000; ++i) {
        const float u = x7RandomUnit(), b = x7RandomBipolar();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        ASSERT_GE(b, -1.0f);
        ASSERT_LT(b, 1.0f);
    }
}
