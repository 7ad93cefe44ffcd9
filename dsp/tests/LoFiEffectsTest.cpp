// The lo-fi units driven as a patch drives them: created by name, parameters set by name,
// blocks rendered and the hold, the bit grid, the rectifier and the surface noise found in
// the audio.

#include "dsp/tests/EffectDriver.h"
#include "dsp/units/effects/Decimator.h"
#include "dsp/units/effects/Vinyl.h"

#include <dsp/framework/wzParameterType.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace effects;

namespace {

// Used both to build the streams and in the formulas that check the output, so the two cannot
// drift apart.
constexpr float kRate = 48000.0f;

// The phase starts at sample 0 on every call, so filling a second Render with the same arguments
// gives an exact dry copy to compare a processed one with.
void fillSine(Render& r, float hz, float amplitude)
{
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = r.right[i] = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / kRate);
}

// The held values behind an output at full mix: undoes the unit's DC blocker
// (dc += 100/fs (h - dc); out = h - dc).
std::vector<float> held(const std::vector<float>& out)
{
    const double r = 100.0 / kRate;
    std::vector<float> h(out.size());
    double dc = 0.0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // With the blocker's new state dc' = dc + r (h - dc), the output is h - dc' = (1 - r)(h -
        // dc), which solves to this line. The state starts at zero, so the output has to be taken
        // from the unit's very first sample.
        const double v = out[i] / (1.0 - r) + dc;
        // The blocker's new state is the held value less the output, which gives the next sample
        // its dc without repeating the filter step.
        dc = v - out[i];
        h[i] = static_cast<float>(v);
    }
    return h;
}

// Lengths of the runs of equal output samples, the first run left out.
std::vector<int> runLengths(const std::vector<float>& s, std::size_t from)
{
    // The run still open when the samples end is never added, since the buffer's end cuts it
    // short. Input without any change gives an empty result.
    std::vector<int> runs;
    int length = 1;
    for (std::size_t i = from + 1; i < s.size(); ++i) {
        // Undoing the DC blocker leaves small rounding differences within a held value, so
        // equality needs a tolerance.
        if (std::fabs(s[i] - s[i - 1]) < 1e-6f) {
            ++length;
        } else {
            runs.push_back(length);
            length = 1;
        }
    }
    if (!runs.empty())
        runs.erase(runs.begin());
    return runs;
}

} // namespace

TEST(Decimator, SampleRateSetsTheHoldPeriod)
{
    // e^L = fs / (500 * 100^x), at least one sample and at most fs / 440.
    const struct
    {
        float x;
        float hold;
    } rows[] = {{1.0f, 1.0f}, {0.75f, 96.0f / std::pow(100.0f, 0.75f)}, {0.5f, 9.6f}, {0.0f, 96.0f}};
    // Worked through at 48 kHz: x = 0.5 gives 48000 / (500 * 10) = 9.6; x = 0 gives 96, below the
    // cap of 109; x = 1 gives 0.96, raised to one sample.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        Stream stream(kRate, 128);
        Unit unit = make("Decimator");
        set(*unit, "SampleRate", row.x);
        unit->setStreamInfo(&stream.info);
        Render r(9600);
        for (std::size_t i = 0; i < r.left.size(); ++i) // a ramp: every held value differs
            r.left[i] = r.right[i] = static_cast<float>(i) / 9600.0f - 0.5f;
        r.run(*unit, 128);
        EXPECT_NEAR(as<Decimator>(unit)->holdPeriod(), row.hold, row.hold * 1e-3f);
        // With a hold of one sample every value is new, so there are no runs to measure.
        if (row.hold == 1.0f)
            continue;
        // The held values last the hold period on average, fractional periods alternating.
        const std::vector<int> runs = runLengths(held(r.left), 0);
        ASSERT_GT(runs.size(), 10u);
        double sum = 0.0;
        for (int n : runs)
            sum += n;
        // A hold of 9.6 has to come out as a mix of runs of 9 and 10, four of the former to six of
        // the latter, so only the average can match the fraction.
        EXPECT_NEAR(sum / static_cast<double>(runs.size()), row.hold, 0.05 * row.hold);
        const auto [shortest, longest] = std::minmax_element(runs.begin(), runs.end());
        EXPECT_LE(*longest - *shortest, 1) << "a held value dropped early or late";
    }
}

