// The effect base as units live under it: stream constants, counts and lookups, the tail and
// silence protocol; and the shared buffer, crossover and window blocks.

#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/BufferLevel.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"
#include "dsp/units/blocks/X7HannWindow.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <gtest/gtest.h>

#include <new>

using namespace effects;

// The step is the distance a ramp covers per sample, 32 / rate, so a full ramp lasts 1500 samples
// at 48 kHz. A block of 1024 at 44.1 kHz covers 0.74 of the way and keeps that step; 2048 would
// cover 1.49, so the step is cut to 1 / 2048 to land on the target. The tail is 0.2 s: 9600 or
// 8820 samples.
TEST(EffectBase, StreamConstantsFollowRateAndBlock)
{
    struct Case
    {
        float rate;
        int block;
        float step;
        int tail;
    } cases[] = {
        {48000.0f, 64, 32.0f / 48000.0f, 9600},
        {44100.0f, 1024, 32.0f / 44100.0f, 8820},
        // 32 x 2048 / 44100 > 1: one block reaches the target.
        {44100.0f, 2048, 1.0f / 2048.0f, 8820},
    };
    for (const Case& c : cases) {
        Stream stream(c.rate, c.block);
        Unit unit = make("VacuumDelay");
        auto* effect = as<X7Effect>(unit);
        ASSERT_NE(effect, nullptr);
        EXPECT_TRUE(effect->setStreamInfo(&stream.info));
        EXPECT_FLOAT_EQ(effect->smoothingStep(), c.step) << c.rate << "/" << c.block;
        EXPECT_EQ(effect->tailLength(), c.tail);
        EXPECT_FLOAT_EQ(effect->inverseSampleRate(), 1.0f / c.rate);
    }
}

TEST(EffectBase, NullStreamStopsTheTailAndKeepsTheRates)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("StereoReverb");
    auto* effect = as<X7Effect>(unit);
    effect->setStreamInfo(&stream.info);
    Render r(64);
    // The block is not flagged as silent, so it counts as sound and loads the tail countdown,
    // giving the null call something to clear.
    r.run(*unit, 64);
    EXPECT_EQ(effect->tailCountdown(), 9600);
    EXPECT_TRUE(effect->setStreamInfo(static_cast<wzStreamInfo*>(nullptr)));
    EXPECT_EQ(effect->tailCountdown(), 0);
    EXPECT_EQ(effect->sampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(effect->smoothingStep(), 32.0f / 48000.0f);
    // The effect keeps the address it was given and a null call does not drop it, so the Stream
    // has to outlive the unit's use of it.
    EXPECT_EQ(effect->streamInfo(), &stream.info);
}

TEST(EffectBase, CountsAndLookups)
{
    struct Case
    {
        const char* type;
        // The count without hidden parameters can be much smaller than the full one:
        // SurroundReverb publishes 8 of its 17 and TranceGate 13 of 45.
        int published;
        int all;
        int mix;
    } cases[] = {
        {"VacuumDelay", 7, 7, 6},
        {"StereoReverb", 17, 17, 7},
        {"SurroundReverb", 8, 17, 7},
        {"TranceGate", 13, 45, -2},
    };
    for (const Case& c : cases) {
        Unit unit = make(c.type);
        ASSERT_TRUE(unit) << c.type;
        EXPECT_EQ(unit->parameterCount(false), c.published) << c.type;
        EXPECT_EQ(unit->parameterCount(true), c.all) << c.type;
        // The -2 in the table means that no lookup is made. It differs from -1, which
        // findParameter returns for an unknown name.
        if (c.mix >= 0) {
            EXPECT_EQ(unit->findParameter("Mix", 0), c.mix) << c.type;
        }
    }
    Unit delay = make("VacuumDelay");
    EXPECT_EQ(delay->findParameter("Mode", 3), 0); // wraps around
    EXPECT_EQ(delay->findParameter("Mix", 99), 6); // a start past the end starts at 0
    EXPECT_EQ(delay->findParameter("Nothing", 0), -1);
    EXPECT_EQ(delay->findParameter(nullptr, 0), -1);
    // Seven parameters have the indices 0 to 6, so 7 is the first one out of range. Bad indices
    // give null or 0 and need no check by the caller.
    EXPECT_EQ(delay->parameterInfo(7), nullptr);
    EXPECT_EQ(delay->getParameterValue(-1), 0.0f);
}

