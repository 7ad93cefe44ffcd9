/*
 * Designs the equaliser's filters, runs them with click-free coefficient changes and computes
 * their magnitude curves. fromValues maps normalised parameters to bands, design turns a band into
 * five coefficients, and setFilter queues them as pending. run picks the pending set up at the end
 * of a steady block and moves to it over the following blocks, so a newer design simply replaces
 * one still waiting. The gain stage follows the same scheme with a single factor. response uses
 * the same designs without touching any running state.
 */
#include "dsp/units/effects/ParametricEQCore.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Yields coefficients for y = b0 x + b1 x1 + b2 x2 + c1 y1 + c2 y2, so the feedback terms carry
// the opposite sign to the usual denominator. n is the frequency as a fraction of Nyquist and k is
// 1 / Q. The clamps hold n strictly between 0 and 1 and k above 0, which keeps the poles inside
// the unit circle.
template <typename T> ParametricEQCore::Set designT(int kind, bool on, T n, T k, T gain, bool& active)
{
    ParametricEQCore::Set s;
    n = std::min(T(0.999), std::max(T(0.0001), n));
    k = std::min(T(5), std::max(T(0.0004), k));
    gain = std::min(T(48), std::max(T(-48), gain));
    // Gains within 0.1 dB count as none, which lets peak and shelf bands report themselves
    // inactive.
    if (gain > T(-0.1) && gain < T(0.1))
        gain = T(0);
    const T w = T(kPi) * n;
    const T th = w / T(2);
    T b0 = 1, b1 = 0, b2 = 0, c1 = 0, c2 = 0;
    switch (kind) {
    case ParametricEQCore::FirstOrderLowPass:
    case ParametricEQCore::FirstOrderHighPass: {
        // The bilinear one-pole. At n = 0.5 p is 0, and the low pass becomes the plain average of
        // two neighbouring samples.
        const T p = (std::cos(th) - std::sin(th)) / (std::sin(th) + std::cos(th));
        if (kind == ParametricEQCore::FirstOrderLowPass) {
            b0 = b1 = (T(1) - p) / T(2);
        } else {
            b0 = (T(1) + p) / T(2);
            b1 = -b0;
        }
        c1 = p;
        active = on;
        break;
    }
    case ParametricEQCore::LowPass:
    case ParametricEQCore::HighPass: {
        const T ks = k * std::sin(w);
        c2 = (ks - T(2)) / (ks + T(2));
        c1 = (T(1) - c2) * std::cos(w);
        if (kind == ParametricEQCore::LowPass) {
            // Scaled from the feedback terms so that the gain at 0 Hz is exactly 1; the high pass
            // below does the same at Nyquist.
            b0 = b2 = (T(1) - c1 - c2) / T(4);
            b1 = T(2) * b0;
        } else {
            b0 = b2 = (T(1) + c1 - c2) / T(4);
            b1 = T(-2) * b0;
        }
        active = on;
        break;
    }
    case ParametricEQCore::Peak: {
        const T V = std::pow(T(10), gain / T(20));
        const T E = V - T(1);
        const T D = k * std::sin(th);
        // A cut uses D / V in place of D, which makes it the exact inverse of the equal boost: -6
        // dB undoes +6 dB at the same n and k.
        c2 = E > T(0) ? (D - T(1)) / (D + T(1)) : (D - V) / (D + V);
        c1 = (T(1) - c2) * std::cos(w);
        const T h = (T(1) + c2) / T(2);
        b0 = T(1) + h * E;
        b1 = -c1;
        b2 = -(c2 + h * E);
        active = on && gain != T(0);
        break;
    }
    case ParametricEQCore::LowShelf:
    case ParametricEQCore::HighShelf: {
        // Half the gain in decibels, since the shelf formulas reach A squared on the plateau: 12
        // dB gives A of about 1.995 and a plateau of about 3.98.
        const T A = std::pow(T(10), gain / T(40));
        const T cw = std::cos(w);
        const T beta = k * std::sqrt(A) * std::sin(w);
        if (kind == ParametricEQCore::LowShelf) {
            const T a0 = (A + 1) + (A - 1) * cw + beta;
            b0 = A * ((A + 1) - (A - 1) * cw + beta) / a0;
            b1 = T(2) * A * ((A - 1) - (A + 1) * cw) / a0;
            b2 = A * ((A + 1) - (A - 1) * cw - beta) / a0;
            c1 = T(2) * ((A - 1) + (A + 1) * cw) / a0;
            c2 = -((A + 1) + (A - 1) * cw - beta) / a0;
        } else {
            const T a0 = (A + 1) - (A - 1) * cw + beta;
            b0 = A * ((A + 1) + (A - 1) * cw + beta) / a0;
            b1 = T(-2) * A * ((A - 1) + (A + 1) * cw) / a0;
            b2 = A * ((A + 1) + (A - 1) * cw - beta) / a0;
            c1 = T(-2) * ((A - 1) - (A + 1) * cw) / a0;
            c2 = -((A + 1) - (A - 1) * cw - beta) / a0;
        }
        active = on && gain != T(0);
        break;
    }
    default:
        active = false;
        s.b0 = 1.0f;
        s.b1 = -0.0f;
        s.b2 = -0.0f;
        return s;
    }
    if (!active) {
        // The identity with the same poles: a ramp to or from it moves only the numerator.
        b0 = 1;
        b1 = -c1;
        b2 = -c2;
    }
    s.b0 = static_cast<float>(b0);
    s.b1 = static_cast<float>(b1);
    s.b2 = static_cast<float>(b2);
    s.c1 = static_cast<float>(c1);
    s.c2 = static_cast<float>(c2);
    return s;
}

