/*
 * Checks a sample reader that crossfades from an outgoing to an incoming pair of read heads, and a
 * curve table with the cursor that reads it. Buffers are small enough to work out each expected
 * output by hand. Some tests use start() and then overwrite public fields such as heads, rate and
 * phase, while one sets the fields without start(); render then returns how many frames it wrote.
 * Head positions count interleaved values, so in stereo frame 7 is position 14. The curve tests
 * fill a table through assign and read it through a cursor that stays bound to the same map.
 */
#include "dsp/units/voices/SampleReader.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

// Eight stereo frames whose values name their frame and channel.
std::vector<float> tinyStereo()
{
    std::vector<float> d;
    for (int f = 0; f < 8; ++f) {
        // Left values are positive and right ones negative, so swapped channels cannot pass
        // unnoticed.
        d.push_back(0.1f * f + 0.01f);
        d.push_back(-0.1f * f - 0.02f);
    }
    return d;
}

} // namespace

TEST(SampleReader, UnityStepReproducesDataAndStopsBeforeTheLastFrame)
{
    const std::vector<float> d = tinyStereo();
    SampleReader r;
    r.start(d.data(), 2, 8);
    float l[16], rr[16];
    // A request for no frames returns 0 and must not move the heads, or the comparison below would
    // start at the wrong frame.
    EXPECT_EQ(r.render(l, rr, 0, 1.0f), 0);
    // Eight frames yield seven outputs: reading stops when the head reaches frame 7. Only the
    // first n entries of the buffers are meaningful afterwards.
    const int n = r.render(l, rr, 16, 1.0f);
    EXPECT_EQ(n, 7);
    EXPECT_TRUE(r.ended);
    for (int i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(l[i], d[2 * i]) << i;
        EXPECT_FLOAT_EQ(rr[i], d[2 * i + 1]) << i;
    }
    EXPECT_EQ(r.render(l, rr, 16, 1.0f), 0);

    // A head already at its end is refused on entry.
    SampleReader late;
    late.start(d.data(), 2, 8);
    // Position 14 is frame 7 times two channels, the last frame.
    late.outHead1 = 14;
    EXPECT_EQ(late.render(l, rr, 4, 1.0f), 0);
    EXPECT_TRUE(late.ended);
}

TEST(SampleReader, LoopWrapsBackByItsLengthAndHalfStepInterpolates)
{
    const std::vector<float> d = tinyStereo();
    SampleReader r;
    // The fourth argument is a loop length of 4 frames. On reaching frame 7 the head goes back by
    // 4, so frame 6 is followed by frame 3.
    r.start(d.data(), 2, 8, 4);
    float l[14], rr[14];
    ASSERT_EQ(r.render(l, rr, 14, 1.0f), 14);
    const int frames[14] = {0, 1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 3, 4, 5};
    for (int i = 0; i < 14; ++i)
        EXPECT_FLOAT_EQ(l[i], d[2 * frames[i]]) << i;
    EXPECT_FALSE(r.ended);

    SampleReader slow;
    slow.start(d.data(), 2, 8);
    // The half step visits positions 0, 0.5 and 1, so the middle output is the mean of frames 0
    // and 1.
    ASSERT_EQ(slow.render(l, rr, 3, 0.5f), 3);
    EXPECT_FLOAT_EQ(l[1], 0.5f * (d[0] + d[2]));
    EXPECT_FLOAT_EQ(l[2], d[2]);
}

TEST(SampleReader, SixteenBitFullScaleMapsToUnitAndMonoWritesLeftOnly)
{
    const int16_t d[4] = {32767, -32768, 0, 0};
    SampleReader r;
    // The fields are set by hand here: 16-bit data, one value per frame for both head pairs, and
    // the crossfade shape.
    r.int16Data = d;
    r.channels = 1;
    r.end = 4;
    r.outStep = r.inStep = 1;
    r.setCrossfadeShape(0);
    // The 7s are a marker: mono rendering must leave the right buffer alone.
    float l[2], rr[2] = {7, 7};
    ASSERT_EQ(r.render(l, rr, 2, 1.0f), 2);
    EXPECT_NEAR(l[0], 1.0f, 1e-4);
    EXPECT_FLOAT_EQ(l[1], -1.0f);
    EXPECT_EQ(rr[0], 7);
}

TEST(SampleReader, CrossfadeWeightsAndEarlyReturn)
{
    // Frames 0..7 hold 1.0, frames 8..15 hold 0.0: the output is the outgoing pair's weight.
    std::vector<float> d(32, 0.0f);
    std::fill(d.begin(), d.begin() + 16, 1.0f);
    struct Case
    {
        // The weight halfway through the fade: 0.5 for a linear one, the square root of one half
        // for shape 1, and for shape 0.5 their mean, (0.5 + 0.7071) / 2 = 0.60355.
        float shape, centre;
    };
    for (const Case c : {Case{0.0f, 0.5f}, Case{1.0f, 0.7071f}, Case{0.5f, 0.60355f}}) {
        SCOPED_TRACE(c.shape);
        SampleReader r;
        r.start(d.data(), 2, 16);
        r.setCrossfadeShape(c.shape);
        // Position 16 is frame 8, the first zero frame, so the incoming pair contributes nothing
        // to the output.
        r.inHead1 = 16;
        r.rate = 0.5f;
        r.phase = -1.0f;
        float l[8], rr[8];
        // At a rate of 0.5 the fade takes two frames, and render returns there although eight were
        // requested.
        ASSERT_EQ(r.render(l, rr, 8, 1.0f), 2);
        EXPECT_NEAR(l[0], 1.0f, 1e-4);
        EXPECT_NEAR(l[1], c.centre, 1e-3);
    }

    // rate·x = 0.25: four frames, then the incoming pair has become the outgoing one.
    SampleReader r;
    r.start(d.data(), 2, 16);
    r.inHead1 = 8;
    r.rate = 0.25f;
    r.phase = -0.75f;
    float l[8], rr[8];
    ASSERT_EQ(r.render(l, rr, 8, 1.0f), 4);
    // The incoming head started at 8 and moved four frames of two values, which gives 16.
    EXPECT_EQ(r.outHead1, 16);
    EXPECT_EQ(r.outHead1, r.inHead1);
    EXPECT_TRUE(r.entryCheck);
    // The next crossfade starts from its beginning again.
    r.inHead1 = 2;
    EXPECT_EQ(r.render(l, rr, 8, 1.0f), 4);
}

