#pragma once

#include <algorithm>
#include <array>
#include <cmath>

// One second-order section in direct form I with its stereo states. The feedback
// coefficients are stored negated, so every term is added.
struct BiquadBand
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float leftX1 = 0.0f, leftX2 = 0.0f, rightX1 = 0.0f, rightX2 = 0.0f;
    float leftY1 = 0.0f, leftY2 = 0.0f, rightY1 = 0.0f, rightY2 = 0.0f;

    float left(float x)
    {
        const float y = b0 * x + b1 * leftX1 + b2 * leftX2 + a1 * leftY1 + a2 * leftY2;
        leftX2 = leftX1;
        leftX1 = x;
        leftY2 = leftY1;
        leftY1 = y;
        return y;
    }
    float right(float x)
    {
        const float y = b0 * x + b1 * rightX1 + b2 * rightX2 + a1 * rightY1 + a2 * rightY2;
        rightX2 = rightX1;
        rightX1 = x;
        rightY2 = rightY1;
        rightY1 = y;
        return y;
    }
    void clearStates()
    {
        leftX1 = leftX2 = rightX1 = rightX2 = 0.0f;
        leftY1 = leftY2 = rightY1 = rightY2 = 0.0f;
    }
    // Every state below `limit` in magnitude (0: exactly zero).
    bool statesBelow(float limit) const
    {
        for (float v : {leftX1, leftX2, rightX1, rightX2, leftY1, leftY2, rightY1, rightY2})
            if (!(std::fabs(v) <= limit))
                return false;
        return true;
    }
};

// A band run over a block with both channels side by side in one vector (lane 0 left, lane 1
// right): the same sums per channel as BiquadBand, half the instructions. Loaded from a band
// and stored back into it around the block.
struct StereoBiquadRun
{
    using Float4 = float __attribute__((vector_size(16)));

    explicit StereoBiquadRun(const BiquadBand& band)
        : b0(splat(band.b0)), b1(splat(band.b1)), b2(splat(band.b2)), a1(splat(band.a1)),
          a2(splat(band.a2)), x1{band.leftX1, band.rightX1, 0.0f, 0.0f}, x2{band.leftX2, band.rightX2, 0.0f,
                                                                            0.0f},
          y1{band.leftY1, band.rightY1, 0.0f, 0.0f}, y2{band.leftY2, band.rightY2, 0.0f, 0.0f}
    {
    }
    Float4 step(Float4 x)
    {
        const Float4 y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void storeStates(BiquadBand& band) const
    {
        band.leftX1 = x1[0];
        band.rightX1 = x1[1];
        band.leftX2 = x2[0];
        band.rightX2 = x2[1];
        band.leftY1 = y1[0];
        band.rightY1 = y1[1];
        band.leftY2 = y2[0];
        band.rightY2 = y2[1];
    }
    static Float4 splat(float v) { return Float4{v, v, v, v}; }

    Float4 b0, b1, b2, a1, a2;
    Float4 x1, x2, y1, y2;
};

// A block through the four bands of a core with both channels side by side: `combine` takes the
// band runs and one frame's input and gives that frame's output. The states go back into the
// bands after the block.
template <class Combine>
void runStereoBlock(std::array<BiquadBand, 4>& bands, float** in, float** out, unsigned frames,
                    Combine combine)
{
    using Float4 = StereoBiquadRun::Float4;
    // The cores combine their bands linearly: silence through resting bands is silence.
    const bool silent = std::all_of(in[0], in[0] + frames, [](float v) { return v == 0.0f; }) &&
                        std::all_of(in[1], in[1] + frames, [](float v) { return v == 0.0f; });
    auto bandsBelow = [&](float limit) {
        return std::all_of(bands.begin(), bands.end(),
                           [limit](const BiquadBand& b) { return b.statesBelow(limit); });
    };
    if (silent && bandsBelow(0.0f)) {
        std::fill(out[0], out[0] + frames, 0.0f);
        std::fill(out[1], out[1] + frames, 0.0f);
        return;
    }
    StereoBiquadRun runs[4] = {StereoBiquadRun(bands[0]), StereoBiquadRun(bands[1]),
                               StereoBiquadRun(bands[2]), StereoBiquadRun(bands[3])};
    const float* inLeft = in[0];
    const float* inRight = in[1];
    float* outLeft = out[0];
    float* outRight = out[1];
    for (unsigned i = 0; i < frames; ++i) {
        const Float4 y = combine(runs, Float4{inLeft[i], inRight[i], 0.0f, 0.0f});
        outLeft[i] = y[0];
        outRight[i] = y[1];
    }
    for (int b = 0; b < 4; ++b)
        runs[b].storeStates(bands[b]);
    // A tail dying away in silence ends once it is far below any output's resolution, rather
    // than going on for seconds in subnormal arithmetic.
    if (silent && bandsBelow(1e-30f))
        for (BiquadBand& b : bands)
            b.clearStates();
}