TEST(Decimator, FullRateAtSixteenBitsFollowsTheInput)
{
    Stream stream(kRate, 128);
    Unit unit = make("Decimator");
    unit->setStreamInfo(&stream.info);
    // The unit works in place on r, so a second, untouched copy of the sine is kept for
    // comparison.
    Render r(4800), in(4800);
    fillSine(r, 440.0f, 0.5f);
    fillSine(in, 440.0f, 0.5f);
    r.run(*unit, 128);
    // Only the 16-bit grid stands between input and held value.
    const std::vector<float> h = held(r.left);
    for (std::size_t i = 0; i < h.size(); ++i)
        ASSERT_NEAR(h[i], in.left[i], 2.0f / 65536.0f) << i;
}

TEST(Decimator, BitDepthPutsEveryStepOnTheGrid)
{
    // BitDepth x gives b = e^(15.942 x^2) levels per unit, steps of 1/b (0.25 below 4 levels).
    const struct
    {
        float levels;
        float step;
    } rows[] = {{8.0f, 0.125f}, {64.0f, 1.0f / 64.0f}, {2.0f, 0.25f}};
    // The depth is the formula solved for x: 8 levels need sqrt(ln 8 / 15.942), about 0.361. The
    // row with 2 levels expects steps of 0.25 and not 0.5, as it lies below the 4-level floor.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.levels);
        Stream stream(kRate, 128);
        Unit unit = make("Decimator");
        set(*unit, "BitDepth", std::sqrt(std::log(row.levels) / 15.942f));
        unit->setStreamInfo(&stream.info);
        Render r(4800);
        fillSine(r, 440.0f, 0.9f);
        r.run(*unit, 128);
        int moves = 0;
        const std::vector<float> h = held(r.left);
        for (std::size_t i = 1; i < h.size(); ++i) {
            // Comparing differences between neighbours makes the check independent of any constant
            // offset of the grid.
            const float steps = (h[i] - h[i - 1]) / row.step;
            ASSERT_NEAR(steps, std::round(steps), 1e-3f) << i;
            moves += std::round(steps) != 0.0f;
        }
        // An output that never moves has steps of zero and would pass the grid check, so a minimum
        // of real moves is required.
        EXPECT_GT(moves, 20);
    }
}

TEST(Decimator, FullRectifyDoublesTheMagnitude)
{
    Stream stream(kRate, 128);
    Unit unit = make("Decimator");
    set(*unit, "Rectify", 1.0f);
    unit->setStreamInfo(&stream.info);
    Render r(4800), in(4800);
    // At 0.4 the doubled magnitude peaks at 0.8 and stays below full scale.
    fillSine(r, 440.0f, 0.4f);
    fillSine(in, 440.0f, 0.4f);
    r.run(*unit, 128);
    const std::vector<float> h = held(r.left);
    for (std::size_t i = 0; i < h.size(); ++i)
        ASSERT_NEAR(h[i], 2.0f * std::fabs(in.left[i]), 4.0f / 65536.0f) << i;
}

TEST(Decimator, ClipAndNoiseStayBoundedAndFinite)
{
    const struct
    {
        const char* row;
        float x;
    } rows[] = {{"Clip", 1.0f},     {"Noise", 1.0f},    {"AntiAlias", 1.0f},
                {"LfoDepth", 1.0f}, {"EnvDepth", 1.0f}, {"EnvDepth", 0.0f},
                {"LfoDepth", 0.0f}, {"BitDepth", 0.0f}, {"SampleRate", 0.0f}};
    // Each row pushes one control to an end of its range and leaves the others at their defaults,
    // except for the LFO wave, which is entry 6 throughout.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.row) + " " + std::to_string(row.x));
        Stream stream(kRate, 128);
        Unit unit = make("Decimator");
        set(*unit, row.row, row.x);
        set(*unit, "LfoWave", entry(*unit, "LfoWave", 6));
        unit->setStreamInfo(&stream.info);
        Render r(9600);
        fillSine(r, 200.0f, 1.0f);
        r.run(*unit, 128);
        float peak = 0.0f;
        for (float v : r.left) {
            // This has to be asserted for each sample: std::max keeps the old peak when it meets a
            // NaN, so the bound below would not notice one.
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_LT(peak, 3.0f);
    }
}