// A marker in the buffers shows whether a block was touched.
TEST(EffectBase, SilentInputSkipsBlocksUntilARampMoves)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("VacuumDelay");
    unit->setStreamInfo(&stream.info);
    Render r(64);
    r.run(*unit, 64); // sound in: the tail is reloaded (9600 frames)
    int silentBlocks = 0;
    for (;; ++silentBlocks) {
        // Rendering is in place, so the buffers are cleared for each round; otherwise the delay's
        // last output would go back in as input although the block is flagged silent.
        std::fill(r.left.begin(), r.left.end(), 0.0f);
        std::fill(r.right.begin(), r.right.end(), 0.0f);
        r.run(*unit, 64, 0, 64, wzDSP::InputSilent);
        if (r.flags & wzDSP::OutputSilent)
            break;
        // Bounds the loop, so a tail that never ends fails the test and does not hang it.
        ASSERT_LT(silentBlocks, 1000);
    }
    // The countdown loses 64 frames per silent block, so 150 blocks are still rendered before the
    // first one is skipped.
    EXPECT_EQ(silentBlocks, 9600 / 64);

    std::fill(r.left.begin(), r.left.end(), 0.5f);
    std::fill(r.right.begin(), r.right.end(), 0.5f);
    r.run(*unit, 64, 0, 64, wzDSP::InputSilent);
    EXPECT_TRUE(r.flags & wzDSP::OutputSilent);
    EXPECT_EQ(r.left[10], 0.5f); // untouched
    EXPECT_EQ(r.right[63], 0.5f);

    // A change during silence: blocks run until its crossfade has ended, then skip again.
    // The marker stays below the level that would reload the tail.
    set(*unit, "Mix", 0.8f);
    const float marker = 1e-7f;
    int ramped = 0;
    for (; ramped < 100; ++ramped) {
        std::fill(r.left.begin(), r.left.end(), marker);
        std::fill(r.right.begin(), r.right.end(), marker);
        r.run(*unit, 64, 0, 64, wzDSP::InputSilent);
        // A skipped block leaves the marker as it was, which ends the loop. The count therefore
        // holds only blocks that were really processed: 1500 / 64 = 23.4, rounded up to 24.
        if (r.left[10] == marker)
            break;
        EXPECT_FALSE(r.flags & wzDSP::OutputSilent);
    }
    // 32 / 48000 per frame: 1500 frames, 24 blocks of 64.
    EXPECT_EQ(ramped, 24);
    EXPECT_TRUE(r.flags & wzDSP::OutputSilent);
}

TEST(SampleBuffer, ResizeClearsAndReallocatesOnlyOnChange)
{
    FloatBuffer plain;
    plain.resizeAndClear(16);
    ASSERT_EQ(plain.length(), 16);
    float* first = plain.data();
    plain[3] = 1.0f;
    plain.position = 7;
    plain.resizeAndClear(16);
    // An unchanged length reuses the array, so pointers to it stay valid while the contents and
    // the position go back to zero.
    EXPECT_EQ(plain.data(), first);
    EXPECT_EQ(plain[3], 0.0f);
    EXPECT_EQ(plain.position, 0);
    plain.resizeAndClear(0); // keeps the array, nothing addressable
    EXPECT_EQ(plain.data(), first);
    EXPECT_TRUE(plain.empty());
    // This buffer accepts a negative length and keeps its array, whereas DelayBuffer below throws
    // for one.
    plain.resizeAndClear(-5);
    EXPECT_EQ(plain.data(), first);

    DelayBuffer delay;
    delay.resizeAndClear(10);
    EXPECT_EQ(delay.length(), 10);
    EXPECT_EQ(delay.allocated(), 11); // one guard float
    // Index 10 is one past the length but still inside the allocation, and the clearing covers it
    // as well.
    EXPECT_EQ(delay[10], 0.0f);
    EXPECT_THROW(delay.resizeAndClear(-1), std::bad_array_new_length);
    // The failed resize leaves the old length in place, so the buffer can still be used after the
    // exception.
    EXPECT_EQ(delay.length(), 10);

    X7DelayBuffer guarded;
    guarded.allocate(8, 3);
    EXPECT_EQ(guarded.allocated(), 11);
}

