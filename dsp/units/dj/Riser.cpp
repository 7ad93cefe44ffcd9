/*
 * Synthesises one channel of a rising sound, one sample per call. Curves map position to travel,
 * curveValue turns travel and LFO output into control values, and render sends noise, a sweep
 * oscillator and up to three chord oscillators to a direct path or through the ladder filter and
 * distortion. For a given sample, the call with first set must come before the others that share
 * its Values, because it fills the controls and filter coefficients they read. Oscillators,
 * filters and distortion refresh their slower settings by counters of 32 samples. The lookup
 * tables are built once and shared by the voices.
 */
#include "dsp/units/dj/Riser.h"

#include "dsp/units/blocks/X7Random.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

constexpr int ExpEntries = 17000;
constexpr int PumpEntries = 500;
constexpr double Pi = 3.14159265358979323846;

std::atomic<int> g_live{0};

struct Tables
{
    float exp[ExpEntries];
    float pump[PumpEntries];
    // Band-limited step minus the unit step: 16 taps by 64 sub-sample phases (+1), centred on
    // tap 8; about -1 at the first tap, -0.5 at the centre, 0 at the last.
    float residual[16][65];

    Tables()
    {
        for (int i = 0; i < ExpEntries; ++i)
            exp[i] = static_cast<float>(std::exp(i / 1000.0));
        // A side-chain duck: down at the beat, back up by the end of the period. Entries are
        // stored at the scale the pumper and the pump LFO multiply back.
        for (int i = 0; i < PumpEntries; ++i) {
            const double p = i / double(PumpEntries - 1);
            const double up = 1.0 - std::pow(1.0 - p, 3.0);
            pump[i] = static_cast<float>(up / 7.709209);
        }
        // Integrated Blackman-windowed sinc over 16 taps at 64 steps per sample.
        constexpr int Steps = 16 * 64;
        double cumulative[Steps + 1];
        cumulative[0] = 0.0;
        double sum = 0.0;
        for (int i = 0; i < Steps; ++i) {
            const double x = (i + 0.5) / 64.0 - 8.0;
            const double w = 0.42 + 0.5 * std::cos(Pi * x / 8.0) + 0.08 * std::cos(2.0 * Pi * x / 8.0);
            const double arg = Pi * 0.9 * x;
            const double sinc = std::fabs(arg) < 1e-9 ? 1.0 : std::sin(arg) / arg;
            sum += w * sinc;
            cumulative[i + 1] = sum;
        }
        for (int j = 0; j < 16; ++j)
            for (int p = 0; p <= 64; ++p) {
                const int at = std::min(j * 64 + p, Steps);
                // Dividing by the full sum makes the step end at exactly 1, so the residual ends
                // at 0 and a finished correction leaves no offset.
                residual[j][p] = static_cast<float>(cumulative[at] / sum - 1.0);
            }
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// Set by the first voice, so the per-sample lookups skip the guard of the static.
const Tables* g_tables = nullptr;

// Floor rather than fmod keeps negative input in range: -0.25 with period 1 gives 0.75. The period
// must be positive.
double wrapped(double x, double period)
{
    return x - period * std::floor(x / period);
}

template <typename T> T clampTo(T x, T lo, T hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Ranges of the exponential frequency types of the groups.
struct ExpRange
{
    // A setting x in 0..1 becomes min * exp(x * logRatio): for the sweep, 0.5 gives 25 * 20 = 500
    // Hz.
    float min;
    float logRatio;
};
const ExpRange SweepRange{25.0f, 5.9914646f};  // ln(10000 / 25)
const ExpRange FilterRange{15.0f, 7.1954135f}; // ln(20000 / 15)
const ExpRange LfoRange{0.1f, 5.7037825f};     // ln(30 / 0.1)

// Output weights for the ladder input and its four stage outputs. Row 0 takes the fourth stage
// alone, a four-pole low pass; row 8 is the expansion of (1 - L)^4, a four-pole high pass. The
// stages have unity gain at DC, so the sum of a row is its DC gain.
const float LadderModes[23][5] = {
    {0, 0, 0, 0, 1},   {0, 0, 0, 1, 0},   {0, 0, 1, 0, 0},    {0, 1, 0, 0, 0},   {0, 1, -1, 0, 0},
    {0, 0, 2, -4, 2},  {0, 1, -2, 1, 0},  {0, 1, -3, 3, -1},  {1, -4, 6, -4, 1}, {1, -3, 3, -1, 0},
    {1, -2, 1, 0, 0},  {1, -1, 0, 0, 0},  {1, -2, 2, 0, 0},   {1, -3, 5, -4, 2}, {0, 1, -2, 2, 0},
    {0, 0, 1, -2, 2},  {1, -3, 4, -2, 0}, {0, 2, -6, 8, -4},  {0, 0, 1, -1, 0},  {0, 0, 0, 2, -2},
    {1, -3, 6, -4, 0}, {0, 1, -3, 6, -4}, {1, -4, 9, -10, 4},
};

// Pole of a first-order bilinear filter, (1 - tan) / (1 + tan) of pi * cutoff / rate. A cutoff at
// a quarter of the rate gives 0; the clamp keeps the pole inside the unit circle.
float onePoleP(float cutoff, float rate)
{
    const float x = clampTo(2.0f * cutoff / rate, 2e-4f, 0.999f);
    const float c = std::cos(3.1415927f * x * 0.5f), s = std::sin(3.1415927f * x * 0.5f);
    return (c - s) / (c + s);
}

} // namespace

int Riser::liveCount()
{
    return g_live.load(std::memory_order_relaxed);
}

// Linear lookup of exp(x). Zero, negative and NaN input give 1. For positions in 0..1 the largest
// argument from travel is ln(10000001.2), about 16.12, which stays below entry 16998.
float Riser::tableExp(float x)
{
    const Tables& t = g_tables ? *g_tables : tables();
    const float scaled = 1000.0f * x;
    if (!(scaled > 0.0f))
        return t.exp[0];
    const int whole = static_cast<int>(scaled);
    const int i = whole < 16998 ? whole : whole % 16998;
    const float f = scaled - static_cast<float>(whole);
    return t.exp[i] + f * (t.exp[i + 1] - t.exp[i]);
}

float Riser::pumpCurve(double p)
{
    const Tables& t = g_tables ? *g_tables : tables();
    const double at = clampTo(p, 0.0, 1.0) * (PumpEntries - 1);
    const int i = std::min(static_cast<int>(at), PumpEntries - 2);
    const float f = static_cast<float>(at - i);
    return t.pump[i] + f * (t.pump[i + 1] - t.pump[i]);
}

void Riser::Curve::prepare()
{
    auto F = [](float t) { return 1e7f * t * t * t + 0.2f; };
    const float a1 = 2.0f * shape - 1.0f, a2 = 1.0f - 2.0f * shape;
    k1 = a1 >= 0.0f ? F(a1) : 10000000.2f;
    k2 = a2 >= 0.0f ? F(a2) : 10000000.2f;
    l1 = std::log(1.0f + k1);
    l2 = std::log(1.0f + k2);
}

// (exp(p * l) - 1) / k runs from 0 to 1 because exp(l) is 1 + k. Swapping the forms with the
// direction makes a high shape stay near the higher end value for longer, rising or falling. At
// shape 0.5 a rising curve has covered about 0.48 halfway.
float Riser::Curve::travel(double pd) const
{
    const float p = static_cast<float>(pd);
    if (start <= end) {
        if (shape <= 0.5f)
            return (tableExp(p * l2) - 1.0f) / k2;
        return 1.0f - (tableExp((1.0f - p) * l1) - 1.0f) / k1;
    }
    if (shape > 0.5f)
        return (tableExp(p * l1) - 1.0f) / k1;
    return 1.0f - (tableExp((1.0f - p) * l2) - 1.0f) / k2;
}

// The phase has its own span per shape: 4 for sine, triangle and pump, 2 for square, Width + 2 for
// saw, whose phase counts down. Sine, triangle and saw swing between -1 and 1; the pump runs from
// 0 to about 1.
float Riser::Lfo::value() const
{
    const double q = phase;
    constexpr double w = Width;
    switch (shape) {
    case Sine:
        return static_cast<float>((2.0 - std::fabs(q)) * q);
    case Tri:
        return static_cast<float>(std::fabs(std::fabs(q) - 2.0) - 1.0);
    case Saw:
        return static_cast<float>(q >= 1.0 ? 2.0 * std::fabs(q - (w + 1.0)) / w - 1.0 : q);
    case Square:
        if (q < -w)
            return -1.0f;
        if (q < 0.0)
            return static_cast<float>(1.0 + 20.0 * q);
        if (q < 1.0 - w)
            return 1.0f;
        return static_cast<float>(1.0 - 20.0 * (q - (1.0 - w)));
    case Pump:
    default: {
        const double m = std::fmod((q + 2.0) / 4.0, 1.0);
        return pumpCurve(m < 0.0 ? m + 1.0 : m) * 7.692308f;
    }
    }
}

// rate is in cycles per call and the phase wraps at most once, so it must stay below 1. The depth
// is applied here, so it has to be set before advancing.
void Riser::Lfo::advance(float rate)
{
    constexpr double w = Width;
    switch (shape) {
    case Sine:
    case Pump:
        phase += 4.0 * rate;
        if (phase > 2.0)
            phase -= 4.0;
        break;
    case Tri:
        phase += 4.0 * rate;
        if (phase > 1.0)
            phase -= 4.0;
        break;
    case Square:
        phase += 2.0 * rate;
        if (phase > 1.0)
            phase -= 2.0;
        break;
    case Saw:
        phase -= (w + 2.0) * rate;
        if (phase < -1.0)
            phase += w + 2.0;
        break;
    }
    output = depth * value();
}

// Locks the phase to a beat position. Saw, triangle and pump begin a period at their lowest value.
// A period that is not positive leaves phase and output as they were.
void Riser::Lfo::setBeatPhase(double beat, double period)
{
    if (!(period > 0.0))
        return;
    double m = wrapped(beat, period) / period;
    if (m >= 1.0)
        m = 0.0;
    constexpr double w = Width;
    switch (shape) {
    case Square:
        phase = 2.0 * m - 1.0;
        break;
    case Saw:
        phase = w + 1.0 - (w + 2.0) * m;
        break;
    default:
        phase = 4.0 * m - 2.0;
        break;
    }
    output = depth * value();
}

void Riser::Lfo::restart()
{
    switch (shape) {
    case Sine:
    case Saw:
        phase = -1.0;
        break;
    case Tri:
        phase = 2.0;
        break;
    default:
        phase = 0.0;
        break;
    }
}

// Spreads a band-limited jump over this and the next 15 samples. The caller makes the plain jump
// in the same sample; the residual of about -1 first hides it, then lets it through around tap 8,
// so the wave runs 8 samples late. since is the age of the jump in samples and selects the
// sub-sample phase.
void Riser::Oscillator::step(float height, double since)
{
    const Tables& t = g_tables ? *g_tables : tables();
    const double at = clampTo(since, 0.0, 0.999999) * 64.0;
    const int p = static_cast<int>(at);
    const float f = static_cast<float>(at - p);
    for (int j = 0; j < 16; ++j) {
        const float r = t.residual[j][p] + f * (t.residual[j][p + 1] - t.residual[j][p]);
        ring[(ringIndex + j) & 15] += height * r;
    }
}

void Riser::Oscillator::derive(double frequency, float shape)
{
    const double g = 2.0 * shape;
    f = clampTo(frequency, 2e-6, 0.498);
    switch (mode) {
    case SawSync:
    case SquareSync: {
        // For g in 0..1 the slave runs up to six octaves above the master; g = 0.5 gives 2^3 = 8
        // times f.
        double s = g < 0.0 ? f : (g > 1.999 ? f * std::pow(2.0, 11.994) : f * std::pow(2.0, 6.0 * g));
        slaveFreq = clampTo(s, 2e-6, 0.49998);
        break;
    }
    case SawXMod:
    case SquareXMod: {
        const double gg = clampTo(g, 0.0, 1.999);
        ratio = std::pow(2.0, 6.0 * gg - 1.0 / 12.0);
        break;
    }
    case SquarePWM: {
        const double c = clampTo(g, 0.0, 1.0);
        // The pulse is high up to switchPoint, so its mean is switchPoint - 0.5, which levelOffset
        // removes: c = 0.5 gives 0.747 and 0.247.
        switchPoint = g > 1.0 ? 0.994 : 0.5 + 0.494 * c;
        levelOffset = 0.494 * c;
        break;
    }
    case SawMulti:
    case SquareMulti: {
        // A square voice flips its sign once per phase wrap and needs two wraps per cycle, hence
        // the doubled frequency.
        if (mode == SquareMulti)
            f = std::min(2.0 * f, 0.498);
        const double h = clampTo(g, 0.01, 0.999) * f;
        const double d[7] = {0.0, 0.011, -0.011, 0.029, -0.029, 0.053, -0.053};
        for (int i = 0; i < 7; ++i)
            freq[i] = clampTo(f + d[i] * h, 2e-6, 0.49998);
        break;
    }
    default:
        break;
    }
}

float Riser::Oscillator::render(double frequency, float shape)
{
    // A mode change restarts the phases at random points, so the multi voices do not line up, and
    // clears the ring so that no correction from the old wave leaks into the new one.
    if (mode != pendingMode) {
        mode = pendingMode;
        for (int i = 0; i < 7; ++i) {
            phase[i] = x7RandomUnit();
            signs[i] = x7RandomUnit() < 0.5f ? -1.0f : 1.0f;
        }
        level = -0.5f;
        for (float& r : ring)
            r = 0.0f;
        counter = 0;
    }
    if (counter <= 0) {
        // derive doubles the shape. Halving it here keeps g in 0..1 for the single voices, while
        // the multi voices reach full detune near shape 0.5.
        derive(frequency, (mode == SawMulti || mode == SquareMulti) ? shape : shape * 0.5f);
        counter = 32;
    }
    --counter;

    auto since = [](double over, double fr) { return fr > 0.0 ? over / fr : 0.0; };
    auto squareSlave = [&](double& ph, double fr) {
        if (ph >= 1.0) {
            ph -= 1.0;
            if (level < 0.0f) {
                level = 0.5f;
                step(1.0f, since(ph, fr));
            }
        }
        if (ph >= 0.5 && level > 0.0f) {
            level = -0.5f;
            step(-1.0f, since(ph - 0.5, fr));
        }
    };
    auto xmodSlave = [&]() {
        const double u = 2.0 * phase[0] - 1.0, u2 = u * u;
        // Polynomial for sin(pi * u / 2). r * r then moves the slave between about 0.62 and 1.62
        // times its base frequency, once per master cycle.
        const double m = u * (1.570794852 + u2 * (-0.645920978 + u2 * (0.079487663 - 0.004362476 * u2)));
        const double a = m * m - 0.5;
        const double r = 1.0 + a * (0.489587976162675 + 0.1163201917937 * a);
        return clampTo(r * r * ratio * f, 2e-6, 0.49998);
    };

    float out = 0.0f;
    switch (mode) {
    case SawSync: {
        phase[0] += f;
        phase[1] += slaveFreq;
        if (phase[0] >= 1.0) {
            phase[0] -= 1.0;
            const double d = since(phase[0], f);
            // A slave wrap in the same sample is settled first; otherwise the height of the reset
            // step would be taken from a phase above 1.
            if (phase[1] >= 1.0) {
                phase[1] -= 1.0;
                step(1.0f, since(phase[1], slaveFreq));
            }
            // The phase the slave had at the reset: 0.7 now, d = 0.5 and slaveFreq = 0.2 give 0.6,
            // the height of the fall. The phase resumes at 0.1.
            const double old = std::max(0.0, phase[1] - d * slaveFreq);
            phase[1] = d * slaveFreq;
            step(static_cast<float>(old), d);
        } else if (phase[1] >= 1.0) {
            phase[1] -= 1.0;
            step(1.0f, since(phase[1], slaveFreq));
        }
        break;
    }
    case SawXMod: {
        phase[0] += f;
        if (phase[0] >= 1.0)
            phase[0] -= 1.0;
        slaveFreq = xmodSlave();
        phase[1] += slaveFreq;
        if (phase[1] >= 1.0) {
            phase[1] -= 1.0;
            step(1.0f, since(phase[1], slaveFreq));
        }
        break;
    }
    case SawMulti: {
        double sum = 0.0;
        for (int i = 0; i < 7; ++i) {
            phase[i] += freq[i];
            if (phase[i] >= 1.0) {
                phase[i] -= 1.0;
                step(1.0f, since(phase[i], freq[i]));
            }
            sum += phase[i];
        }
        const float c = ring[ringIndex];
        ring[ringIndex] = 0.0f;
        ringIndex = (ringIndex + 1) & 15;
        // 3.5 is the mean of seven ramps. 32 * f is seven ramps times 8 samples of delay times
        // 0.571428, which lines the ramps up with the delayed steps.
        return static_cast<float>((sum - 3.5 - c) * 0.571428 - 32.0 * f);
    }
    case SquareSync: {
        phase[0] += f;
        phase[1] += slaveFreq;
        squareSlave(phase[1], slaveFreq);
        if (phase[0] >= 1.0) {
            phase[0] -= 1.0;
            const double d = since(phase[0], f);
            phase[1] = d * slaveFreq;
            const float now = phase[1] < 0.5 ? 0.5f : -0.5f;
            if (now != level) {
                step(now - level, d);
                level = now;
            }
        }
        break;
    }
    case SquareXMod: {
        phase[0] += f;
        if (phase[0] >= 1.0)
            phase[0] -= 1.0;
        slaveFreq = xmodSlave();
        phase[1] += slaveFreq;
        squareSlave(phase[1], slaveFreq);
        break;
    }
    case SquarePWM: {
        phase[0] += f;
        if (phase[0] >= 1.0) {
            phase[0] -= 1.0;
            if (level < 0.0f) {
                level = 0.5f;
                step(1.0f, since(phase[0], f));
            }
        }
        if (phase[0] >= switchPoint && level > 0.0f) {
            level = -0.5f;
            step(-1.0f, since(phase[0] - switchPoint, f));
        }
        break;
    }
    case SquareMulti: {
        float sum = 0.0f;
        for (int i = 0; i < 7; ++i) {
            phase[i] += freq[i];
            if (phase[i] >= 1.0) {
                phase[i] -= 1.0;
                step(-signs[i], since(phase[i], freq[i]));
                signs[i] = -signs[i];
            }
            sum += signs[i];
        }
        const float c = ring[ringIndex];
        ring[ringIndex] = 0.0f;
        ringIndex = (ringIndex + 1) & 15;
        return (0.5f * sum + c) * 0.4f;
    }
    default:
        break;
    }
    const float c = ring[ringIndex];
    ring[ringIndex] = 0.0f;
    ringIndex = (ringIndex + 1) & 15;
    switch (mode) {
    case SawSync:
    case SawXMod:
        // The ramp minus its mean, moved back 8 samples to match the corrections. c is subtracted
        // because the downward wraps are entered as positive heights.
        out = static_cast<float>(phase[1] - 8.0 * slaveFreq - 0.5 - c);
        break;
    case SquarePWM:
        out = level + c - static_cast<float>(levelOffset);
        break;
    default:
        out = level + c;
        break;
    }
    return out;
}

// An appliedMode of -1 makes the next process call copy the output weights again. limit stands for
// a cutoff of 100 Hz, because a follows twice the cutoff in cycles per sample.
void Riser::Ladder::reset(float rate)
{
    appliedMode = -1;
    n = 0.042f;
    a = t = 0.01f;
    env = s1 = s2 = 0.0f;
    for (int i = 0; i < 4; ++i)
        y[i] = xPrev[i] = 0.0f;
    limit = 200.0f / rate;
    counter = 0;
}

float Riser::Ladder::process(float input, float cutoff, float resonance)
{
    Shared own;
    return process(input, cutoff, resonance, own, true);
}

// With compute false, sh must already hold this sample's coefficients from a call with compute
// true. Filters that share sh keep separate states, and such a call does not use its own cutoff
// and resonance.
float Riser::Ladder::process(float input, float cutoff, float resonance, Shared& sh, bool compute)
{
    if (appliedMode != mode) {
        const int m = clampTo(mode, 0, 22);
        for (int i = 0; i < 5; ++i)
            c[i] = LadderModes[m][i];
        appliedMode = mode;
    }
    if (compute) {
        if (counter <= 0) {
            t = clampTo(2.0f * cutoff, 4e-6f, 0.99f);
            if (resonance < 0.0f) {
                n = 0.042f;
            } else if (resonance > 1.0f) {
                n = 1.034f;
            } else {
                // Joins both limits: resonance 0 gives 0.042, and 1 gives 1.042 - 0.2^3 = 1.034.
                const float k = 1.0f - 0.8f * resonance;
                n = 0.042f + 1.0f - k * k * k;
            }
            counter = 32;
        }
        --counter;
        a = 0.95f * a + 0.05f * t;
        const float z = a - 0.5f, z2 = z * z;
        const float Q = -(1.57685700256f * z + z * z2 * (1.14241727129f + 2.20061887388f * z2));
        sh.q = Q;
        sh.g = (1.0f - Q) * 0.5f;
        // y + G (x + x' - 2y), written so that each stage waits on one multiply-add of the one
        // before it.
        sh.keep = 1.0f - 2.0f * sh.g;
        sh.base = (1.0f - Q * Q) * 0.5f;
        sh.n = n;
        sh.b = a < limit ? 1.0f : 0.001f;
    }
    const float Q = sh.q, G = sh.g;
    // env follows the squared feedback, so a loud resonance lowers its own gain. Below 100 Hz sh.b
    // lifts env further and damps it more.
    const float x = sh.base * (sh.n - 0.04f * env);
    const float d = 1.0f + x * (0.64f + 2.72f * x);
    const float xp = x * d * (x * d + 2.0f - d);
    const float in = input + 1e-15f;
    const float R = clampTo(s1 + xp * (in + s1), -4.0f, 4.0f);
    const float u = in + R;
    const float s1Old = s1;
    s1 = s2 + 2.0f * Q * R;
    s2 = -xp * (in + s1Old) - Q * Q * R;
    env = 0.995f * env + 0.005f * (R * R + sh.b);
    const float keep = sh.keep;
    float xin = u;
    for (int k = 0; k < 4; ++k) {
        float yk = keep * y[k] + G * (xin + xPrev[k]);
        if (std::fabs(yk) < 1e-18f)
            yk = 0.0f;
        y[k] = yk;
        xPrev[k] = xin;
        xin = yk;
    }
    // A runaway state must not poison every following block.
    if (!std::isfinite(s1) || !std::isfinite(y[3])) {
        // reset(1.0f) would set limit to 200, so the value for the real rate is carried across.
        const float keepLimit = limit;
        reset(1.0f);
        limit = keepLimit;
        return 0.0f;
    }
    return c[0] * u + c[1] * y[0] + c[2] * y[1] + c[3] * y[2] + c[4] * y[3];
}

void Riser::Dist::setup(float rate)
{
    sampleRate = rate;
    p40 = onePoleP(40.0f, rate);
    mode = -1;
    counter = 0;
    xPrev = y1 = uPrev = y2 = sPrev = z = holdPhase = held = 0.0f;
}

float Riser::Dist::process(float x, float amount)
{
    if (mode != pendingMode) {
        mode = pendingMode;
        float h = 300.0f, l = 700.0f;
        mask = true;
        switch (mode) {
        case 0:
            offset = -0.2f, h = 300.0f, l = 700.0f;
            break;
        case 1:
            offset = -0.05f, h = 120.0f, l = 8000.0f;
            break;
        case 2:
            offset = 0.0f, h = 80.0f, l = 16000.0f;
            break;
        case 3:
            offset = 0.0f, h = 40.0f, l = 16000.0f;
            break;
        default:
            offset = -0.2f, h = 300.0f, l = 700.0f;
            mask = false;
            break;
        }
        pH = onePoleP(h, sampleRate);
        pL = onePoleP(l, sampleRate);
        counter = 0;
    }
    if (counter <= 0) {
        const float A = clampTo(amount, 0.0f, 1.0f);
        rectifier = 0.0f;
        switch (mode) {
        case 0:
            drive = 100.0f * A * A, dry = 4.0f - 2.5f * A;
            break;
        case 1:
            drive = 100.0f * A * A, dry = 4.0f - 3.5f * A;
            break;
        case 2:
            drive = 500.0f * A * A * A * A, dry = 4.0f - 4.0f * A;
            break;
        case 3:
            drive = 0.0f, rectifier = 8.0f * A, dry = 4.0f * (1.0f - A);
            break;
        default: {
            drive = 0.0f, dry = 4.0f;
            const float q = 1.0f - 2.0f * A;
            // b^8 runs from 16 through 1 to 1/16, so the hold rate falls from 64000 Hz through
            // 4000 Hz to 250 Hz as the amount rises. Rates above the sample rate are capped at 1.
            const float b = q * (q * 0.060660172f + 0.35355338f) + 1.0f;
            float r = std::pow(b, 8.0f) * 4000.0f / sampleRate;
            holdRate = r > 1.0f ? 1.0f : (r < 4e-6f ? 4e-6f : r);
            break;
        }
        }
        counter = 32;
    }
    --counter;
    y1 = (1.0f + p40) * 0.5f * (x - xPrev) + p40 * y1;
    xPrev = x;
    const float u = 0.2f * y1;
    y2 = (1.0f - pL) * 0.5f * (u + uPrev) + pL * y2;
    uPrev = u;
    const float a = 2.0f * clampTo(mask ? offset + drive * y2 : offset, -1.0f, 1.0f);
    // The cubic flattens exactly where the clamp stops it: at a = 2 its slope is 0 and its value
    // 0.24.
    const float s = std::fabs(rectifier * y2) + 0.015f * a * (12.0f - a * a);
    // This high pass removes the constant level that offset and rectifier bring in.
    z = (1.0f + pH) * 0.5f * (s - sPrev) + pH * z;
    sPrev = s;
    const float w = z + dry * u;
    if (mode != 5 && mask)
        return w;
    holdPhase += holdRate;
    if (holdPhase >= 0.5f) {
        held = w;
        holdPhase -= 1.0f;
    }
    return held;
}

Riser::Riser(int ch) : channel(ch)
{
    g_tables = &tables();
    g_live.fetch_add(1, std::memory_order_relaxed);
    for (Curve& c : curves)
        c.prepare();
    findTwins();
    resetForRate(44100.0f);
}

Riser::~Riser()
{
    g_live.fetch_sub(1, std::memory_order_relaxed);
}

// Does nothing for a rate that is zero, negative, NaN or already in use. A mode of -1 makes the
// oscillators start afresh on their next render; both filters go to mode 0.
void Riser::resetForRate(float rate)
{
    if (!(rate > 0.0f) || rate == sampleRate)
        return;
    sampleRate = rate;
    sweepOsc.mode = -1;
    for (Oscillator& o : chordOscs)
        o.mode = -1;
    chordFilter.mode = 0;
    chordFilter.reset(rate);
    mainFilter.mode = 0;
    mainFilter.reset(rate);
    dist.setup(rate);
}

void Riser::restart(int mode, bool chordFollows)
{
    filterMode = mode;
    mainFilter.mode = mode;
    chordFollowsSweep = chordFollows;
    lfoB.restart();
}

// Clearing the counters lets new settings reach the oscillators and the main filter at the next
// sample instead of up to 31 samples later.
void Riser::beginBlock()
{
    sweepOsc.counter = 0;
    for (Oscillator& o : chordOscs)
        o.counter = 0;
    mainFilter.counter = 0;
}

// Groups with equal shape and direction share one travel value, so this has to run again after a
// change of shape, start or end. If groups 2, 5 and 7 match, 5 and 7 both point to 2, and render
// finds the source already computed.
void Riser::findTwins()
{
    for (int g = 0; g < Groups; ++g) {
        twin[g] = -1;
        const bool rising = curves[g].start <= curves[g].end;
        for (int h = 0; h < g; ++h) {
            if (twin[h] < 0 && curves[h].shape == curves[g].shape &&
                (curves[h].start <= curves[h].end) == rising) {
                twin[g] = h;
                break;
            }
        }
    }
}

float Riser::curveValue(int g, float l, float d) const
{
    const Curve& c = curves[g];
    const float lin = c.start + (c.end - c.start) * d;
    switch (g) {
    case NoiseGain:
    case SweepGain:
    case ChordGain:
    case MasterGain: {
        // Gain modulation multiplies: lin = 0.5, depth = 1 and l = -0.5 give 0.25, squared to
        // 0.0625.
        const float v = clampTo((c.depth * l + 1.0f) * lin, 0.0f, 1.0f);
        return v * v;
    }
    case LfoDepth:
    case Lfo2Depth: {
        const float v = clampTo(lin + c.depth * l, 0.0f, 1.0f);
        return v * v;
    }
    case SweepFreq:
    case FilterFreq:
    case ChordFilterFreq:
    case LfoRate: {
        // Ends above 1 are taken as hertz and interpolated geometrically: 100 to 400 passes 200 at
        // d = 0.5. Upward modulation counts tenfold, so a gg of 1.2 becomes 3.
        if (c.start > 1.0f || c.end > 1.0f) {
            const float gg = c.depth * l + 1.0f;
            const float gp = gg > 1.0f ? 1.0f + 10.0f * (gg - 1.0f) : gg;
            const float a = std::max(std::min(c.start * gp, 1e4f), 1e-3f) / sampleRate;
            const float b = std::max(std::min(c.end * gp, 1e4f), 1e-3f) / sampleRate;
            return a * std::exp(d * std::log(b / a));
        }
        const ExpRange& r = g == SweepFreq ? SweepRange : (g == LfoRate ? LfoRange : FilterRange);
        const float x = clampTo(lin + c.depth * l, 0.0f, 1.0f);
        return r.min * tableExp(x * r.logRatio) / sampleRate;
    }
    case NoiseTune: {
        const float h = clampTo(lin + c.depth * l, 0.0f, 1.0f);
        // 0.05776227 is ln(2) / 12, so the ratio covers -24 to +12 semitones; h = 2/3 leaves the
        // pitch unchanged.
        return std::exp((-24.0f + 36.0f * h) * 0.05776227f);
    }
    default:
        return clampTo(lin + c.depth * l, 0.0f, 1.0f);
    }
}

float Riser::render(Values& values, bool first, NoiseBank& noise)
{
    float* v = values.v;
    if (first) {
        float d[Groups];
        for (int g = 0; g < Groups; ++g)
            d[g] = twin[g] < 0 ? curves[g].travel(position) : d[twin[g]];
        // LFO depths and rate take no modulation, as they set up the LFOs themselves. The depth
        // comes before advance, which applies it.
        lfoA.depth = curveValue(LfoDepth, 0.0f, d[LfoDepth]);
        lfoB.depth = curveValue(Lfo2Depth, 0.0f, d[Lfo2Depth]);
        lfoA.advance(curveValue(LfoRate, 0.0f, d[LfoRate]));
        lfoB.output = lfoB.depth * lfoB.value();
        const float la = lfoA.output, lb = lfoB.output;
        for (int g = 0; g < Groups; ++g) {
            if (g == LfoRate || g == LfoDepth || g == Lfo2Depth || g == EffectMix)
                continue;
            v[g] = curveValue(g, curves[g].lfo ? lb : la, d[g]);
        }
    }

    float direct = 0.0f, filtered = 0.0f;

    // Noise: two neighbouring samples cross-faded by the shape; each sample read within its own
    // length, a mono one on both channels.
    float noiseOut = 0.0f;
    if (noise.ready && noise.firstFrames > 0) {
        const float m = v[NoiseShape];
        int i1 = 0, i2 = 0;
        float w2 = 0.0f;
        if (m < 0.01f) {
            i1 = i2 = 0;
        } else if (m > 0.99f) {
            i1 = i2 = 13;
        } else {
            // The samples are numbered 0 to 13: m = 0.5 gives 6.5, so samples 6 and 7 at equal
            // weight.
            const int i = static_cast<int>(13.0f * m);
            i1 = i;
            i2 = std::min(i + 1, 13);
            w2 = 13.0f * m - static_cast<float>(i);
        }
        const double pos = noise.position;
        const int k = static_cast<int>(pos);
        const float fr = static_cast<float>(pos - k);
        auto read = [&](int s) -> float {
            const float* data = noise.data[s];
            const int frames = noise.frames[s];
            const int chans = noise.channels[s];
            if (!data || frames <= 0 || chans <= 0 || k < 0 || k >= frames)
                return 0.0f;
            int k1 = k + 1;
            // The shared position wraps at firstFrames, so the neighbour of the last frame is
            // frame 0. A shorter sample is silent beyond its own end.
            if (k1 >= noise.firstFrames || k1 >= frames)
                k1 = 0;
            const int ch = std::min(channel, chans - 1);
            const float a = data[k * chans + ch], b = data[k1 * chans + ch];
            return a + fr * (b - a);
        };
        const float a = read(i1);
        const float b = i2 == i1 ? a : read(i2);
        noiseOut = (a * (1.0f - w2) + b * w2) * noiseOffset * 4.0f * v[NoiseGain];
        // Left to the calls without first, so the first channel and the next one read the same
        // position.
        if (!first) {
            noise.position += v[NoiseTune] * noise.rate / sampleRate;
            const double n = noise.firstFrames;
            if (noise.position >= n)
                noise.position = std::fmod(noise.position, n);
        }
    }
    (noiseToFilter ? filtered : direct) += noiseOut;

    // Sweep.
    const float sweepF = v[SweepFreq];
    const float hz = sweepF * sampleRate;
    // This equals the formula's value at 200 Hz, so the gain does not jump there, and low
    // frequencies avoid a division by a tiny f2 * hz.
    float loud = 1.2074062f;
    if (hz >= 200.0f) {
        const float f2 = hz * hz;
        loud = (f2 + 422.30002f) * (1.0f + f2 * (1.0f / 1.4884e8f)) * std::sqrt(f2 + 17070.45f) / (f2 * hz);
    }
    const float sweep = sweepOsc.render(sweepF, v[SweepOscShape]) * loud * sweepOffset * v[SweepGain];
    (sweepToFilter ? filtered : direct) += sweep;

    // Chord.
    float chordSum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        if (!chordOn[k])
            continue;
        const double f = chordFollowsSweep ? double(sweepF) * chordRatio[k] : chordFreq[k];
        chordSum += chordOscs[k].render(f, v[ChordOscShape]);
    }
    // Resonance is fixed at 0, and first decides which channel computes the coefficients kept in
    // values.
    const float chord =
        chordFilter.process(chordSum * chordOffset, v[ChordFilterFreq], 0.0f, values.chordLadder, first) *
        v[ChordGain];
    (chordToFilter ? filtered : direct) += chord;

    const float main = mainFilter.process(filtered, v[FilterFreq], v[FilterReso], values.mainLadder, first);
    const float shaped = dist.process(main, v[Distortion]);
    return (0.85f * direct + shaped) * v[MasterGain];
}