TEST(Decimator, AntiAliasSmoothsTheHeldSteps)
{
    // Roughness is the energy of the second difference over the energy of the signal. Held steps
    // have sharp corners and score high; dividing by the level keeps a quieter output from looking
    // smoother.
    auto roughness = [](bool antiAlias) {
        Stream stream(kRate, 128);
        Unit unit = make("Decimator");
        set(*unit, "SampleRate", 0.5f);
        set(*unit, "AntiAlias", antiAlias ? 1.0f : 0.0f);
        unit->setStreamInfo(&stream.info);
        Render r(9600);
        fillSine(r, 300.0f, 0.5f);
        r.run(*unit, 128);
        double rough = 0.0, level = 0.0;
        // Only the second half is measured, which leaves out the start-up and keeps i - 2 inside
        // the buffer.
        for (std::size_t i = 4800; i < r.left.size(); ++i) {
            const double d2 = r.left[i] - 2.0 * r.left[i - 1] + r.left[i - 2];
            rough += d2 * d2;
            level += static_cast<double>(r.left[i]) * r.left[i];
        }
        // A 0.5 sine has a mean square of 0.125, so 4800 samples should sum to 600, give or take
        // 60.
        EXPECT_NEAR(level, 4800 * 0.125, 60.0) << "the path must keep the level of a 0.5 sine";
        return static_cast<float>(rough / level);
    };
    EXPECT_LT(roughness(true), 0.5f * roughness(false));
}

TEST(Decimator, SyncedSixFourIsOneCyclePerTwelveBeats)
{
    Stream stream(kRate, 128, 120.0);
    Unit unit = make("Decimator");
    unit->setStreamInfo(&stream.info);
    set(*unit, "LfoSync", 1.0f);
    set(*unit, "LfoRate", 1.0f / 15.0f); // the second division, "6/4"
    Render r(1);
    r.run(*unit, 1); // the render side takes the rate at its block start
    const DecimatorLfo& lfo = as<Decimator>(unit)->lfo();
    // The LFO moves once per control period, trunc(35.04) = 35 samples here, so its increment
    // divided by the beats in 35 samples gives cycles per beat.
    const float period = std::trunc(0.00073f * kRate);
    EXPECT_NEAR(lfo.increment / (period * static_cast<float>(stream.info.beatsPerSample())), 1.0f / 12.0f,
                1e-5f);
    for (double beat : {0.0, 3.0, 6.0, 9.0, 12.0, 15.0}) {
        SCOPED_TRACE(beat);
        // The position jumps between blocks, so a phase that merely added up increments would miss
        // these targets; it has to follow the beat. Beat 15, for instance, is 15 / 12, a phase of
        // 0.25.
        stream.info.setBeatPosition(beat);
        r.run(*unit, 1);
        const float expected = static_cast<float>(std::fmod(beat / 12.0, 1.0));
        const float apart = std::fabs(lfo.phase - expected);
        // The phase is circular: 0.9999 is only 0.0001 away from 0, so the shorter way round is
        // compared.
        EXPECT_LT(std::min(apart, 1.0f - apart), 2.0f * lfo.increment + 1e-5f) << lfo.phase;
    }
}

TEST(Vinyl, SurfaceNoiseOutlastsTheInputUntilTheReleaseEndsIt)
{
    Stream stream(kRate, 128);
    Unit unit = make("Vinyl");
    unit->setStreamInfo(&stream.info);
    const Vinyl* vinyl = as<Vinyl>(unit);
    Render r(24000);
    fillSine(r, 220.0f, 0.3f);
    r.run(*unit, 128);
    const float playing = vinyl->noiseLevel();
    EXPECT_FLOAT_EQ(playing, 0.25f); // Noise Level 50 %

    // The input stops; the crackle goes on through the hold and fades over the release.
    Render quiet(128);
    int blocks = 0, audible = 0;
    // The cap, about 10.7 s of audio, ends the loop if the noise never fades; the assertion after
    // it turns that into a failure.
    while (vinyl->noiseLevel() >= 0.0001f && blocks < 4000) {
        // The block is processed in place and still holds the last output, so it is cleared before
        // it serves as silent input again.
        std::fill(quiet.left.begin(), quiet.left.end(), 0.0f);
        std::fill(quiet.right.begin(), quiet.right.end(), 0.0f);
        quiet.run(*unit, 128, 0, -1, wzDSP::InputSilent);
        float peak = 0.0f;
        for (float v : quiet.left)
            peak = std::max(peak, std::fabs(v));
        audible += peak > 1e-5f;
        ASSERT_EQ(quiet.flags & wzDSP::OutputSilent, 0) << "noise still playing at block " << blocks;
        ++blocks;
    }
    ASSERT_LT(blocks, 4000) << "the surface noise never released";
    // Hold 0.1 s, then Release 1 s (a factor of 10 per 1 s): from 0.25 to 0.0001 takes ~3.5 s.
    const float seconds = blocks * 128.0f / kRate;
    // A second is 375 blocks, so the expected 3.5 s come to about 1310 blocks.
    EXPECT_GT(seconds, 3.0f);
    EXPECT_LT(seconds, 4.5f);
    EXPECT_GT(audible, blocks / 2);

    // Below the floor a silent block is skipped untouched and reported silent.
    std::fill(quiet.left.begin(), quiet.left.end(), 0.5f);
    // The 0.5 put into the left channel is a marker: finding it unchanged shows that the unit did
    // not write to the block at all.
    quiet.run(*unit, 128, 0, -1, wzDSP::InputSilent);
    EXPECT_NE(quiet.flags & wzDSP::OutputSilent, 0);
    EXPECT_FLOAT_EQ(quiet.left[0], 0.5f);
}