TEST(SampleReader, ANaNReadsAsZeroIsCountedAndNeverReachesTheOutput)
{
    // Throwing here would end the audio thread; the voice plays on from a clean state.
    std::vector<float> d(32);
    for (size_t i = 0; i < d.size(); ++i)
        d[i] = float(i % 7) / 7.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        // Names the field to poison; null means the NaN is passed as the step instead.
        float SampleReader::*field;
        float step;
    } cases[] = {{"incoming head", &SampleReader::inFrac1, 1.0f},
                 {"outgoing head", &SampleReader::outFrac1, 1.0f},
                 {"phase", &SampleReader::phase, 1.0f},
                 {"rate", &SampleReader::rate, 1.0f},
                 {"step", nullptr, nan}};
    for (const Case& c : cases) {
        SampleReader r;
        r.start(d.data(), 2, 16);
        r.rate = 0.1f;
        if (c.field)
            r.*c.field = nan;
        // The counter is shared by all readers, so only its increase says anything about this
        // case.
        const uint32_t before = SampleReader::badValueCount();
        float l[4] = {}, rr[4] = {};
        r.render(l, rr, 4, c.step);
        // One bad value counts once per render call, not once per frame.
        EXPECT_EQ(SampleReader::badValueCount(), before + 1) << c.what;
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(std::isfinite(l[i]) && std::isfinite(rr[i])) << c.what << " " << i;
        }
        // The state has to be finite again too, otherwise the next block would start from the same
        // NaN.
        EXPECT_TRUE(std::isfinite(r.phase) && std::isfinite(r.inFrac1) && std::isfinite(r.outFrac1))
            << c.what;
    }
}

TEST(CurveMap, AssignRefusesMalformedDataAndKeepsTheOldTable)
{
    CurveMap m;
    ASSERT_EQ(m.count(), 1);
    EXPECT_EQ(m.table()[0].value, 0.5f);

    // The first point's position slot holds the number of points, here 3, and its position is
    // taken as 0.
    const CurveMap::Point good[3] = {{3, 0.0f}, {100, 1.0f}, {200, 0.5f}};
    ASSERT_TRUE(m.assign(good, sizeof good));
    EXPECT_EQ(m.count(), 3);

    const CurveMap::Point wrongCount[2] = {{5, 0.0f}, {10, 1.0f}};
    // 12 bytes are not a whole number of 8-byte points. The next table claims 5 points but has 2,
    // and 8008 bytes would be 1001 points against a stated 3.
    EXPECT_FALSE(m.assign(good, 12));
    EXPECT_FALSE(m.assign(wrongCount, sizeof wrongCount));
    EXPECT_FALSE(m.assign(good, 8008));
    EXPECT_EQ(m.count(), 3);

    // Byte-swapped words, as another machine wrote them, are read.
    uint32_t swapped[4];
    std::memcpy(swapped, wrongCount, sizeof swapped);
    // The count is corrected before swapping, so byte order is the only thing unusual about this
    // table.
    swapped[0] = 2;
    for (uint32_t& w : swapped)
        w = (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    EXPECT_TRUE(m.assign(swapped, sizeof swapped));
    EXPECT_EQ(m.count(), 2);
    EXPECT_EQ(m.table()[1].value, 1.0f);

    // Null with length 0 is a valid request that restores the flat default of one point at 0.5.
    EXPECT_TRUE(m.assign(nullptr, 0));
    EXPECT_EQ(m.count(), 1);
    EXPECT_EQ(m.table()[0].value, 0.5f);
}

TEST(CurveMap, CursorInterpolatesClampsAndFollowsNewTables)
{
    CurveMap m;
    const CurveMap::Point pts[3] = {{3, 0.0f}, {100, 1.0f}, {200, 0.5f}};
    ASSERT_TRUE(m.assign(pts, sizeof pts));
    // The cursor refers to the map, so the later assign calls must show through it.
    CurveCursor c(m);
    EXPECT_FLOAT_EQ(c.valueAt(-10), 0.0f);
    EXPECT_FLOAT_EQ(c.valueAt(50), 0.5f);
    // Halfway between 1.0 at 100 and 0.5 at 200. Positions below 0 or beyond 200 take the nearest
    // end value.
    EXPECT_FLOAT_EQ(c.valueAt(150), 0.75f);
    EXPECT_FLOAT_EQ(c.valueAt(1000), 0.5f);
    // Going back after 1000 checks that the cursor can also search towards the start: 25 / 100
    // gives 0.25.
    EXPECT_FLOAT_EQ(c.valueAt(25), 0.25f);
    ASSERT_TRUE(m.assign(nullptr, 0));
    EXPECT_FLOAT_EQ(c.valueAt(150), 0.5f);
    // A longer table after the flat one is followed inside its first segment too.
    ASSERT_TRUE(m.assign(pts, sizeof pts));
    EXPECT_FLOAT_EQ(c.valueAt(50), 0.5f);
}
