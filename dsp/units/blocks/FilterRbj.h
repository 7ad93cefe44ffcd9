#pragma once

// Second-order designers after the usual audio-EQ cookbook formulas, and the section object the
// DJ bus filter's stages keep their biquad state in. The designers only turn a cutoff angle and
// a quality factor into coefficients; running the sections is the stages' business.
namespace veyFilter {

// b0, b1, b2, a1, a2, already divided by a0: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct BiquadCoefficients
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

class FilterRbjBase
{
public:
    virtual ~FilterRbjBase() = default;
    virtual BiquadCoefficients coefficients() const = 0;

    float sampleRate = 44100.0f;
    // Cutoff as an angle in radians per sample.
    float omega = 1.5707964f;
    float q = 0.5f;
};

class FilterRbjLowpass : public FilterRbjBase
{
public:
    BiquadCoefficients coefficients() const override;
};

class FilterRbjHighpass : public FilterRbjBase
{
public:
    BiquadCoefficients coefficients() const override;
};

// One biquad section in transposed direct form II; created as the identity.
class FilterSecondOrder
{
public:
    virtual ~FilterSecondOrder() = default;

    float process(float x)
    {
        const float y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
    void reset() { s1 = s2 = 0.0f; }

    BiquadCoefficients c;
    float s1 = 0.0f;
    float s2 = 0.0f;
};

} // namespace veyFilter