TEST(Vinyl, WideMirrorsTheFilteredCopyOnTheRight)
{
    for (float wide : {0.0f, 1.0f}) {
        SCOPED_TRACE(wide);
        Stream stream(kRate, 128);
        Unit unit = make("Vinyl");
        set(*unit, "Noise", 0.0f); // no surface noise: only the filtered copy is added
        set(*unit, "Drive", 0.5f);
        set(*unit, "Wide", wide);
        unit->setStreamInfo(&stream.info);
        Render r(4800), in(4800);
        fillSine(r, 300.0f, 0.3f);
        fillSine(in, 300.0f, 0.3f);
        r.run(*unit, 128);
        double added = 0.0;
        for (std::size_t i = 0; i < r.left.size(); ++i) {
            // Subtracting the dry input leaves only what the unit added to each side.
            const float dl = r.left[i] - in.left[i];
            const float dr = r.right[i] - in.right[i];
            // With Wide on, the right side gets the added copy inverted, so the two additions
            // cancel in a mono sum.
            ASSERT_NEAR(dr, wide >= 0.5f ? -dl : dl, 1e-5f) << i;
            added += std::fabs(dl);
        }
        // If nothing were added, both signs would match trivially, so the additions must sum to a
        // real amount.
        EXPECT_GT(added, 10.0);
    }
}

TEST(Vinyl, WithoutDriveOrNoiseTheInputPassesUnchanged)
{
    Stream stream(kRate, 128);
    // Drive is not set here: the test relies on its default adding nothing to the input.
    Unit unit = make("Vinyl");
    set(*unit, "Noise", 0.0f);
    unit->setStreamInfo(&stream.info);
    Render r(4800), in(4800);
    fillSine(r, 300.0f, 0.3f);
    fillSine(in, 300.0f, 0.3f);
    r.run(*unit, 128);
    for (std::size_t i = 0; i < r.left.size(); ++i)
        ASSERT_NEAR(r.left[i], in.left[i], 1e-6f) << i;
}

TEST(Vinyl, CalmDownChunkCutsTheHoldToOneSecond)
{
    Stream stream(kRate, 128);
    Unit unit = make("Vinyl");
    set(*unit, "Hold", 1.0f); // 10 s
    unit->setStreamInfo(&stream.info);
    EXPECT_EQ(as<Vinyl>(unit)->holdSamples(), 480000);
    // A tag the unit does not know is refused and leaves the hold as it was.
    EXPECT_FALSE(unit->setChunk(0x61626364, nullptr, 0));
    EXPECT_EQ(as<Vinyl>(unit)->holdSamples(), 480000);
    // The tag alone is the message: it is accepted with no data and a size of zero.
    EXPECT_TRUE(unit->setChunk(0x58377a7a, nullptr, 0)); // 'X7zz'
    EXPECT_EQ(as<Vinyl>(unit)->holdSamples(), 48000);
}

TEST(Vinyl, ExtremesStayFinite)
{
    for (const char* row :
         {"Drive", "Freq", "Reso", "Saturation", "Noise", "Density", "Tone", "Pops", "Release"}) {
        for (float x : {0.0f, 1.0f}) {
            SCOPED_TRACE(std::string(row) + " " + std::to_string(x));
            Stream stream(kRate, 128);
            Unit unit = make("Vinyl");
            set(*unit, row, x);
            set(*unit, "Noise", 1.0f);
            set(*unit, "Drive", 1.0f);
            unit->setStreamInfo(&stream.info);
            Render r(48000);
            fillSine(r, 200.0f, 1.0f);
            r.run(*unit, 128);
            // The wide bound of 200 catches a filter that runs away while its values are still
            // finite.
            for (float v : r.left)
                ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 200.0f) << v;
        }
    }
}
