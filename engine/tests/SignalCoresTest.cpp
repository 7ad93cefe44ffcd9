/*
 * Drives the small signal-processing cores one step, frame or block at a time and compares the
 * results with numbers worked out beforehand. The smoother comes first, since the delay line and
 * the delay pair also move gains towards targets. The buffer pair is a two-channel ring, and the
 * delay line works on the channels of such a pair instead of memory of its own. The reverb tests
 * feed whole blocks and watch the output together with the gain of its level guard.
 */
#include <engine/cores/DJFxDelayPair.h>
#include <engine/cores/DspBufferPair.h>
#include <engine/cores/ParameterSmoother.h>
#include <engine/cores/SmoothedDelayLine.h>
#include <engine/cores/SpaceReverb.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

TEST(ParameterSmoother, GlidesAndSnapsAtOnePercent)
{
    ParameterSmoother s;
    EXPECT_FLOAT_EQ(s.coefficient(), 1.0f / 441.0f);
    s.setTarget(1.0f);
    EXPECT_FLOAT_EQ(s.threshold(), 0.01f);
    EXPECT_FALSE(s.isSettled());
    // Each step closes 1/441 of the distance left, so (440/441)^n of it remains after n steps.
    // That first drops below 1% at n = 2029, where the value jumps to the target. The cap only
    // keeps a glide that never settles from hanging the test.
    int steps = 0;
    while (!s.isSettled() && steps < 100000) {
        s.invokeCallback();
        ++steps;
    }
    EXPECT_EQ(steps, 2029);
    EXPECT_EQ(s.value(), 1.0f);

    // Settled: the step does nothing.
    s.invokeCallback();
    EXPECT_EQ(s.value(), 1.0f);
}

TEST(ParameterSmoother, TargetsThatSettleAtOnce)
{
    ParameterSmoother s;
    s.setTarget(0.0f);
    EXPECT_TRUE(s.isSettled()) << "two units in the last place of 0";
    s.resetTo(0.5f);
    // Floats just above 0.5 lie about 6e-8 apart, so this target is two of them away. That counts
    // as settled, yet the value must still take the new target exactly.
    s.setTarget(0.5f + 1e-7f);
    EXPECT_TRUE(s.isSettled());
    EXPECT_EQ(s.value(), 0.5f + 1e-7f);
}

TEST(ParameterSmoother, NewTargetWhileGlidingRecomputesTheThreshold)
{
    ParameterSmoother s;
    s.setTarget(1.0f);
    for (int i = 0; i < 500; ++i)
        s.invokeCallback();
    // After 500 steps the value is near 0.68, so the new threshold is about 0.0068: 1% of the
    // distance from where the glide was interrupted.
    const float distance = 0.0f - s.value();
    s.setTarget(0.0f);
    EXPECT_FLOAT_EQ(s.threshold(), 0.01f * std::fabs(distance));
}

TEST(ParameterSmoother, NanTargetNeverSettles)
{
    ParameterSmoother s;
    s.setTarget(std::nanf(""));
    // Comparisons with NaN are false, so the distance left never counts as small enough, even
    // after some fifty times the length of a normal glide.
    for (int i = 0; i < 100000; ++i)
        s.invokeCallback();
    EXPECT_FALSE(s.isSettled());
}

TEST(DspBufferPair, WritesWrapAround)
{
    auto pair = std::make_unique<DspBufferPair>();
    std::vector<float> left(300), right(300);
    for (int i = 0; i < 300; ++i) {
        left[i] = static_cast<float>(i + 1);
        right[i] = -static_cast<float>(i + 1);
    }
    float* src[2] = {left.data(), right.data()};

    // The ring holds 1536100 frames, so 100 of the 200 fit before its end. Frame 101 then lands in
    // slot 0 and frame 200 in slot 99, which leaves the index at 100.
    pair->setWriteIndex(1536000);
    pair->writeBlock(src, 200);
    EXPECT_EQ(pair->writeIndex(), 100);
    EXPECT_EQ(pair->channels()[0][1536000], 1.0f);
    EXPECT_EQ(pair->channels()[0][1536099], 100.0f);
    EXPECT_EQ(pair->channels()[0][0], 101.0f);
    EXPECT_EQ(pair->channels()[1][99], -200.0f);

    // Ending exactly at the end leaves the index there; the next block starts at 0.
    pair->setWriteIndex(DspBufferPair::Frames - 100);
    pair->writeBlock(src, 100);
    EXPECT_EQ(pair->writeIndex(), static_cast<int>(DspBufferPair::Frames));
    pair->writeBlock(src, 10);
    EXPECT_EQ(pair->writeIndex(), 10);
    EXPECT_EQ(pair->channels()[0][9], 10.0f);
}

