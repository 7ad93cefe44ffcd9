/*
 * Checks the resampler by feeding it generated input through a pull callback and comparing the
 * amounts pulled and the samples produced. Source supplies either a ramp or a constant and logs
 * the size of every pull. Its callback captures the Source by address, so a Source must stay in
 * place and outlive the resampler using it. Tests that examine sample values render twice and read
 * the second block, because the first one still contains the unfilled history.
 */
#include "dsp/units/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using vey::Resampler;

namespace {

// Pulls a ramp (or a constant) and records how many frames each call asked for.
struct Source
{
    explicit Source(unsigned channels) : channels(channels) {}
    Resampler::PullFunction function()
    {
        return [this](float** buffers, unsigned frames) {
            pulls.push_back(frames);
            for (unsigned c = 0; c < channels; ++c)
                for (unsigned f = 0; f < frames; ++f)
                    buffers[c][f] = constant ? value : float(next + f) * 0.001f;
            // Advanced once per pull, after all channels are filled, so the channels carry the
            // same ramp and it continues unbroken into the next pull.
            next += frames;
        };
    }
    unsigned channels;
    std::vector<unsigned> pulls;
    unsigned next = 0;
    bool constant = false;
    float value = 0.0f;
};

} // namespace

TEST(ResamplerTest, EachCallPullsJustTheInputItNeeds)
{
    struct Case
    {
        float in, out;
        unsigned frames;
        std::vector<unsigned> pulls;
    };
    // After each call the total pulled is the whole part of the input consumed so far, plus one.
    // For 44100 to 96000, 256 outputs consume 117.6 inputs, so the totals run 118, 236, 353 and
    // the pulls are 118, 118, 117.
    for (const Case& c : std::vector<Case>{{48000, 96000, 256, {129, 128, 128}},
                                           {44100, 44100, 64, {65, 64, 64}},
                                           {44100, 96000, 256, {118, 118, 117}}}) {
        Source source(2);
        Resampler resampler(2, 2, c.frames, c.in, c.out, source.function(), Resampler::FourPointClamped);
        std::vector<float> left(c.frames), right(c.frames);
        float* outputs[2] = {left.data(), right.data()};
        for (size_t i = 0; i < c.pulls.size(); ++i)
            resampler.process(outputs);
        EXPECT_EQ(source.pulls, c.pulls) << c.in << " -> " << c.out;
    }
}

TEST(ResamplerTest, ARampStaysARampAtTheNewRate)
{
    // Twice the rate: every output frame advances half an input sample, once the history is
    // filled; interpolation on a straight line is exact.
    for (int mode : {Resampler::Linear, Resampler::FourPoint, Resampler::FourPointClamped}) {
        Source source(1);
        Resampler resampler(1, 1, 64, 48000, 96000, source.function(), mode);
        std::vector<float> out(64);
        float* outputs[1] = {out.data()};
        resampler.process(outputs);
        resampler.process(outputs);
        // The ramp rises 0.001 per input sample, so half a sample is 0.0005.
        for (unsigned n = 1; n < 64; ++n)
            EXPECT_NEAR(out[n] - out[n - 1], 0.0005f, 1e-6) << "mode " << mode << " frame " << n;
    }
}

TEST(ResamplerTest, TheClampedModeLimitsFloatAndTwentyFourBitOutput)
{
    Source source(2);
    source.constant = true;
    source.value = 1.5f;
    Resampler clamped(2, 2, 32, 44100, 96000, source.function(), Resampler::FourPointClamped);
    std::vector<float> left(32), right(32);
    float* outputs[2] = {left.data(), right.data()};
    clamped.process(outputs);
    clamped.process(outputs);
    EXPECT_EQ(left[31], 1.0f);
    std::vector<int32_t> interleaved(64);
    clamped.process24(interleaved.data());
    // Interleaved stereo: 62 and 63 are the left and right samples of the last of 32 frames. 1.5
    // is limited to 1.0, which becomes 8388607, or 2^23 - 1.
    EXPECT_EQ(interleaved[62], 8388607);
    EXPECT_EQ(interleaved[63], 8388607);

    // Unclamped, a full-scale sample maps to the 24-bit maximum.
    Source mono(1);
    mono.constant = true;
    mono.value = 1.0f;
    Resampler plain(1, 1, 16, 44100, 44100, mono.function(), Resampler::FourPoint);
    std::vector<int32_t> values(16);
    plain.process24(values.data());
    plain.process24(values.data());
    EXPECT_EQ(values[15], 8388607);
}

TEST(ResamplerTest, RefusedSetUps)
{
    Source source(1);
    // An unknown mode is refused at construction, whereas Nearest constructs and is refused only
    // by process24.
    EXPECT_THROW(Resampler(1, 1, 16, 44100, 96000, source.function(), 3), std::runtime_error);
    Resampler nearest(1, 1, 16, 44100, 96000, source.function(), Resampler::Nearest);
    std::vector<int32_t> values(16);
    EXPECT_THROW(nearest.process24(values.data()), std::runtime_error);
    // An empty pull function is accepted here and throws only when the first process call tries to
    // pull.
    Resampler empty(1, 1, 16, 44100, 96000, Resampler::PullFunction(), Resampler::Linear);
    std::vector<float> out(16);
    float* outputs[1] = {out.data()};
    EXPECT_THROW(empty.process(outputs), std::bad_function_call);
    // The first argument is the output count and the second the input count, so this asks for one
    // output from two inputs. It ends the process instead of throwing, hence a death test.
    EXPECT_DEATH(Resampler(1, 2, 16, 44100, 96000, source.function(), Resampler::Linear),
                 "Number of output channels has to be >= number of input channels!");
}
