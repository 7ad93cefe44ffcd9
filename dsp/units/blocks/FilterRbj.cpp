/*
 * Turns a cutoff angle and a q into low-pass or high-pass biquad coefficients. Both designers take
 * the cosine, alpha and reciprocal of a0 from one helper and share the same denominator, so they
 * differ only in the numerator.
 */
#include "dsp/units/blocks/FilterRbj.h"

#include <cmath>

namespace veyFilter {

namespace {

struct Shared
{
    float c;
    float alpha;
    float k;
};

Shared shared(const FilterRbjBase& f)
{
    float s = 0.0f, c = 0.0f;
    ::sincosf(f.omega, &s, &c);
    // A q of 0 would divide by zero; the bus filter never goes below 0.2.
    const float q = f.q > 1e-6f ? f.q : 1e-6f;
    const float alpha = s / (2.0f * q);
    return {c, alpha, 1.0f / (1.0f + alpha)};
}

} // namespace

BiquadCoefficients FilterRbjLowpass::coefficients() const
{
    const Shared v = shared(*this);
    BiquadCoefficients r;
    // The numerator sums to 2 (1 - c) k, which equals 1 + a1 + a2, so the gain at DC is 1.
    r.b0 = (1.0f - v.c) * v.k * 0.5f;
    r.b1 = (1.0f - v.c) * v.k;
    r.b2 = r.b0;
    r.a1 = -2.0f * v.c * v.k;
    r.a2 = (1.0f - v.alpha) * v.k;
    return r;
}

BiquadCoefficients FilterRbjHighpass::coefficients() const
{
    const Shared v = shared(*this);
    BiquadCoefficients r;
    r.b0 = (1.0f + v.c) * v.k * 0.5f;
    // The negative middle term cancels b0 + b2, so DC is blocked.
    r.b1 = -(1.0f + v.c) * v.k;
    r.b2 = r.b0;
    r.a1 = -2.0f * v.c * v.k;
    r.a2 = (1.0f - v.alpha) * v.k;
    return r;
}

} // namespace veyFilter