// The ramp variable falls from 1 towards -0.2 and is stopped at 0, which takes ln(6) = 1.79 time
// constants. With this speed that is about 20 ms: some 960 samples at 48 kHz. Rates below 32000
// use the speed for 32000.
float rampSpeed(float rate)
{
    return 89.37601f / std::max(32000.0f, rate);
}

} // namespace

ParametricEQCore::Set ParametricEQCore::design(int kind, bool on, double n, double k, double gainDb,
                                               bool& active)
{
    return designT<double>(kind, on, n, k, gainDb, active);
}

void ParametricEQCore::setSampleRate(float rate)
{
    m_rate = std::max(32000.0f, rate);
    m_speed = rampSpeed(rate);
    for (auto& s : m_state)
        s[0] = s[1] = 0.0;
    m_pendingCount = m_appliedCount = 0;
    m_r = 0.0f;
    m_ramping = false;
    m_active = m_targetActive = m_pendingActive = false;
    m_end = -0.2f;
    // With the mark down, the Off design below goes directly into current, target and pending, so
    // no ramp starts from the old rate's coefficients.
    m_initialised = false;
    setFilter(Off, false, 0.5f, 1.0f, 0.0f);
    m_initialised = true;
}

// Keeps the requested settings for magnitude, then queues the design. Before initialisation it
// takes effect at once; afterwards only the pending set and its counter change, and the set in use
// stays as it is until run reaches a block end without a ramp.
void ParametricEQCore::setFilter(int kind, bool on, float n, float k, float gainDb)
{
    bool active = false;
    const Set s = design(kind, on, n, k, gainDb, active);
    m_kind = kind;
    m_n = n;
    m_k = k;
    m_gain = gainDb;
    if (!m_initialised) {
        m_current = m_target = m_pending = s;
        m_delta = Set{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        m_active = m_targetActive = m_pendingActive = active;
        return;
    }
    // The same design again would only start an empty ramp.
    if (s == m_pending && active == m_pendingActive)
        return;
    m_pending = s;
    m_pendingActive = active;
    ++m_pendingCount;
}

// Sets the difference so that r = 1 reproduces the current coefficients exactly and r = 0 the
// target. Comparing counters rather than coefficients means several queued designs lead to one
// ramp, to the latest.
void ParametricEQCore::startRampIfPending()
{
    if (m_pendingCount == m_appliedCount)
        return;
    m_r = 1.0f;
    m_appliedCount = m_pendingCount;
    m_target = m_pending;
    m_delta = Set{m_current.b0 - m_target.b0, m_current.b1 - m_target.b1, m_current.b2 - m_target.b2,
                  m_current.c1 - m_target.c1, m_current.c2 - m_target.c2};
    m_targetActive = m_pendingActive;
    m_ramping = true;
}

template <int Channels> void ParametricEQCore::run(float* const* ch, int count)
{
    if (m_ramping) {
        float r = m_r;
        for (int i = 0; i < count; ++i) {
            // Aiming below zero makes r arrive in finite time. The clamp then gives exactly 0,
            // which the equality test after the loop depends on.
            r += m_speed * (m_end - r);
            if (r < 0.0f)
                r = 0.0f;
            const double b0 = m_target.b0 + m_delta.b0 * r, b1 = m_target.b1 + m_delta.b1 * r,
                         b2 = m_target.b2 + m_delta.b2 * r, c1 = m_target.c1 + m_delta.c1 * r,
                         c2 = m_target.c2 + m_delta.c2 * r;
            // All channels of a frame share one coefficient set but keep their own two state
            // values, so the ramp advances once per frame.
            for (int c = 0; c < Channels; ++c) {
                const double x = ch[c][i];
                double* s = m_state[c];
                const double y = b0 * x + s[0];
                s[0] = b1 * x + c1 * y + s[1];
                s[1] = b2 * x + c2 * y;
                ch[c][i] = static_cast<float>(y);
            }
        }
        m_r = r;
        if (r == 0.0f) {
            m_current = m_target;
            m_active = m_targetActive;
            m_ramping = false;
        }
    } else {
        // A settled inactive band leaves the samples untouched; its coefficients describe the
        // identity anyway.
        if (m_active) {
            const double b0 = m_current.b0, b1 = m_current.b1, b2 = m_current.b2, c1 = m_current.c1,
                         c2 = m_current.c2;
            for (int c = 0; c < Channels; ++c) {
                float* p = ch[c];
                double s0 = m_state[c][0], s1 = m_state[c][1];
                for (int i = 0; i < count; ++i) {
                    const double x = p[i];
                    const double y = b0 * x + s0;
                    s0 = b1 * x + c1 * y + s1;
                    s1 = b2 * x + c2 * y;
                    p[i] = static_cast<float>(y);
                }
                m_state[c][0] = s0;
                m_state[c][1] = s1;
            }
        }
        // A design queued before this block is heard from the next one on.
        startRampIfPending();
    }
    // Decaying states are cut to zero before they shrink into denormal numbers, which can be slow
    // to compute with.
    for (int c = 0; c < Channels; ++c)
        for (double& s : m_state[c])
            if (std::fabs(s) < 1e-15)
                s = 0.0;
}

void ParametricEQCore::processStereo(float* left, float* right, int count)
{
    float* ch[2] = {left, right};
    run<2>(ch, count);
}

void ParametricEQCore::processFive(float* const* channels, int count)
{
    run<5>(channels, count);
}

void ParametricEQCore::magnitude(const double* grid, float* out, int a) const
{
    magnitude(m_kind, m_n, m_k, m_gain, m_rate, grid, out, a);
}

// Fills out[0] to out[a] inclusive, so grid and out need a + 1 entries; grid holds frequencies as
// fractions of Nyquist. The filter is taken as switched on, so callers have to leave out inactive
// bands themselves.
void ParametricEQCore::magnitude(int kind, float n, float k, float gainDb, float rate, const double* grid,
                                 float* out, int a)
{
    // Up to 96 kHz the curve is that of the same filter designed at twice the rate, which
    // keeps its top end from bending towards the Nyquist frequency.
    const bool twice = rate <= 96000.0f;
    bool active = false;
    const Set s = designT<float>(kind, true, twice ? n / 2.0f : n, k, gainDb, active);
    for (int j = 0; j <= a; ++j) {
        // Halved along with n: 12 kHz at a rate of 48 kHz is 0.5 on the grid and 0.25 at the
        // doubled rate.
        const double phi = kPi * grid[j] * (twice ? 0.5 : 1.0);
        const std::complex<double> z1 = std::polar(1.0, -phi), z2 = std::polar(1.0, -2.0 * phi);
        const double num = std::abs(double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2);
        const double den = std::abs(1.0 - double(s.c1) * z1 - double(s.c2) * z2);
        out[j] = static_cast<float>(den > 0.0 ? num / den : 0.0);
    }
}

void ParametricEQGain::reset(float rate)
{
    m_current = m_target = m_pending = 1.0f;
    m_delta = 0.0f;
    m_active = m_targetActive = m_pendingActive = false;
    m_ramping = false;
    m_pendingCount = m_appliedCount = 0;
    m_r = 0.0f;
    m_speed = rampSpeed(rate);
}

// Limits the gain to 48 dB either way and treats anything within 0.1 dB of zero as exactly 1, so
// process can skip the multiplication.
void ParametricEQGain::setGain(float dB)
{
    dB = std::min(48.0f, std::max(-48.0f, dB));
    const bool active = !(dB > -0.1f && dB < 0.1f);
    const float g = active ? std::pow(10.0f, dB / 20.0f) : 1.0f;
    if (!m_initialised) {
        m_current = m_target = m_pending = g;
        m_delta = 0.0f;
        m_active = m_targetActive = m_pendingActive = active;
        return;
    }
    if (g == m_pending && active == m_pendingActive)
        return;
    m_pending = g;
    m_pendingActive = active;
    ++m_pendingCount;
}

// Works in place or between separate buffers. During a ramp it returns early, so a gain queued
// meanwhile waits until a steady block has passed; the steady path starts the next ramp only after
// its own samples are written.
void ParametricEQGain::process(float* const* inputs, float* const* outputs, int channels, int offset,
                               int count)
{
    if (m_ramping) {
        float r = m_r;
        for (int i = 0; i < count; ++i) {
            r += m_speed * (-0.2f - r);
            if (r < 0.0f)
                r = 0.0f;
            const float g = m_target + m_delta * r;
            for (int c = 0; c < channels; ++c)
                outputs[c][offset + i] = inputs[c][offset + i] * g;
        }
        m_r = r;
        if (r == 0.0f) {
            m_current = m_target;
            m_active = m_targetActive;
            m_ramping = false;
        }
        return;
    }
    for (int c = 0; c < channels; ++c) {
        const float* in = inputs[c] + offset;
        float* out = outputs[c] + offset;
        if (m_active) {
            for (int i = 0; i < count; ++i)
                out[i] = in[i] * m_current;
        } else if (out != in) {
            std::copy(in, in + count, out);
        }
    }
    if (m_pendingCount != m_appliedCount) {
        m_r = 1.0f;
        m_appliedCount = m_pendingCount;
        m_target = m_pending;
        m_delta = m_current - m_target;
        m_targetActive = m_pendingActive;
        m_ramping = true;
    }
}

namespace {

// Equal steps of x give equal ratios: for 20 to 8000, x = 0.5 gives 400, the geometric mean.
float expMap(float x, float lo, float hi)
{
    return lo * std::pow(hi / lo, x);
}

// A cut is built from two sections in series. With onB false the second is designed as an
// identity.
struct Slope
{
    int kindA, kindB;
    bool onB;
    float kA, kB;
};

// Stage A and B of a cut for each slope entry, first the low cut's kinds.
Slope cutSlope(float x, bool high)
{
    // Rounds to the nearest of four entries, 0, 1/3, 2/3 and 1; x = 0.5 gives 2. The entries are
    // filters of order one to four, so 6 to 24 dB per octave.
    const int entry = std::min(3, static_cast<int>(std::floor(x * 3.0f + 0.5f)));
    const int first = high ? ParametricEQCore::FirstOrderLowPass : ParametricEQCore::FirstOrderHighPass;
    const int second = high ? ParametricEQCore::LowPass : ParametricEQCore::HighPass;
    switch (entry) {
    case 0:
        return {first, second, false, 1.414f, 1.414f};
    case 1:
        return {second, second, false, 1.414f, 1.414f};
    case 2:
        return {first, second, true, 1.414f, 1.111f};
    default:
        // The two damping values of a fourth-order Butterworth filter, which together put the
        // cutoff at -3 dB.
        return {second, second, true, 1.847759f, 0.765367f};
    }
}

} // namespace

// Expects normalised values from 0 to 1. Bands 0 and 1 form the low cut, 2 the low shelf or bell,
// 3 and 4 the mids, 5 the high shelf or bell, 6 and 7 the high cut.
ParametricEQBands ParametricEQBands::fromValues(const float* v, float rate)
{
    ParametricEQBands b;
    // Converts hertz to a fraction of Nyquist: 1000 Hz at 48 kHz becomes about 0.0417.
    const float toN = 2.0f / rate;
    auto cut = [&](int first, int freq, int type, int in, bool high) {
        const float f = high ? expMap(v[freq], 120.0f, 20000.0f) : expMap(v[freq], 20.0f, 8000.0f);
        const Slope s = cutSlope(v[type], high);
        const bool on = v[in] >= 0.5f;
        b.bands[first] = {s.kindA, on, f * toN, s.kA, 0.0f};
        b.bands[first + 1] = {s.kindB, on && s.onB, f * toN, s.kB, 0.0f};
    };
    cut(0, 0, 1, 2, false);
    cut(6, 21, 22, 23, true);
    auto shelfOrBell = [&](int band, int freq, int gain, int q, int type, int in, float lo, float hi,
                           int shelf) {
        const bool bell = v[type] >= 0.5f;
        const float range = bell ? 18.0f : 12.0f;
        const float Q = bell ? expMap(v[q], 0.4f, 10.0f) : expMap(v[q], 0.4f, 2.0f);
        // The gain runs evenly across the range with 0 dB at 0.5; a value of 0.75 means +6 dB for
        // a shelf and +9 dB for a bell.
        b.bands[band] = {bell ? ParametricEQCore::Peak : shelf, v[in] >= 0.5f, expMap(v[freq], lo, hi) * toN,
                         1.0f / Q, -range + 2.0f * range * v[gain]};
    };
    shelfOrBell(2, 3, 4, 5, 6, 7, 20.0f, 1000.0f, ParametricEQCore::LowShelf);
    shelfOrBell(5, 16, 17, 18, 19, 20, 1200.0f, 20000.0f, ParametricEQCore::HighShelf);
    auto mid = [&](int band, int freq, float lo, float hi) {
        // A mid band's parameters lie side by side: frequency, gain, Q and the on switch.
        b.bands[band] = {ParametricEQCore::Peak, v[freq + 3] >= 0.5f, expMap(v[freq], lo, hi) * toN,
                         1.0f / expMap(v[freq + 2], 0.4f, 10.0f), -18.0f + 36.0f * v[freq + 1]};
    };
    mid(3, 8, 40.0f, 8000.0f);
    mid(4, 12, 120.0f, 16000.0f);
    b.outputDb = -20.0f + 40.0f * v[24];
    return b;
}

// Writes a + 1 decibel values, at least 11 even for a smaller point count and at most 512, so out
// must have room for them. The curve covers the bands only; outputDb is not added.
void ParametricEQBands::response(float rate, int points, float* out) const
{
    const int a = std::min(511, std::max(10, points - 1));
    const double upper = std::min(0.4995 * rate, 20000.0);
    // The constant ratio between neighbouring points spaces them evenly on a logarithmic axis from
    // 20 Hz to upper. With 512 points up to 20 kHz it is about 1.0136.
    const double rho = std::exp(std::log(upper / 20.0) / a);
    double grid[512];
    double x = 2.0 * 20.0 / rate;
    for (int j = 0; j <= a; ++j, x *= rho)
        grid[j] = x;
    double m[512];
    std::fill(m, m + a + 1, 1.0);
    float h[512];
    for (const Band& band : bands) {
        bool active = false;
        // Called only for the active flag; the curve itself comes from magnitude.
        ParametricEQCore::design(band.kind, band.on, band.n, band.k, band.gain, active);
        if (!active)
            continue;
        ParametricEQCore::magnitude(band.kind, band.n, band.k, band.gain, rate, grid, h, a);
        for (int j = 0; j <= a; ++j)
            m[j] *= h[j];
    }
    // Band magnitudes were multiplied, so one logarithm at the end suffices. Values below 1e-15
    // become -300 dB, which avoids the logarithm of zero.
    for (int j = 0; j <= a; ++j)
        out[j] = m[j] < 1e-15 ? -300.0f : static_cast<float>(20.0 * std::log10(m[j]));
}