TEST(DspBufferPair, BlockLongerThanTheMemoryKeepsItsEnd)
{
    auto pair = std::make_unique<DspBufferPair>();
    const unsigned n = DspBufferPair::Frames + 10;
    std::vector<float> left(n), right(n);
    for (unsigned i = 0; i < n; ++i)
        left[i] = right[i] = static_cast<float>(i);
    float* src[2] = {left.data(), right.data()};
    // Frame i belongs in slot (5 + i) modulo the ring size. Frames 0 to 9 are overwritten by the
    // last ten, so slot 14 holds the newest frame and slot 15 the oldest survivor, number 10.
    pair->setWriteIndex(5);
    pair->writeBlock(src, n);
    // As if written frame by frame: the write index moved by n around the ring.
    EXPECT_EQ(pair->writeIndex(), 15);
    EXPECT_EQ(pair->channels()[0][14], static_cast<float>(n - 1));
    EXPECT_EQ(pair->channels()[0][15], 10.0f);
}

namespace {

// The line uses the pair's channels through pointers, so the memory is declared before it and
// destroyed after it.
struct DelayFixture : testing::Test
{
    void SetUp() override
    {
        memory = std::make_unique<DspBufferPair>();
        line.prepare(44100.0f);
        line.setMemory(memory->channels());
    }
    // Runs until the start-up crossfade has ended and the target is taken.
    void settle()
    {
        float l, r;
        for (int i = 0; i < 5000; ++i)
            line.processFrame(&l, &r, 0.0f, 0.0f);
    }
    std::unique_ptr<DspBufferPair> memory;
    SmoothedDelayLine line;
};

} // namespace

TEST_F(DelayFixture, PrepareSetsHalfASecond)
{
    EXPECT_EQ(line.targetDelay(), 22050);
    EXPECT_EQ(line.delayTime(), 500.0f);
    EXPECT_EQ(line.crossfadePosition(), -1.0f);
}

TEST_F(DelayFixture, DryPlusDelayedWithoutFeedback)
{
    line.dryGain.resetTo(1.0f);
    line.setTargetDelay(100);
    settle();
    ASSERT_EQ(line.delay(), 100);
    ASSERT_EQ(line.crossfadePosition(), 0.0f);
    std::vector<float> outs;
    // One impulse, +1 left and -1 right, comes out dry at frame 0 and delayed at frame 100. The
    // opposite signs show that the channels stay apart.
    for (int i = 0; i < 300; ++i) {
        float l, r;
        line.processFrame(&l, &r, i == 0 ? 1.0f : 0.0f, i == 0 ? -1.0f : 0.0f);
        outs.push_back(l);
        if (i == 100) {
            EXPECT_EQ(r, -1.0f);
        }
    }
    EXPECT_EQ(outs[0], 1.0f);
    EXPECT_EQ(outs[100], 1.0f);
    EXPECT_EQ(outs[200], 0.0f) << "no feedback";
}

TEST_F(DelayFixture, LengthChangeCrossfadesOver18ms)
{
    settle();
    ASSERT_EQ(line.delay(), 22050);
    line.setTargetDelay(11025);
    float l, r;
    // This call is already the first frame of the fade, so counting starts at 1. The length is
    // 0.018 * 44100 = 793.8, rounded up to 794 frames.
    line.processFrame(&l, &r, 0.0f, 0.0f);
    ASSERT_EQ(line.delay(), 11025);
    ASSERT_EQ(line.previousDelay(), 22050);
    int frames = 1;
    while (line.crossfadePosition() != 0.0f && frames < 10000) {
        line.processFrame(&l, &r, 0.0f, 0.0f);
        ++frames;
    }
    EXPECT_EQ(frames, 794);
    // A delay outside the memory is held at its end.
    line.setTargetDelay(-5);
    EXPECT_EQ(line.targetDelay(), 0);
    line.setTargetDelay(1 << 30);
    EXPECT_EQ(line.targetDelay(), static_cast<int>(DspBufferPair::Frames) - 1);
}

TEST(DJFxDelayPair, FourStepCycleAt48k)
{
    DJFxDelayPair pair;
    pair.prepare(48000.0f);
    pair.setLevel(0.5f);
    ASSERT_EQ(pair.stepLength(), 24000);
    // Row n holds the gain targets set when step n ends, not when it begins. The entries of 0.5
    // are the level set above.
    const float rows[4][6] = {
        {1, 1, 0, 0, 1, 1},
        {1, 0, 1, 0, 1, 0.5f},
        {1, 0, 0, 1, 0.5f, 1},
        {0, 0, 0, 1, 1, 1},
    };
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int step = 0; step < 4; ++step) {
            // The step holds for 23999 calls and moves on at the 24000th. The second cycle checks
            // that step 3 wraps to 0 and the targets repeat.
            for (int i = 0; i < 23999; ++i)
                pair.stepSequence();
            EXPECT_EQ(pair.step(), step);
            pair.stepSequence();
            EXPECT_EQ(pair.step(), (step + 1) % 4);
            for (int g = 0; g < 6; ++g)
                EXPECT_EQ(pair.gains[g].target(), rows[step][g]) << "step " << step << " gain " << g;
        }
    }
    // The last row gave this gain a target of 0, but its value is still 1, because the cycle sets
    // targets without moving the values towards them.
    EXPECT_EQ(pair.gains[0].value(), 1.0f) << "g0 is not stepped by the cycle";
}