TEST(SampleBuffer, CrossoverCoefficientsAndDcGain)
{
    X7CrossoverFilter f;
    // These are the coefficients of a newly constructed filter. Setting 0.5 must reproduce them,
    // so a filter that was never tuned behaves as one set to 0.5.
    const double c = f.c(), e = f.e(), bA = f.bA(), d = f.d(), aB = f.aB();
    f.setFrequency(0.5);
    EXPECT_NEAR(f.c(), c, 1e-9);
    EXPECT_NEAR(f.e(), e, 1e-9);
    EXPECT_NEAR(f.bA(), bA, 1e-12);
    EXPECT_NEAR(f.d(), d, 1e-9);
    EXPECT_NEAR(f.aB(), aB, 1e-12);
    f.setFrequency(0.0003);
    EXPECT_DOUBLE_EQ(f.c(), 0.9987441518427482);
    EXPECT_DOUBLE_EQ(f.aB(), -0.9993752112730321);
    f.setFrequency(0.9995);
    EXPECT_DOUBLE_EQ(f.c(), -0.9968634592153821);
    EXPECT_DOUBLE_EQ(f.d(), -1.9984289642886441);

    // The reset clears the filter's memory, so the DC test starts from rest. 2000 samples then let
    // the low band settle.
    f.reset();
    f.setFrequency(0.1);
    float low = 0.0f;
    for (int i = 0; i < 2000; ++i)
        low = f.process(1.0f);
    EXPECT_NEAR(low, 1.0f, 1e-4f); // DC passes the low band at unit gain
    // process returns the low band and leaves the matching high band to be read afterwards; for DC
    // that is 0.
    EXPECT_NEAR(f.high(), 0.0f, 1e-4f);
}

TEST(SampleBuffer, HannWindowAndLevelTest)
{
    X7HannWindow w;
    w.resize(3, 2);
    ASSERT_EQ(w.size(), 3);
    // The window leaves out the zero end points of the Hann curve: 0.5 - 0.5 * cos(2 pi (i + 1) /
    // 4) gives 0.5, 1 and 0.5 for three points.
    EXPECT_NEAR(w.window()[0], 0.5f, 1e-6f);
    EXPECT_NEAR(w.window()[1], 1.0f, 1e-6f);
    EXPECT_NEAR(w.window()[2], 0.5f, 1e-6f);
    EXPECT_EQ(w.resultSize(), 3);
    EXPECT_THROW(w.resize(-1, 2), std::bad_array_new_length);
    EXPECT_EQ(w.size(), 3);

    float a[4] = {0.0f, 1e-7f, 0.0f, 0.0f};
    float b[4] = {0.0f, 0.0f, 0.0f, 2e-6f};
    float loud[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float* front[3] = {a, b, loud};
    // Over three frames the largest value in the first two channels is 1e-7, below the limit. The
    // fourth frame adds the 2e-6 at the end of b and turns the answer to 0. With no frames there
    // is nothing above the limit, so the answer is 1.
    EXPECT_EQ(bufferIsBelowThreshold(front, 3, 0, 1e-6f), 1); // a third channel is not looked at
    EXPECT_EQ(bufferIsBelowThreshold(front, 4, 0, 1e-6f), 0);
    EXPECT_EQ(bufferIsBelowThreshold(front, 0, 0, 1e-6f), 1);
}
