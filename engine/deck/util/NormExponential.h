#pragma once

// Shaping curves that map a normalised input 0..1 to 0..scale along an exponential. The
// waveform items read their band heights through look-up tables of these, so that drawing pays
// one multiplication and a table read per value instead of an exponential.

#include <array>
#include <cmath>
#include <cstddef>

namespace veyInOutCurves {

class NormInOut
{
public:
    virtual ~NormInOut() = default;
    virtual void setShape(float shape) = 0;
    virtual float value(float x) const = 0;
    virtual void update() = 0;
};

class NormExponential : public NormInOut
{
public:
    // Shape s, clamped to 0..1, chooses the curvature between the minimum and maximum along an
    // exponential of its own; then the factor (and a subclass's table) follow.
    void setShape(float shape) override
    {
        const float s = shape < 0.0f ? 0.0f : (shape > 1.0f ? 1.0f : shape);
        curvature = minimumCurvature + (std::exp(s * shapeRange) - 1.0f) / (std::exp(shapeRange) - 1.0f) *
                                           (maximumCurvature - minimumCurvature);
        update();
    }
    float value(float x) const override { return factor * std::exp(curvature * x) - factor; }
    void update() override { factor = scale / (std::exp(curvature) - 1.0f); }

    float scale = 1.0f;
    float shapeRange = 2.7f;
    float minimumCurvature = 0.05f;
    float maximumCurvature = 50.0f;
    float curvature = 0.05f;
    float factor = 19.504173f;
};

template <std::size_t Points = 100> class NormExponentialLookUp : public NormExponential
{
public:
    NormExponentialLookUp() { update(); }
    ~NormExponentialLookUp() override = default;

    void update() override
    {
        NormExponential::update();
        for (std::size_t i = 0; i < Points; ++i)
            table[i] = factor * std::exp(curvature * float(i) / indexFactor) - factor;
    }
    // Not a number reads entry 0: a band whose maximum was 0 must stay dark, not read past the
    // table.
    float value(float x) const override { return table[index(x)]; }
    std::size_t index(float x) const
    {
        const float scaled = x * indexFactor;
        if (!(scaled > 0.0f))
            return 0;
        if (scaled >= indexFactor)
            return Points - 1;
        return std::size_t(scaled);
    }

    std::array<float, Points> table{};
    float indexFactor = float(Points - 1);
};

// One look-up curve of the waveform items: the shape goes into the exponent, the level in dB
// becomes the scale.
inline NormExponentialLookUp<100> makeWaveformCurve(float shape, float levelDb)
{
    NormExponentialLookUp<100> curve;
    curve.scale = std::pow(10.0f, levelDb / 20.0f);
    curve.setShape(shape);
    return curve;
}

// Two look-up curves built together, each from its shape and level in dB (the overview's mid
// and high bands). A level of 0 dB ends a table at 1.
struct ExponentialCurvePair
{
    ExponentialCurvePair(float curveA, float levelADb, float curveB, float levelBDb)
        : first(makeWaveformCurve(curveA, levelADb)), second(makeWaveformCurve(curveB, levelBDb))
    {
    }
    NormExponentialLookUp<100> first;
    NormExponentialLookUp<100> second;
};

// The four curves of the waveform items, in the order T1..T4: the first pair shapes the mid and
// high band heights, the second the mid and high colour mix.
inline std::array<NormExponentialLookUp<100>, 4> waveformCurves()
{
    return {makeWaveformCurve(0.116f, 0.854f), makeWaveformCurve(0.214f, 2.006f),
            makeWaveformCurve(0.268f, 11.546f), makeWaveformCurve(0.046f, 5.367f)};
}

} // namespace veyInOutCurves