TEST(SpaceReverb, SectionLengthsAt44100)
{
    auto reverb = std::make_unique<SpaceReverb>();
    reverb->setSampleRate(44100.0f);
    const std::array<int, 6> a{568, 752, 1048, 712, 656, 1384};
    const std::array<int, 6> b{736, 984, 1336, 856, 1008, 1312};
    const std::array<int, 6> c{2984, 4024, 3472, 4544, 3920, 5720};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(reverb->lengthA(k), a[k]) << k;
        EXPECT_EQ(reverb->lengthB(k), b[k]) << k;
        EXPECT_EQ(reverb->ringLength(k), c[k]) << k;
    }
    EXPECT_EQ(reverb->decay.value(), 0.5f);
    EXPECT_EQ(reverb->outputGain(), 1.0f);
}

namespace {

// The mixer's own settings.
std::unique_ptr<SpaceReverb> mixerReverb()
{
    auto r = std::make_unique<SpaceReverb>();
    r->predelay = 4103;
    r->directGain = 0.575f;
    r->inputDiffusion = 0.46f;
    r->sectionDiffusion = 0.55f;
    r->c1 = 0.9958066f;
    r->c2 = 0.9979033f;
    r->c3 = -0.0041934f;
    r->c4 = -0.3458931f;
    r->c5 = 0.6713489f;
    r->c6 = 0.3270535f;
    r->setSampleRate(44100.0f);
    return r;
}

} // namespace

TEST(SpaceReverb, SilenceInSilenceOutAndQuietSignalsKeepFullGain)
{
    auto reverb = mixerReverb();
    std::vector<float> inL(1024), inR(1024), outL(1024), outR(1024);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    reverb->process(in, out, 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(outL[i], 0.0f);

    // A short quiet burst: a tail comes out, the guard never acts.
    for (int i = 0; i < 64; ++i)
        inL[i] = inR[i] = 0.05f;
    bool heard = false;
    // The inputs are cleared after the first block, so what comes out of later blocks is tail.
    for (int block = 0; block < 40; ++block) {
        reverb->process(in, out, 1024);
        std::fill(inL.begin(), inL.end(), 0.0f);
        std::fill(inR.begin(), inR.end(), 0.0f);
        for (int i = 0; i < 1024; ++i)
            heard = heard || outL[i] != 0.0f;
        ASSERT_EQ(reverb->outputGain(), 1.0f);
    }
    EXPECT_TRUE(heard);
}

TEST(SpaceReverb, LevelGuardHoldsLoudInputDown)
{
    auto reverb = mixerReverb();
    std::vector<float> inL(1024), inR(1024), outL(1024), outR(1024);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    uint32_t seed = 1;
    // The fixed seed gives the same noise on every run, and the unsigned arithmetic wraps modulo
    // 2^32. The top 24 bits fit a float exactly; divided by 2^23, less 1, they lie in [-1, 1). The
    // first draw is 3967065 / 8388608 - 1, about -0.527.
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 23) - 1.0f;
    };
    float peak = 0.0f;
    float lowest = 1.0f;
    for (int block = 0; block < 200; ++block) {
        for (int i = 0; i < 1024; ++i) {
            inL[i] = 8.0f * noise();
            inR[i] = 8.0f * noise();
        }
        reverb->process(in, out, 1024);
        for (int i = 0; i < 1024; ++i)
            peak = std::max({peak, std::fabs(outL[i]), std::fabs(outR[i])});
        lowest = std::min(lowest, reverb->outputGain());
    }
    EXPECT_LT(lowest, 0.9f);
    EXPECT_TRUE(std::isfinite(peak));

    // Quiet again: the gain recovers towards 1.
    const float held = reverb->outputGain();
    ASSERT_LT(held, 0.9f);
    std::fill(inL.begin(), inL.end(), 0.0f);
    std::fill(inR.begin(), inR.end(), 0.0f);
    for (int block = 0; block < 100; ++block)
        reverb->process(in, out, 1024);
    EXPECT_GT(reverb->outputGain(), held);
}
